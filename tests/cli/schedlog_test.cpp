// Pruning of the schedule log in a temporary folder: the lines kept and
// pruned by age, the save file, logs that must be left alone, and a failed
// write that must leave the log as it was.
#include "cli/clschedlog.h"
#include "runtime/dates.h"
#include "runtime/errorlog.h"
#include "tests/support/sessiontest.h"
#include "tests/support/testsupport.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) { return zqtReadFile(p.string()); }
void spit(const fs::path& p, const std::string& text) { zqtWriteFile(p.string(), text); }

// A log line dated daysAgo days before today in the current date format.
std::string dated(unsigned daysAgo, const std::string& text)
{
    // Whole days of 86400 seconds are taken from the present moment, so dated(3, ...) is 259200
    // seconds old when the line is built and a little older when the pruning reads it.
    time_t when = time(nullptr) - time_t(daysAgo) * 86400;
    struct tm tm;
    localtime_r(&when, &tm);
    nfDate d;
    dateConvert(&tm, &d);
    char dt[64] = "", tmText[64] = "";
    dateFmt(&d, dt, tmText);
    return std::string(dt) + " " + tmText + " " + text + "\n";
}

struct LogDir {
    fs::path dir;
    LogDir()
    {
        // mkdtemp writes the chosen name over the six X's, so the template has to be a writable
        // array and not a string literal.
        char t[] = "/tmp/zqschedlog.XXXXXX";
        dir = mkdtemp(t);
    }
    ~LogDir() { fs::remove_all(dir); }
    fs::path log() const { return dir / "zqvsched.log"; }
    clientOptions options(unsigned days, char disposition) const
    {
        clientOptions o;
        memset(&o, 0, sizeof o);
        strcpy(o.schedLogName, log().c_str());
        o.schedLogRetDays = uint16_t(days);
        o.schedLogDisposition = disposition;
        return o;
    }
    // A prune must leave no file whose name starts with LOG_WORK_PREFIX, whether it succeeded,
    // refused or failed; comparing rfind at position 0 tests just the start of the name.
    bool workFileLeft() const
    {
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(LOG_WORK_PREFIX, 0) == 0) return true;
        return false;
    }
};

} // namespace

TEST(SchedLogPrune, KeepsByAgeAndContinuation)
{
    LogDir d;
    std::string early = "undated before any kept line\n", old5 = dated(5, "five days"), old3 = dated(3, "three days"),
                cont3 = "  continues the three-day entry\n", old2 = dated(2, "two days"),
                cont2 = "  continues the two-day entry\n", now = dated(0, "today");
    spit(d.log(), early + old5 + old3 + cont3 + old2 + cont2 + now);
    // With a retention of 3, old5 and old3 go, cont3 goes with the entry it continues, and early
    // goes because no kept line stands before it. The result starts at old2.
    clientOptions o = d.options(3, 'D');
    ASSERT_EQ(PruneScheduleLog(&o), 0);
    // A line exactly the retention old goes; undated lines follow a kept one.
    EXPECT_EQ(slurp(d.log()), old2 + cont2 + now);
    EXPECT_FALSE(fs::exists(d.dir / SCHED_SAVE_NAME));
    EXPECT_FALSE(d.workFileLeft());
}

TEST(SchedLogPrune, RetentionZeroSavesEverything)
{
    LogDir d;
    std::string all = dated(1, "yesterday") + dated(0, "today") + "  detail\n";
    spit(d.log(), all);
    spit(d.dir / SCHED_SAVE_NAME, "earlier saved\n");
    // This mode is compared again after the prune, which must hand it on to the emptied log.
    fs::permissions(d.log(), fs::perms(0640));
    // Retention 0 drops even today's line and its undated detail. Disposition 'S' adds them to the
    // save file behind what it already holds.
    clientOptions o = d.options(0, 'S');
    ASSERT_EQ(PruneScheduleLog(&o), 0);
    EXPECT_EQ(slurp(d.log()), "");
    EXPECT_EQ(slurp(d.dir / SCHED_SAVE_NAME), "earlier saved\n" + all);
    EXPECT_EQ(fs::status(d.log()).permissions(), fs::perms(0640));
    EXPECT_FALSE(d.workFileLeft());
}

TEST(SchedLogPrune, LeavesAloneWhatItMustNotTouch)
{
    struct Case {
        const char* what;
        std::function<void(const LogDir&)> setUp;
        unsigned days;
        char disposition;
        int rc;
    } cases[] = {
        {"retention 10000 keeps everything", [](const LogDir& d) { spit(d.log(), dated(30, "old")); }, 10000, 'D', 0},
        {"no log yet", [](const LogDir&) {}, 0, 'D', 0},
        {"a log that is a folder", [](const LogDir& d) { fs::create_directory(d.log()); }, 0, 'D', 0},
        {"a log that is a symbolic link",
         [](const LogDir& d) {
             spit(d.dir / "target", dated(30, "old"));
             fs::create_symlink(d.dir / "target", d.log());
         }, 0, 'D', -1},
        {"a save file planted as a link",
         [](const LogDir& d) {
             spit(d.log(), dated(30, "old"));
             spit(d.dir / "victim", "precious\n");
             fs::create_symlink(d.dir / "victim", d.dir / SCHED_SAVE_NAME);
         }, 0, 'S', -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogDir d;
        c.setUp(d);
        // Every regular file is recorded before the prune and compared after it. is_regular_file
        // follows links, so the link's target and the victim are covered too: a write through
        // either link would show as changed text.
        std::map<std::string, std::string> before;
        for (auto& e : fs::directory_iterator(d.dir))
            if (fs::is_regular_file(e.path())) before[e.path().filename()] = slurp(e.path());
        clientOptions o = d.options(c.days, c.disposition);
        EXPECT_EQ(PruneScheduleLog(&o), c.rc);
        for (auto& [name, text] : before) EXPECT_EQ(slurp(d.dir / name), text) << name;
        // "target" exists just in the symbolic link case; there the log must still be the link,
        // not a new file put in its place.
        if (fs::exists(d.dir / "target")) {
            EXPECT_TRUE(fs::is_symlink(d.log()));
        }
        EXPECT_FALSE(d.workFileLeft());
    }
}

// A write that fails part-way (here: the file size limit) keeps the old log.
TEST(SchedLogPrune, FailedWriteKeepsTheLog)
{
    LogDir d;
    std::string all;
    // 200 entries with 40 x's each come to more than 8000 bytes, and all are dated today, so a
    // retention of 5 keeps them all and the rewrite must pass the 1024-byte limit.
    for (int i = 0; i < 200; ++i) all += dated(0, "entry " + std::to_string(i) + std::string(40, 'x'));
    spit(d.log(), all);
    clientOptions o = d.options(5, 'D');
    fflush(nullptr);
    // The size limit is set in a child process so that the test program's own output stays
    // unlimited.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ would kill the child at the limit; ignored, it lets the write return
        // an error that PruneScheduleLog has to handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &lim);
        // _exit skips the destructors, so the child does not remove the folder the parent still
        // examines. Status 0 means that the prune returned -1.
        _exit(PruneScheduleLog(&o) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported";
    EXPECT_EQ(slurp(d.log()), all);
    EXPECT_FALSE(d.workFileLeft());
}
