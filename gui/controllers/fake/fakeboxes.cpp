// The fake message boxes, busy cursor, start-up box and option error window.
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/winseam.h"
#include "gui/controllers/appinit.h"
#include "runtime/msgout.h"

#include <cstdarg>
#include <cstdlib>

// Answers message boxes without waiting for a user: each call is recorded with its text and
// returns at once, with the first button as the default for alerts. Cursor, start-up box and
// option errors are only recorded, while leaving the application really ends the process.
int msgAlertBoxNLS(int type, unsigned msgNum, ...)
{
    char text[NL_MSGBUF_LEN] = "";
    va_list args;
    va_start(args, msgNum);
    nlvsprintf(text, msgNum, args);
    va_end(args);
    return fakeRecord("msgAlertBoxNLS", type, msgNum, text, MB_BUTTON_FIRST);
}

int msgAlertBoxString(int type, const char* text)
{
    return fakeRecord("msgAlertBoxString", type, 0, text ? text : "", MB_BUTTON_FIRST);
}

void SwitchProcess(void*)
{
    fakeRecord("SwitchProcess", 0, 0, "", 0);
}

void DCursor::ciSpinCursor(int on)
{
    fakeRecord("cursor", on, 0, "", 0);
}

namespace {

// Closing has no call of its own: deleting the box is what records it, so the caller that got it
// from ciDoAboutBox must delete it.
class FakeAboutBox : public DAboutDialog {
public:
    ~FakeAboutBox() override { fakeRecord("startbox.close", 0, 0, "", 0); }
    void ciSetStatusLine(const char* text) override { fakeRecord("startbox.status", 0, 0, text, 0); }
};

}   // namespace

DAboutDialog* DAboutDialog::ciDoAboutBox(bool about)
{
    fakeRecord("startbox.open", about, 0, "", 0);
    return new FakeAboutBox;
}

void DPreferencesError::ciDoPreferencesError(const char* file, const char* keyword, const char* line,
                                             const char* text, const char* lineNumber)
{
    // The order is file, keyword, line, text, line number; a null part leaves its place between
    // the bars, so the positions hold.
    std::string all = std::string(file ? file : "") + "|" + (keyword ? keyword : "") + "|" +
                      (line ? line : "") + "|" + (text ? text : "") + "|" + (lineNumber ? lineNumber : "");
    fakeRecord("DPreferencesError", 0, 0, all, 0);
}

int msgInfoString(const char* text)
{
    return fakeRecord("msgInfoString", 0, 0, text ? text : "", 0);
}

int msgAlertString(const char* text)
{
    return fakeRecord("msgAlertString", MB_WARNING, 0, text ? text : "", MB_BUTTON_FIRST);
}

void ciExitApplication(int status)
{
    fakeRecord("exit", status, 0, "", 0);
    // Cleanup must be called explicitly, since std::exit doesn't destroy the local objects of the
    // functions still running.
    DcgAppInitAndCleanup::cgPrepareToExitApplication();
    std::exit(status);
}
