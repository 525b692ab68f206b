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
#include "runtime/switchproc.h"
#include "session/loginhook.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int RC_NO_PROMPT       = 137;
constexpr int RC_PASSWORD_UNREAD = 173;
constexpr int NEW_PASSWORD_MAX   = 64;

const char* text(const loginStruct_t* r, int i) { return r->w[i].ctext ? r->w[i].ctext : ""; }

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

int gsLoginCallback(int kind, loginStruct_t* r)
{
    SwitchProcess(0);
    switch (kind) {
    case LOGIN_REQ_LOGIN: {
        char* node = r->w[L1_NODE].text;
        int size = (int)r->w[L1_NODE_SIZE].num;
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
        snprintf(node, (size_t)size + 1, "%s", line);
        fputc('\n', stderr);
        return 0;
    }
    case LOGIN_REQ_PASSWORD: {
        char* pw = r->w[L3_PASSWORD].text;
        int size = (int)r->w[L3_SIZE].num;
        if (!pw || size <= 0) return RC_NO_PROMPT;
        return askPassword(pw, size);
    }
    case LOGIN_REQ_EXPIRED:
    case LOGIN_REQ_NEW_PASSWORD: {
        char* oldPw = r->w[L2_OLD].text;
        char* newPw = r->w[L2_NEW].text;
        int size = (int)r->w[L2_NEW_SIZE].num;
        if (!oldPw || !newPw || size <= 0) return RC_NO_PROMPT;
        if (size > LOGIN_PASSWORD_SIZE) size = LOGIN_PASSWORD_SIZE;
        if (kind == LOGIN_REQ_EXPIRED) nlfprintf(stderr, 11344);
        if (kind == LOGIN_REQ_EXPIRED || !oldPw[0]) {
            int rc = askPassword(oldPw, size);
            if (rc != 0) return rc;
        }
        if (kind == LOGIN_REQ_EXPIRED || !newPw[0]) return askNewPassword(newPw, size);
        return 0;
    }
    case LOGIN_REQ_MESSAGE:
        switch ((int)r->w[L6_KIND].num) {
        case 1: nlfprintf(stderr, 1801); nlfprintf(stderr, 1507); break;
        case 2: nlfprintf(stderr, 1801); break;
        case 4: nlfprintf(stderr, 11312); break;
        case 5: nlfprintf(stderr, 11313); break;
        case 6: nlfprintf(stderr, 1144); break;
        case 10: nlfprintf(stderr, 1051); break;
        case 11: nlfprintf(stderr, 1502); break;
        case 12: nlfprintf(stderr, 1503, text(r, L6_NODE)); break;
        default: break;
        }
        return 0;
    case LOGIN_REQ_SUCCESS:
        if (r->w[L7_ONE].num != 1) return 0;
        nlprintf(11109);
        nlprintf(11110, text(r, L7_SERVER), text(r, L7_TYPE));
        nlprintf(11111, (int)r->w[L7_VERSION].num, (int)r->w[L7_RELEASE].num, (int)r->w[L7_LEVEL].num,
                 (int)r->w[L7_SUBLEVEL].num);
        printDate(11112, static_cast<const nfDate*>(r->w[L7_SERVER_DATE].ptr));
        printDate(11113, static_cast<const nfDate*>(r->w[L7_AUTH_DATE].ptr));
        return 0;
    default:
        return 0;
    }
}
