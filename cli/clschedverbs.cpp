// Builders and parsers of the scheduler verbs.
#include "cli/clschedverbs.h"
#include "messages/msgnames.h"
#include "session/cuverbtext.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/bigendian.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>
#include <strings.h>

namespace {

// The position is the action code carried in the verbs. Both receivers check a code against
// SCHED_ACTION_COUNT before using it, and a new name must fit schedRecord's action field of
// SCHED_ACTION_MAX characters.
const char* const kActions[SCHED_ACTION_COUNT] = {"Incremental", "Selective", "Archive", "Restore",
                                                  "Retrieve",    "Macro",     "Command"};

int codePage(Sess_o* s) { return s->sessGetUint8(s, SI_SERVER_CODEPAGE); }

// A missing node name becomes an empty string, because the callers pass the result straight to
// strlen and strcasecmp.
const char* nodeName(Sess_o* s)
{
    const char* n = s->sessGetString(s, SI_NODE_NAME);
    return n ? n : "";
}

size_t textLen(const char* t) { return t ? strlen(t) : 0; }

int send(Sess_o* s, uint8_t* buf, const char* what)
{
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_SESSION, MSG_SENDING_SCHEDULER_VERB_SERVER, what, rc);
    return rc;
}

int receive(Sess_o* s, uint8_t* buf, const char* what)
{
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_SESSION, MSG_RECEIVING_SCHEDULER_VERB_SERVER, what, rc);
    return rc;
}

// A received verb of the expected code and at least its fixed part: 0,
// else 136 (the verb goes to the error log).
int expectVerb(Sess_o* s, const uint8_t* buf, uint32_t code, uint32_t fixed)
{
    if (verbGetCode(buf) == code && cuCheckFixed(buf, fixed) == RC_OK) return RC_OK;
    cuLogVerb(s, buf);
    return RC_INVALID_VERB;
}

// A received text that must fit its field whole (dstSize counts the
// terminator): a longer one is refused, not cut.
int getField(const uint8_t* verb, uint32_t fixed, uint32_t desc, int cp, char* dst, size_t dstSize)
{
    // The length is looked up first so that an oversized text is refused before anything is
    // copied. A schedule name field has 31 bytes, so a length of 30 passes and 31 gives 136.
    const uint8_t* data = nullptr;
    uint16_t len = 0;
    int rc = verbGetVchar(verb, verbGetLength(verb), fixed, desc, &data, &len);
    if (rc != RC_OK) return rc;
    if (len > dstSize - 1) return RC_INVALID_VERB;
    return cuGetText(verb, fixed, desc, cp, dst, dstSize, nullptr);
}

// The answer to a start or result report.
int confirmed(Sess_o* s, const char* what)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = receive(s, buf, what);
    if (rc != RC_OK) return rc;
    // The fixed length of 5 guarantees that byte 4, the server's answer, was received. Only the
    // value 1 is agreement; any other becomes 306.
    if (expectVerb(s, buf, VB_ConfirmResp, 5) != RC_OK) return RC_INVALID_VERB;
    return buf[4] == 1 ? RC_OK : RC_SCHED_NOT_CONFIRMED;
}

// CSStartOp and CSResults share their head: node and schedule name pairs
// and the window start; the schedule name lies first in the data area.
int sendReport(Sess_o* s, const schedRecord* rec, uint32_t code, uint32_t fixed, const int32_t* result)
{
    int cp = codePage(s);
    const char* node = nodeName(s);
    // strnlen stops at the end of the field even when the name fills it without a terminator.
    size_t nameLen = strnlen(rec->name, sizeof rec->name);
    size_t total = fixed + nameLen + strlen(node);
    const char* what = code == VB_CSStartOp ? "CSStartOp" : "CSResults";
    // The room is checked before the buffer is touched, for the fixed part and both texts: a start
    // report with a 5-byte name and a 4-byte node needs 19 + 5 + 4 = 28 bytes.
    if (cuCheckRoom(s, uint32_t(total), what) != RC_OK) return RC_INVALID_VERB;
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, fixed);
    // Counts the data area used so far. Each cuPutText call moves it on, so the order of the calls
    // decides the order of the texts, whatever their descriptor offsets.
    uint16_t end = 0;
    cuPutText(buf, fixed, 8, &end, rec->name, nameLen, cp, true);
    cuPutText(buf, fixed, 4, &end, node, strlen(node), cp, true);
    memcpy(buf + 12, rec->startDate.b, NFDATE_LEN);
    // Only the result report has these bytes. In a start report the fixed part ends at 19, so
    // writing here would overwrite the schedule name. Result 0 sends flag 1 and code 0; result 4
    // sends flag 0 and code 4.
    if (result) {
        SetTwo(buf + 19, *result == 0 ? 1 : 0);
        SetFour(buf + 21, uint32_t(*result));
    }
    // The header comes last because the verb's length is known only once the texts are in place.
    verbSetHeader(buf, code, fixed + end);
    int rc = send(s, buf, what);
    // The answer is read into the same session buffer, so the report just sent is gone after this.
    return rc != RC_OK ? rc : confirmed(s, what);
}

} // namespace

const char* schedActionName(int code)
{
    // An unknown code gives an empty string, never null, so callers can compare the result
    // directly.
    return code >= 0 && code < SCHED_ACTION_COUNT ? kActions[code] : "";
}

int SendSchedQuery(Sess_o* s, int mode, const char* port, const char* address)
{
    int cp = codePage(s);
    const char* node = nodeName(s);
    bool prompted = mode == SCHED_MODE_PROMPTED;
    // Address and port count only in prompted mode, and a null one counts as empty.
    size_t total = CSQRYPENDING_LEN + strlen(node) + (prompted ? textLen(address) + textLen(port) : 0);
    if (cuCheckRoom(s, uint32_t(total), "CSQryPending") != RC_OK) return RC_INVALID_VERB;
    uint8_t* buf = s->sessGetBufferP(s);
    // Clearing the fixed part matters in polling mode, where the flag at 8 and the descriptors at
    // 12 and 16 are not written and must go out as zero.
    memset(buf, 0, CSQRYPENDING_LEN);
    uint16_t end = 0;
    cuPutText(buf, CSQRYPENDING_LEN, 4, &end, node, strlen(node), cp, true);
    if (prompted) {
        SetFour(buf + 8, 1);
        cuPutText(buf, CSQRYPENDING_LEN, 12, &end, address ? address : "", textLen(address), cp, true);
        cuPutText(buf, CSQRYPENDING_LEN, 16, &end, port ? port : "", textLen(port), cp, true);
    }
    verbSetHeader(buf, VB_CSQryPending, CSQRYPENDING_LEN + end);
    return send(s, buf, "CSQryPending");
}

int RecvSchedResp(Sess_o* s, schedRecord* rec)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = receive(s, buf, "CSQryPendResp");
    if (rc != RC_OK) return rc;
    if (expectVerb(s, buf, VB_CSQryPendResp, CSQRYPENDRESP_LEN) != RC_OK) return RC_INVALID_VERB;
    memset(rec, 0, sizeof *rec);
    // The retry settings and the mode are taken before the name is looked at, so an answer without
    // a pending schedule still delivers them.
    rec->retryCount = int16_t(GetTwo(buf + 39));
    rec->retryPeriod = int16_t(GetTwo(buf + 41));
    rec->queryPeriod = int16_t(GetTwo(buf + 43));
    rec->mode = int32_t(GetFour(buf + 45));
    // Read as a signed number: zero, or a length above 32767, means that no schedule is pending.
    // The result is still 0, so the caller has to tell the two cases apart by nameLen or the name.
    int16_t nameLen = int16_t(GetTwo(buf + 10));
    if (nameLen <= 0) return RC_OK;
    int cp = codePage(s);
    rc = getField(buf, CSQRYPENDRESP_LEN, 8, cp, rec->name, sizeof rec->name);
    if (rc == RC_OK) rc = getField(buf, CSQRYPENDRESP_LEN, 31, cp, rec->options, sizeof rec->options);
    if (rc == RC_OK) rc = getField(buf, CSQRYPENDRESP_LEN, 35, cp, rec->objects, sizeof rec->objects);
    if (rc != RC_OK) {
        cuLogVerb(s, buf);
        // A bad text clears the whole record, including the retry settings already stored, so no
        // half-filled schedule is left behind.
        memset(rec, 0, sizeof *rec);
        return rc;
    }
    rec->nameLen = nameLen;
    memcpy(rec->startDate.b, buf + 12, NFDATE_LEN);
    rec->minutesToStart = int32_t(GetFour(buf + 19));
    rec->secondTime = int32_t(GetFour(buf + 23));
    uint32_t action = GetFour(buf + 27);
    // The unsigned comparison also catches codes that would be negative as an int. The record then
    // keeps its name and texts but has an empty action, so it must not be run.
    if (action >= uint32_t(SCHED_ACTION_COUNT)) return RC_SCHED_BAD_ACTION;
    rec->actionCode = int(action);
    strcpy(rec->action, kActions[action]);
    return RC_OK;
}

int cuGetSchedCmd(Sess_o* s, schedRecord* rec, int mode, const char* port, const char* address)
{
    int rc = SendSchedQuery(s, mode, port, address);
    return rc != RC_OK ? rc : RecvSchedResp(s, rec);
}

int cuSendStartOp(Sess_o* s, const schedRecord* rec)
{
    return sendReport(s, rec, VB_CSStartOp, CSSTARTOP_LEN, nullptr);
}

int cuSendSchedResult(Sess_o* s, const schedRecord* rec, int32_t result)
{
    // Passing the address of the result is what makes sendReport fill in the outcome bytes;
    // cuSendStartOp passes null.
    return sendReport(s, rec, VB_CSResults, CSRESULTS_LEN, &result);
}

int cuRequestScheds(Sess_o* s)
{
    const char* node = nodeName(s);
    if (cuCheckRoom(s, uint32_t(CSQRYSCHEDS_LEN + strlen(node)), "CSQrySchedules") != RC_OK)
        return RC_INVALID_VERB;
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, CSQRYSCHEDS_LEN);
    uint16_t end = 0;
    cuPutText(buf, CSQRYSCHEDS_LEN, 4, &end, node, strlen(node), codePage(s), true);
    verbSetHeader(buf, VB_CSQrySchedules, CSQRYSCHEDS_LEN + end);
    return send(s, buf, "CSQrySchedules");
}

// Returns one schedule per call and is called until it gives something other than 0. The record is
// valid only after a 0, since an unknown action leaves it partly filled.
int cuReceiveScheds(Sess_o* s, schedListRecord* rec)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int cp = codePage(s);
    for (;;) {
        int rc = receive(s, buf, "CSQrySchedResp");
        if (rc != RC_OK) return rc;
        uint32_t code = verbGetCode(buf);
        // Requiring 6 bytes guarantees that the vote in byte 4 and the reason in byte 5 were
        // received. Vote 2 with reason 2 is treated as an ordinary end of the list, so
        // QuerySchedules then reports no schedules if none came before. An EndTxn that is too
        // short falls through to expectVerb, which logs it and gives 136.
        if (code == VB_EndTxn && cuCheckFixed(buf, 6) == RC_OK) {
            if (buf[4] == 2 && buf[5] != 2) {
                TRNLSLOG(TR_SESSION, MSG_SERVER_ENDED_SCHEDULE_LIST, int(buf[5]));
                return buf[5];
            }
            return RC_NO_MORE_DATA;
        }
        if (expectVerb(s, buf, VB_CSQrySchedResp, CSQRYSCHEDRESP_LEN) != RC_OK) return RC_INVALID_VERB;
        // An entry with an empty name is skipped and the next verb is read, so the caller never
        // sees it.
        if (GetTwo(buf + 10) == 0) continue;
        memset(rec, 0, sizeof *rec);
        const uint32_t F = CSQRYSCHEDRESP_LEN;
        rc = getField(buf, F, 8, cp, rec->name, sizeof rec->name);
        if (rc == RC_OK) rc = getField(buf, F, 12, cp, rec->description, sizeof rec->description);
        if (rc == RC_OK) rc = getField(buf, F, 24, cp, rec->options, sizeof rec->options);
        if (rc == RC_OK) rc = getField(buf, F, 28, cp, rec->objects, sizeof rec->objects);
        if (rc != RC_OK) {
            cuLogVerb(s, buf);
            memset(rec, 0, sizeof *rec);
            return rc;
        }
        uint32_t action = GetFour(buf + 20);
        // Checked here because DisplaySched uses the code as a table index without a check of its
        // own.
        if (action >= uint32_t(SCHED_ACTION_COUNT)) {
            TRNLSLOG(TR_SESSION, MSG_INVALID_ACTION_SCHEDULE);
            return -1;
        }
        rec->actionCode = int(action);
        rec->minutes = GetFour(buf + 16);
        rec->priority = GetTwo(buf + 32);
        rec->interval1 = GetFour(buf + 34);
        rec->unit1 = GetFour(buf + 38);
        rec->interval2 = GetFour(buf + 42);
        rec->unit2 = GetFour(buf + 46);
        rec->dayCode = GetFour(buf + 50);
        memcpy(rec->date.b, buf + 54, NFDATE_LEN);
        return RC_OK;
    }
}

int cuRecvSchedPing(Sess_o* s)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = receive(s, buf, "inbound ping");
    if (rc != RC_OK) return rc;
    if (expectVerb(s, buf, VB_SchedPing, SCHEDPING_LEN) != RC_OK) return RC_INVALID_VERB;
    // Twice the length of a schedule name: a node name of up to 60 bytes is read, and a longer one
    // is refused as a bad verb rather than compared.
    char name[SCHED_NAME_MAX * 2 + 1];
    rc = getField(buf, SCHEDPING_LEN, 4, codePage(s), name, sizeof name);
    if (rc != RC_OK) {
        cuLogVerb(s, buf);
        return rc;
    }
    // Upper and lower case count as equal. A different name gives 307, and WaitForServerTap then
    // goes on waiting for another call.
    if (strcasecmp(name, nodeName(s)) != 0) {
        TRNLSLOG(TR_SESSION, MSG_INBOUND_SCHEDULER_CONNECTION_NAMED, name);
        return RC_SCHED_WRONG_NODE;
    }
    return RC_OK;
}

int cuInboundInit(Sess_o* s)
{
    // The start-up data must be filled from the session's options before sessInit runs.
    const clientOptions* o = s->sessGetOptions(s);
    s->sessFillSCBstartUp(s, o->tcpServerAddr, uint32_t(o->tcpPortNum), o->machineName, uint16_t(o->commMethod),
                          o->useExtendedDataVerb ? bTrue : bFalse, o->language);
    int rc = s->sessInit(s);
    if (rc != RC_OK) {
        // Closing applies only to a session that is signed on and has to come before the
        // terminate, which is done after every failure.
        if (s->sessIsSignedOn(s)) s->sessClose(s);
        s->sessTerminate(s);
    }
    return rc;
}
