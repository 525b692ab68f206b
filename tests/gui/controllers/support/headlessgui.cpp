// A graphical client without a display for the tests: the real start-up,
// sign-on and exit of the controllers against the recording fake windows.
// Standard input stands in for the event loop: "quit" or its end leaves it
// as the hub's Exit would; a signal ends it with the signal's status.
#include "engine/clientinit.h"
#include "gui/controllers/appinit.h"
#include "gui/controllers/appsignal.h"
#include "gui/controllers/loginhook.h"
#include "gui/controllers/winseam.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <poll.h>
#include <unistd.h>

namespace {

void yieldHook(int)
{
    SwitchProcess(nullptr);
}

// Waits for "quit", the end of standard input or a signal.
void eventLoop()
{
    std::string line;
    while (!cgStopRequested()) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n <= 0) return;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line == "quit") return;
        line.clear();
    }
}

}   // namespace

int main(int argc, char** argv)
{
    DcgAppInitAndCleanup::cgDropPrivileges(argv);
    cgInstallSignalFlag();
    const zqClientHooks hooks = {yieldHook, gsLoginCallback};
    zqClientInit(&hooks);
    int rc = DcgAppInitAndCleanup::cgInitializeApplication(argc, argv, nullptr);
    if (rc != 0) {
        DcgAppInitAndCleanup::cgPrepareToExitApplication();
        zqClientCleanUp();
        return DcgAppInitAndCleanup::cgSignOnExitStatus(rc);
    }
    std::printf("READY\n");
    std::fflush(stdout);
    eventLoop();
    bool signalled = cgStopRequested();
    DcgAppInitAndCleanup::cgPrepareToExitApplication();
    zqClientCleanUp();
    return signalled ? APP_SIGNAL_STATUS : 0;
}
