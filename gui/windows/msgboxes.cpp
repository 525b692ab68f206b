// The message boxes of the graphical client and the message layer's hooks.
#include "gui/controllers/appinit.h"
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "gui/motif/simpledialog.h"
#include "gui/windows/guiutil.h"
#include "gui/windows/zqvapp.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t BOX_TEXT_LEN = 1000;   // texts and titles: 999 characters

// One box; the number of the button pressed, 0 when nothing was shown.
int showBox(int kind, const char* title, const char* text, int first, int second)
{
    MotifApplication* app = gSoup.application;
    // Without an application or a text no box appears, and callers that ask a question read the 0
    // as a refusal.
    if (!app || !text || !text[0]) return 0;
    char b1[BOX_TEXT_LEN], b2[BOX_TEXT_LEN];
    // Both button texts are copied because numbers without a text share one buffer: a second fetch
    // could otherwise change the first button's text before the box is shown.
    std::snprintf(b1, sizeof b1, "%s", DGuiUtil::ciGetNLSMessage(first));
    if (second) std::snprintf(b2, sizeof b2, "%s", DGuiUtil::ciGetNLSMessage(second));
    // b2 is filled only when there is a second button, so null is passed in its place otherwise.
    return MotifDoSimpleDialog(app, nullptr, kind, title, text, b1, second ? b2 : nullptr, nullptr);
}

}   // namespace

int msgAlertBoxString(int type, const char* text)
{
    char body[BOX_TEXT_LEN], title[BOX_TEXT_LEN];
    // A null text becomes an empty one, for which showBox shows nothing; a longer text is cut at
    // 999 characters.
    std::snprintf(body, sizeof body, "%s", text ? text : "");
    std::snprintf(title, sizeof title, "%s", DGuiUtil::ciGetNLSMessage(MSG_WIN_HUB_TITLE));
    switch (type) {
    case MB_WARNING:
        // With a single button there is nothing to decide, so the result of the box is dropped and
        // the first button is reported even if no box was shown.
        showBox(MotifSimpleError, title, body, MSG_WIN_BUTTON_OK, 0);
        return MB_BUTTON_FIRST;
    case MB_INFO:
        showBox(MotifSimpleInformation, title, body, MSG_WIN_BUTTON_OK, 0);
        return MB_BUTTON_FIRST;
    case MB_CONTINUE:
        // The comparison turns the button number into a yes or no: 1 for the first button, 0 for
        // anything else.
        return showBox(MotifSimpleQuestion, title, body, MSG_WIN_BUTTON_OK, MSG_WIN_BUTTON_CANCEL) == 1;
    case MB_QUESTION:
        return showBox(MotifSimpleQuestion, title, body, MSG_WIN_BUTTON_YES, MSG_WIN_BUTTON_NO) == 1;
    default: return 0;
    }
}

int msgAlertBoxNLS(int type, unsigned msgNum, ...)
{
    char text[NL_MSGBUF_LEN] = "";
    va_list args;
    va_start(args, msgNum);
    // Only the low 16 bits pick the message, so 0x12345 would fetch message 0x2345. The text
    // starts out empty in case nothing is written to it.
    nlvsprintf(text, msgNum & 0xFFFF, args);
    va_end(args);
    return msgAlertBoxString(type, text);
}

int msgAlertString(const char* text)
{
    if (!text || !text[0]) return 0;
    char body[BOX_TEXT_LEN];
    std::snprintf(body, sizeof body, "%s", text);
    // The repository's own failures: no text of it can be fetched.
    if (std::strncmp(text, "QEL0113E", 8) == 0 || std::strncmp(text, "QEL0101E", 8) == 0) {
        // showBox would look up the button text in the repository, so the box is made directly
        // with fixed words.
        MotifApplication* app = gSoup.application;
        return app ? MotifDoSimpleDialog(app, nullptr, MotifSimpleError, "error", body, "OK", nullptr, nullptr) : 0;
    }
    char title[BOX_TEXT_LEN];
    std::snprintf(title, sizeof title, "%s", DGuiUtil::ciGetNLSMessage(MSG_WIN_WARNING_TITLE));
    return showBox(MotifSimpleError, title, body, MSG_WIN_BUTTON_OK, 0);
}

int msgInfoString(const char* text)
{
    // Informational library messages go to the trace, not to the terminal.
    if (text && text[0]) TRACE(TR_GENERAL, "%s\n", text);
    // No box was shown, hence no button number.
    return 0;
}

void ciExitApplication(int status)
{
    // The cleanup has to be called by hand before std::exit, which does not unwind the stack and
    // so runs no destructors of local objects.
    DcgAppInitAndCleanup::cgPrepareToExitApplication();
    std::exit(status);
}
