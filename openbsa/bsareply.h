// The interface's query records and dates as the layer's: an
// ObjectDescriptor filled from a reply, a broken-down time as a ZqvDate.
#pragma once
#include "api/include/zqvapitypes.h"
#include "openbsa/include/zqvbsatypes.h"

// A bound of an archive query: tm_year + 1900 and the month from 1;
// except that tm_year 0 in a lower bound stays year 0 and 0xFFFF in an
// upper bound year 65535 (both open).
ZqvDate bsaQueryDate(const struct tm& t, bool upper);
// result, cleared first, from a reply of the query's copy type.
void fillArchiveResp(const ApiArchiveReply& reply, ObjectDescriptor* result);
void fillBackupResp(const ApiBackupReply& reply, ObjectDescriptor* result);
