// The windows, dialogs and boxes the controllers call: declared here,
// defined by the window classes of the program, or by the recording fakes
// of fake/ in builds without a display.
#pragma once
#include "gui/controllers/basectl.h"
#include "session/loginhook.h"

class DZqvApplication;
class DcgHelp;

// What every window offers views and the status-bar composer: inform
// codes sent to the window itself.
class DWindowInforms {
public:
    virtual ~DWindowInforms() {}
    virtual int ciListenToInforms(cgInformCode_t code, void* data) = 0;
};

// Message box types and the buttons they answer with.
enum : int { MB_WARNING = 1, MB_CONTINUE = 2, MB_INFO = 3, MB_QUESTION = 4 };
enum : int { MB_BUTTON_FIRST = 1, MB_BUTTON_SECOND = 2 };

// A box with the text of a numbered message and its inserts, or with a
// text; modal, answers the button pressed.
int msgAlertBoxNLS(int type, unsigned msgNum, ...);
int msgAlertBoxString(int type, const char* text);

// The message layer's output hooks: severities 0 to 3 (a fixed line on
// standard error) and 4 to 8 (a message box).
int msgInfoString(const char* text);
int msgAlertString(const char* text);

// Runs the exit sequence and ends the process with status.
[[noreturn]] void ciExitApplication(int status);

// Flushes pending display updates (the library's yield hook); the argument
// is not used.
void SwitchProcess(void* unused);

// The one busy cursor of the application.
class DCursor {
public:
    static void ciSpinCursor(int on);
};

// The start-up box (about false) or the about box, left open until deleted.
class DAboutDialog {
public:
    virtual ~DAboutDialog() {}
    virtual void ciSetStatusLine(const char* text) = 0;
    static DAboutDialog* ciDoAboutBox(bool about);
};

// A hub window: the normal and the compact one.
class DHubView {
public:
    virtual ~DHubView() {}
    virtual void ciShowWindow() = 0;
    virtual void ciHideWindow() = 0;
    virtual void ciSetController(DcgBaseController* controller) = 0;
};
class DHubNormalView {
public:
    static DHubView* ciCreateHubNormalView(DZqvApplication* parent);
};
class DHubSmallView {
public:
    static DHubView* ciCreateHubSmallView(DZqvApplication* parent);
};

// The trace console window; null from the creator when it cannot be made.
class DTraceWindow {
public:
    virtual ~DTraceWindow() {}
    virtual void ciSetController(DcgBaseController* controller) = 0;
    virtual void ciInitializeConsole() = 0;
    virtual void ciOutputString(const char* text) = 0;
    static DTraceWindow* ciCreateTraceWindow(DZqvApplication* parent);
};

// The options-file error window, modal until closed.
class DPreferencesError {
public:
    static void ciDoPreferencesError(const char* file, const char* keyword, const char* line,
                                     const char* text, const char* lineNumber);
};

// The help object of the platform (a DcgHelp that shows the help files).
class DNoCdeHelp {
public:
    static DcgHelp* ciCreateHelp(const char* volume, const char* secondName);
};

// The sign-on dialogs: 0 when confirmed (the record then holds what the
// user entered), RC_USER_ABORT when cancelled.
int DoLoginDialog(loginLogin* login);
int DoPasswordExpDialog(loginNewPassword* passwords);
int DoPassword(loginPassword* password);
int DoNewPassword(loginNewPassword* passwords);
int DoOpenRegDialog(loginRegister* reg);
int DoConnectionInfo(const loginConnInfo* info);
