// Login dialogs of the command-line client. Prompts go to standard error,
// notices and the connection report to standard output; passwords are read
// from the terminal without echo and never kept beyond the caller's buffer.
#include "cli/cllogin.h"
#include "console/clplatform.h"
#include "jur/psprivilege.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/msgout.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"

#include <cstdio>
#include <cstring>
#include <string.h>

namespace {

// One line of standard input without its newline; false at end of input.
bool readLine(char* out, int size)
{
    char line[512];
    out[0] = '\0';
    if (!std::fgets(line, sizeof line, stdin)) return false;
    size_t n = std::strcspn(line, "\n");
    if (size <= 0) return true;
    // A longer line keeps what fits: the server then refuses the name.
    if (n >= (size_t)size) n = (size_t)size - 1;
    std::memcpy(out, line, n);
    out[n] = '\0';
    return true;
}

}  // namespace

// A name already present is only shown. Otherwise one line is read and changed to upper case; a
// bare Enter counts as success with an empty name, while end of input gives RC_USER_ABORT.
int DoLoginDialog(char* node, int size)
{
    if (node[0]) {
        nlprintf(MSG_NODE_NAME_SHOWN, node);
        return 0;
    }
    nlfprintf(stderr, MSG_NODE_NAME_PROMPT);
    std::fflush(stderr);
    char typed[LOGIN_NODE_SIZE + 1];
    bool got = readLine(typed, (int)sizeof typed);
    std::fputc('\n', stderr);
    if (!got) return RC_USER_ABORT;   // nothing to sign on with
    StrUpper(typed);
    // A size of 0 or less is taken as 1, so only the terminator is written.
    std::snprintf(node, (size_t)(size > 0 ? size : 1), "%s", typed);
    return 0;
}

// Asks only when psCanPrompt allows it, and otherwise returns RC_AUTH_FAILURE with the buffer
// untouched. An empty password gives the same code, so a return of 0 promises a non-empty buffer.
int DoPassword(const char* node, char* buffer, int size)
{
    // Flushing both streams first puts earlier output ahead of the prompt.
    std::fflush(stdout);
    std::fflush(stderr);
    if (psCanPrompt() != 0) return RC_AUTH_FAILURE;
    std::memset(buffer, 0, (size_t)size);
    nlfprintf(stderr, MSG_PLEASE_ENTER_PASSWORD_NODE, node ? node : "");
    std::fflush(stderr);
    int rc = clUtReadPassword(buffer, size);
    // With echo off the Enter key does not show either, so the line end has to be written here.
    std::fputs("\n\n", stderr);
    if (rc == RC_USER_ABORT) return rc;
    if (rc != 0) {
        std::fputc('\n', stdout);
        nlprintf(MSG_TERMINAL_CANNOT_READ_NO_PASSWORD);
        return RC_TERMINAL_UNREADABLE;
    }
    return buffer[0] ? 0 : RC_AUTH_FAILURE;
}

// Repeats until two entries agree and are not empty, so a return of 0 promises both. An abort and
// an unreadable terminal are the only ways out without a new password.
int GetNewPassword(char* buffer, int size, unsigned promptMsg)
{
    for (;;) {
        nlfprintf(stderr, promptMsg);
        std::fflush(stderr);
        int rc = clUtReadPassword(buffer, size);
        std::fputc('\n', stderr);
        if (rc == RC_USER_ABORT) return rc;
        if (rc != 0) return RC_TERMINAL_UNREADABLE;
        char again[65];
        nlfprintf(stderr, MSG_PLEASE_ENTER_NEW_PASSWORD_AGAIN);
        std::fflush(stderr);
        rc = clUtReadPassword(again, (int)sizeof again);
        std::fputc('\n', stderr);
        if (rc != 0) {
            // explicit_bzero is not optimised away, whereas a memset of a buffer that is no longer
            // used may be.
            explicit_bzero(again, sizeof again);
            explicit_bzero(buffer, (size_t)size);
            return rc == RC_USER_ABORT ? rc : RC_TERMINAL_UNREADABLE;
        }
        // The comparison has to come before the second copy is wiped.
        bool same = std::strcmp(buffer, again) == 0;
        explicit_bzero(again, sizeof again);
        // Difference is tested before emptiness: "abc" and then an empty entry reports that the
        // two differ, and only two empty entries get the empty-password message.
        if (!same) nlfprintf(stderr, MSG_TWO_PASSWORDS_NOT_SAME);
        else if (!buffer[0]) nlfprintf(stderr, MSG_EMPTY_PASSWORD_NOT_ALLOWED);
        else return 0;
    }
}

// Asks only for what is missing: with current filled and fresh empty, only the new password is
// prompted for, and with both filled it returns 0 without a prompt.
int DoNewPassword(const char* node, char* current, char* fresh, int size)
{
    int rc = 0;
    if (!current[0]) rc = DoPassword(node, current, size);
    if (rc == 0 && !fresh[0]) rc = GetNewPassword(fresh, size, MSG_PLEASE_ENTER_NEW_PASSWORD);
    return rc;
}

// Both passwords are asked for even when the buffers already hold values, unlike in DoNewPassword,
// and the new one only after the current one was read.
int DoPasswordExpDialog(const char* node, char* current, char* fresh, int size)
{
    nlfprintf(stderr, MSG_PASSWORD_EXPIRED);
    clientOptions* o = optGetThreadOptionP();
    if (o && o->passwordAccess == 1 && o->virtualMachine == 0) nlfprintf(stderr, MSG_NEW_PASSWORD_GENERATED_SERVER, o->serverName);
    int rc = DoPassword(node, current, size);
    if (rc == 0) rc = GetNewPassword(fresh, size, MSG_PLEASE_ENTER_NEW_PASSWORD);
    return rc;
}

int DoOpenRegDialog(const char* node, char* password, int size, char* contact, int contactSize)
{
    nlfprintf(stderr, MSG_NODE_REGISTERED_NOW, node ? node : "");
    int rc = GetNewPassword(password, size, MSG_PLEASE_ENTER_PASSWORD_NEW_NODE);
    if (rc != 0) return rc;
    nlfprintf(stderr, MSG_PLEASE_ENTER_CONTACT_INFORMATION);
    std::fflush(stderr);
    // The contact is optional: end of input leaves it empty and the dialog still succeeds, whereas
    // a failed password dialog has returned before this question.
    if (!readLine(contact, contactSize)) contact[0] = '\0';
    std::fputc('\n', stderr);
    return 0;
}

// Returns 0 for known and unknown kinds alike; an unknown kind prints nothing.
int DoLoginMessage(int subKind, const char* file)
{
    switch (subKind) {
    case LMSG_REG_NOT_ALLOWED: nlfprintf(stderr, MSG_OPEN_REGISTRATION_NOT_ALLOWED); nlfprintf(stderr, MSG_ONLY_ROOT_USER); break;
    case LMSG_REG_FAILED: nlfprintf(stderr, MSG_OPEN_REGISTRATION_NOT_ALLOWED); break;
    case LMSG_CHANGE_FAILED: nlfprintf(stderr, MSG_PASSWORD_COULD_NOT_CHANGED); break;
    case LMSG_CHANGED: nlfprintf(stderr, MSG_PASSWORD_CHANGED); break;
    case LMSG_CHANGED_NO_AUTH: nlfprintf(stderr, MSG_PASSWORD_CHANGED_WITHOUT_AUTHENTICATION); break;
    // Only someone who could be prompted can have typed an empty password, so the notice stays
    // silent otherwise.
    case LMSG_REJECTED: if (psCanPrompt() == 0) nlfprintf(stderr, MSG_EMPTY_PASSWORD_NOT_ALLOWED); break;
    case LMSG_PSWD_NOT_ALLOWED: nlfprintf(stderr, MSG_STORED_PASSWORD_COULD_NOT_READ); break;
    case LMSG_PSWD_FILE_MISSING: nlfprintf(stderr, MSG_PASSWORD_FILE_SERVER_NOT_AVAILABLE, ""); break;
    case LMSG_CHANGE_REFUSED: nlfprintf(stderr, MSG_ONLY_ROOT_USER); break;
    // The library names the password file that could not be written.
    case LMSG_FILE_NOT_WRITTEN: nlfprintf(stderr, MSG_PASSWORD_FILE_FOLDER_COULD_NOT_WRITTEN, file ? file : ""); break;
    default: break;
    }
    return 0;
}

namespace {

void printDate(unsigned msg, const nfDate* d)
{
    // A null date still prints the message, with empty date and time.
    char date[32] = "", time[32] = "";
    if (d) dateFmt(d, date, time);
    nlprintf(msg, date, time);
}

const char* text(const char* t) { return t ? t : ""; }

}  // namespace

// Single entry for the sign-on callbacks: the kind selects both the dialog and the one request
// pointer that is read, so the others may be unset. Dialog kinds return the dialog's code; the
// notices, and kinds not handled here, return 0.
int clcLoginHook(const loginRequest* r)
{
    switch (r->kind) {
    case LoginKind::Login:
        // The size counts the terminator, so a name can have up to LOGIN_NODE_SIZE characters.
        return DoLoginDialog(r->login->node, LOGIN_NODE_SIZE + 1);
    case LoginKind::Expired: {
        loginNewPassword* p = r->newPassword;
        return DoPasswordExpDialog(text(p->node), p->current, p->fresh, p->size);
    }
    case LoginKind::Password:
        return DoPassword(text(r->password->node), r->password->password, r->password->size);
    case LoginKind::NewPassword: {
        loginNewPassword* p = r->newPassword;
        return DoNewPassword(text(p->node), p->current, p->fresh, p->size);
    }
    case LoginKind::Register: {
        loginRegister* g = r->reg;
        return DoOpenRegDialog(text(g->node), g->password, g->size, g->contact, g->contactSize);
    }
    case LoginKind::Message:
        return DoLoginMessage(r->message->kind, r->message->file);
    case LoginKind::Success: {
        const loginSuccess* k = r->success;
        if (!k->show) return 0;
        nlprintf(MSG_SESSION_ESTABLISHED_SERVER);
        nlprintf(MSG_SERVER, text(k->server), text(k->type));
        nlprintf(MSG_SERVER_VERSION_RELEASE_LEVEL, k->version, k->release, k->level, k->sublevel);
        // Values other than 1 and 2 print no compression line.
        if (k->compression == 1) nlprintf(MSG_SERVER_COMPRESSES_DATA);
        else if (k->compression == 2) nlprintf(MSG_SERVER_NOT_COMPRESS_DATA);
        printDate(MSG_SIGNON_SERVER_DATE, k->serverDate);
        printDate(MSG_SIGNON_LAST_ACCESS, k->authDate);
        return 0;
    }
    case LoginKind::ConnInfo: {
        const loginConnInfo* c = r->connInfo;
        nlprintf(MSG_CONNECTION_INFORMATION);
        nlprintf(MSG_SERVER_NAME, text(c->server));
        nlprintf(MSG_SERVER_TYPE, text(c->type));
        nlprintf(MSG_CONN_SERVER_LEVEL, text(c->level));
        nlprintf(MSG_LAST_ACCESS_11365, text(c->authDate));
        nlprintf(MSG_CONN_BACKUP_DELETE, text(c->backupDelete));
        nlprintf(MSG_CONN_ARCHIVE_DELETE, text(c->archiveDelete));
        nlprintf(MSG_NEWLINE_11281);
        nlprintf(MSG_NODE_NAME_11366, text(c->node));
        const char* owner = text(c->owner);
        // An absent owner becomes an empty string above, and both cases are shown as root.
        nlprintf(MSG_USER_NAME, owner[0] ? owner : "root");
        nlprintf(MSG_NEWLINE_11281);
        return 0;
    }
    default:
        return 0;
    }
}
