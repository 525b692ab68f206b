// The login window: node name and password at the start of a session.
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "gui/windows/signdlg.h"
#include "gui/windows/zqvapp.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"

#include <cstring>
#include <string>

namespace {

class DLoginWindow : public DSignOnDialog {
public:
    explicit DLoginWindow(MotifApplication* app) : DSignOnDialog(app, "res2000", MSG_WIN_LOGIN_TITLE)
    {
        // When the base class made no widget, both fields stay null, so DoLoginDialog must test
        // _widget before touching them.
        if (!_widget) return;
        addIntro("password", MSG_WIN_LOGIN_TEXT);
        user = addTextLine(MSG_WIN_LOGIN_NODE, "res2002", "res2002");
        password = addPasswordLine(MSG_WIN_LOGIN_PASSWORD, "res2004", "res2004");
        finish("res2003", MSG_WIN_LOGIN_OK, "res1033", MSG_WIN_LOGIN_CANCEL, "res2000");
    }
    MotifTextLine*     user = nullptr;
    MotifTextPassword* password = nullptr;
};

}   // namespace

// Runs the whole dialog and returns 0 after OK, otherwise RC_USER_ABORT. The texts go back through
// the buffers in login.
int DoLoginDialog(loginLogin* login)
{
    if (!login || !gSoup.application) return RC_USER_ABORT;
    DLoginWindow w(gSoup.application);
    if (!w._widget) return RC_USER_ABORT;
    // A password is asked for only if the caller wants a prompt and gave a buffer for it;
    // otherwise the field is shown but cannot be used.
    bool wanted = login->prompt && login->password;
    if (wanted) w.password->sensitive();
    else w.password->insensitive();
    bool named = login->node && login->node[0];
    w.user->setText(named ? login->node : "");
    w.show("LoginBox");
    if (named && wanted) w.password->activate();
    else w.user->activate();
    int rc = RC_USER_ABORT;
    if (w.wait() == SIGNON_OK) {
        // The string is filled with null characters and keeps its full size, so the name is taken
        // from c_str(), which ends at the first null.
        std::string node(LOGIN_NODE_SIZE + 1, '\0');
        w.user->getText(node.data(), int(node.size()));
        if (login->node) signonCopy(login->node, login->nodeSize, node.c_str());
        if (wanted) signonCopy(login->password, login->passwordSize, w.password->getPassword());
        rc = 0;
    }
    // A cancelled login leaves no password behind.
    if (rc != 0 && login->password) signonCopy(login->password, login->passwordSize, "");
    // This holds after OK as well: when no password was asked for, whatever the caller had in the
    // buffer is cleared.
    if (!wanted && login->password) signonCopy(login->password, login->passwordSize, "");
    w.ciHideWindow();
    return rc;
}
