// The schedule log pruner.
#include "cli/clschedlog.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/errorlog.h"
#include "runtime/msgout.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Prunes the schedule log by copying the lines to keep into a work file and renaming that over the
// log. Rule decides line by line, and logCopyKept applies it through keepByRule, with the save
// file as the place for dropped lines when saving is on. The lines have to come in order, because
// Rule remembers whether one was kept. A failure up to and including the rename leaves the log as
// it was and removes the work file.
const char SCHED_SAVE_NAME[] = "zqvsched.pru";

namespace {

constexpr size_t SCHED_DATE_CHARS = 10;   // the date text at the start of a line
constexpr off_t  SCHED_SAVE_MIN   = 8;    // a smaller save file holds nothing worth keeping

// A dated line is judged by its date; an undated one is kept once some
// line has been kept (it continues a kept entry).
struct Rule {
    unsigned days;
    nfDate   today;
    bool     keptOne = false;
    bool keep(const char* line, size_t len)
    {
        // This text does not parse as a date, so a line of fewer than 10 characters counts as
        // undated.
        char text[SCHED_DATE_CHARS + 1] = "NotADate";
        if (len >= SCHED_DATE_CHARS) {
            memcpy(text, line, SCHED_DATE_CHARS);
            text[SCHED_DATE_CHARS] = '\0';
        }
        nfDate d;
        if (dateParse(text, &d) != 0) return keptOne;
        bool k = dateSub(&today, &d) < days;
        if (k) keptOne = true;
        return k;
    }
};

bool keepByRule(void* rule, const char* line, size_t len)
{
    return static_cast<Rule*>(rule)->keep(line, len);
}

int failed(const char* why, const std::string& name)
{
    TRACE(TR_GENERAL, "Schedule log pruning: %s <%s>.\n", why, name.c_str());
    nlprintf(MSG_PRUNING_SCHEDULE_LOG_FAILED);
    return -1;
}

} // namespace

int PruneScheduleLog(const clientOptions* opts)
{
    if (!opts) opts = optGetThreadOptionP();
    if (!opts || opts->schedLogRetDays == LOG_NO_PRUNING || !opts->schedLogName[0]) return 0;
    std::string logName = opts->schedLogName;
    struct stat st;
    if (lstat(logName.c_str(), &st) != 0) return 0;
    // The log is never written through a link, so a link is not followed here either.
    if (S_ISLNK(st.st_mode)) return failed("the log is a symbolic link", logName);
    if (!S_ISREG(st.st_mode)) return 0;

    nlprintf(MSG_PRUNING_SCHEDULE_LOG);
    // O_NOFOLLOW refuses a link put in place since the lstat, and O_NONBLOCK keeps the open from
    // hanging on a FIFO; the fstat below then judges the file that was really opened.
    int in = open(logName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    FILE* log = in >= 0 ? fdopen(in, "r") : nullptr;
    if (!log) {
        if (in >= 0) close(in);
        return failed("cannot open", logName);
    }
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(log);
        return failed("not a regular file", logName);
    }

    std::string dir = logName.substr(0, logName.size() - strlen(logBaseName(logName.c_str())));
    // The work file is made in the log's own folder because rename cannot cross file systems: for
    // /a/b.log, dir is /a/.
    std::string workName = dir + LOG_WORK_PREFIX + ".XXXXXX";
    int wfd = mkostemp(workName.data(), O_CLOEXEC);
    FILE* work = wfd >= 0 ? fdopen(wfd, "w") : nullptr;
    if (!work) {
        if (wfd >= 0) {
            close(wfd);
            unlink(workName.c_str());
        }
        fclose(log);
        return failed("cannot make the work file in", dir);
    }
    // mkostemp makes the file with mode 0600, which the rename would pass on to the log, so the
    // log's own permission bits are copied first.
    fchmod(wfd, st.st_mode & 07777);

    bool saving = opts->schedLogDisposition == LOG_SAVE_PRUNED;
    std::string saveName = dir + SCHED_SAVE_NAME;
    FILE* save = nullptr;
    if (saving) {
        bool created = false;
        int sfd = logOpenAppend(saveName.c_str(), 0644, &created);
        save = sfd >= 0 ? fdopen(sfd, "a") : nullptr;
        if (!save) {
            if (sfd >= 0) close(sfd);
            fclose(log);
            fclose(work);
            unlink(workName.c_str());
            return failed("cannot open the save file", saveName);
        }
    }

    Rule rule{opts->schedLogRetDays, {}};
    dateLocal(&rule.today);
    char label[1024] = "";
    nlsprintf(label, MSG_SCHEDULE_LOG_PRUNE);
    unsigned long lines = 0, pruned = 0;
    bool ok = logCopyKept(log, work, save, keepByRule, &rule, &lines, &pruned);
    fclose(log);
    // fsync comes before the rename so that the log's name does not come to stand for data not yet
    // on disk.
    if (fflush(work) != 0 || fsync(wfd) != 0) ok = false;
    if (fclose(work) != 0) ok = false;
    if (save) {
        if (fflush(save) != 0) ok = false;
        // The size is right only after the flush. A save file still under 8 bytes is removed, as
        // after a first run that pruned nothing.
        bool small = fstat(fileno(save), &st) == 0 && st.st_size < SCHED_SAVE_MIN;
        if (fclose(save) != 0) ok = false;
        if (small) unlink(saveName.c_str());
    }
    // Nothing replaces the log unless every kept line reached the work file.
    if (!ok) {
        unlink(workName.c_str());
        return failed("cannot write the work file", workName);
    }
    if (rename(workName.c_str(), logName.c_str()) != 0) {
        unlink(workName.c_str());
        return failed("cannot rename the work file over", logName);
    }
    nlprintf(MSG_LINES_PROCESSED_LINES_PRUNED, label, lines, pruned);
    if (saving) nlprintf(MSG_PRUNED_LINES_SAVED, saveName.c_str());
    nlprintf(MSG_SCHEDULE_LOG_PRUNING_FINISHED);
    return 0;
}
