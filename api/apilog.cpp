// zqvLogEvent and zqvTrace: an application's text as an event on the
// server or in the error log, or as a line of the library's trace.
#include "api/apiframe.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "session/eventlog.h"
#include "session/sesscontrol.h"
#include "session/session.h"

#include <cstring>

namespace {

// Passes application text on by two routes. zqvLogEvent enters the API state machine, checks the
// text and the session, sends the event, flushes it and finishes the state machine. zqvTrace only
// looks up the anchor, so it leaves that state machine alone and needs no session check.
constexpr int FLAGS_SERVER = 9;    // the server's activity log, a new line
constexpr int FLAGS_LOCAL  = 5;    // the local error log
// The two sets of bits joined: 9 is 1001 and 5 is 0101, which gives 1101, or 13.
constexpr int FLAGS_BOTH   = 13;

} // namespace

extern "C" int16_t zqvLogEvent(zqvHandle handle, const ApiLogInfo* logInfo)
{
    // The entry trace prints this before the arguments are checked, so a missing record or message
    // becomes an empty string here and is refused further down.
    const char* text = logInfo && logInfo->message ? logInfo->message : "";
    int rc = apiTraceEntry("zqvLogEvent ENTRY: zqvHandle=%d logFlags  = 0x%08x message: '%.100s'\n",
                           int(handle), logInfo ? unsigned(logInfo->logType) : 0u, text);
    if (rc != RC_OK) return apiExit("zqvLogEvent", rc);
    ApiAnchor* anchor = nullptr;
    rc = apiEnter(handle, EV_LOG_EVENT, &anchor);
    if (rc != RC_OK) return apiExit("zqvLogEvent", rc);
    if (!logInfo || !logInfo->message) return apiExit("zqvLogEvent", RC_NULL_POINTER);
    if (strnlen(text, ZQV_MAX_EVENT_TEXT + 1) > ZQV_MAX_EVENT_TEXT)
        return apiExit("zqvLogEvent", RC_API_EVENT_TOO_LONG);
    Sess_o* s = anchor->state->session;
    if (!s) return apiExit("zqvLogEvent", RC_API_NO_SESSION);
    rc = CheckSession(s, 1);
    if (rc != RC_OK) return apiExit("zqvLogEvent", rc);
    // A logType other than the two named ones is not refused; it logs to both places.
    int flags = logInfo->logType == ZQV_LOG_SERVER ? FLAGS_SERVER
              : logInfo->logType == ZQV_LOG_LOCAL  ? FLAGS_LOCAL
                                                   : FLAGS_BOTH;
    rc = cuLogEvent(flags, s, MSG_API_APPLICATION_EVENT, text);
    if (rc != RC_OK) return apiExit("zqvLogEvent", rc);
    rc = s->sessFlushVerb(s);
    if (rc != RC_OK) return apiExit("zqvLogEvent", rc);
    return apiExit("zqvLogEvent", anFinishStateMachine(anchor));
}

extern "C" int16_t zqvTrace(zqvHandle handle, const char* text)
{
    ApiAnchor* anchor = nullptr;
    int rc = anFindAnchor(handle, &anchor);
    if (rc != RC_OK) return int16_t(rc);
    // Null or empty text writes no line but still returns RC_OK; longer text is cut at 1024
    // characters.
    if (text && text[0] && Trace[TR_API]) TRACE(TR_API, "zqvTrace: %.1024s\n", text);
    return RC_OK;
}
