// DZqvApplication: the toolkit application of zqv with its settings store,
// its application controller and the command line it was started with.
#pragma once
#include "gui/motif/application.h"

#include <cstddef>

class DcgBaseDataServer;
class DcgApplicationController;

// The application's top-level widget, for the display flush of SwitchProcess.
extern Widget applicationBaseWidget;

// Application commands (ObeyCommand).
enum : int { CMD_OPEN_BACKUP = 2001, CMD_PREFERENCES = 2011, CMD_CHANGE_PASSWORD = 2021 };

class DZqvApplication : public MotifApplication {
public:
    DZqvApplication(int* argc, char** argv);
    ~DZqvApplication() override;   // saves the settings store when it changed

    virtual void RegisterClasses() {}
    virtual void SetUpMenus() {}
    // 0 when the event loop may run, else the code of the failed start-up.
    virtual int  StartUp();
    // 1 for every command.
    virtual int  ObeyCommand(int command, void* data);
    virtual void DoQuit() {}

    // The event loop: until Terminate, with closed functions' controllers
    // deleted between events.
    void RunLoop();

    DcgBaseDataServer*        settings() const { return store; }
    DcgApplicationController* controller() const { return appController; }

    // The settings file for a HOME value (null: unset): HOME/.oryxrc when
    // HOME holds 1 to 1022 characters, else .oryxrc in the working folder.
    static void settingsFileName(const char* home, char* out, size_t size);

private:
    DcgBaseDataServer*        store = nullptr;
    DcgApplicationController* appController = nullptr;
    int                       argCount;
    char**                    argVector;
};
