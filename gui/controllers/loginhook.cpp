// The login hook's dispatch by request and message kind.
#include "gui/controllers/loginhook.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"

namespace {

// Message kinds of a Message request that this client shows.
enum : int {
    // The numbers have gaps; a kind not listed here reaches the default case of showMessage and
    // shows nothing.
    GUI_MSG_REG_NOT_ALLOWED = 1, GUI_MSG_REG_FAILED = 2, GUI_MSG_CHANGE_FAILED = 4, GUI_MSG_CHANGED = 5,
    GUI_MSG_PSWD_NOT_ALLOWED = 8, GUI_MSG_PSWD_FILE_MISSING = 9, GUI_MSG_CHANGE_REFUSED = 13,
    GUI_MSG_FILE_NOT_WRITTEN = 14,
};

void showMessage(const loginMessage* m)
{
    if (!m) return;
    switch (int(m->kind)) {
    case GUI_MSG_REG_NOT_ALLOWED: msgAlertBoxNLS(MB_WARNING, MSG_GUI_REGISTRATION_NOT_ALLOWED); break;
    case GUI_MSG_REG_FAILED: msgAlertBoxNLS(MB_WARNING, MSG_GUI_REGISTRATION_FAILED); break;
    case GUI_MSG_CHANGE_FAILED: msgAlertBoxNLS(MB_WARNING, MSG_GUI_PASSWORD_CHANGE_FAILED); break;
    case GUI_MSG_CHANGED: msgAlertBoxNLS(MB_INFO, MSG_GUI_PASSWORD_CHANGED); break;
    case GUI_MSG_PSWD_NOT_ALLOWED: msgAlertBoxString(MB_INFO, nlmessage(MSG_GUI_PASSWORD_NOT_ALLOWED)); break;
    case GUI_MSG_PSWD_FILE_MISSING: msgAlertBoxString(MB_INFO, nlmessage(MSG_GUI_PASSWORD_FILE_MISSING)); break;
    case GUI_MSG_CHANGE_REFUSED: msgAlertBoxNLS(MB_WARNING, MSG_GUI_PASSWORD_CHANGE_REFUSED); break;
    case GUI_MSG_FILE_NOT_WRITTEN:
        // The file name is a text insert of the message, so a null one is replaced by an empty
        // text.
        msgAlertBoxString(MB_INFO, nlmessage(MSG_PASSWORD_FILE_FOLDER_COULD_NOT_WRITTEN, m->file ? m->file : ""));
        break;
    default: break;
    }
}

// A request whose record pointer is null is answered with 0, the same as one that needs no
// question.
int dispatch(const loginRequest* r)
{
    switch (r->kind) {
    case LoginKind::Login: {
        loginLogin* l = r->login;
        if (!l) return 0;
        // A known node name is enough unless the request demands a prompt. With node "A" and
        // prompt set, the next test decides: the dialog opens only if no password is there yet.
        if (l->node && l->node[0] && !l->prompt) return 0;
        if (l->password && l->password[0]) return 0;
        return DoLoginDialog(l);
    }
    case LoginKind::Expired: return r->newPassword ? DoPasswordExpDialog(r->newPassword) : 0;
    case LoginKind::Password: return r->password ? DoPassword(r->password) : 0;
    case LoginKind::NewPassword: return r->newPassword ? DoNewPassword(r->newPassword) : 0;
    case LoginKind::Register: return r->reg ? DoOpenRegDialog(r->reg) : 0;
    case LoginKind::Message: showMessage(r->message); return 0;
    case LoginKind::Success: return 0;
    case LoginKind::ConnInfo:
        // The dialog's outcome is not passed on; this request is answered with 0 either way.
        if (r->connInfo) DoConnectionInfo(r->connInfo);
        return 0;
    }
    return 0;
}

}   // namespace

int gsLoginCallback(const loginRequest* request)
{
    int rc = request ? dispatch(request) : 0;
    // Runs after every request, even a null one or one that opened no dialog, so the result is
    // held in rc until it is done.
    SwitchProcess(nullptr);
    return rc;
}
