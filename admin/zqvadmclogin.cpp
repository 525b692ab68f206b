// zqvadmc's login hook: the administrator identifier, passwords read
// without echo, new passwords asked twice, the sign-on notices and the
// sign-on summary. Prompts go to standard error; no password is ever
// written anywhere.
#include "admin/zqvadmc.h"
#include "console/clplatform.h"
#include "jur/psprivilege.h"
#include "runtime/dates.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "session/loginhook.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int RC_NO_PROMPT       = 137;
constexpr int RC_PASSWORD_UNREAD = 173;
constexpr int NEW_PASSWORD_MAX   = 64;

const char* text(const char* t) { return t ? t : ""; }

// A password without echo into buffer (size characters and the zero).
int readPassword(char* buffer, int size, unsigned prompt)
{
    fflush(stdout);
    fflush(stderr);
    buffer[0] = '\0';
    nlfprintf(stderr, prompt);
    int rc = clUtReadPassword(buffer, size + 1);
    fputc('\n', stderr);
    if (rc == 101) CheckInterrupt();
    if (rc != 0) {
        explicit_bzero(buffer, (size_t)size + 1);
        fputc('\n', stdout);
        nlprintf(1839);
        return RC_PASSWORD_UNREAD;
    }
    return 0;
}

int askPassword(char* buffer, int size)
{
    fflush(stdout);
    fflush(stderr);
    if (psCanPrompt() != 0) return RC_NO_PROMPT;
    int rc = readPassword(buffer, size, 18021);
    fputc('\n', stderr);
    if (rc != 0) return rc;
    return buffer[0] ? 0 : RC_NO_PROMPT;
}

int askNewPassword(char* buffer, int size)
{
    char again[NEW_PASSWORD_MAX + 1];
    for (;;) {
        if (readPassword(buffer, size, 11345) != 0) return RC_PASSWORD_UNREAD;
        int rc = readPassword(again, NEW_PASSWORD_MAX, 11346);
        if (rc != 0) {
            explicit_bzero(buffer, (size_t)size + 1);
            return rc;
        }
        bool same = strcmp(buffer, again) == 0;
        explicit_bzero(again, sizeof again);
        if (!same) nlfprintf(stderr, 11311);
        else if (!buffer[0]) nlfprintf(stderr, 1051);
        else return 0;
    }
}

void printDate(unsigned msg, const nfDate* date)
{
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
        if (!node || node[0]) return 0;
        if (size <= 0 || size > LOGIN_NODE_SIZE) size = LOGIN_NODE_SIZE;
        nlfprintf(stderr, 18020);
        char line[LOGIN_NODE_SIZE + 2];
        if (!fgets(line, sizeof line, stdin)) {
            CheckInterrupt();
            return RC_NO_PROMPT;
        }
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
        if (!pw || size <= 0) return RC_NO_PROMPT;
        return askPassword(pw, size);
    }
    case LoginKind::Expired:
    case LoginKind::NewPassword: {
        const bool expired = r->kind == LoginKind::Expired;
        char* oldPw = r->newPassword->current;
        char* newPw = r->newPassword->fresh;
        int size = r->newPassword->size;
        if (!oldPw || !newPw || size <= 0) return RC_NO_PROMPT;
        if (size > LOGIN_PASSWORD_SIZE) size = LOGIN_PASSWORD_SIZE;
        if (expired) nlfprintf(stderr, 11344);
        if (expired || !oldPw[0]) {
            int rc = askPassword(oldPw, size);
            if (rc != 0) return rc;
        }
        if (expired || !newPw[0]) return askNewPassword(newPw, size);
        return 0;
    }
    case LoginKind::Message:
        switch (r->message->kind) {
        case LMSG_REG_NOT_ALLOWED: nlfprintf(stderr, 1801); nlfprintf(stderr, 1507); break;
        case LMSG_REG_FAILED: nlfprintf(stderr, 1801); break;
        case LMSG_CHANGE_FAILED: nlfprintf(stderr, 11312); break;
        case LMSG_CHANGED: nlfprintf(stderr, 11313); break;
        case LMSG_CHANGED_NO_AUTH: nlfprintf(stderr, 1144); break;
        case LMSG_REJECTED: nlfprintf(stderr, 1051); break;
        case LMSG_PSWD_NOT_ALLOWED: nlfprintf(stderr, 1502); break;
        case LMSG_PSWD_FILE_MISSING: nlfprintf(stderr, 1503, text(r->message->node)); break;
        default: break;
        }
        return 0;
    case LoginKind::Success: {
        const loginSuccess* k = r->success;
        if (!k->show) return 0;
        nlprintf(11109);
        nlprintf(11110, text(k->server), text(k->type));
        nlprintf(11111, k->version, k->release, k->level, k->sublevel);
        printDate(11112, k->serverDate);
        printDate(11113, k->authDate);
        return 0;
    }
    default:
        return 0;
    }
}
