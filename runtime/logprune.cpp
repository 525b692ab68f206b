// Pruning the error log by retention: lines dated longer ago than the
// retention days go (to the save file when asked), with the undated lines
// that continue them; the kept lines go to a fresh work file in the log's
// folder, which is then renamed over the log. A line is never dropped only
// because its date does not parse.
#include "runtime/dates.h"
#include "runtime/errorlog.h"
#include "jur/psfile.h"
#include "runtime/msgrepo.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

constexpr int    PRUNE_DATE_CHARS   = 10;   // the date text at the start of a line
constexpr off_t  PRUNE_SAVE_MIN     = 8;    // a smaller save file holds nothing worth keeping

// The log, locked against appenders (and other pruners) until it is closed,
// and still the file at name once the lock is held.
static int openLockedForReading(const char* name)
{
    for (int tries = 0; tries < 100; ++tries) {
        int fd = psOpenRegular(name, O_RDONLY | O_NOFOLLOW, 0, nullptr);
        if (fd < 0) return -1;
        if (psLockFile(fd) != 0 || psIsCurrentFile(fd, name)) return fd;
        close(fd);
    }
    return -1;
}

// Decides line pieces in order: a dated line by its age, an undated one as
// the last dated line before it, or kept when no dated line came yet.
struct PruneRule {
    unsigned days;
    nfDate   today;
    bool     seenDated = false;
    bool     keepUndated = true;

    bool keep(const char* line, size_t len)
    {
        char dateText[PRUNE_DATE_CHARS + 1];
        if (len < (size_t)PRUNE_DATE_CHARS) {
            strcpy(dateText, "NotADate");
        } else {
            memcpy(dateText, line, PRUNE_DATE_CHARS);
            dateText[PRUNE_DATE_CHARS] = '\0';
        }
        nfDate d;
        if (dateParse(dateText, &d) != 0) return keepUndated;
        bool k = dateSub(&today, &d) < days;
        seenDated = true;
        keepUndated = k;
        return k;
    }
};

// Up to size bytes of the log, through the next new line; the count read.
// A zero byte is data like any other (a crash can leave runs of them).
static size_t readPiece(FILE* f, char* piece, size_t size)
{
    size_t n = 0;
    int c;
    while (n < size && (c = getc(f)) != EOF) {
        piece[n++] = (char)c;
        if (c == '\n') break;
    }
    return n;
}

static bool keepByRule(void* rule, const char* line, size_t len)
{
    return static_cast<PruneRule*>(rule)->keep(line, len);
}

bool logCopyKept(FILE* log, FILE* work, FILE* save, logKeepLine_t keep, void* rule,
                 unsigned long* lines, unsigned long* pruned)
{
    bool ok = true, atLineStart = true, keepLine = true;
    char piece[LOG_PRUNE_PIECE];
    for (size_t n; (n = readPiece(log, piece, sizeof piece)) > 0;) {
        // A line longer than a piece is decided once, by its start.
        if (atLineStart) {
            keepLine = keep(rule, piece, n);
            ++*lines;
            if (!keepLine) ++*pruned;
        }
        atLineStart = piece[n - 1] == '\n';
        FILE* to = keepLine ? work : save;
        if (to && fwrite(piece, 1, n, to) != n) ok = false;
        zqYield(0);
    }
    return ok && !ferror(log);
}

int ErrorLogPrune()
{
    NlsInstanceData* p = nlPriv();
    clientOptions* rec = optGetThreadOptionP();
    if (!p || !rec || !p->errorLogName) return -1;
    p->pruned = 1;
    unsigned days = rec->errorLogRetDays;
    bool saving = rec->errorLogDisposition == LOG_SAVE_PRUNED;
    TRACE(TR_GENERAL, "Error Log Pruner started.\n");
    TRACE(TR_GENERAL, "Error Log Retention Days = %u.\n", days);

    std::string logName = p->errorLogName;
    int in = openLockedForReading(logName.c_str());
    if (in < 0 && logBaseName(logName.c_str()) != logName.c_str()) {
        logName = logBaseName(logName.c_str());
        in = openLockedForReading(logName.c_str());
    }
    if (in < 0) {
        TRACE(TR_GENERAL, "Couldn't open <%s> for pruning.\n", p->errorLogName);
        return -1;
    }
    FILE* log = fdopen(in, "r");
    if (!log) { close(in); return -1; }

    // Work and save files beside the log that was opened.
    std::string dir = logName.substr(0, logName.size() - strlen(logBaseName(logName.c_str())));
    std::string saveName = dir + LOG_SAVE_NAME;
    FILE* save = nullptr;
    if (saving) {
        bool created;
        int fd = logOpenAppend(saveName.c_str(), 0666, &created);
        save = fd >= 0 ? fdopen(fd, "a") : nullptr;
        if (!save) {
            if (fd >= 0) close(fd);
            TRACE(TR_GENERAL, "Couldn't open save file <%s> to save pruned error log entries.\n", saveName.c_str());
            fclose(log);
            return 0;
        }
    }
    auto dropSaveIfEmpty = [&]() {
        if (!save) return;
        struct stat st;
        bool small = fstat(fileno(save), &st) == 0 && st.st_size < PRUNE_SAVE_MIN;
        fclose(save);
        save = nullptr;
        if (small) unlink(saveName.c_str());
    };
    std::string workName = dir + LOG_WORK_PREFIX + ".XXXXXX";
    int wfd = mkostemp(workName.data(), O_CLOEXEC);
    FILE* work = wfd >= 0 ? fdopen(wfd, "w") : nullptr;
    if (!work) {
        if (wfd >= 0) { close(wfd); unlink(workName.c_str()); }
        TRACE(TR_GENERAL, "Couldn't open temp file <%s> for pruning.\n", workName.c_str());
        fclose(log);
        dropSaveIfEmpty();
        return 0;
    }
    // The new log keeps the old one's permissions (shared logs stay writable by all).
    struct stat logStat;
    if (fstat(in, &logStat) == 0) fchmod(wfd, logStat.st_mode & 07777);

    PruneRule rule{days, {}};
    dateLocal(&rule.today);
    unsigned long lines = 0, pruned = 0;
    bool ok = logCopyKept(log, work, save, keepByRule, &rule, &lines, &pruned);
    if (fclose(work) != 0) ok = false;
    if (save && fflush(save) != 0) ok = false;
    dropSaveIfEmpty();

    // Nothing replaces the log unless every line reached its place. The
    // log stays open, and so locked, until the pruned copy has replaced it.
    if (!ok) {
        unlink(workName.c_str());
        fclose(log);
        TRACE(TR_GENERAL, "Couldn't write temp file <%s> for pruning.\n", workName.c_str());
        return 0;
    }
    if (rename(workName.c_str(), logName.c_str()) != 0) {
        int rc = errno;
        unlink(workName.c_str());
        fclose(log);
        TRACE(TR_GENERAL, "Couldn't rename temp error log to %s.  rc = %d\n", logName.c_str(), rc);
        return 0;
    }
    fclose(log);
    TRACE(TR_GENERAL, "Error Log Pruner: %lu lines processed. %lu lines pruned.\n", lines, pruned);
    TRACE(TR_GENERAL, "Error Log Pruner finished.\n");
    return 0;
}
