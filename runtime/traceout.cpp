// Writing trace text: the TIMESTAMP, PID and TID prefix, the console
// callback, the standard streams, and the trace file with its ring; the
// trace calls (printf-style and repository messages) and the log calls for
// unexpected conditions, which always reach the error log.
#include "runtime/trace.h"
#include "runtime/threadguard.h"
#include "messages/msgnames.h"
#include "runtime/tracering.h"
#include "runtime/dates.h"
#include "runtime/errorlog.h"
#include "runtime/msgout.h"
#include "runtime/textutil_conv.h"
#include "runtime/yieldhook.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

struct KeepErrno {
    int saved = errno;
    ~KeepErrno() { errno = saved; }
};

constexpr char END_MARKER[] = "\nend of data\n\n";
constexpr int  PREFIX_LEN = 96;
constexpr long BLANK_CHUNK = 4096;

bool isFileStream(const TraceObject* t)
{
    return t->stream && t->stream != stdout && t->stream != stderr;
}

// A failed write: the file is closed, tracing returns to standard error.
void fileFailed(TraceObject* t)
{
    char name[TR_FILENAME_LEN];
    memcpy(name, t->fileName, sizeof name);
    trReset();
    nlprintf(MSG_WRITING_TRACE_FILE_FAILED, name);
}

// Makes room for n bytes at the ring's current position: when the entry
// and its end marker would pass the maximum, the rest is blanked and the
// entry goes to the ring's start. Writes the new end into the header.
bool makeRoom(TraceObject* t, long* n)
{
    FILE* f = t->stream;
    long max = (long)t->maxLen;
    long fit = max - TR_WRAP_RESTART - TR_WRAP_SLACK;
    if (fit < 0) fit = 0;
    if (*n > fit) *n = fit;                       // an entry larger than the ring is cut
    long p = ftell(f);
    if (p < 0) return false;
    if (p + *n + TR_WRAP_SLACK > max) {
        char blanks[BLANK_CHUNK];
        memset(blanks, ' ', sizeof blanks);
        for (long at = p; at < max; at += BLANK_CHUNK) {
            size_t k = (size_t)(max - at < BLANK_CHUNK ? max - at : BLANK_CHUNK);
            if (fwrite(blanks, 1, k, f) != k) return false;
            zqYield(0);
        }
        p = TR_WRAP_RESTART;
    }
    if (!trRingHeaderWriteEnd(f, (unsigned long)(p + *n)) || fflush(f) != 0 || fseek(f, p, SEEK_SET) != 0)
        return false;
    return true;
}

// One piece of text to the destination; the callback's answer in console mode.
int emit(const char* prefix, const char* text)
{
    TraceObject* t = traceObj;
    if (t->consoleMode && t->consoleCb) {
        int rc = t->consoleCb(trConsoleText, const_cast<char*>(prefix), t->consoleData);
        if (rc == 0 && text) rc = t->consoleCb(trConsoleText, const_cast<char*>(text), t->consoleData);
        return rc;
    }
    if (!t->stream) return -1;
    if (!isFileStream(t)) {
        if (!t->stdoutAllowed) return 0;
        fputs(prefix, t->stream);
        if (text) fputs(text, t->stream);
        fflush(t->stream);
        return 0;
    }
    char buf[PREFIX_LEN + TR_LINE_LEN];
    long n = (long)snprintf(buf, sizeof buf, "%s%s", prefix, text ? text : "");
    if (n >= (long)sizeof buf) n = (long)sizeof buf - 1;
    FILE* f = t->stream;
    bool ok = true;
    if (t->wrap) {
        ok = makeRoom(t, &n);
        long start = ok ? ftell(f) : -1;
        ok = ok && fwrite(buf, 1, (size_t)n, f) == (size_t)n && fputs(END_MARKER, f) != EOF &&
             fflush(f) == 0 && fseek(f, start + n, SEEK_SET) == 0;
    } else {
        ok = fwrite(buf, 1, (size_t)n, f) == (size_t)n && fflush(f) == 0;
    }
    if (!ok) { fileFailed(t); return -1; }
    return 0;
}

// The TIMESTAMP, PID and TID prefix of a line.
void linePrefix(char* out, size_t size)
{
    size_t at = 0;
    out[0] = '\0';
    if (Trace[TR_TIMESTAMP]) {
        struct timeval tv;
        gettimeofday(&tv, nullptr);
        nfDate now;
        dateLocal(&now);
        char date[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "";
        psDateFormat(&now, date, time);
        time[strcspn(time, " ")] = '\0';
        at += (size_t)snprintf(out + at, size - at, "%s %s.%04lu ", date, time, (unsigned long)(tv.tv_usec / 1000));
    }
    if (Trace[TR_PID] && at < size) at += (size_t)snprintf(out + at, size - at, "[%.6u] ", (unsigned)getpid());
    if (Trace[TR_TID] && at < size) at += (size_t)snprintf(out + at, size - at, "[%u] ", 0u);
    if ((Trace[TR_TIMESTAMP] || Trace[TR_PID] || Trace[TR_TID]) && at < size) snprintf(out + at, size - at, ": ");
}

// A trace line: file and line prefix (PREFIX), then the text.
int traceLine(const char* file, unsigned line, const char* text, bool messageForm)
{
    if (Trace[TR_INSTR]) trPrintTime(messageForm ? 1 : 0);
    if (Trace[TR_PREFIX] && file && line) {
        char where[PREFIX_LEN];
        snprintf(where, sizeof where, "%-10s(%4u): ", file, line);
        if (trOutStamped(where) != 0) return 0;
        if (trOutPlain(text) != 0) return 0;
    } else if (trOutStamped(text) != 0) {
        return 0;
    }
    return (int)strlen(text);
}

bool classOn(int cls)
{
    int c = cls & TR_CLASS_MASK;
    return Trace[TR_ERROR] || (c >= 0 && c < TR_CLASS_COUNT && Trace[c]);
}

// A repository message, without any prefix, into out; its length.
int formatMessage(char* out, size_t size, unsigned msgNum, va_list args)
{
    zqvGuardThread();
    const NlsMessage* m = GetMsg(msgNum);
    if (!m) return snprintf(out, size, "?????");
    return nlFormatMessage(m, out, size, args);
}

}   // namespace

bool trCanOutPut()
{
    TraceObject* t = traceObj;
    return t && t->active && (t->consoleMode || isFileStream(t) || t->stdoutAllowed);
}

int trOutStamped(const char* text)
{
    KeepErrno keep;
    if (!trCanOutPut()) return -1;
    char prefix[PREFIX_LEN];
    linePrefix(prefix, sizeof prefix);
    return emit(prefix, text);
}

int trOutPlain(const char* text)
{
    KeepErrno keep;
    if (!trCanOutPut()) return -1;
    return emit(text, nullptr);
}

namespace {

// The class of a trace point is on and the trace can take it.
bool pointOn(int cls)
{
    return cls >= 0 && cls < TR_CLASS_COUNT && Trace[cls] && trCanOutPut() && traceObj->stream;
}

// A formatted text, or a repository message, traced as one line.
int traceText(const char* file, unsigned line, const char* format, va_list a)
{
    zqvGuardThread();
    char text[TR_LINE_LEN];
    vsnprintf(text, sizeof text, format, a);
    return traceLine(file, line, text, false);
}

int traceMessage(const char* file, unsigned line, unsigned msgNum, va_list a)
{
    char text[TR_LINE_LEN];
    formatMessage(text, sizeof text, msgNum, a);
    return traceLine(file, line, text, true);
}

}   // namespace

int trPrintf(const char* file, unsigned line, const char* format, ...)
{
    KeepErrno keep;
    if (!trCanOutPut()) return 0;
    va_list a;
    va_start(a, format);
    int n = traceText(file, line, format, a);
    va_end(a);
    return n;
}

int trTracePoint(const char* file, unsigned line, int cls, const char* format, ...)
{
    KeepErrno keep;
    if (!pointOn(cls)) return 0;
    va_list a;
    va_start(a, format);
    int n = traceText(file, line, format, a);
    va_end(a);
    return n;
}

int trNlsPrintf(const char* file, unsigned line, unsigned msgNum, ...)
{
    KeepErrno keep;
    if (!trCanOutPut()) return 0;
    va_list a;
    va_start(a, msgNum);
    int n = traceMessage(file, line, msgNum, a);
    va_end(a);
    return n;
}

int trNlsTracePoint(const char* file, unsigned line, int cls, unsigned msgNum, ...)
{
    KeepErrno keep;
    if (!pointOn(cls)) return 0;
    va_list a;
    va_start(a, msgNum);
    int n = traceMessage(file, line, msgNum, a);
    va_end(a);
    return n;
}

int trPrint(const char* format, ...)
{
    KeepErrno keep;
    if (!trCanOutPut()) return 0;
    char text[TR_LINE_LEN];
    va_list a;
    va_start(a, format);
    int n = vsnprintf(text, sizeof text, format, a);
    va_end(a);
    return trOutPlain(text) == 0 ? n : 0;
}

int trPrintStr(const char* buffer, int length, int mode)
{
    KeepErrno keep;
    if (!trCanOutPut() || !buffer || length <= 0) return 0;
    char* text = nullptr;
    size_t size = 0;
    FILE* mem = open_memstream(&text, &size);
    if (!mem) return 0;
    PrintStr(mem, (const unsigned char*)buffer, (size_t)length, mode);
    fclose(mem);
    int rc = text ? trOutPlain(text) : -1;
    free(text);
    return rc == 0 ? (int)size : 0;
}

void TrId()
{
    KeepErrno keep;
    char id[PREFIX_LEN];
    snprintf(id, sizeof id, "%.8s(%4.4d): ", __FILE_NAME__, __LINE__);
    trOutPlain(id);
}

// An unexpected condition: the error log always, the trace when ERROR or
// the class is on. The formatted length; *logRc the error log's result.
static int logLine(const char* file, unsigned line, int cls, const char* body, int* logRc)
{
    char text[PREFIX_LEN + TR_LINE_LEN];
    if (Trace[TR_PREFIX]) snprintf(text, sizeof text, "%-10s(%4u): %s", file ? file : "", line, body);
    else snprintf(text, sizeof text, "%s", body);
    *logRc = LogMsg(text);
    if (trCanOutPut() && classOn(cls)) trOutStamped(text);
    return (int)strlen(text);
}

int trLogPrintf(const char* file, unsigned line, int cls, const char* format, ...)
{
    zqvGuardThread();
    KeepErrno keep;
    char body[TR_LINE_LEN];
    va_list a;
    va_start(a, format);
    vsnprintf(body, sizeof body, format, a);
    va_end(a);
    int logRc;
    int n = logLine(file, line, cls, body, &logRc);
    return trCanOutPut() ? n : 0;
}

// Messages below 10000 are traced (never used as a format) and routed,
// those from 10000 go to the error log as well.
static int nlsLog(const char* file, unsigned line, int cls, unsigned msgNum, va_list args, bool alwaysLog)
{
    char body[TR_LINE_LEN];
    formatMessage(body, sizeof body, msgNum, args);
    TraceObject* t = traceObj;
    if (msgNum < 10000 && !alwaysLog) {
        // The formatted length, whether or not the class is on.
        if (classOn(cls) && trCanOutPut()) traceLine(file, line, body, true);
        if (t && t->errRoute) { fputs(body, t->errRoute); fflush(t->errRoute); }
        return (int)strlen(body);
    }
    if (msgNum < 10000 && t && t->errRoute) { fputs(body, t->errRoute); fflush(t->errRoute); }
    int logRc;
    int n = logLine(file, line, cls, body, &logRc);
    return logRc ? -logRc : n;
}

int trNlsLogPrintf(const char* file, unsigned line, int cls, unsigned msgNum, ...)
{
    KeepErrno keep;
    va_list a;
    va_start(a, msgNum);
    int n = nlsLog(file, line, cls, msgNum, a, false);
    va_end(a);
    return n;
}

int trNlsvLogPrintf(const char* file, unsigned line, int cls, unsigned msgNum, va_list args)
{
    KeepErrno keep;
    va_list a;
    va_copy(a, args);
    int n = nlsLog(file, line, cls, msgNum, a, true);
    va_end(a);
    return n;
}
