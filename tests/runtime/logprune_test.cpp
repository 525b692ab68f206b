// Pruning the error log at the first entry of a process: old entries with
// their continuation lines go (to the save file with "S"), undated lines
// before any dated one stay, a long line is judged once, the save file is
// removed when it receives nothing, no work file is left, a pruning that
// cannot finish keeps the whole log, and no planted link is followed.
// Dates come from `date` as the reference.
#include "runtime/errorlog.h"
#include "runtime/msgrepo.h"
#include "tests/support/faulttable.h"
#include "tests/support/msgfixture.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string daysAgo(int n)
{
    return zqtCommandOutput("date -d '" + std::to_string(n) + " days ago' +%m/%d/%Y");
}

class Prune : public ZqtMessageTest {
protected:
    void SetUp() override
    {
        ZqtMessageTest::SetUp();
        openRepository({});
    }
    void retention(unsigned days, char disposition)
    {
        rec.errorLogRetDays = (uint16_t)days;
        rec.errorLogDisposition = disposition;
    }
    // Everything in the folder but the repository and the logs named here.
    std::vector<std::string> leftovers()
    {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            std::string n = e.path().filename().string();
            if (n != "repo.txt" && n != "zqverror.log" && n != "zqverlog.pru") v.push_back(n);
        }
        return v;
    }
    // A new process, as it were, that finds the error log holding log and
    // no save file.
    void freshProcess(const std::string& log)
    {
        ASSERT_EQ(newNlsGlobalObject(ZqtHooks::table()), 0);
        ASSERT_EQ(nlinit(dir.file("repo.txt").c_str(), 10, errorLogPath().c_str()), 0);
        zqtWriteFile(errorLogPath(), log);
        unlink(dir.file("zqverlog.pru").c_str());
    }
    std::string body(const std::string& log)   // the log without the entry just written
    {
        return log.substr(0, log.rfind(daysAgo(0) + " "));
    }
};

TEST_F(Prune, OldEntriesMoveToTheSaveFileWithTheirContinuations)
{
    std::string old = daysAgo(8), keep = daysAgo(6), today = daysAgo(0);
    std::string kept = "header written by another date format\n" +
                       keep + " 10:00:00 recent entry\n"
                       "  its continuation\n"
                       "short\n" +
                       today + " 09:00:00 today's entry\n";
    std::string gone = old + " 10:00:00 old entry\n"
                       "  continuation of the old entry\n" +
                       old + " 10:00:01 another old entry\n";
    std::string log = "header written by another date format\n" + gone +
                      keep + " 10:00:00 recent entry\n  its continuation\nshort\n" +
                      today + " 09:00:00 today's entry\n";
    zqtWriteFile(errorLogPath(), log);
    chmod(errorLogPath().c_str(), 0644);
    retention(7, 'S');
    zqtResetSwitchCount();
    ASSERT_EQ(LogMsg("fresh"), 0);
    EXPECT_EQ(zqtSwitchCount, 8);                       // one yield per line
    std::string now = zqtReadFile(errorLogPath());
    EXPECT_EQ(body(now), kept);
    EXPECT_NE(now.find(" fresh\n"), std::string::npos);
    EXPECT_EQ(zqtReadFile(dir.file("zqverlog.pru")), gone);
    EXPECT_TRUE(leftovers().empty());
    struct stat st;
    stat(errorLogPath().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);                // the new log keeps the old one's mode

    // Once per process: an old line written now stays.
    std::string late = old + " 11:00:00 late old line\n";
    FILE* f = fopen(errorLogPath().c_str(), "a");
    fputs(late.c_str(), f);
    fclose(f);
    ASSERT_EQ(LogMsg("again"), 0);
    EXPECT_NE(zqtReadFile(errorLogPath()).find(late), std::string::npos);
}

TEST_F(Prune, RetentionValues)
{
    std::string today = daysAgo(0), old = daysAgo(30);
    std::string log = "undated first line\n" + today + " 08:00:00 today\n" + old + " 08:00:00 old\n";
    struct Case { unsigned days; char disp; std::string kept; bool saveFile; };
    const Case cases[] = {
        {10000, 'S', log, false},                                   // never pruned
        {0, 'D', "undated first line\n", false},                    // every dated line goes
        {7, 'D', "undated first line\n" + today + " 08:00:00 today\n", false},
        {60, 'S', log, false},                                      // nothing old: empty save file removed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        freshProcess(log);
        if (HasFatalFailure()) return;
        retention(c.days, c.disp);
        ASSERT_EQ(LogMsg("entry"), 0);
        EXPECT_EQ(body(zqtReadFile(errorLogPath())), c.kept);
        EXPECT_EQ(fs::exists(dir.file("zqverlog.pru")), c.saveFile);
        EXPECT_TRUE(leftovers().empty());
    }
}

// A pruning that cannot finish replaces nothing: the log keeps every line
// (and gets the new entry), and no work file is left behind.
TEST_F(Prune, APruningThatCannotFinishKeepsTheWholeLog)
{
    std::string old = daysAgo(30), today = daysAgo(0);
    std::string log = old + " 08:00:00 old\n" + today + " 08:00:00 today\n";
    struct Case {
        const char* what;
        char        disp;
        ZqtFault    fault;
    };
    const Case cases[] = {
        {"the work file cannot be made", 'D', {ZqtCall::Open, "/zqvprune.", 1, EACCES, 0}},
        {"the save file cannot be opened", 'S', {ZqtCall::Open, "/zqverlog.pru", 1, EACCES, 0}},
        {"the pruned copy cannot be renamed", 'D', {ZqtCall::Rename, "/zqvprune.", 1, EIO, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshProcess(log);
        if (HasFatalFailure()) return;
        retention(7, c.disp);
        int rc;
        {
            ZqtFaultTable t({c.fault});
            rc = LogMsg("entry");
            EXPECT_GT(t.taken(0), 0);
        }
        EXPECT_EQ(rc, 0);
        std::string now = zqtReadFile(errorLogPath());
        EXPECT_EQ(body(now), log);
        EXPECT_NE(now.find(" entry\n"), std::string::npos);
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(Prune, ALongLineIsJudgedOnceByItsStart)
{
    std::string old = daysAgo(20), today = daysAgo(0);
    // The piece after the first 511 characters starts like a date of today.
    std::string longOld = old + " " + std::string(511 - old.size() - 1, 'x') + today + " looks dated\n";
    std::string log = longOld + today + " 07:00:00 kept\n";
    zqtWriteFile(errorLogPath(), log);
    retention(7, 'S');
    ASSERT_EQ(LogMsg("entry"), 0);
    EXPECT_EQ(body(zqtReadFile(errorLogPath())), today + " 07:00:00 kept\n");
    EXPECT_EQ(zqtReadFile(dir.file("zqverlog.pru")), longOld);
}

// A crash can leave zero bytes in a log; they are data, and the text after
// them on the line, and the lines after it, are judged and kept as any other.
TEST_F(Prune, ZeroBytesInALineAreKeptWithIt)
{
    std::string old = daysAgo(20), today = daysAgo(0);
    std::string zeros(3, '\0');
    std::string kept = today + " 01:00:00 before" + zeros + "after the zeros\n" +
                       zeros + today + " 02:00:00 behind them\n";
    std::string gone = old + " 03:00:00 old" + zeros + "\n";
    zqtWriteFile(errorLogPath(), kept + gone);
    retention(7, 'S');
    ASSERT_EQ(LogMsg("entry"), 0);
    EXPECT_EQ(body(zqtReadFile(errorLogPath())), kept);
    EXPECT_EQ(zqtReadFile(dir.file("zqverlog.pru")), gone);
}

TEST_F(Prune, PlantedLinksAreNeverFollowed)
{
    std::string target = dir.file("victim");
    zqtWriteFile(target, "victim data\n");
    // The old fixed work name: pruning never opens it.
    ASSERT_EQ(symlink(target.c_str(), dir.file("zqvprune.log").c_str()), 0);
    std::string old = daysAgo(20);
    zqtWriteFile(errorLogPath(), old + " 01:00:00 old\n");
    retention(7, 'D');
    ASSERT_EQ(LogMsg("first"), 0);
    EXPECT_EQ(zqtReadFile(target), "victim data\n");
    EXPECT_EQ(zqtReadFile(errorLogPath()).find(" old\n"), std::string::npos);

    // A save file that is a link: no pruning in this process, the entry is written.
    unlink(dir.file("zqvprune.log").c_str());
    ASSERT_EQ(symlink(target.c_str(), dir.file("zqverlog.pru").c_str()), 0);
    ASSERT_EQ(newNlsGlobalObject(ZqtHooks::table()), 0);
    ASSERT_EQ(nlinit(dir.file("repo.txt").c_str(), 10, errorLogPath().c_str()), 0);
    zqtWriteFile(errorLogPath(), old + " 01:00:00 old\n");
    retention(7, 'S');
    ASSERT_EQ(LogMsg("second"), 0);
    EXPECT_EQ(zqtReadFile(target), "victim data\n");
    std::string log = zqtReadFile(errorLogPath());
    EXPECT_NE(log.find(" old\n"), std::string::npos);
    EXPECT_NE(log.find(" second\n"), std::string::npos);
    unlink(dir.file("zqverlog.pru").c_str());
    EXPECT_TRUE(leftovers().size() == 1 && leftovers()[0] == "victim");
}

}   // namespace

namespace {

// Another process appends while this one prunes, over and over, starting
// from a large log: every appended entry is in the log afterwards, once.
TEST_F(Prune, AConcurrentWriterLosesNoEntry)
{
    const int entries = 4000;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::string old = daysAgo(30) + " 10:00:00 an old entry to prune\n", big;
        for (int i = 0; i < 30000; ++i) big += old;
        zqtWriteFile(errorLogPath(), big);
        retention(7, 'D');
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1);
            rec.errorLogRetDays = LOG_NO_PRUNING;   // the writer itself never prunes
            int failed = 0;
            for (int i = 0; i < entries; ++i)
                failed += LogMsg(("writer entry " + std::to_string(i) + " end").c_str()) != 0;
            _exit(failed == 0 ? 0 : 1);
        }
        close(go[0]);
        (void)!write(go[1], "x", 1);
        close(go[1]);
        int status = 0, prunes = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            EXPECT_EQ(ErrorLogPrune(), 0);
            ++prunes;
            // The lock is not fair: a pruner that takes it again at once can
            // starve the writer on a loaded machine.
            usleep(2000);
        }
        EXPECT_EQ(ErrorLogPrune(), 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_GT(prunes, 1);
        std::string log = zqtReadFile(errorLogPath());
        EXPECT_EQ(log.find("an old entry to prune"), std::string::npos);
        int found = 0;
        for (size_t at = 0; (at = log.find("writer entry ", at)) != std::string::npos; at += 13) ++found;
        EXPECT_EQ(found, entries);
        for (int i : {0, entries / 2, entries - 1})
            EXPECT_NE(log.find("writer entry " + std::to_string(i) + " end\n"), std::string::npos) << i;
        EXPECT_TRUE(leftovers().empty());
        EXPECT_FALSE(fs::exists("zqverror.log") && zqtReadFile("zqverror.log").find("writer entry") != std::string::npos);
    }
}

}   // namespace
