// Reconnecting a lost session within COMMRESTARTDURATION minutes, trying
// every COMMRESTARTINTERVAL seconds; the caller's callback follows the
// waiting and may stop it.
#include "session/sesscontrol.h"
#include "messages/msgnames.h"
#include "session/policy.h"
#include "jur/psdelay.h"
#include "runtime/errorlog.h"
#include "runtime/msgform.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "runtime/timers.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"

#include <cstdio>

namespace {

// Alternates rounds of callback calls with tries of OpenSess until a try returns a code that is
// not negative, the callback declines or the limit timer pops. The old connection is closed before
// the first try, and policy queries stay disabled until the loop has ended. The callback then
// hears the outcome and the time it took. minuteSeconds is the process-wide factor that turns the
// configured duration into seconds.
uint32_t minuteSeconds = 60;

void hms(double seconds, char* out, size_t size)
{
    if (seconds < 0) seconds = 0;
    uint32_t h, m, sec;
    zqFormatTime(seconds, &h, &m, &sec);
    snprintf(out, size, "%02u:%02u:%02u", h, m, sec);
}

} // namespace

// Zero restores 60. A reconnect already running keeps its limit, which is computed once at its
// start.
void scSetRestartMinute(uint32_t seconds) { minuteSeconds = seconds ? seconds : 60; }

int ReopenSess(Sess_o* s, scReconnectCallback_t callback, void* data)
{
    const clientOptions* o = s->sessGetOptions(s);
    uint16_t duration = o ? o->commRestartDuration : 0;
    uint16_t interval = o ? o->commRestartInterval : 0;
    if (duration == 0) return RC_REOPEN_FAILED;
    // Declining here returns the callback's own answer, before the policy or the session is
    // touched.
    int rc = callback(s, RECONNECT_START, data, "");
    if (rc != RC_CONTINUE) return rc;

    // Warnings and errors of the message family reach the error log themselves.
    char line[NL_MSGBUF_LEN];
    nlMessage(MSG_CONNECTION_SERVER_LOST_TRYING, line);
    PolicyObject* policy = s->sessGetPolicy(s);
    if (policy) policy->psqDisableQuery(policy);
    bool forever = duration == RESTART_FOREVER;
    zqTimer_t* limit = zqCreateTimer();
    zqTimer_t* elapsed = zqCreateTimer();
    // A duration of 5 gives 5 * 60 = 300 seconds. For RESTART_FOREVER the timer runs too but is
    // not consulted.
    if (limit) zqStartTimer(limit, uint32_t(duration) * minuteSeconds);
    if (elapsed) zqStartTimer(elapsed, 0);
    if (s->sessIsOpened(s) || s->sessIsSignedOn(s)) s->sessClose(s);

    char text[32] = "";
    bool stopped = false;
    // Without an interval the callback is still asked before every try:
    // it is the only way to end a reconnect that goes on for ever.
    uint32_t turns = interval ? interval : 1;
    for (;;) {
        for (uint32_t i = 0; i < turns && !stopped; ++i) {
            if (forever || !limit) text[0] = '\0';
            else hms(zqTimeRemaining(limit), text, sizeof text);
            int answer = callback(s, RECONNECT_WAITING, data, text);
            if (answer != RC_CONTINUE) {
                rc = answer;
                stopped = true;
                break;
            }
            if (interval) psDelay(999999);
            zqYield(0);
        }
        if (stopped) break;
        rc = OpenSess(s);
        if (rc == RC_OK) {
            // scSignOnTheSession turns result 19 into RC_OK, so this item is what tells it from a
            // full success. Such a session is closed and not counted as a reconnect.
            if (s->sessGetBool(s, SI_RESULT_19)) {
                s->sessSetBool(s, SI_RESULT_19, bFalse);
                callback(s, RECONNECT_RESULT_19, data, "");
                s->sessClose(s);
                rc = RC_SIGNON_RESULT_19;
            } else {
                if (s->sessGetUint8(s, SI_SESSION_TYPE) == ST_SCHEDULED && s->reopenHook) rc = s->reopenHook(s);
                if (rc == RC_OK) s->sessSetUint32(s, SI_RECONNECTS, s->sessGetUint32(s, SI_RECONNECTS) + 1);
            }
        }
        if (rc >= 0) break;
        // Tested after the try, so an interval longer than the duration still gets one try.
        // Without a limit timer the first failed try is the last, unless reconnecting for ever.
        if (!forever && (!limit || zqHasTimerPopped(limit))) break;
    }
    if (policy) policy->psqEnableQuery(policy);
    hms(elapsed ? zqElapsedTime(elapsed) : 0, text, sizeof text);
    callback(s, rc == RC_OK ? RECONNECT_DONE : RECONNECT_GIVEN_UP, data, text);
    if (rc == RC_OK) {
        nlMessage(MSG_CONNECTION_SERVER_RESTORED_AFTER, line, text);
        LogMsg(line);   // an information message is logged here
    } else {
        nlMessage(MSG_RECONNECTING_SERVER_GIVEN_UP, line, text);
    }
    if (limit) zqDestroyTimer(limit);
    if (elapsed) zqDestroyTimer(elapsed);
    // A negative answer that stopped the waiting is folded into RC_REOPEN_FAILED as well.
    return rc < 0 ? RC_REOPEN_FAILED : rc;
}
