// The public date record and the runtime's wire date, each way.
#pragma once
#include "api/include/zqvapitypes.h"
#include "runtime/zqtypes.h"

void Date2ZqvDate(ZqvDate* out, const nfDate* in);
void ZqvDate2Date(nfDate* out, const ZqvDate* in);
