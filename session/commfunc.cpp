// The method start and end table of the process.
#include "session/commfunc.h"

namespace {
// Holds one start and one end routine per method code, reached through slot, which gives null for
// a code or kind outside the table. commLoad installs the routines here.
struct GlobalEntry {
    commGlobalFunc_t start;
    commGlobalFunc_t end;
};
GlobalEntry commGlobalFunctionTable[COMM_GLOBAL_METHODS];

commGlobalFunc_t* slot(int method, int which)
{
    if (method < 0 || method >= COMM_GLOBAL_METHODS) return nullptr;
    GlobalEntry& e = commGlobalFunctionTable[method];
    return which == COMM_GLOBAL_START ? &e.start : which == COMM_GLOBAL_END ? &e.end : nullptr;
}
} // namespace

void commInitGlobalFuncTable()
{
    for (int m = 1; m < COMM_GLOBAL_METHODS; ++m) commGlobalFunctionTable[m] = {nullptr, nullptr};
}

int commInstallGlobalFunc(int method, int which, commGlobalFunc_t routine)
{
    commGlobalFunc_t* s = slot(method, which);
    // The first routine stays: a second install gives 0, which is how commLoad knows that the
    // method's start has already been run.
    if (!s || *s) return 0;
    *s = routine;
    return 1;
}

int commCallGlobalFunc(int method, int which)
{
    commGlobalFunc_t* s = slot(method, which);
    return (s && *s) ? (*s)(method) : 0;
}

void commGlobalTerminate()
{
    for (int m = 1; m < COMM_GLOBAL_METHODS; ++m) commCallGlobalFunc(m, COMM_GLOBAL_END);
}

void commMutexInit() {}
void commMutexDestroy() {}
