// pkInstallSignalHandler and install_sig_handler over sigaction.
#include "jur/pssignal.h"

#include <csignal>

// Both installers end in the same sigaction call and differ only in its flags; neither sets
// SA_RESTART, so a caught signal can end a blocking call with EINTR.
static int install(int sig, psSigHandler_t handler, int flags)
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    return sigaction(sig, &sa, nullptr);
}

int pkInstallSignalHandler(int sig, psSigHandler_t handler)
{
    return install(sig, handler, 0);
}

int install_sig_handler(int sig, psSigHandler_t handler)
{
    return install(sig, handler, SA_NOCLDSTOP);
}
