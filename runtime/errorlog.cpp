// The error log and the schedule log: one line per entry, each entry one
// open, one write and a close; the guard that refuses symbolic links; the
// open that never follows a link and accepts only a regular file.
#include "runtime/errorlog.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "jur/psids.h"
#include "jur/pslink.h"
#include "runtime/dates.h"
#include "runtime/msgrepo.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

const char LOG_WORK_PREFIX[] = "zqvprune";
const char LOG_SAVE_NAME[]   = "zqverlog.pru";

constexpr int LOG_LINK_TARGET_MAX = 1023;
constexpr int LOG_LOCK_TRIES = 100000;     // replaced files followed before giving up
constexpr int LOG_LINE_MAX = NL_MSGBUF_LEN + 2 * DATE_TEXT_LEN + 4;

const char* logBaseName(const char* name)
{
    const char* slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

int logCreateMode()
{
    // Other users append to a shared log but never rewrite root's lines.
    return psEffectiveUid() == 0 ? 0600 : 0664;
}

int logOpenAppend(const char* name, int mode, bool* created)
{
    int made = 0;
    int fd = psOpenRegular(name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CREAT, (mode_t)mode, &made);
    *created = made != 0;
    return fd;
}

// The full name, else its base name in the current directory.
static int openWithFallback(const char* name, bool* created)
{
    int fd = logOpenAppend(name, logCreateMode(), created);
    const char* base = logBaseName(name);
    if (fd < 0 && base != name && *base) fd = logOpenAppend(base, logCreateMode(), created);
    return fd;
}

int logOpenLockedAppend(const char* name, int mode, bool* created)
{
    // Pruning holds the lock while it reads the log and renames the pruned
    // copy over it: an appender that waited finds its file replaced and
    // opens the new one, so that its entry lands in the log that stays.
    for (int tries = 0; tries < LOG_LOCK_TRIES; ++tries) {
        int fd = logOpenAppend(name, mode, created);
        if (fd < 0) return -1;
        if (psLockFile(fd) != 0) return fd;   // no locks here: as before
        if (psIsCurrentFile(fd, name)) return fd;
        psFioClose(fd);
    }
    errno = EAGAIN;
    return -1;
}

// The same with the lock that pruning takes too.
static int openLockedWithFallback(const char* name, bool* created)
{
    int fd = logOpenLockedAppend(name, logCreateMode(), created);
    const char* base = logBaseName(name);
    // Only a log that cannot be opened sends the entry elsewhere, never one
    // that pruning kept replacing.
    if (fd < 0 && errno != EAGAIN && base != name && *base)
        fd = logOpenLockedAppend(base, logCreateMode(), created);
    return fd;
}

static bool writeAll(int fd, const char* data, size_t len)
{
    return psWriteAll(fd, data, len) >= 0;
}

static void nowText(char* date, char* time)
{
    nfDate now;
    dateLocal(&now);
    date[0] = time[0] = '\0';
    psDateFormat(&now, date, time);
}

static const char* kindName(LogKind kind)
{
    return kind == LOG_KIND_ERROR ? "error log" : kind == LOG_KIND_SCHEDULE ? "schedule log" : "trace file";
}

static logLinkExitHook_t linkExitHook = nullptr;

void logSetLinkExitHook(logLinkExitHook_t hook) { linkExitHook = hook; }

// Reports of the guard go to the severity-6 output (a program shows them on
// its error stream).
static void guardReport(LogKind, const char* text) { nlShowText(NL_SEVERITY_ERROR, text); }

// The program's end (status 1); a library has no hook and gets the error.
static int guardExit()
{
    if (linkExitHook) linkExitHook(1);
    return RC_LOG_OPEN_FAILED;
}

int logGuardAgainstLink(const char* name, LogKind kind)
{
    struct stat st;
    if (psStatPath(name, 0, &st) != 0) {
        if (errno == ENOENT) return 0;
        char what[PATH_MAX + 128];
        snprintf(what, sizeof what, "Error doing lstat on %s: %s\n", name, strerror(errno));
        guardReport(kind, what);
        return guardExit();
    }
    if (!S_ISLNK(st.st_mode)) return 0;

    char target[LOG_LINK_TARGET_MAX + 1];
    ssize_t n = psReadLink(name, target, LOG_LINK_TARGET_MAX);
    char notice[2 * PATH_MAX + 128];
    if (n < 0) {
        snprintf(notice, sizeof notice, "Error reading symbolic link to %s '%s'\n", kindName(kind), name);
        guardReport(kind, notice);
        return guardExit();
    }
    target[n] = '\0';
    snprintf(notice, sizeof notice, "Error writing to %s '%s' - file is a symbolic link to '%s'\n",
             kindName(kind), name, target);
    char second[PATH_MAX + 64];
    if (psFioUnlink(name) != 0) {
        snprintf(second, sizeof second, "Error deleting symbolic link '%s'\n", name);
        guardReport(kind, notice);
        guardReport(kind, second);
        return guardExit();
    }
    switch (kind) {
    case LOG_KIND_ERROR:
        snprintf(second, sizeof second, "Recreating symlink %s as regular file\n", name);
        guardReport(kind, notice);
        guardReport(kind, second);
        LogMsg(notice);
        LogMsg(second);
        break;
    case LOG_KIND_SCHEDULE:
        snprintf(second, sizeof second, "Recreating symlink %s as regular file\n", name);
        LogSchedMsg(notice);
        LogSchedMsg(second);
        LogMsg(notice);
        LogMsg(second);
        guardReport(kind, second);
        break;
    case LOG_KIND_TRACE:
        snprintf(second, sizeof second, "Deleting symlink %s\n", name);
        guardReport(kind, notice);
        guardReport(kind, second);
        LogMsg(notice);
        LogMsg(second);
        break;
    }
    return guardExit();
}

int SetMsgLoggingMode(int mode)
{
    if (NlsInstanceData* p = nlPriv()) p->loggingMode = mode;
    return 0;
}

// Reports the failed open once per process; the result code.
static int openFailed(NlsInstanceData* p, const char* name)
{
    int err = errno;
    if (!p->openFailureTold) {
        p->openFailureTold = 1;
        char text[PATH_MAX + 128];
        snprintf(text, sizeof text, "\nQEL0110E LogMsg: Unable to open error log file '%s' for output.\n",
                 logBaseName(name));
        nlShowText(NL_SEVERITY_ERROR, text);
        if (nlClientType() != ctCLAPI) { errno = err; perror("LogMsg"); }
        TRACE(TR_NLS, "%s", text);
    }
    return RC_LOG_OPEN_FAILED;
}

int LogMsg(const char* text)
{
    NlsInstanceData* p = nlPriv();
    clientOptions* rec = optGetThreadOptionP();
    if (!p || !rec || p->loggingMode == 0) return 0;
    if (!p->errorLogName) return RC_LOG_NAME_NOT_SET;
    // The guard may end the process; keep our own copy of the name meanwhile.
    char name[PATH_MAX];
    snprintf(name, sizeof name, "%s", p->errorLogName);

    if (logGuardAgainstLink(name, LOG_KIND_ERROR) != 0) return RC_LOG_OPEN_FAILED;
    bool created;
    int fd = openLockedWithFallback(name, &created);
    if (fd < 0) return openFailed(p, name);

    if (!p->pruned) {
        if (rec->errorLogRetDays >= LOG_NO_PRUNING) {
            p->pruned = 1;
            TRACE(TR_GENERAL, "Error log not pruned: errorlogret set to no pruning\n");
        } else {
            psFioClose(fd);
            if (ErrorLogPrune() == -1) return RC_LOG_OPEN_FAILED;
            fd = openLockedWithFallback(name, &created);
            if (fd < 0) {
                TRACE(TR_GENERAL, "Couldn't open <%s> for logging after pruning.\n", name);
                return RC_LOG_OPEN_FAILED;
            }
        }
    }

    char date[DATE_TEXT_LEN], time[DATE_TEXT_LEN];
    nowText(date, time);
    char line[LOG_LINE_MAX];
    size_t tl = strlen(text);
    int n = snprintf(line, sizeof line, (tl && text[tl - 1] == '\n') ? "%s %s %s" : "%s %s %s\n", date, time, text);
    size_t len = n < 0 ? 0 : ((size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    if (len > 0 && len == sizeof line - 1) line[len - 1] = '\n';   // a cut entry still ends its line
    bool ok = writeAll(fd, line, len);
    if (psFioClose(fd) != 0) ok = false;
    return ok ? 0 : RC_LOG_WRITE_FAILED;
}

int LogSchedMsg(const char* text)
{
    NlsInstanceData* p = nlPriv();
    clientOptions* rec = optGetThreadOptionP();
    if (!p || !rec || p->loggingMode == 0) return 0;
    if (p->cacheHead && p->cacheHead->number == LOG_SCHED_NO_COPY_MSG) return 0;
    char name[sizeof rec->schedLogName];
    snprintf(name, sizeof name, "%s", rec->schedLogName);

    if (logGuardAgainstLink(name, LOG_KIND_SCHEDULE) != 0) return 1;
    bool created;
    int fd = openWithFallback(name, &created);
    if (fd < 0) {
        char msg[PATH_MAX + 128];
        snprintf(msg, sizeof msg, "QEL0118E LogSchedMsg: Unable to open schedule log file '%s' for output.\n",
                 logBaseName(name));
        nlShowText(NL_SEVERITY_ERROR, msg);
        TRACE(TR_NLS, "%s", msg);
        return 1;
    }

    char line[LOG_SCHED_TEXT_MAX + 2 * DATE_TEXT_LEN + 4];
    size_t len = 0;
    if (p->schedLineStart) {
        char date[DATE_TEXT_LEN], time[DATE_TEXT_LEN];
        nowText(date, time);
        len = (size_t)snprintf(line, sizeof line, "%s %s ", date, time);
    }
    // A longer entry is cut, but it still ends its line when the whole text does.
    size_t full = strlen(text);
    size_t tl = full < LOG_SCHED_TEXT_MAX ? full : LOG_SCHED_TEXT_MAX;
    memcpy(line + len, text, tl);
    len += tl;
    bool endsLine = full > 0 && text[full - 1] == '\n';
    if (endsLine && line[len - 1] != '\n') line[len++] = '\n';
    p->schedLineStart = endsLine ? 1 : 0;
    writeAll(fd, line, len);
    psFioClose(fd);
    return 0;
}
