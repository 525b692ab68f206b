// The error log and the schedule log: line forms, the mode of a created
// log, the base-name fallback, the codes 620, 621 and 622, the logging
// mode, the schedule log's continued lines, and the symbolic-link guard
// (notices written, the link's target untouched, exit status 1).
#include "runtime/errorlog.h"
#include "runtime/coreinit.h"
#include "runtime/msgrepo.h"
#include "runtime/retcodes.h"
#include "tests/support/faulttable.h"
#include "tests/support/msgfixture.h"
#include "tests/support/childrun.h"
#include "tests/support/privtest.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Logs : public ZqtMessageTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first; then message 11025 goes into the repository, because the
        // schedule log test fetches it by number.
        ZqtMessageTest::SetUp();
        openRepository({zqtMsg(11025, 4, "Reconnect attempt %s\n")});
    }
    // Runs in a working directory of the test's own, then returns.
    struct InDir {
        // Remembers the old working directory and goes back on destruction. Declare it after the
        // TempDir it enters: locals are destroyed in reverse order, so the process leaves the
        // folder before the TempDir object goes.
        char saved[4096];
        explicit InDir(const std::string& d) { getcwd(saved, sizeof saved); EXPECT_EQ(chdir(d.c_str()), 0); }
        ~InDir() { (void)!chdir(saved); }
    };
    // Root's logs are root's alone; another user's are never world-writable.
    static mode_t ownLogMode() { return geteuid() == 0 ? 0600u : 0664u; }
    // Gives the permission bits with set-id and sticky bits, or 0 when the file cannot be
    // examined, so a result of 0 also serves as the check that no log was created.
    static mode_t modeOf(const std::string& p)
    {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
};

TEST_F(Logs, LineFormAndModeOfACreatedLog)
{
    ASSERT_EQ(LogMsg("first entry"), 0);
    ASSERT_EQ(LogMsg("second entry\n"), 0);          // no second new line
    std::string log = zqtReadFile(errorLogPath());
    EXPECT_TRUE(zqtLogMatches(log, {"first entry", "second entry"})) << log;
    EXPECT_EQ(modeOf(errorLogPath()), ownLogMode());

    // An existing log keeps the mode its owner gave it.
    chmod(errorLogPath().c_str(), 0640);
    ASSERT_EQ(LogMsg("third"), 0);
    EXPECT_EQ(modeOf(errorLogPath()), 0640u);
}

// A log made by a user other than root is shared with its group only.
TEST_F(Logs, ALogMadeByAnotherUserIsNotWorldWritable)
{
    ZQT_REQUIRE_TEST_USERS("a log created as a test user");
    uid_t uid;
    gid_t gid;
    ASSERT_TRUE(zqtUserIds(ZQT_RUN_USER, &uid, &gid));
    ZqtUserDir shared;
    ASSERT_EQ(chmod(shared.path().c_str(), 0777), 0);
    std::string name = shared.file("user.log");
    // The user change happens in a child, as a process that gives up root cannot simply take it
    // back and the other tests need their own identity.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group must change first: once the user is no longer root, setgid to another group
        // would be refused.
        if (setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
        // With an empty mask the file gets exactly the mode that logCreateMode asks for, so the
        // check for 0664 does not depend on the caller's umask.
        umask(0);
        bool created = false;
        int fd = logOpenAppend(name.c_str(), logCreateMode(), &created);
        // _exit skips the exit handlers and stream buffers copied from the test process. Status 2
        // means the ids could not be changed, 3 that the log was not newly created.
        _exit(fd >= 0 && created ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(modeOf(name), 0664u);
}

TEST_F(Logs, FallbackToTheBaseNameAndOpenFailureToldOnce)
{
    // The folders in this path do not exist, so opening the full name fails and LogMsg turns to
    // zqverror.log in the working directory, which is why the test moves to a folder of its own.
    std::string missing = dir.file("no/such/dir/zqverror.log");
    nlResetErrorLogName(missing.c_str());
    TempDir cwd;
    InDir in(cwd.path());
    ASSERT_EQ(LogMsg("to the base name"), 0);
    EXPECT_NE(zqtReadFile(cwd.file("zqverror.log")).find(" to the base name\n"), std::string::npos);

    // Neither opens (the base name is a folder): 620 each time, told once.
    unlink(cwd.file("zqverror.log").c_str());
    // A folder under the base name cannot be opened for writing even by root, so the second
    // attempt fails as well.
    mkdir(cwd.file("zqverror.log").c_str(), 0755);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LogMsg("lost"), RC_LOG_OPEN_FAILED);
    EXPECT_EQ(LogMsg("lost again"), RC_LOG_OPEN_FAILED);
    std::string err = testing::internal::GetCapturedStderr();
    // Comparing the whole collected text shows that two failed calls gave one message.
    EXPECT_EQ(ZqtHooks::all(6), "\nQEL0110E LogMsg: Unable to open error log file 'zqverror.log' for output.\n");
    EXPECT_EQ(err.rfind("LogMsg: ", 0), 0u) << err;
}

// Goes through the cases where nothing is written. With logging switched off, or without an option
// record, the result is 0 and the caller sees no error; a message object without a log name gives
// RC_LOG_NAME_NOT_SET.
TEST_F(Logs, NoNameNoRecordAndLoggingMode)
{
    SetMsgLoggingMode(0);
    EXPECT_EQ(LogMsg("silenced"), 0);
    EXPECT_EQ(LogSchedMsg("silenced\n"), 0);
    EXPECT_EQ(modeOf(errorLogPath()), 0u);
    EXPECT_EQ(modeOf(schedLogPath()), 0u);
    SetMsgLoggingMode(1);

    optStubSetRecord(nullptr);
    EXPECT_EQ(LogMsg("no options yet"), 0);
    // The record is put back, so that the last check fails for the missing name and not for the
    // missing record.
    optStubSetRecord(&rec);

    std::string repo = dir.file("repo.txt");
    ASSERT_EQ(newNlsGlobalObject(ZqtHooks::table()), 0);
    ASSERT_EQ(nlinit(repo.c_str(), 10, nullptr), 0);
    EXPECT_EQ(LogMsg("nowhere"), RC_LOG_NAME_NOT_SET);
}

TEST_F(Logs, WriteFailureGives621)
{
    // One good entry first, so the log exists and a failed write can be compared with known
    // contents.
    ASSERT_EQ(LogMsg("fits"), 0);
    const std::string before = zqtReadFile(errorLogPath());
    struct Case {
        const char* what;
        ZqtFault    fault;
        int         rc;
    };
    // A full disk and a failing close are reported, while an interrupted or short write must be
    // carried on until the entry is complete and then counts as success.
    const Case cases[] = {
        {"a full disk", {ZqtCall::Write, "/zqverror.log", 1, ENOSPC, 0}, RC_LOG_WRITE_FAILED},
        {"a failing close", {ZqtCall::Close, "/zqverror.log", 1, EIO}, RC_LOG_WRITE_FAILED},
        {"an interrupted write", {ZqtCall::Write, "/zqverror.log", 1, EINTR, 3}, 0},
        {"short writes", {ZqtCall::Write, "/zqverror.log", 1, 0, 0, 4}, 0},
    };
    std::string expect = before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int rc;
        {
            // The fault table lives in this block alone, so the log is read back without it. The
            // check of taken() proves that the fault was really met; otherwise a success row could
            // pass without testing anything.
            ZqtFaultTable t({c.fault});
            rc = LogMsg(c.what);
            EXPECT_GT(t.taken(0), 0);
        }
        EXPECT_EQ(rc, c.rc);
        const std::string now = zqtReadFile(errorLogPath());
        // A failing close comes after the bytes were written, so the entry is in the log although
        // the call returned RC_LOG_WRITE_FAILED. After the full disk the log must be just as it
        // was before.
        if (c.rc == 0 || c.fault.call == ZqtCall::Close) {
            // The whole entry is there.
            ASSERT_GT(now.size(), expect.size());
            EXPECT_EQ(now.substr(0, expect.size()), expect);
            // The search starts at the old length, so text from earlier cases cannot satisfy it.
            EXPECT_NE(now.find(std::string(" ") + c.what + "\n", expect.size()), std::string::npos) << now;
        } else {
            EXPECT_EQ(now, expect);
        }
        // The cases share one log, so what is there now becomes the starting point for the next
        // case.
        expect = now;
    }
}

TEST_F(Logs, ScheduleLogContinuesOpenLines)
{
    // "A" has no new line and leaves its line open. "B" is added to it without a new date, which
    // makes "AB", and its new line lets "C" start a dated line.
    EXPECT_EQ(LogSchedMsg("A"), 0);
    EXPECT_EQ(LogSchedMsg("B\n"), 0);
    EXPECT_EQ(LogSchedMsg("C\n"), 0);
    std::string s = zqtReadFile(schedLogPath());
    EXPECT_TRUE(zqtLogMatches(s, {"AB", "C"})) << s;
    EXPECT_EQ(modeOf(schedLogPath()), ownLogMode());

    // While message 11025 is the most recently used one, nothing is copied.
    ASSERT_NE(GetMsg(11025), nullptr);
    // The skipped entry still returns 0, so the caller cannot tell it from a written one; the
    // unchanged file shows it.
    EXPECT_EQ(LogSchedMsg("skipped\n"), 0);
    EXPECT_EQ(zqtReadFile(schedLogPath()), s);

    // An entry longer than 1024 characters is cut there, and still ends its
    // line: the next entry starts a dated line of its own.
    FlushNLSCache();
    // Flushing the cache ends the effect of message 11025, so entries are copied again. The new
    // line here is character 2001 and is lost in the cut at 1024, so the log has to add one
    // itself.
    EXPECT_EQ(LogSchedMsg((std::string(2000, 'x') + "\n").c_str()), 0);
    EXPECT_EQ(LogSchedMsg("next\n"), 0);
    std::string t = zqtReadFile(schedLogPath()).substr(s.size());
    EXPECT_TRUE(zqtLogMatches(t, {std::string(1024, 'x'), "next"})) << t;
}

TEST_F(Logs, ScheduleLogThatCannotBeOpenedIsToldEveryTime)
{
    // The full path fails for its missing folder and the base name because a folder of that name
    // is made below, so both attempts fail. Unlike the error log, two calls give two messages.
    snprintf(rec.schedLogName, sizeof rec.schedLogName, "%s", dir.file("no/dir/sched.log").c_str());
    TempDir cwd;
    InDir in(cwd.path());
    mkdir(cwd.file("sched.log").c_str(), 0755);
    EXPECT_EQ(LogSchedMsg("x\n"), 1);
    EXPECT_EQ(LogSchedMsg("y\n"), 1);
    EXPECT_EQ(ZqtHooks::seen[6].size(), 2u);
    EXPECT_EQ(ZqtHooks::seen[6][0], "QEL0118E LogSchedMsg: Unable to open schedule log file 'sched.log' for output.\n");
}

using LinkGuardDeathTest = Logs;

// What a program installs: the guard's texts on standard error, and the end
// of the process after the library clean-up.
template <class F> void asProgram(F f)
{
    // Both hooks are set in the child process that EXPECT_EXIT starts, so they do not reach the
    // test process or the tests after it.
    nlsGlobalObject.hooks[NL_SEVERITY_ERROR] = [](const char* text) { return fputs(text, stderr) < 0 ? -1 : 0; };
    // If the guard did not call this hook, the statement would simply return and EXPECT_EXIT would
    // fail, because the child did not exit by itself.
    logSetLinkExitHook([](int status) {
        zqCoreCleanUp();
        exit(status);
    });
    f();
}

// Without the program's hook (the libraries) the guard puts the log right
// and returns an error; the process goes on.
TEST_F(Logs, LinkGuardInALibraryReturnsTheError)
{
    std::string target = dir.file("precious");
    zqtWriteFile(target, "keep me\n");
    ASSERT_EQ(symlink(target.c_str(), errorLogPath().c_str()), 0);
    logSetLinkExitHook(nullptr);
    // The entry itself is given up with the same code as a failed open. By then the link has been
    // replaced, so the next call below succeeds.
    EXPECT_EQ(LogMsg("entry"), RC_LOG_OPEN_FAILED);
    EXPECT_EQ(zqtReadFile(target), "keep me\n");
    std::string shown = ZqtHooks::all(NL_SEVERITY_ERROR);
    EXPECT_NE(shown.find("Error writing to error log '" + errorLogPath() + "' - file is a symbolic link to '" +
                         target + "'\nRecreating symlink " + errorLogPath() + " as regular file\n"),
              std::string::npos) << shown;
    EXPECT_EQ(LogMsg("next"), 0);                 // a regular file again
    EXPECT_NE(zqtReadFile(errorLogPath()).find("next"), std::string::npos);

    std::string other = dir.file("other");
    zqtWriteFile(other, "untouched");
    ASSERT_EQ(symlink(other.c_str(), schedLogPath().c_str()), 0);
    // The schedule log reports the same case with 1, its general result for a log it cannot open.
    EXPECT_EQ(LogSchedMsg("entry\n"), 1);
    EXPECT_EQ(zqtReadFile(other), "untouched");
}

// The child's changes to files outlast it, so the test process can examine the target and the new
// log after the exit.
TEST_F(LinkGuardDeathTest, ErrorLogLinkIsReplacedAndTheProcessEnds)
{
    std::string target = dir.file("precious");
    zqtWriteFile(target, "keep me\n");
    ASSERT_EQ(symlink(target.c_str(), errorLogPath().c_str()), 0);
    EXPECT_EXIT(asProgram([] { LogMsg("entry"); }), testing::ExitedWithCode(1),
                "Error writing to error log '.*zqverror.log' - file is a symbolic link to '.*precious'\n"
                "Recreating symlink .*zqverror.log as regular file\n");
    EXPECT_EQ(zqtReadFile(target), "keep me\n");
    struct stat st;
    // lstat looks at the name itself; stat would follow a link that was still there and report its
    // regular target.
    ASSERT_EQ(lstat(errorLogPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The replaced log must hold the notices too, so the event can be found after the process has
    // ended.
    std::string log = zqtReadFile(errorLogPath());
    EXPECT_TRUE(zqtLogMatches(log, {"Error writing to error log '*' - file is a symbolic link to '*precious'",
                                    "Recreating symlink * as regular file"})) << log;
}

TEST_F(LinkGuardDeathTest, DanglingLinkAndUnexaminableName)
{
    // Opening a dangling link for output would create its target. That the target is still missing
    // afterwards shows that the guard acted before any open through the link.
    ASSERT_EQ(symlink(dir.file("nothing-there").c_str(), errorLogPath().c_str()), 0);
    EXPECT_EXIT(asProgram([] { LogMsg("entry"); }), testing::ExitedWithCode(1), "file is a symbolic link");
    EXPECT_FALSE(std::ifstream(dir.file("nothing-there")).good());

    zqtWriteFile(dir.file("plainfile"), "x");
    // A regular file stands where the path needs a folder, so lstat fails with "Not a directory",
    // for root as well. A name that cannot be examined ends the process like a link does.
    nlResetErrorLogName(dir.file("plainfile/zqverror.log").c_str());
    EXPECT_EXIT(asProgram([] { LogMsg("entry"); }), testing::ExitedWithCode(1), "Error doing lstat on .*plainfile/zqverror.log: Not a directory");
}

TEST_F(LinkGuardDeathTest, ScheduleLogLink)
{
    std::string target = dir.file("other");
    zqtWriteFile(target, "untouched");
    ASSERT_EQ(symlink(target.c_str(), schedLogPath().c_str()), 0);
    // The empty pattern accepts any text on standard error; the notices are checked in the two
    // logs instead.
    EXPECT_EXIT(asProgram([] { LogSchedMsg("entry\n"); }), testing::ExitedWithCode(1), "");
    EXPECT_EQ(zqtReadFile(target), "untouched");
    std::string s = zqtReadFile(schedLogPath());
    EXPECT_TRUE(zqtLogMatches(s, {"Error writing to schedule log '*' - file is a symbolic link to '*other'",
                                  "Recreating symlink * as regular file"})) << s;
    // The notices go to the error log as well as to the new schedule log.
    EXPECT_NE(zqtReadFile(errorLogPath()).find("Recreating symlink"), std::string::npos);
}

}   // namespace
