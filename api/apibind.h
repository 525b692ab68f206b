// The binding record of a session: the object that zqvBindMC bound last,
// its management class and copy group, as zqvSendObj checks and sends them.
#pragma once
#include "api/include/zqvapitypes.h"

#include <cstdint>

struct ApiSessionState;
struct pmMgmtClass;

struct ApiBindRecord {
    bool          bound;           // false after a failed binding: nothing may be sent
    ApiObjectName name;
    uint32_t      mcNumber;
    char          mcName[ZQV_MC_NAME_LEN];
    uint32_t      includeFlags;
    bool          hasCopyGroup;
    uint32_t      cgNumber;
    char          cgName[ZQV_MC_NAME_LEN];
    char          destination[ZQV_MC_NAME_LEN];
};

// True for the archive send types (1 and 3).
inline bool apiIsArchiveSend(int sendType) { return sendType == 1 || sendType == 3; }
// Takes class c's copy group of the send type into rec: 0, or 184 (backup)
// or 186 (archive) when the class has none, rec then unchanged.
int  apiBindCopyGroup(ApiBindRecord* rec, const pmMgmtClass* c, bool archive);
void apiFreeBinding(ApiSessionState* state);
