// Sending, receiving and flushing verbs under the state machine, with the
// feedback routine, the exchange timing and the traces around each.
#include "session/verbframe.h"
#include "messages/msgnames.h"
#include "session/commobj.h"
#include "session/sessprivate.h"
#include "session/verbcodes.h"
#include "runtime/bigendian.h"
#include "runtime/instrument.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>
#include <ctime>

namespace {

// Moves verbs between a session and its communication method, and packs and unpacks the verb
// headers and variable-length fields. Sending, receiving and flushing share one pattern: ask the
// state machine for permission, mark the exchange as busy, do the transfer through the commFunc
// table, then enter the next state. A transfer that fails closes the session instead, and the
// state step is skipped. Plain and staged sends share sendVerb, and the receive variants share
// recvVerb. A staged send needs sessStageFile first, then sessSendStaged with the leading bytes.
void feedback(Sess_o* s, sessFeedbackState_t state)
{
    if (s->feedback) s->feedback(state, s->feedbackData);
}

void startTiming(Sess_o* s)
{
    // With timing off neither field is touched; the later clearing of exchangeBusy is
    // unconditional and then changes nothing that was set here.
    if (s->priv->noTiming) return;
    s->priv->exchangeStart = uint32_t(time(nullptr));
    s->priv->exchangeBusy = bTrue;
}

void instr(int event)
{
    if (Trace[TR_INSTR_CLIENT]) trPrintInstr(event);
}

// A failed exchange (its message logged by the caller): error flag, close;
// the code goes back.
int failed(Sess_o* s, int rc)
{
    // The flags are settled before sessClose, so the close already sees the error and no running
    // exchange. The caller must not use the connection for this exchange afterwards.
    s->priv->exchangeBusy = bFalse;
    s->priv->errorFlag = 1;
    s->sessClose(s);
    return rc;
}

} // namespace

// Byte 2 decides the header form for all three getters. In the extended form the code is in bytes
// 4 to 7 and the length in bytes 8 to 11, so those bytes must be present before a getter is
// called.
uint32_t verbGetCode(const uint8_t* v) { return v[2] == VB_EXTENDED_MARKER ? GetFour(v + 4) : v[2]; }
uint32_t verbGetLength(const uint8_t* v) { return v[2] == VB_EXTENDED_MARKER ? GetFour(v + 8) : GetTwo(v); }
uint32_t verbHeaderLength(const uint8_t* v) { return v[2] == VB_EXTENDED_MARKER ? VERB_EXT_HDR_LEN : VERB_HDR_LEN; }

// Writes the short form when both values fit, otherwise the extended one: code 7 with length 65535
// stays short, while length 65536 or code 256 needs the extended form. The length counts the
// header too. The body is not moved, so the caller must have placed it behind the header form that
// results.
void verbSetHeader(uint8_t* v, uint32_t code, uint32_t length)
{
    v[3] = VERB_MAGIC;
    if (code > 0xFF || length > 0xFFFF) {
        SetTwo(v, 0);
        v[2] = VB_EXTENDED_MARKER;
        SetFour(v + 4, code);
        SetFour(v + 8, length);
    } else {
        SetTwo(v, uint16_t(length));
        v[2] = uint8_t(code);
    }
}

// Resolves a descriptor, a two-byte offset and a two-byte length, to a pointer into the verb
// itself; nothing is copied, so the result lives only as long as the verb. The offset counts from
// the end of the fixed part. On an error the outputs stay untouched.
int verbGetVchar(const uint8_t* verb, uint32_t verbLength, uint32_t fixedLength, uint32_t descOffset,
                 const uint8_t** data, uint16_t* length)
{
    // Must precede the reads below: it keeps the descriptor inside the fixed part, and it keeps
    // verbLength - fixedLength from going below zero.
    if (descOffset + VCHAR_LEN > fixedLength || fixedLength > verbLength) return RC_INVALID_VERB;
    uint32_t off = GetTwo(verb + descOffset), len = GetTwo(verb + descOffset + 2);
    // With a fixed part of 20 in a verb of 50, offset 10 and length 20 just fit (30 <= 30), and
    // length 21 is refused.
    if (off + len > verbLength - fixedLength) return RC_INVALID_VERB;
    *data = verb + fixedLength + off;
    *length = uint16_t(len);
    return RC_OK;
}

// Appends one field: dataEnd is the running end of the variable part, shared by successive calls.
// With dataEnd at 10 and length 6 the descriptor becomes (10, 6) and dataEnd 16. The caller
// provides a buffer with room for the bytes.
void verbPutVchar(uint8_t* verb, uint32_t fixedLength, uint32_t descOffset, uint16_t* dataEnd,
                  const void* bytes, uint16_t length)
{
    SetTwo(verb + descOffset, *dataEnd);
    SetTwo(verb + descOffset + 2, length);
    // An empty field still gets its descriptor, but bytes is not used and may then be null.
    if (length) memcpy(verb + fixedLength + *dataEnd, bytes, length);
    *dataEnd = uint16_t(*dataEnd + length);
}

void sessSetFeedBackRtn(Sess_o* s, sessFeedback_t routine, void* data)
{
    // A null routine turns feedback off, as feedback() tests it before calling.
    s->feedback = routine;
    s->feedbackData = data;
}

namespace {

// A verb out: written whole, or (staged) its first headLen bytes written
// and the bytes staged from a file behind them.
int sendVerb(Sess_o* s, uint8_t* verb, bool staged, uint32_t headLen)
{
    uint8_t next;
    // The next state is only looked up here and entered at the very end, so a refused or failed
    // send does not advance the state. A refusal returns with the session still open.
    int rc = sessCheckState(s, SE_VERB, &next, MSG_VERB_CANNOT_SENT_SESSION, "sessSendVerb");
    if (rc != RC_OK) return rc;
    feedback(s, sfSending);
    startTiming(s);
    instr(1);

    uint32_t code = verbGetCode(verb), length = verbGetLength(verb);
    // The buffer limit applies only to the session's own buffer, the one whose size is known here.
    // Nothing has been written yet, so the session stays open and just the busy mark and the
    // feedback are put back.
    if (length < verbHeaderLength(verb) ||
        (verb == sessGetBufferP(s) && length > s->priv->verbBufSize)) {
        TRLOG(TR_SESSVERB, "sessSendVerb(): verb %s with length %u not sent.\n", s->verbName(code), length);
        s->priv->exchangeBusy = bFalse;
        feedback(s, sfIdle);
        return RC_INVALID_VERB;
    }
    if (Trace[TR_SESSVERB]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSVERB, MSG_SENDING_BYTES, s->verbName(code), length);
    CommObject* comm = sessGetCommt(s);
    rc = staged ? comm->commFunc.commWriteStaged(comm, verb, headLen) : comm->commFunc.commWrite(comm, verb, length);
    instr(2);
    s->priv->exchangeBusy = bFalse;
    if (rc != RC_OK) {
        if (Trace[TR_SESSVERB]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSVERB, MSG_SENDING_FAILED_RETURN_CODE, s->verbName(code), rc);
        if (Trace[TR_SESSVERB]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSVERB, MSG_SESSION_CLOSED_AFTER_RETURN, rc);
        TRNLSLOG(TR_SESSION, MSG_SENDING_VERB_SERVER_FAILED, rc);
        return failed(s, rc);
    }
    if (Trace[TR_SESSVERB]) {
        if (Trace[TR_COMMFULL]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSVERB, MSG_SENT_20770, s->verbName(code));
        else trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSVERB, MSG_VERB_SENT);
    }
    feedback(s, sfIdle);
    sessEnterState(s, next, "sessSendVerb");
    return RC_OK;
}

}   // namespace

int sessSendVerb(Sess_o* s, uint8_t* verb) { return sendVerb(s, verb, false, 0); }

int sessStageFile(Sess_o* s, int fd, uint32_t len, uint32_t* staged)
{
    *staged = 0;
    // A session whose verbs go another way (the agent's) reads its files.
    CommObject* comm = s->sessSendVerb == sessSendVerb ? sessGetCommt(s) : nullptr;
    // Without a communication object nothing is staged: *staged stays 0 and the code tells the
    // caller to send the bytes another way.
    return comm ? comm->commFunc.commStageFile(comm, fd, len, staged) : RC_COMM_METHOD_UNSUPPORTED;
}

int sessSendStaged(Sess_o* s, uint8_t* verb, uint32_t headLen)
{
    // The verb's length covers the leading bytes and the staged ones together, so the leading part
    // can't be longer than the whole.
    if (headLen > verbGetLength(verb)) return RC_INVALID_VERB;
    return sendVerb(s, verb, true, headLen);
}

namespace {

// Where a data verb's body goes besides the verb buffer: a file, or the
// memory a sink gives.
struct BodyFile {
    int       fd;
    uint64_t  offset;
    uint32_t  most;
    uint32_t* written;
    int*      fileErr;
    const sessBodySink* sink;
};

// Receives the body's first bytes into the places the sink gives, the rest
// into the verb buffer at its place. Beside them only the next header is
// read ahead: the next body comes into the sink too, uncopied.
int readToSink(CommObject* comm, uint8_t* body, uint32_t n, const BodyFile* file)
{
    uint32_t done = 0;
    while (done < n) {
        uint32_t room = 0;
        uint8_t* at = file->sink->room(file->sink->ctx, n - done, &room);
        if (!at) break;
        int rc = comm->commFunc.commReadHead(comm, at, room);
        if (rc != RC_OK) return rc;
        file->sink->took(file->sink->ctx, room);
        done += room;
        *file->written = done;
    }
    return done < n ? comm->commFunc.commRead(comm, body + done, n - done) : RC_OK;
}

// The receive of slot 3; with a file, the first bytes of a data verb's
// body go to it (the header is read alone, so that none of the body is
// read ahead into memory), with a sink into its places (the header is read
// with at most a few bytes beside it).
int recvVerb(Sess_o* s, uint8_t* buffer, uint32_t capacity, const BodyFile* file)
{
    uint8_t next;
    int rc = sessCheckState(s, SE_VERB, &next, MSG_VERB_CANNOT_RECEIVED_SESSION, "sessRecvVerb");
    if (rc != RC_OK) return rc;
    startTiming(s);
    instr(3);
    if (Trace[TR_SESSVERB]) {
        if (Trace[TR_COMMFULL]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSVERB, MSG_WAITING_VERB_FULL_COMMUNICATION);
        else trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSVERB, MSG_WAITING_VERB);
    }
    feedback(s, sfReceiving);

    CommObject* comm = sessGetCommt(s);
    // A body that goes to a file or a sink is not read ahead into memory.
    auto readHead = !file ? comm->commFunc.commRead : file->sink ? comm->commFunc.commReadHead : comm->commFunc.commReadExact;
    rc = readHead(comm, buffer, VERB_HDR_LEN);
    if (rc != RC_OK) {
        TRNLSLOG(TR_SESSION, MSG_READING_VERB_HEADER_SERVER, rc);
        return failed(s, rc);
    }
    TRACE(TR_SESSION, "sessRecvVerb(): length=%04x, verb=%02x, magic=%02x\n",
          GetTwo(buffer), buffer[2], buffer[3]);
    if (buffer[3] != VERB_MAGIC) {
        TRLOG(TR_SESSVERB, "sessRecvVerb(): Invalid verb received.\n");
        TRLOG(TR_SESSION, "sessRecvVerb(): length=%04x, verb=%02x,magic=%02x\n",
              GetTwo(buffer), buffer[2], buffer[3]);
        s->priv->exchangeBusy = bFalse;
        s->priv->errorFlag = 1;
        s->sessClose(s);
        return RC_INVALID_VERB;
    }
    uint32_t header = VERB_HDR_LEN;
    if (buffer[2] == VB_EXTENDED_MARKER) {
        header = VERB_EXT_HDR_LEN;
        rc = readHead(comm, buffer + VERB_HDR_LEN, VERB_EXT_HDR_LEN - VERB_HDR_LEN);
        if (rc != RC_OK) {
            TRNLSLOG(TR_SESSION, MSG_READING_VERB_HEADER_SERVER, rc);
            return failed(s, rc);
        }
    }
    uint32_t code = verbGetCode(buffer), length = verbGetLength(buffer);
    // The length comes from the server: it must cover the header and fit the buffer.
    if (length < header || length > capacity) {
        TRLOG(TR_SESSVERB, "sessRecvVerb(): Invalid verb length %u received (verb %u, header %u, buffer %u bytes).\n",
              length, code, header, capacity);
        s->priv->exchangeBusy = bFalse;
        s->priv->errorFlag = 1;
        s->sessClose(s);
        return RC_INVALID_VERB;
    }
    if (length > header) {
        if (file && file->sink && (code == VB_Data || code == VB_ExtendedData))
            rc = readToSink(comm, buffer + header, length - header, file);
        else if (file && (code == VB_Data || code == VB_ExtendedData))
            rc = comm->commFunc.commReadToFile(comm, buffer + header, length - header, file->fd, file->offset,
                                               file->most, file->written, file->fileErr);
        else
            rc = comm->commFunc.commRead(comm, buffer + header, length - header);
        if (rc != RC_OK) {
            if (Trace[TR_SESSVERB]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSVERB, MSG_WAITING_VERB);
            if (Trace[TR_SESSVERB]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSVERB, MSG_RECEIVE_FAILED_RETURN_CODE, rc);
            TRNLSLOG(TR_SESSION, MSG_READING_VERB_SERVER_FAILED, rc);
            return failed(s, rc);
        }
    }
    instr(4);
    s->priv->exchangeBusy = bFalse;
    if (Trace[TR_SESSVERB]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSVERB, MSG_RECEIVED_BYTES, s->verbName(code), length);
    feedback(s, sfIdle);
    sessEnterState(s, next, "sessRecvVerb");
    return RC_OK;
}

}   // namespace

int sessRecvVerb(Sess_o* s, uint8_t* buffer)
{
    // The buffer must hold at least verbBufSize bytes, as that is the limit applied to the
    // received length.
    return recvVerb(s, buffer, s->priv->verbBufSize, nullptr);
}

int sessRecvVerbInto(Sess_o* s, uint8_t* buffer, uint32_t capacity)
{
    return recvVerb(s, buffer, capacity, nullptr);
}

int sessRecvVerbToFile(Sess_o* s, uint8_t* buffer, int fd, uint64_t offset, uint32_t most, uint32_t* written,
                       int* fileErr)
{
    *written = 0;
    *fileErr = 0;
    // A session whose verbs come another way (the agent's) receives them whole.
    if (s->sessRecvVerb != sessRecvVerb) return s->sessRecvVerb(s, buffer);
    BodyFile file{fd, offset, most, written, fileErr, nullptr};
    return recvVerb(s, buffer, s->priv->verbBufSize, &file);
}

int sessRecvVerbToSink(Sess_o* s, uint8_t* buffer, const sessBodySink* sink, uint32_t* taken)
{
    *taken = 0;
    if (s->sessRecvVerb != sessRecvVerb) return s->sessRecvVerb(s, buffer);
    int fileErr = 0;
    BodyFile file{-1, 0, 0, taken, &fileErr, sink};
    return recvVerb(s, buffer, s->priv->verbBufSize, &file);
}

int sessFlushVerb(Sess_o* s)
{
    uint8_t next;
    int rc = sessCheckState(s, SE_VERB, &next, MSG_BUFFERED_VERBS_CANNOT_SENT, "sessFlushVerb");
    if (rc != RC_OK) return rc;
    feedback(s, sfSending);
    startTiming(s);
    CommObject* comm = sessGetCommt(s);
    // Writes may be buffered, so an error here can belong to a verb that sessSendVerb already
    // reported as sent.
    rc = comm->commFunc.commFlush(comm);
    if (rc != RC_OK) {
        TRNLSLOG(TR_SESSION, MSG_SENDING_BUFFERED_VERBS_SERVER, rc);
        return failed(s, rc);
    }
    s->priv->exchangeBusy = bFalse;
    if (Trace[TR_SESSION]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSION, MSG_BUFFERED_VERBS_SENT);
    feedback(s, sfIdle);
    sessEnterState(s, next, "sessFlushVerb");
    return RC_OK;
}
