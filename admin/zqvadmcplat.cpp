// zqvadmc's platform hooks: signals at start, the interrupt handler (which
// only sets a flag: the program ends from its own loop), the exit, the
// session's administrator fields.
#include "admin/zqvadmc.h"
#include "console/clterm.h"
#include "jur/pssignal.h"
#include "runtime/msgrepo.h"

#include <csignal>
#include <cstdlib>

namespace {
void BreakHandler(int) { admcInterrupted = 1; }
}   // namespace

int InitializeEnvironment()
{
    pkInstallSignalHandler(SIGPIPE, SIG_IGN);
    pkInstallSignalHandler(SIGUSR1, SIG_IGN);
    return 0;
}

// Without SA_RESTART, so that a blocking read ends with EINTR; the terminal
// layer's reads give up on the same flag.
void SetBreakHandler()
{
    psSetStopFlag(&admcInterrupted);
    pkInstallSignalHandler(SIGINT, BreakHandler);
}

void ExitProgram(int status)
{
    destroyNlsGlobalObject();
    exit(status);
}

void InitializeSessionValues(Sess_o* s) { s->sessFillSCBadmin(s, 42, 63, 1); }

void ConvertFileName(char*) {}
