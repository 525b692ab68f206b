// Login dialogs of the command-line client. Prompts go to standard error,
// notices and the connection report to standard output; passwords are read
// from the terminal without echo and never kept beyond the caller's buffer.
#include "cli/cllogin.h"
#include "console/clplatform.h"
#include "jur/psprivilege.h"
#include "runtime/dates.h"
#include "runtime/msgout.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"

#include <cstdio>
#include <cstring>
#include <string.h>

namespace {

constexpr int RC_TERMINAL_UNREADABLE = 173;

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

int DoLoginDialog(char* node, int size)
{
    if (node[0]) {
        nlprintf(11084, node);
        return 0;
    }
    nlfprintf(stderr, 11083);
    std::fflush(stderr);
    char typed[LOGIN_NODE_SIZE + 1];
    bool got = readLine(typed, (int)sizeof typed);
    std::fputc('\n', stderr);
    if (!got) return RC_USER_ABORT;   // nothing to sign on with
    StrUpper(typed);
    std::snprintf(node, (size_t)(size > 0 ? size : 1), "%s", typed);
    return 0;
}

int DoPassword(const char* node, char* buffer, int size)
{
    std::fflush(stdout);
    std::fflush(stderr);
    if (psCanPrompt() != 0) return RC_AUTH_FAILURE;
    std::memset(buffer, 0, (size_t)size);
    nlfprintf(stderr, 11085, node ? node : "");
    std::fflush(stderr);
    int rc = clUtReadPassword(buffer, size);
    std::fputs("\n\n", stderr);
    if (rc == RC_USER_ABORT) return rc;
    if (rc != 0) {
        std::fputc('\n', stdout);
        nlprintf(1839);
        return RC_TERMINAL_UNREADABLE;
    }
    return buffer[0] ? 0 : RC_AUTH_FAILURE;
}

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
        nlfprintf(stderr, 11346);
        std::fflush(stderr);
        rc = clUtReadPassword(again, (int)sizeof again);
        std::fputc('\n', stderr);
        if (rc != 0) {
            explicit_bzero(again, sizeof again);
            explicit_bzero(buffer, (size_t)size);
            return rc == RC_USER_ABORT ? rc : RC_TERMINAL_UNREADABLE;
        }
        bool same = std::strcmp(buffer, again) == 0;
        explicit_bzero(again, sizeof again);
        if (!same) nlfprintf(stderr, 11311);
        else if (!buffer[0]) nlfprintf(stderr, 1051);
        else return 0;
    }
}

int DoNewPassword(const char* node, char* current, char* fresh, int size)
{
    int rc = 0;
    if (!current[0]) rc = DoPassword(node, current, size);
    if (rc == 0 && !fresh[0]) rc = GetNewPassword(fresh, size, 11345);
    return rc;
}

int DoPasswordExpDialog(const char* node, char* current, char* fresh, int size)
{
    nlfprintf(stderr, 11344);
    clientOptions* o = optGetThreadOptionP();
    if (o && o->passwordAccess == 1 && o->virtualMachine == 0) nlfprintf(stderr, 1835, o->serverName);
    int rc = DoPassword(node, current, size);
    if (rc == 0) rc = GetNewPassword(fresh, size, 11345);
    return rc;
}

int DoOpenRegDialog(const char* node, char* password, int size, char* contact, int contactSize)
{
    nlfprintf(stderr, 11329, node ? node : "");
    int rc = GetNewPassword(password, size, 11086);
    if (rc != 0) return rc;
    nlfprintf(stderr, 11087);
    std::fflush(stderr);
    if (!readLine(contact, contactSize)) contact[0] = '\0';
    std::fputc('\n', stderr);
    return 0;
}

int DoLoginMessage(int subKind, const char* file)
{
    switch (subKind) {
    case 1: nlfprintf(stderr, 1801); nlfprintf(stderr, 1507); break;
    case 2: nlfprintf(stderr, 1801); break;
    case 4: nlfprintf(stderr, 11312); break;
    case 5: nlfprintf(stderr, 11313); break;
    case 6: nlfprintf(stderr, 1144); break;
    case 10: if (psCanPrompt() == 0) nlfprintf(stderr, 1051); break;
    case 11: nlfprintf(stderr, 1502); break;
    case 12: nlfprintf(stderr, 1503, ""); break;
    case 13: nlfprintf(stderr, 1507); break;
    // The library names the password file that could not be written.
    case 14: nlfprintf(stderr, 1834, file ? file : ""); break;
    default: break;
    }
    return 0;
}

namespace {

void printDate(unsigned msg, const nfDate* d)
{
    char date[32] = "", time[32] = "";
    if (d) dateFmt(d, date, time);
    nlprintf(msg, date, time);
}

const char* text(const loginStruct_t* r, int i) { return r->w[i].ctext ? r->w[i].ctext : ""; }

}  // namespace

int clcLoginHook(int kind, loginStruct_t* r)
{
    switch (kind) {
    case LOGIN_REQ_LOGIN:
        return DoLoginDialog(r->w[L1_NODE].text, LOGIN_NODE_SIZE + 1);
    case LOGIN_REQ_EXPIRED:
        return DoPasswordExpDialog(text(r, L2_NODE), r->w[L2_OLD].text, r->w[L2_NEW].text,
                                   (int)r->w[L2_NEW_SIZE].num);
    case LOGIN_REQ_PASSWORD:
        return DoPassword(text(r, L3_NODE), r->w[L3_PASSWORD].text, (int)r->w[L3_SIZE].num);
    case LOGIN_REQ_NEW_PASSWORD:
        return DoNewPassword(text(r, L2_NODE), r->w[L2_OLD].text, r->w[L2_NEW].text,
                             (int)r->w[L2_NEW_SIZE].num);
    case LOGIN_REQ_REGISTER:
        return DoOpenRegDialog(text(r, L5_NODE), r->w[L5_PASSWORD].text, (int)r->w[L5_SIZE].num,
                               r->w[L5_CONTACT].text, (int)r->w[L5_CONTACT_SIZE].num);
    case LOGIN_REQ_MESSAGE:
        return DoLoginMessage((int)r->w[L6_KIND].num, r->w[L6_FILE].ctext);
    case LOGIN_REQ_SUCCESS: {
        if (r->w[L7_ONE].num != 1) return 0;
        nlprintf(11109);
        nlprintf(11110, text(r, L7_SERVER), text(r, L7_TYPE));
        nlprintf(11111, (int)r->w[L7_VERSION].num, (int)r->w[L7_RELEASE].num,
                 (int)r->w[L7_LEVEL].num, (int)r->w[L7_SUBLEVEL].num);
        if (r->w[L7_COMPRESSION].num == 1) nlprintf(11114);
        else if (r->w[L7_COMPRESSION].num == 2) nlprintf(11115);
        printDate(11112, (const nfDate*)r->w[L7_SERVER_DATE].ptr);
        printDate(11113, (const nfDate*)r->w[L7_AUTH_DATE].ptr);
        return 0;
    }
    case LOGIN_REQ_CONN_INFO: {
        nlprintf(11370);
        nlprintf(11360, text(r, L8_SERVER));
        nlprintf(11361, text(r, L8_TYPE));
        nlprintf(11362, text(r, L8_LEVEL));
        nlprintf(11365, text(r, L8_AUTH_DATE));
        nlprintf(11363, text(r, L8_SETTING14));
        nlprintf(11364, text(r, L8_SETTING13));
        nlprintf(11281);
        nlprintf(11366, text(r, L8_NODE));
        const char* owner = text(r, L8_OWNER);
        nlprintf(11368, owner[0] ? owner : "root");
        nlprintf(11281);
        return 0;
    }
    default:
        return 0;
    }
}
