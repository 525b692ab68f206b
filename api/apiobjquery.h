// The object queries of zqvBeginQuery and zqvGetNextQObj: archive, backup
// and active backup, their verbs and the reply records they fill.
#pragma once
#include "api/include/zqvapitypes.h"

#include <cstdint>

struct ApiAnchor;
struct ApiObjQuery;

// Sends the query of type (ZQV_QUERY_ARCHIVE, _BACKUP, _ACTIVE_BACKUP)
// for desc; 0 or the refusal (2010, 2016, 2018, 2024, 2028, 2065, 124,
// 2300, 102, the server's).
int beginQueryObjects(ApiAnchor* anchor, int type, const void* desc);
// The next reply into data's buffer; *size the record's size. 0, 121, the
// server's reason, or the failure. *ended: the server's end was read.
int getNextObject(ApiAnchor* anchor, int type, DataBlk* data, uint32_t* size, bool* ended);
void apiFreeObjQuery(ApiObjQuery* q);
