// Least versions of operations whose own modules have not landed yet. Each
// definition leaves this file when its module arrives; the file goes when
// it is empty.
#include "fileaccess/fileprim.h"
#include "jur/psinit.h"
#include "jur/psprivilege.h"
#include "runtime/memheap.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/optrecord.h"
#include "runtime/trace.h"
#include "session/commfunc.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Elapsed-time stamp of the instrumentation: nothing until it lands.
void trPrintTime(int) {}

// Option object: until it lands, tests may hand the runtime a record of their own.
optionObject* optionObjectP = nullptr;
static clientOptions* stubRecord = nullptr;
void optStubSetRecord(clientOptions* record) { stubRecord = record; }
optionObject* optGetThreadOptionObjectP() { return optionObjectP; }
clientOptions* optGetThreadOptionP() { return stubRecord; }

// Client type of the option object: until it lands, tests may choose one.
static cliType_t stubClientType = ctCLBackup;
void optStubSetClientType(cliType_t type) { stubClientType = type; }
int optGetClientType(optionObject*, cliType_t* out) { *out = stubClientType; return 0; }

// Communication layer: no methods are loaded yet.
void commInitGlobalFuncTable() {}
void commGlobalTerminate() {}
void commMutexInit() {}
void commMutexDestroy() {}

// File primitives.
void fioMutexInit() {}
void fioMutexDestroy() {}

// Privilege layer: a path given with a "/" must name an executable file;
// no PATH search.
struct ExtP { int realUid; };
int psWhoAmI(const char* programName, char** path)
{
    if (!programName || !*programName) return 0;
    struct stat st;
    if (!strchr(programName, '/') || access(programName, X_OK) != 0 ||
        stat(programName, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    *path = ZQ_STRDUP(programName);
    return 0;
}
ExtP* psExtPConstructor(char* programPath)
{
    ExtP* p = static_cast<ExtP*>(ZQ_CALLOC(1, sizeof(ExtP)));
    if (p) p->realUid = (int)getuid();
    if (programPath) {
        char* slash = strrchr(programPath, '/');
        if (slash) slash[1] = '\0';
    }
    return p;
}
void psCleanUpatExit() { psUnInitialization(); }
