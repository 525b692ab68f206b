// zqvadmc's login hook: the administrator identifier, passwords read
// without echo, new passwords asked twice, the sign-on notices and the
// sign-on summary. Prompts go to standard error; no password is ever
// written anywhere.
#include "admin/zqvadmc.h"
#include "console/clplatform.h"
#include "jur/psprivilege.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "session/loginhook.h"

#include <cctype>
#include <cstring>

namespace {

// Answers the session code's sign-on requests through one entry point, admLoginHook(), which
// main() registers in the client hooks. The request's kind selects what happens: the hook fills
// the caller's buffers from the terminal, prints a notice, or prints the sign-on summary. Password
// requests go through askPassword() and askNewPassword(), both built on readPassword(). A return
// of 0 lets the sign-on go on; other values are return codes for the caller.
constexpr int NEW_PASSWORD_MAX   = 64;

// Guards the string arguments of the messages, since formatting a null pointer as a string is
// undefined.
const char* text(const char* t) { return t ? t : ""; }

// A password without echo into buffer (size characters and the zero).
int readPassword(char* buffer, int size, unsigned prompt)
{
    // Output still buffered is pushed out first, so that it cannot appear after the prompt.
    fflush(stdout);
    fflush(stderr);
    buffer[0] = '\0';
    nlfprintf(stderr, prompt);
    int rc = clUtReadPassword(buffer, size + 1);
    fputc('\n', stderr);
    // If a break was recorded, CheckInterrupt() takes the program's exit path. Otherwise 101 is
    // handled below like any other read failure.
    if (rc == 101) CheckInterrupt();
    if (rc != 0) {
        explicit_bzero(buffer, (size_t)size + 1);
        fputc('\n', stdout);
        nlprintf(MSG_TERMINAL_CANNOT_READ_NO_PASSWORD);
        return RC_TERMINAL_UNREADABLE;
    }
    return 0;
}

int askPassword(char* buffer, int size)
{
    fflush(stdout);
    fflush(stderr);
    // Where prompting is not possible the sign-on fails at once instead of waiting for an answer.
    if (psCanPrompt() != 0) return RC_AUTH_FAILURE;
    int rc = readPassword(buffer, size, MSG_ENTER_PASSWORD);
    fputc('\n', stderr);
    if (rc != 0) return rc;
    // An empty answer counts as a failed sign-on and is not asked for again here.
    return buffer[0] ? 0 : RC_AUTH_FAILURE;
}

// Repeats until both answers agree and are not empty, so 0 means buffer holds a usable password. A
// failed read ends the loop, with buffer wiped either by readPassword() or below.
int askNewPassword(char* buffer, int size)
{
    char again[NEW_PASSWORD_MAX + 1];
    for (;;) {
        if (readPassword(buffer, size, MSG_PLEASE_ENTER_NEW_PASSWORD) != 0) return RC_TERMINAL_UNREADABLE;
        int rc = readPassword(again, NEW_PASSWORD_MAX, MSG_PLEASE_ENTER_NEW_PASSWORD_AGAIN);
        if (rc != 0) {
            explicit_bzero(buffer, (size_t)size + 1);
            return rc;
        }
        // The comparison result is saved first, because the second copy is erased before the
        // result is acted on.
        bool same = strcmp(buffer, again) == 0;
        explicit_bzero(again, sizeof again);
        if (!same) nlfprintf(stderr, MSG_TWO_PASSWORDS_NOT_SAME);
        else if (!buffer[0]) nlfprintf(stderr, MSG_EMPTY_PASSWORD_NOT_ALLOWED);
        else return 0;
    }
}

void printDate(unsigned msg, const nfDate* date)
{
    // Both texts start empty, so a missing date still prints its message, with blanks in place of
    // date and time.
    char d[DATE_TEXT_LEN] = "", t[DATE_TEXT_LEN] = "";
    if (date) dateFmt(date, d, t);
    nlprintf(msg, d, t);
}

}   // namespace

int admLoginHook(const loginRequest* r)
{
    switch (r->kind) {
    case LoginKind::Login: {
        char* node = r->login->node;
        int size = r->login->nodeSize;
        // A node name already present, for instance from the options, is kept and no question is
        // asked.
        if (!node || node[0]) return 0;
        if (size <= 0 || size > LOGIN_NODE_SIZE) size = LOGIN_NODE_SIZE;
        nlfprintf(stderr, MSG_ENTER_ADMINISTRATOR_IDENTIFIER);
        // Room for a full-length name, its newline and the terminating zero.
        char line[LOGIN_NODE_SIZE + 2];
        if (!fgets(line, sizeof line, stdin)) {
            CheckInterrupt();
            return RC_AUTH_FAILURE;
        }
        // No newline means the answer was longer than the buffer or input ended. The rest is read
        // away, or the next read of standard input would take it for a new answer.
        if (!strchr(line, '\n')) {
            int c;
            while ((c = getchar()) != EOF && c != '\n') {}
        }
        admTrimControl(line);
        for (char* p = line; *p; ++p) *p = (char)toupper((unsigned char)*p);
        // A longer answer keeps what fits the node buffer.
        size_t n = strnlen(line, (size_t)size);
        memcpy(node, line, n);
        node[n] = '\0';
        fputc('\n', stderr);
        return 0;
    }
    case LoginKind::Password: {
        char* pw = r->password->password;
        int size = r->password->size;
        if (!pw || size <= 0) return RC_AUTH_FAILURE;
        return askPassword(pw, size);
    }
    case LoginKind::Expired:
    case LoginKind::NewPassword: {
        const bool expired = r->kind == LoginKind::Expired;
        char* oldPw = r->newPassword->current;
        char* newPw = r->newPassword->fresh;
        int size = r->newPassword->size;
        if (!oldPw || !newPw || size <= 0) return RC_AUTH_FAILURE;
        // Keeps the length given to askNewPassword() within LOGIN_PASSWORD_SIZE, whatever the
        // request says.
        if (size > LOGIN_PASSWORD_SIZE) size = LOGIN_PASSWORD_SIZE;
        if (expired) nlfprintf(stderr, MSG_PASSWORD_EXPIRED);
        // An expired password makes both questions mandatory, even if the buffers are filled. For
        // a plain change only the empty ones are asked: with the current password present and the
        // new one empty, just the new one is prompted for.
        if (expired || !oldPw[0]) {
            int rc = askPassword(oldPw, size);
            if (rc != 0) return rc;
        }
        if (expired || !newPw[0]) return askNewPassword(newPw, size);
        return 0;
    }
    case LoginKind::Message:
        switch (r->message->kind) {
        case LMSG_REG_NOT_ALLOWED: nlfprintf(stderr, MSG_OPEN_REGISTRATION_NOT_ALLOWED); nlfprintf(stderr, MSG_ONLY_ROOT_USER); break;
        case LMSG_REG_FAILED: nlfprintf(stderr, MSG_OPEN_REGISTRATION_NOT_ALLOWED); break;
        case LMSG_CHANGE_FAILED: nlfprintf(stderr, MSG_PASSWORD_COULD_NOT_CHANGED); break;
        case LMSG_CHANGED: nlfprintf(stderr, MSG_PASSWORD_CHANGED); break;
        case LMSG_CHANGED_NO_AUTH: nlfprintf(stderr, MSG_PASSWORD_CHANGED_WITHOUT_AUTHENTICATION); break;
        case LMSG_REJECTED: nlfprintf(stderr, MSG_EMPTY_PASSWORD_NOT_ALLOWED); break;
        case LMSG_PSWD_NOT_ALLOWED: nlfprintf(stderr, MSG_STORED_PASSWORD_COULD_NOT_READ); break;
        case LMSG_PSWD_FILE_MISSING: nlfprintf(stderr, MSG_PASSWORD_FILE_SERVER_NOT_AVAILABLE, text(r->message->node)); break;
        default: break;
        }
        // Notices need no answer, so the hook reports success even for kinds it prints nothing
        // for.
        return 0;
    case LoginKind::Success: {
        const loginSuccess* k = r->success;
        // The caller can suppress the whole summary; the sign-on itself is not affected.
        if (!k->show) return 0;
        nlprintf(MSG_SESSION_ESTABLISHED_SERVER);
        nlprintf(MSG_SERVER, text(k->server), text(k->type));
        nlprintf(MSG_SERVER_VERSION_RELEASE_LEVEL, k->version, k->release, k->level, k->sublevel);
        printDate(MSG_SIGNON_SERVER_DATE, k->serverDate);
        printDate(MSG_SIGNON_LAST_ACCESS, k->authDate);
        return 0;
    }
    default:
        return 0;
    }
}
