// The open-registration dialog: password twice and a contact for a new node.
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "gui/windows/signdlg.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"

#include <cstring>
#include <string>

namespace {

class DOpenRegistration : public DSignOnDialog {
public:
    explicit DOpenRegistration(MotifApplication* app) : DSignOnDialog(app, "res2800", MSG_WIN_REG_TITLE)
    {
        // Without a widget the four fields stay null, which is why the caller tests _widget first.
        if (!_widget) return;
        addIntro("password", MSG_WIN_REG_TEXT);
        node = addLabelLine(MSG_WIN_REG_NODE, "nodecaption", "xxxxxxxxx");
        contact = addTextLine(MSG_WIN_REG_CONTACT, "res2801", "res2801");
        password = addPasswordLine(MSG_WIN_REG_PASSWORD, "res2802", "res2802");
        confirm = addPasswordLine(MSG_WIN_CHPASS_CONFIRM, "res2802", "res2802");
        finish("res2803", MSG_WIN_REG_OK, nullptr, MSG_WIN_REG_CANCEL, "res2800");
    }
    MotifLabel*        node = nullptr;
    MotifTextLine*     contact = nullptr;
    MotifTextPassword* password = nullptr;
    MotifTextPassword* confirm = nullptr;
};

}   // namespace

int DoOpenRegDialog(loginRegister* r)
{
    if (!r || !r->password || !gSoup.application) return RC_USER_ABORT;
    // Both results are emptied before anything can fail, so a cancelled dialog or one that could
    // not be built leaves no old text in them.
    signonCopy(r->password, r->size, "");
    if (r->contact) signonCopy(r->contact, r->contactSize, "");
    DOpenRegistration w(gSoup.application);
    if (!w._widget) return RC_USER_ABORT;
    w.node->setLabel(r->node && r->node[0] ? r->node : "-");
    // Without a buffer for the contact the line stays visible but takes no input.
    if (!r->contact) w.contact->insensitive();
    w.show(nullptr);
    w.password->activate();
    int rc = RC_USER_ABORT;
    // Refused input shows a box and comes back to wait with the same window. The loop ends when a
    // password is accepted or wait returns anything but OK, and then rc is still RC_USER_ABORT.
    while (w.wait() == SIGNON_OK) {
        std::string pw = w.password->getPassword(), again = w.confirm->getPassword();
        // Both copies pass through signonUpper before the checks, so the changed form is the one
        // compared, measured and stored.
        signonUpper(pw.data());
        signonUpper(again.data());
        unsigned msg = 0;
        // The comparison comes first, so the empty message appears only when both fields are
        // empty. With a size of 8, eight characters pass and nine are refused.
        if (pw != again) msg = MSG_WIN_PASSWORDS_DIFFER;
        else if (pw.empty()) msg = MSG_WIN_PASSWORD_EMPTY;
        else if (int(pw.size()) > r->size) msg = MSG_WIN_PASSWORD_TOO_LONG;
        if (msg == 0) {
            signonCopy(r->password, r->size, pw.c_str());
            if (r->contact) {
                std::string contact(size_t(r->contactSize) + 1, '\0');
                w.contact->getText(contact.data(), int(contact.size()));
                signonCopy(r->contact, r->contactSize, contact.c_str());
            }
            rc = 0;
        }
        // explicit_bzero is not optimized away as a plain memset could be. It runs for accepted
        // and refused input alike, before the loop is left or a box waits for the user.
        explicit_bzero(pw.data(), pw.size());
        explicit_bzero(again.data(), again.size());
        if (rc == 0) break;
        // Only this message is given a value to fill in, the permitted length.
        if (msg == MSG_WIN_PASSWORD_TOO_LONG) msgAlertBoxNLS(MB_WARNING, msg, r->size);
        else msgAlertBoxNLS(MB_WARNING, msg);
    }
    w.ciHideWindow();
    return rc;
}
