// zqv: the graphical client of the backup service.
#include "engine/clientinit.h"
#include "gui/controllers/appinit.h"
#include "gui/controllers/appsignal.h"
#include "gui/controllers/loginhook.h"
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "gui/windows/probe.h"
#include "gui/windows/zqvapp.h"
#include "gui/windows/zqvsignal.h"

namespace {

// Starts the client, runs its event loop and shuts it down. Privileges are dropped before anything
// else, and the hooks are handed over before the application object exists. Both exits, after a
// failed start or at the loop's end, run the same clean-up sequence and differ in the status
// returned.
void yieldHook(int)
{
    SwitchProcess(nullptr);
}

}   // namespace

int main(int argc, char** argv)
{
    DcgAppInitAndCleanup::cgDropPrivileges(argv);
    cgInstallSignalFlag();
    const zqClientHooks hooks = {yieldHook, gsLoginCallback};
    zqClientInit(&hooks);
    auto* app = new DZqvApplication(&argc, argv);
    gSoup.application = app;
    zqvWatchSignals(app);
    zqvStartProbe(app);
    int rc = app->StartUp();
    if (rc != 0) {
        // A start that never signed on is no normal end.
        DcgAppInitAndCleanup::cgPrepareToExitApplication();
        // The destructor saves the settings store here too, even though start-up failed.
        delete app;
        gSoup.application = nullptr;
        zqClientCleanUp();
        return DcgAppInitAndCleanup::cgSignOnExitStatus(rc);
    }
    app->RunLoop();
    DcgAppInitAndCleanup::cgPrepareToExitApplication();
    delete app;
    gSoup.application = nullptr;
    zqClientCleanUp();
    return 0;
}
