// The program's login hook, alone in its file so that a program (or a
// test) with a hook of its own can link the dialogs without it.
#include "cli/cllogin.h"
#include "runtime/switchproc.h"

int gsLoginCallback(int kind, loginStruct_t* record)
{
    SwitchProcess(0);
    return clcLoginHook(kind, record);
}
