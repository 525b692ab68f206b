// The application object: settings store, message texts, commands, start-up.
#include "gui/windows/zqvapp.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/appinit.h"
#include "gui/controllers/settings.h"
#include "gui/motif/motmess.h"
#include "gui/motif/settings.h"
#include "gui/windows/guiutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Ties the toolkit to the client's settings and messages, then starts and drives the application.
// The constructor creates the settings store and registers the callbacks that give the Motif code
// its settings and texts. StartUp creates the controller that ObeyCommand and RunLoop use, and
// both tolerate its absence. The destructor saves the store before freeing it.
Widget applicationBaseWidget;

namespace {

constexpr size_t HOME_LIMIT = 1023;   // a HOME this long or longer is not used
constexpr size_t SETTINGS_NAME_LEN = 1100;

const char* messageText(void*, int number)
{
    return DGuiUtil::ciGetNLSMessage(number);
}

int settingsGet(void* store, const char* key, int* value)
{
    return store && static_cast<DcgBaseDataServer*>(store)->getInt(key, value) ? 1 : 0;
}

void settingsSet(void* store, const char* key, int value)
{
    if (store) static_cast<DcgBaseDataServer*>(store)->setInt(key, value);
}

}   // namespace

void DZqvApplication::settingsFileName(const char* home, char* out, size_t size)
{
    size_t len = home ? std::strlen(home) : 0;
    // The longest accepted HOME, 1022 characters, needs 1022 + 8 + 1 = 1031 bytes with suffix and
    // terminator, which fits the constructor's 1100-byte buffer.
    if (len >= 1 && len < HOME_LIMIT) std::snprintf(out, size, "%s/.oryxrc", home);
    else std::snprintf(out, size, ".oryxrc");
}

DZqvApplication::DZqvApplication(int* argc, char** argv)
    : MotifApplication(argc, argv, "Oryx"), argCount(*argc), argVector(argv)
{
    // Virtual calls during construction reach this class's own versions, so a derived class's
    // override does not run here.
    RegisterClasses();
    SetUpMenus();
    char name[SETTINGS_NAME_LEN];
    settingsFileName(std::getenv("HOME"), name, sizeof name);
    store = new DcgBaseDataServer(name);
    setBaseDataServer(store);
    MotifSettingsSetFunctions(settingsGet, settingsSet);
    MotifMessageSetFunction(messageText, this);
    applicationBaseWidget = toplevelWidget;
}

DZqvApplication::~DZqvApplication()
{
    if (store) store->saveAllData();
    // Unregistered before the delete, so the base data server pointer is not left on freed memory.
    setBaseDataServer(nullptr);
    delete store;
}

int DZqvApplication::StartUp()
{
    appController = new DcgApplicationController(this);
    int rc = DcgAppInitAndCleanup::cgInitializeApplication(argCount, argVector, nullptr);
    if (rc != 0) return rc;
    appController->cgListenToInforms(INF_START, this);
    return 0;
}

int DZqvApplication::ObeyCommand(int command, void*)
{
    switch (command) {
    case CMD_OPEN_BACKUP: if (appController) appController->cgListenToInforms(INF_OPEN_BACKUP, this); break;
    case CMD_CHANGE_PASSWORD: if (appController) appController->cgListenToInforms(INF_CHANGE_PASSWORD, this); break;
    case CMD_PREFERENCES: DGuiUtil::ciNotYetAvailable(); break;
    default: break;
    }
    return 1;
}

void DZqvApplication::RunLoop()
{
    while (!terminateFlag) {
        XtAppProcessEvent(appContext, XtIMAll);
        // Runs after the event's dispatch has returned, so a controller is not deleted underneath
        // its own callback.
        if (appController) appController->cgDeleteRetired();
    }
}
