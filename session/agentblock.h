// The control block of the trusted agent channel: the bytes that the client
// and the agent share in the session's pool, at fixed offsets from the
// block's start, read and written with memcpy so that no struct layout is
// assumed (both ends run on this host, so words are native). The agent
// takes nothing from the block but plain numbers and bounded texts: no
// pointer, no option record, no trace object.
#pragma once
#include <cstdint>
#include <cstring>

constexpr int TCB_REQUEST     = 0;      // request code, 1 to 10
constexpr int TCB_RC          = 4;      // the agent's result; its exit status after its end
constexpr int TCB_CLIENT_PID  = 8;
constexpr int TCB_AGENT_PID   = 12;
constexpr int TCB_SEMSET      = 16;     // the two-semaphore set
constexpr int TCB_SEMOP0      = 20;     // 6 bytes: semaphore 0, wait until zero
constexpr int TCB_SEMOP1      = 26;     // 6 bytes: semaphore 1, the agent's wait
constexpr int TCB_DEAD        = 32;
constexpr int TCB_EXITED      = 36;
constexpr int TCB_SIGNALLED   = 40;
constexpr int TCB_DEBUG_PAUSE = 44;
constexpr int TCB_SMALL_FLAG  = 48;     // the verb travels through the small verb buffer
constexpr int TCB_TRACE_FD    = 52;     // the caller's open trace file, -1 when none
constexpr int TCB_TRACE_FLAGS = 56;     // one byte per trace class
constexpr int TCB_TRACE_FLAGS_LEN = 60;
constexpr int TCB_SERVER      = 116;    // the server stanza the caller chose
constexpr int TCB_SERVER_LEN  = 65;
constexpr int TCB_LANGUAGE    = 184;    // the caller's repository name
constexpr int TCB_LANGUAGE_LEN = 1024;
constexpr int TCB_ERRORLOG    = 1208;   // the caller's error log name
constexpr int TCB_ERRORLOG_LEN = 1280;
constexpr int TCB_APIDIR      = 2488;   // the programming interface's directory
constexpr int TCB_APIDIR_LEN  = 1024;
constexpr int TCB_SMALLBUF    = 3512;   // verbs of at most 256 bytes outside the session's buffer
constexpr int TCB_SMALLBUF_LEN = 264;
constexpr int TCB_SIZE        = 3776;
constexpr uint32_t TCB_SMALL_VERB_MAX = 256;

static_assert(TCB_SMALLBUF + TCB_SMALLBUF_LEN == TCB_SIZE, "block fields end at its size");
static_assert(TCB_TRACE_FLAGS + TCB_TRACE_FLAGS_LEN <= TCB_SERVER, "fields do not overlap");

// Request codes.
enum : int32_t {
    TCA_REQ_INIT = 1, TCA_REQ_OPEN = 2, TCA_REQ_CLOSE = 3, TCA_REQ_TERMINATE = 4, TCA_REQ_RECV = 5,
    TCA_REQ_SEND = 6, TCA_REQ_FLUSH = 7, TCA_REQ_REOPEN = 8, TCA_REQ_NEGOTIATE = 9, TCA_REQ_PASSWORD_GEN = 10,
};

// Semaphores: 0 is the client's (it waits until zero), 1 the agent's.
constexpr int TCA_SEM_CLIENT = 0, TCA_SEM_AGENT = 1, TCA_SEM_COUNT = 2;

// The fixed text of argument 2, which client and agent compare first.
constexpr char TCA_INTERFACE_ID[] = "ZQV trusted agent interface 3108";
static_assert(sizeof TCA_INTERFACE_ID == 33, "32 characters");
// The pair of build values that skips the build comparison (tests only).
constexpr char TCA_NOCHECK_DATE[] = "NODATE!";
constexpr char TCA_NOCHECK_TIME[] = "NOTIME!";
constexpr const char* TCA_PROGRAM_NAME = "zqvtca";

// A result that no request has set yet: the child-end handler then stores
// the agent's exit status in its place.
constexpr int32_t TCB_RC_NONE = INT32_MIN;

inline int32_t tcbGet(const void* block, int off)
{
    int32_t v;
    memcpy(&v, static_cast<const char*>(block) + off, sizeof v);
    return v;
}
inline void tcbPut(void* block, int off, int32_t v) { memcpy(static_cast<char*>(block) + off, &v, sizeof v); }
inline void tcbPutSemOp(void* block, int off, int16_t num, int16_t op, int16_t flags)
{
    int16_t v[3] = {num, op, flags};
    memcpy(static_cast<char*>(block) + off, v, sizeof v);
}
// A text field, cut at its size.
inline void tcbPutText(void* block, int off, int len, const char* text)
{
    char* f = static_cast<char*>(block) + off;
    size_t n = text ? strnlen(text, size_t(len) - 1) : 0;
    memset(f, 0, size_t(len));
    if (n) memcpy(f, text, n);
}
// Copies a text field into out (len bytes), always terminated.
inline void tcbGetText(const void* block, int off, int len, char* out)
{
    memcpy(out, static_cast<const char*>(block) + off, size_t(len));
    out[len - 1] = '\0';
}
