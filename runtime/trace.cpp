// The trace object and its destination: trBegin (a trace file, plain or a
// ring with its header, the standard streams or the console callback),
// trMaxLen, trReset, trClose and the small accessors.
#include "runtime/trace.h"
#include "messages/msgnames.h"
#include "runtime/tracering.h"
#include "jur/psfile.h"
#include "runtime/errorlog.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "runtime/dates.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// Holds the one trace object and decides where its output goes. trBegin picks the destination and
// opens it, trMaxLen turns file tracing into a ring, and trReset and trClose fall back to standard
// error. new_TraceObject must run first; without an object the other calls do nothing or return a
// default. The class bytes in Trace stand apart from the object, and the calls here that open or
// close streams restore errno on return.
unsigned char Trace[TR_CLASS_COUNT];
TraceObject* traceObj = nullptr;
// Outside the heap: the heap reports through the trace, and a clean-up of
// every heap block must not take the trace object with it.
static TraceObject traceStore;

// The plain trace file this process created, which it may turn into a ring.
static char createdPlainFile[TR_FILENAME_LEN];

namespace {
// Saves errno when constructed and puts it back on every way out of the scope, so it has to be
// declared before the first call that may change errno.
struct KeepErrno {
    int saved = errno;
    ~KeepErrno() { errno = saved; }
};
}   // namespace

int new_TraceObject()
{
    // A second call keeps the existing object and its settings.
    if (traceObj) return 0;
    TraceObject* t = &traceStore;
    // Zeroing leaves active at 0, so a new object puts out nothing until trBegin or trStartTracing
    // sets it.
    memset(t, 0, sizeof *t);
    t->stream = stderr;
    t->timeBaseRestart = 1;
    t->firstEnable = 1;
    t->stdoutAllowed = 1;
    traceObj = t;
    return 0;
}

static bool isFileStream(const TraceObject* t)
{
    // Tells whether the stream is to be closed here; the two standard streams must stay open for
    // the rest of the process.
    return t->stream && t->stream != stdout && t->stream != stderr;
}

void delete_TraceObject()
{
    // The class bytes are cleared even without an object, so that no traced site goes on into the
    // trace calls.
    memset(Trace, 0, sizeof Trace);
    if (!traceObj) return;
    if (isFileStream(traceObj)) fclose(traceObj->stream);
    // The object lies in static storage, so dropping the pointer is enough; nothing is freed.
    traceObj = nullptr;
}

int isTraceInitialized() { return traceObj != nullptr; }
TraceObject* getGlobalTraceObject() { return traceObj; }

// Reset without closing: every class but TIMESTAMP and PREFIX off, standard error.
static void resetState(TraceObject* t)
{
    unsigned char ts = Trace[TR_TIMESTAMP], pf = Trace[TR_PREFIX];
    memset(Trace, 0, sizeof Trace);
    Trace[TR_TIMESTAMP] = ts;
    Trace[TR_PREFIX] = pf;
    t->stream = stderr;
    t->fileName[0] = '\0';
    t->commTracing = 0;
    t->wrap = 0;
    t->maxLen = 0;
    t->consoleMode = 0;
    // The callback, active and maxSet outlive a reset; the new sequence number marks that the
    // settings changed.
    ++t->seqNum;
}

void trReset()
{
    KeepErrno keep;
    if (!traceObj) return;
    if (isFileStream(traceObj)) fclose(traceObj->stream);
    resetState(traceObj);
}

void trClose()
{
    KeepErrno keep;
    TraceObject* t = traceObj;
    if (!t) return;
    FILE* stream = t->stream;
    bool wrapped = t->wrap;
    char name[TR_FILENAME_LEN];
    // resetState blanks the kept name, which the message for a failed close still needs.
    memcpy(name, t->fileName, sizeof name);
    bool file = isFileStream(t);
    // The object goes back to standard error before the file is closed, so that a message or trace
    // line from here on cannot reach the closed stream.
    resetState(t);
    // An installed callback is told of the close even when the console was not the destination.
    if (t->consoleCb) t->consoleCb(trConsoleClose, nullptr, t->consoleData);
    if (!file) return;
    if (wrapped) {
        fputs(TR_CLOSE_MARKER, stream);
    }
    if (fclose(stream) != 0) nlprintf(MSG_TRACE_FILE_COULD_NOT_CLOSED, name);
}

// The quoted or plain first token of text into out; its length, or -1
// when it does not fit.
static int takeToken(const char* text, char* out, size_t size)
{
    while (*text == ' ' || *text == '\t') ++text;
    const char* end;
    if (*text == '"' || *text == '\'') {
        char q = *text++;
        end = strchr(text, q);
        // Without a closing quote the token runs to the end of the text.
        if (!end) end = text + strlen(text);
    } else {
        end = text + strcspn(text, " \t");
    }
    size_t n = (size_t)(end - text);
    if (n >= size) return -1;
    memcpy(out, text, n);
    out[n] = '\0';
    return (int)n;
}

static void writeHeaderAt(FILE* f, long end, unsigned long max)
{
    trRingHeaderWrite(f, trRingHeader{(unsigned long)end, max});
    fflush(f);
}

// Opens name as a ring of t->maxLen bytes positioned at its end of data;
// null when it is refused (not regular, or holding something else).
static FILE* openRing(const char* name, bool* refused)
{
    *refused = false;
    int created = 0;
    // O_NOFOLLOW refuses a symbolic link as the last part of the name.
    int fd = psOpenRegular(name, O_RDWR | O_NOFOLLOW | O_CREAT, TR_FILE_MODE, &created);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "r+");
    // Until fdopen succeeds the descriptor must be closed by hand; afterwards fclose closes it
    // too.
    if (!f) { close(fd); return nullptr; }
    struct stat st;
    if (fstat(fd, &st) != 0) { fclose(f); return nullptr; }

    unsigned long max = traceObj->maxLen;
    char head[TR_WRAP_HEADER_LEN + 1] = "";
    size_t got = st.st_size > 0 ? fread(head, 1, TR_WRAP_HEADER_LEN, f) : 0;
    head[got] = '\0';
    long start = TR_WRAP_HEADER_LEN;
    bool fresh = true;
    trRingHeader stored;
    if (trRingHeaderDecode(head, got, &stored)) {
        unsigned long storedEnd = stored.end, storedMax = stored.max;
        // A ring is continued only when its stored maximum, its size and its end all lie within
        // the new maximum; otherwise it starts afresh. With a new maximum of 1048576, a stored
        // 2097152 empties the file, while a stored 512000 is kept and raised to 1048576.
        if (!(storedMax > max || storedMax < TR_WRAP_MIN_STORED || (unsigned long)st.st_size > max ||
              storedEnd > max)) {
            fresh = false;
            // A stored end inside the header is moved behind it, so that entries cannot overwrite
            // the header.
            start = storedEnd < (unsigned long)TR_WRAP_HEADER_LEN ? TR_WRAP_HEADER_LEN : (long)storedEnd;
            trRingHeaderWriteMax(f, max);
        }
    } else if (st.st_size > 0 && strcmp(name, createdPlainFile) != 0) {
        // Never overwrite a file that is no trace file of ours.
        fclose(f);
        *refused = true;
        return nullptr;
    }
    if (fresh) {
        if (ftruncate(fd, 0) != 0) { fclose(f); return nullptr; }
        writeHeaderAt(f, TR_WRAP_HEADER_LEN, max);
    }
    fflush(f);
    // Also needed because the stream was read above: C requires a repositioning between reading
    // and writing on an update stream.
    fseek(f, start, SEEK_SET);
    return f;
}

static FILE* openPlain(const char* name)
{
    bool created;
    int fd = logOpenAppend(name, TR_FILE_MODE, &created);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "a");
    if (!f) { close(fd); return nullptr; }
    // Remembered so that openRing may later empty this file when trMaxLen asks for a ring. A file
    // that already existed is not recorded.
    if (created) snprintf(createdPlainFile, sizeof createdPlainFile, "%s", name);
    return f;
}

int trBegin(const char* name)
{
    KeepErrno keep;
    TraceObject* t = traceObj;
    if (!t || !name) return -1;
    char token[TR_FILENAME_LEN];
    if (strlen(name) > (size_t)TR_NAME_MAX || takeToken(name, token, sizeof token) < 0) {
        nlprintf(MSG_TRACE_FILE_NAME_TOO_LONG, name);
        return -1;
    }

    // CONSOLE is accepted in any case, STDOUT only in capitals; another spelling of STDOUT is
    // taken as a file name.
    if (strcasecmp(token, "CONSOLE") == 0) {
        if (isFileStream(t)) fclose(t->stream);
        t->stream = stderr;
        token[0] = '\0';
        t->consoleMode = 0;
        // Only an answer of 0 turns console mode on; with another answer, or no callback, output
        // goes to standard error.
        if (t->consoleCb) t->consoleMode = t->consoleCb(trConsoleOpen, nullptr, t->consoleData) == 0;
        t->active = 1;
    } else if (strcmp(token, "STDOUT") == 0 || token[0] == '\0') {
        if (isFileStream(t)) fclose(t->stream);
        bool toStdout = token[0] != '\0';
        if (toStdout) t->wrap = 0;
        t->stream = toStdout ? stdout : stderr;
        t->consoleMode = 0;
        token[0] = '\0';
        t->active = 1;
        trNlsPrintf(__FILE_NAME__, __LINE__, toStdout ? MSG_TRACE_OUTPUT_GOES_STANDARD_OUTPUT : MSG_TRACE_OUTPUT_GOES_STANDARD_ERROR);
    } else {
        // The old file is closed before the new one is opened, since both may have the same name,
        // as when trMaxLen reopens it. The stream moves to standard error so that messages in
        // between have a valid target.
        if (isFileStream(t)) { fclose(t->stream); t->stream = stderr; }
        t->consoleMode = 0;
        bool refused = false;
        FILE* f = nullptr;
        if (logGuardAgainstLink(token, LOG_KIND_TRACE) == 0)
            f = t->wrap ? openRing(token, &refused) : openPlain(token);
        if (!f) {
            nlprintf(MSG_TRACE_FILE_COULD_NOT_OPENED, token);
            // A file that cannot be opened is reported and tracing falls back to standard error
            // with its classes off. The return value is still 0; -1 is kept for a missing object
            // or name and for a name that is too long.
            trReset();
            return 0;
        }
        t->stream = f;
        memcpy(t->fileName, token, sizeof t->fileName);
        t->active = 1;
        if (t->maxSet) Trace[TR_TIMESTAMP] = Trace[TR_PREFIX] = 1;
        trNlsPrintf(__FILE_NAME__, __LINE__, MSG_TRACE_OUTPUT_GOES_FILE, token);
        if (t->wrap) trNlsPrintf(__FILE_NAME__, __LINE__, MSG_TRACE_FILE_WRAPS_KB, (unsigned)(t->maxLen / 1024));
        nfDate now;
        dateLocal(&now);
        char date[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "";
        psDateFormat(&now, date, time);
        trNlsPrintf(__FILE_NAME__, __LINE__, MSG_TRACE_STARTED, date, time);
    }
    trNlsPrintf(__FILE_NAME__, __LINE__, MSG_CLIENT_VERSION_RELEASE_LEVEL, 3, 1, 0, 8, " ");
    // For the console and the standard streams the token was emptied above, so an empty kept name
    // means that no trace file is in use.
    memcpy(t->fileName, token, sizeof t->fileName);
    return 0;
}

int trMaxLen(unsigned long max)
{
    KeepErrno keep;
    TraceObject* t = traceObj;
    // The first maximum above 0 stays in force; later calls change nothing and also return 0.
    if (!t || t->maxSet || max == 0) return 0;
    // Clamped to 32 bits: 5000000000 becomes 4294967295 instead of wrapping to a small value.
    t->maxLen = (uint32_t)(max > 0xFFFFFFFFul ? 0xFFFFFFFFul : max);
    t->wrap = 1;
    t->maxSet = 1;
    // A file already being traced is reopened, now as a ring because wrap is set. If this process
    // created it, its earlier lines are dropped; if it was there before and has no ring header, it
    // is refused and tracing is reset.
    if (isFileStream(t) && t->fileName[0]) {
        char name[TR_FILENAME_LEN];
        // trBegin rewrites or clears t->fileName, so it gets a copy as its argument.
        memcpy(name, t->fileName, sizeof name);
        trBegin(name);
    }
    return 0;
}

void trInstallConsoleCallback(trConsoleCallback_t callback, void* data)
{
    if (!traceObj) return;
    traceObj->consoleCb = callback;
    traceObj->consoleData = data;
}

void trStartTracing() { if (traceObj) traceObj->active = 1; }
// Only pauses output: the stream stays open and the class bytes stay set, so trStartTracing
// carries on where it stopped.
void trStopTracing() { if (traceObj) traceObj->active = 0; }
void trSetNoStdout() { if (traceObj) traceObj->stdoutAllowed = 0; }
int  trIsCommTracingEnabled() { return traceObj ? traceObj->commTracing : 0; }
int  trGetTraceState() { return traceObj ? traceObj->active : 0; }
FILE* trGet() { return traceObj ? traceObj->stream : nullptr; }
// The earlier stream is not closed. The new one, unless it is stdout or stderr, will be closed by
// the next reset, close or change of destination.
void trSet(FILE* stream) { if (traceObj) traceObj->stream = stream; }
const char* trGetTraceFileName() { return traceObj ? traceObj->fileName : ""; }
void trRouteErrToFile(FILE* stream) { if (traceObj) traceObj->errRoute = stream; }
uint16_t trGetSeqNum() { return traceObj ? traceObj->seqNum : 0; }
void trSetSeqNum(uint16_t n) { if (traceObj) traceObj->seqNum = n; }
void trPrintVerb(const unsigned char*) {}
void trLogVerb(const unsigned char*) {}
