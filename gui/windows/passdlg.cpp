// The password prompt: the password of a named node.
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "gui/windows/signdlg.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"

#include <cstring>

namespace {

class DPassword : public DSignOnDialog {
public:
    explicit DPassword(MotifApplication* app) : DSignOnDialog(app, "res2100", MSG_WIN_PASSWORD_TITLE)
    {
        // The two fields stay null without a widget, so DoPassword tests _widget before it uses
        // them.
        if (!_widget) return;
        addIntro("password", MSG_WIN_PASSWORD_TEXT);
        node = addLabelLine(MSG_WIN_PASSWORD_NODE, "nodecaption", "XX");
        password = addPasswordLine(MSG_WIN_LOGIN_PASSWORD, "res2004", "res2004");
        finish("res2003", MSG_WIN_PASSWORD_OK, "res1033", MSG_WIN_PASSWORD_CANCEL, "res2100");
    }
    MotifLabel*        node = nullptr;
    MotifTextPassword* password = nullptr;
};

}   // namespace

int DoPassword(loginPassword* p)
{
    // The password buffer is the only result of this dialog, so without one no window is opened.
    if (!p || !p->password || !gSoup.application) return RC_USER_ABORT;
    DPassword w(gSoup.application);
    if (!w._widget) return RC_USER_ABORT;
    w.node->setLabel(p->node && p->node[0] ? p->node : "-");
    w.show(nullptr);
    w.password->activate();
    int rc = RC_USER_ABORT;
    // The loop repeats only for a password that is too long. When wait returns anything but OK, it
    // ends with rc unchanged.
    while (w.wait() == SIGNON_OK) {
        // Never cut a password short: one that does not fit is refused.
        if (int(std::strlen(w.password->getPassword())) > p->size) {
            msgAlertBoxNLS(MB_WARNING, MSG_WIN_PASSWORD_TOO_LONG, p->size);
            // Goes back to wait with the same window, so the user can correct the entry.
            continue;
        }
        rc = 0;
        break;
    }
    // The buffer is written in both cases: with a password already known to fit, or with an empty
    // text after a cancel.
    signonCopy(p->password, p->size, rc == 0 ? w.password->getPassword() : "");
    w.ciHideWindow();
    return rc;
}
