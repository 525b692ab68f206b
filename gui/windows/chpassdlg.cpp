// The change-password dialog, in its expired and its plain form.
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "gui/windows/signdlg.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"

#include <cstring>
#include <string>

namespace {

// Asks for the old and the new password and copies them into the caller's buffers. Both entry
// points lead to changePassword, and their flag only chooses the explanation text. The dialog
// stays open until the entries pass the checks or the user leaves it. Success returns 0 with both
// buffers filled; otherwise the result is RC_USER_ABORT and the buffers are not written.
class DChangePassword : public DSignOnDialog {
public:
    explicit DChangePassword(MotifApplication* app) : DSignOnDialog(app, "res2200", MSG_WIN_CHPASS_TITLE)
    {
        if (!_widget) return;
        explanation = addIntro("passold", MSG_WIN_CHPASS_EXPIRED);
        node = addLabelLine(MSG_WIN_CHPASS_NODE, "nodecaption", "-------------");
        old = addPasswordLine(MSG_WIN_CHPASS_OLD, "res2201", "res2201");
        fresh = addPasswordLine(MSG_WIN_CHPASS_NEW, "res2202", "res2202");
        confirm = addPasswordLine(MSG_WIN_CHPASS_CONFIRM, "res2203", "res2203");
        finish("res2205", MSG_WIN_CHPASS_OK, "res1033", MSG_WIN_CHPASS_CANCEL, "res2200");
    }
    MotifLabel*        explanation = nullptr;
    MotifLabel*        node = nullptr;
    MotifTextPassword* old = nullptr;
    MotifTextPassword* fresh = nullptr;
    MotifTextPassword* confirm = nullptr;
};

// The field's text upper-cased; the work copy is wiped by the caller.
std::string upper(MotifTextPassword* f)
{
    std::string s = f->getPassword();
    signonUpper(s.data());
    return s;
}

void wipe(std::string& s)
{
    // explicit_bzero is used because a plain memset just before the string is destroyed may be
    // optimised away.
    explicit_bzero(s.data(), s.size());
}

int changePassword(loginNewPassword* p, bool expired)
{
    if (!p || !p->current || !p->fresh || !gSoup.application) return RC_USER_ABORT;
    DChangePassword w(gSoup.application);
    if (!w._widget) return RC_USER_ABORT;
    w.node->setLabel(p->node && p->node[0] ? p->node : "-");
    // The constructor has already set the expired text, so only the plain form has to replace it.
    if (!expired) w.explanation->setLabel(MSG_WIN_CHPASS_TITLE);
    w.show(nullptr);
    w.old->activate();
    // Changes only once the passwords are copied, so leaving the dialog in any other way returns
    // this value.
    int rc = RC_USER_ABORT;
    while (w.wait() == SIGNON_OK) {
        // All three are upper-cased before the checks, so "Secret" and "SECRET" count as the same
        // new password.
        std::string old = upper(w.old), fresh = upper(w.fresh), confirm = upper(w.confirm);
        unsigned msg = 0;
        // Two empty fields are equal and therefore reach the second test. With p->size 8, a
        // password of 8 characters passes and one of 9 does not; the old password has the same
        // limit.
        if (fresh != confirm) msg = MSG_WIN_PASSWORDS_DIFFER;
        else if (fresh.empty()) msg = MSG_WIN_PASSWORD_EMPTY;
        else if (int(fresh.size()) > p->size || int(old.size()) > p->size) msg = MSG_WIN_PASSWORD_TOO_LONG;
        if (msg == 0) {
            signonCopy(p->current, p->size, old.c_str());
            signonCopy(p->fresh, p->size, fresh.c_str());
            rc = 0;
        }
        // Wiped on every pass, before the loop ends or a message box opens, so the copies do not
        // stay in memory while the user reads.
        wipe(old);
        wipe(fresh);
        wipe(confirm);
        if (rc == 0) break;
        // Only this message takes the limit as an argument.
        if (msg == MSG_WIN_PASSWORD_TOO_LONG) msgAlertBoxNLS(MB_WARNING, msg, p->size);
        else msgAlertBoxNLS(MB_WARNING, msg);
    }
    w.ciHideWindow();
    return rc;
}

}   // namespace

int DoPasswordExpDialog(loginNewPassword* passwords)
{
    return changePassword(passwords, true);
}

int DoNewPassword(loginNewPassword* passwords)
{
    return changePassword(passwords, false);
}
