// The signal flag and its handlers.
#include "gui/controllers/appsignal.h"
#include "jur/pssignal.h"
#include "jur/psstop.h"

#include <csignal>
#include <initializer_list>

namespace {

// A handler may portably store to this type. Nothing here clears it, so a stop request stays set,
// and its address is shared through psSetStopFlag.
volatile sig_atomic_t stopFlag;

void onSignal(int)
{
    stopFlag = 1;
}

}   // namespace

int cgInstallSignalFlag()
{
    for (int sig : {SIGINT, SIGQUIT, SIGTERM}) pkInstallSignalHandler(sig, onSignal);
    for (int sig : {SIGPIPE, SIGUSR1}) pkInstallSignalHandler(sig, SIG_IGN);
    psSetStopFlag(&stopFlag);
    return 0;
}

bool cgStopRequested()
{
    return stopFlag != 0;
}
