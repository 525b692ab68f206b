// EventLog: the event form of a message sent to the server, or cached.
#include "session/eventlog.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/bigendian.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstdarg>
#include <cstring>

namespace {
constexpr int kServerFuncEvents = 6;
}

// The caller provides room for EVENTLOG_LEN + recordLength bytes in verb. The record is copied
// whole behind the fixed part, and two offset and length pairs, at 10 and 14, divide it into
// inserts and text.
uint32_t cuBuildEventLog(uint8_t* verb, uint16_t msgNum, uint8_t severity, uint16_t insertCount,
                         const char* record, uint16_t recordLength, uint16_t textLength)
{
    // Without this limit the subtraction below would wrap in 16 bits: a text of 40 in a record of
    // 30 would give 65526 bytes of inserts.
    if (textLength > recordLength) textLength = recordLength;
    uint16_t insertsLength = uint16_t(recordLength - textLength);
    memset(verb, 0, EVENTLOG_LEN);
    SetTwo(verb + 4, msgNum);
    verb[6] = severity;
    SetTwo(verb + 7, insertCount);
    verb[9] = EVENT_CODEPAGE;
    SetTwo(verb + 10, 0);
    SetTwo(verb + 12, insertsLength);
    // The text starts where the inserts end. A record of 50 bytes with a text of 30 gives the
    // pairs 0, 20 and 20, 30, and a verb of 80 bytes.
    SetTwo(verb + 14, insertsLength);
    SetTwo(verb + 16, textLength);
    memcpy(verb + EVENTLOG_LEN, record, recordLength);
    uint32_t total = EVENTLOG_LEN + recordLength;
    verbSetHeader(verb, VB_EventLog, total);
    return total;
}

int cuLogEvent(int flags, Sess_o* s, unsigned msgNum, ...)
{
    // No session, a server without the event function or an event switched off in the vector only
    // clears EVENT_SEND. The message is still formatted by the message layer, and the size checks
    // below still apply.
    if (!s || !s->sessTestFuncMap(s, kServerFuncEvents) || !s->sessTestEventVector(s, uint16_t(msgNum)))
        flags &= ~EVENT_SEND;

    char* record = static_cast<char*>(ZQ_MALLOC(EVENT_FORMAT_LEN));
    if (!record) return RC_NO_MEMORY;
    NlsLogEventCtl ctl{};
    ctl.msgNum = uint16_t(msgNum);
    // EVENT_CACHE matters only to the choice between caching and sending below, so the message
    // layer does not get it.
    ctl.flags = uint8_t(flags & ~EVENT_CACHE);
    va_list args;
    va_start(args, msgNum);
    int size = nlLogPrintf(&ctl, record, EVENT_FORMAT_LEN, args);
    va_end(args);
    TRACE(TR_EVENT, "return from nlLogPrintf:\n");
    TRACE(TR_EVENT, "   msg length : %5.5d\n", size);
    TRACE(TR_EVENT, "   arg num    : %5.5u\n", unsigned(ctl.insertCount));
    TRACE(TR_EVENT, "   msg size   : %5.5u\n", unsigned(ctl.textLen));
    TRACE(TR_EVENT, "   severity   : %u\n", unsigned(ctl.eventSeverity));
    if (size <= 0) {
        TRACE(TR_EVENT, "nlLogPrint() returned zero size.\n ");
        ZQ_FREE(record);
        return RC_EVENT_EMPTY;
    }
    // Such a record is not sent; a short notice carrying the first characters of its text goes in
    // its place.
    if (uint32_t(size) > EVENT_RECORD_MAX) {
        TRACE(TR_EVENT, "unable to log msg %d size %d to server: too long\n", int(msgNum), size);
        char head[9] = "";
        // The text is the tail of the record: with size 3500 and textLen 200 it begins at 3300. A
        // textLen larger than the record falls back to the start.
        uint32_t textAt = ctl.textLen <= uint32_t(size) ? uint32_t(size) - ctl.textLen : 0;
        size_t n = ctl.textLen < 8 ? ctl.textLen : 8;
        memcpy(head, record + textAt, n);
        head[n] = '\0';
        ZQ_FREE(record);
        // The test ends the recursion: a notice that is itself too long raises no further one. The
        // notice's own result is dropped, and the caller gets RC_EVENT_TOO_LONG either way.
        if (msgNum != EVENT_TOO_LONG_MSG) cuLogEvent(flags, s, EVENT_TOO_LONG_MSG, head);
        return RC_EVENT_TOO_LONG;
    }
    int rc = RC_OK;
    if (flags & EVENT_SEND) {
        // Room for the longest record; the check above has already held size to 3000, so it also
        // fits the 16-bit length.
        uint8_t* verb = static_cast<uint8_t*>(ZQ_MALLOC(EVENTLOG_LEN + EVENT_RECORD_MAX));
        if (!verb) {
            ZQ_FREE(record);
            return RC_NO_MEMORY;
        }
        cuBuildEventLog(verb, uint16_t(msgNum), ctl.eventSeverity, ctl.insertCount, record, uint16_t(size),
                        ctl.textLen);
        rc = (flags & EVENT_CACHE) ? s->sessCacheEvent(s, verb) : s->sessSendVerb(s, verb);
        ZQ_FREE(verb);
    }
    ZQ_FREE(record);
    return rc;
}
