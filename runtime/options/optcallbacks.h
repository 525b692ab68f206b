// The callbacks of the option table's rows: the general one that applies a
// row's rule, and the option-specific ones.
#pragma once
#include "runtime/options/opttypes.h"

#define OPT_CALLBACK(name)                                                      \
    int name(optionObject* obj, char** value, char* keyword, int lineNumber,    \
             const optionTableEntry* row, int kind, uint8_t source)

OPT_CALLBACK(optGeneralCallBack);       // rules of most rows
OPT_CALLBACK(optLanguageCallBack);      // LANGUAGE
OPT_CALLBACK(optMachineNameCallBack);   // NODENAME, MACHINENAME, VIRTUALNODENAME
OPT_CALLBACK(optLogRetentionCallBack);  // ERRORLOGRETENTION, SCHEDLOGRETENTION
OPT_CALLBACK(optSchedRunsCallBack);     // SCHEDRUNS
OPT_CALLBACK(optFlagCallBack);          // TRACEFLAGS, TFLAGS, TESTFLAGS, TRACEFILE
OPT_CALLBACK(optMatchCharCallBack);     // MATCHALLCHAR, MATCHONECHAR: no effect
OPT_CALLBACK(optNWUserCallBack);        // NWUSER: no effect
// A NetWare server name for the NetWare user options: nothing on this
// platform; 0.
int optAddNWServerName(optionObject* obj, const char* name);
OPT_CALLBACK(optRevokeAccessCallBack);  // REVOKEREMOTEACCESS
OPT_CALLBACK(optDomainCallBack);        // DOMAIN
OPT_CALLBACK(optMountPointCallBack);    // AUTOMOUNT, FILESPACE, VIRTUALMOUNTPOINT
OPT_CALLBACK(optFsTypeCallBack);        // FSTYPES
OPT_CALLBACK(optUserGroupCallBack);     // USERS, GROUPS
OPT_CALLBACK(optCryptKeyCallBack);      // CRYPTKEY
