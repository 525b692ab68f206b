// zqvRCMsg: the text of a return code, with the code marked in it, also
// while nothing is set up.
#include "api/apircmap.h"
#include "api/apiframe.h"
#include "api/apisetup.h"
#include "api/include/zqvapi.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"

#include <cstdio>
#include <cstring>

constexpr int RC_ID_LEN = 9;       // the identifier and its blank
constexpr int RC_MARKER_LEN = 8;   // "(RCnnnn)" padded with blanks

// Decimal text of value, a minus sign in front of a negative one.
void ItoA(int16_t value, char* out) { std::sprintf(out, "%d", int(value)); }

// "(RC<code>)" and blanks to eight characters over the start of text.
void SwapMsgNumWithRC(int16_t rc, char* text)
{
    char marker[16];
    char digits[8];
    ItoA(rc, digits);
    int n = std::snprintf(marker, sizeof marker, "(RC%s)", digits);
    while (n < RC_MARKER_LEN) marker[n++] = ' ';
    size_t len = std::strlen(text);
    std::memcpy(text, marker, size_t(n) <= len ? size_t(n) : len);
}

namespace {

void setupFailure(char* msg, int16_t rc, int code)
{
    std::snprintf(msg, ZQV_RCMSG_LEN, "rc = %d, zqvRCMsg error rc = %d", int(rc), code);
    if (code == RC_NLS_CANT_OPEN_REPOSITORY) {
        char again[ZQV_RCMSG_LEN];
        std::snprintf(again, sizeof again, "%s Unable to open message text file", msg);
        std::memcpy(msg, again, sizeof again);
    }
}

} // namespace

extern "C" int16_t zqvRCMsg(zqvHandle handle, int16_t rc, char* msg)
{
    if (!msg) return RC_NULL_POINTER;
    msg[0] = '\0';
    int code = anEntryAllowed(1);
    if (code != RC_OK) {
        setupFailure(msg, rc, code);
        return int16_t(code);
    }
    bool ownSetUp = !apiIsUp();
    if (ownSetUp) {
        code = apiSetUpMessages(nullptr);
        if (code != RC_OK) {
            setupFailure(msg, rc, code);
            return int16_t(code);
        }
    }
    TRACE(TR_API, "zqvRCMsg ENTRY: zqvHandle=%d rc: %d msg : %p\n", int(handle), int(rc), (void*)msg);
    char* text = static_cast<char*>(ZQ_MALLOC(NL_MSGBUF_LEN));
    if (!text) {
        if (ownSetUp) ApiCleanUp(nullptr, 0);
        return RC_NO_MEMORY;
    }
    text[0] = '\0';
    if (rc == 0) nlsprintf(text, API_MSG_RC_OK);
    else {
        nlapimsg(apiRcMessage(rc), text);
        if (!text[0]) nlapimsg(API_MSG_UNKNOWN_RC, text);   // a code whose message is missing
    }
    for (char* p = text; *p; ++p)
        if (*p == '\n') *p = ' ';
    if (std::strlen(text) < size_t(RC_ID_LEN))
        std::snprintf(text, NL_MSGBUF_LEN, "QEL0000X message text not available");
    std::memcpy(msg, text, RC_ID_LEN);
    msg[RC_ID_LEN] = '\0';
    SwapMsgNumWithRC(rc, text);
    std::snprintf(msg + RC_ID_LEN, ZQV_RCMSG_LEN - RC_ID_LEN, "%s", text);
    ZQ_FREE(text);
    if (ownSetUp) ApiCleanUp(nullptr, 0);
    return apiExit("zqvRCMsg", RC_OK);
}
