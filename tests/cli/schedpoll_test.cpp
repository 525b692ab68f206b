// The scheduler polling the loopback server: a due "Command" schedule with
// pre- and post-schedule commands, the result the server hears, retries of a
// failing action, a result report the server refuses, and signals while the
// scheduler sleeps.
#include "tests/cli/schedtest.h"

#include <algorithm>

namespace {

// Builds the server scenario's section for the one schedule these tests use. The body is pasted in
// as it stands, so each of its key lines, the last one too, needs its own line end: tests append a
// further section such as [faults 1] right behind it.
std::string schedule(const std::string& body) { return "[schedule ALPHA NIGHTLY]\npending = yes\n" + body; }

} // namespace

using SchedPoll = SchedRun;

// Pre-command, action and post-command append to one marks file, so its text shows both which of
// them ran and in what order. The server's journal then shows what was reported.
TEST_F(SchedPoll, CommandScheduleRunsBetweenItsPreAndPostCommandsAndReportsTheExitCode)
{
    std::string marks = dir.file("marks");
    struct Case {
        std::string command;
        int code;
        // Searched for as a part of the output, so a case may give just a fragment of the message,
        // as the 127 one does.
        const char* told;   // the client's message for the result
        // Empty for the missing program: 127 is the shell's status for a command it can't find, so
        // nothing reaches the marks.
        const char* ran;    // what the command itself added to the marks
    } cases[] = {
        {"echo run >> " + marks, 0, "QEL1266I The scheduled event NIGHTLY completed successfully.", "run\n"},
        {"echo run >> " + marks + "; exit 3", 3, "QEL1512E The scheduled event NIGHTLY failed with return code 3.", "run\n"},
        {"/nonexistent/zq-no-such-program", 127, "failed with return code 127", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The commands append with >>, so marks left by the case before would break the exact
        // comparison below. Old lines in the schedule log could likewise satisfy this case's
        // searches.
        unlink(marks.c_str());
        unlink(schedLog().c_str());
        startServer(schedule("action = 6\nobjects = " + c.command + "\n"));
        writeOptions("  PRESCHEDULECMD \"echo pre >> " + marks + "\"\n  POSTSCHEDULECMD \"echo post >> " + marks + "\"\n");
        SchedProc p = run();
        ASSERT_EQ(p.status, 0) << p.out << p.err;
        // The post-schedule command is expected after a failed action as well: the 127 case must
        // leave "pre\npost\n".
        EXPECT_EQ(zqtReadFile(marks), std::string("pre\n") + c.ran + "post\n");
        EXPECT_NE(p.out.find(c.told), std::string::npos) << p.out;
        EXPECT_NE(p.out.find("QEL1276I"), std::string::npos) << p.out;
        ASSERT_TRUE(waitJournal("SCHED result")) << journal();
        std::string j = journal();
        std::string want = "result NIGHTLY node ALPHA start";
        size_t start = j.find("SCHED start NIGHTLY node ALPHA"), result = j.find(want);
        ASSERT_NE(start, std::string::npos) << j;
        EXPECT_LT(start, result);
        // The success flag is derived from the code: exit 3 must be journaled as "success 0 code 3
        // answer 1", exit 0 as "success 1 code 0 answer 1".
        EXPECT_NE(j.find("success " + std::string(c.code ? "0" : "1") + " code " + std::to_string(c.code) + " answer 1"),
                  std::string::npos) << j;
        // SCHEDCOMPLETEACTION QUIT: one query, one run.
        EXPECT_EQ(zqtCount(j, "SCHED query node ALPHA polling"), 1u) << j;
        // The schedule log holds the run.
        std::string log = zqtReadFile(schedLog());
        for (const char* line : {"QEL1238I Executing scheduled command now.", "QEL1282I Running the schedule command: echo pre",
                                 "QEL1267I Sending the result of the scheduled event NIGHTLY.", "QEL1333I"})
            EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
        server.stop();
    }
}

// Action 5 runs a macro file here. The missing one fails at every attempt and so uses up its
// retries, while the good one shows that a success is not repeated. The attempts are counted by
// the start entries in the server's journal.
TEST_F(SchedPoll, FailingActionIsRetriedAfterTheRetryPeriodUpToMaxCmdRetries)
{
    std::string good = dir.file("good.mac");
    zqtWriteFile(good, "query schedule\n");
    struct Case {
        // Goes into the schedule as its retry key: with -1 the client's own MAXCMDRETRIES stays in
        // force, with 0 the server's value wins.
        std::string objects, serverRetry;
        size_t starts;
        int code;
    } cases[] = {
        {dir.file("missing.mac"), "-1", 3, -1},   // MAXCMDRETRIES 2: three attempts
        {dir.file("missing.mac"), "0", 1, -1},    // the server's 0 replaces it: no retry
        {good, "-1", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objects + " retry " + c.serverRetry);
        startServer(schedule("action = 5\nobjects = " + c.objects + "\nretry = " + c.serverRetry + "\n"));
        writeOptions("  MAXCMDRETRIES 2\n  RETRYPERIOD 1\n");
        SchedProc p = run();
        ASSERT_EQ(p.status, 0) << p.out << p.err;
        ASSERT_TRUE(waitJournal("SCHED result")) << journal();
        std::string j = journal();
        EXPECT_EQ(zqtCount(j, "SCHED start NIGHTLY"), c.starts) << j;
        // One warning per retry, not per attempt: three starts give two, a single start none.
        // Every case has at least one start, so the unsigned subtraction can't wrap.
        EXPECT_EQ(zqtCount(p.out, "QEL1240W"), c.starts - 1) << p.out;
        EXPECT_NE(j.find("code " + std::to_string(c.code) + " answer 1"), std::string::npos) << j;
        // Each retry waited its period (one scheduler minute).
        EXPECT_GE(p.seconds, double(c.starts - 1) * 0.9);
        server.stop();
    }
}

TEST_F(SchedPoll, RefusedReportWaitsTheRetryPeriodEvenWithAQueryPeriodOfZero)
{
    // The query period is 0 so that it can't account for a wait: a delay between the two reports
    // has to come from the retry period of 1.
    startServer(schedule("action = 6\nobjects = true\nqueryperiod = 0\nretryperiod = 1\n") + "[faults 1]\nresults = 0\n");
    writeOptions();
    SchedProc p = run();
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    ASSERT_TRUE(waitJournal("answer 1")) << journal();
    std::string j = journal();
    // The report is sent twice, first answered 0, then 1. In the order check below, a missing
    // refusal would be npos, the largest size_t, and fail too.
    EXPECT_EQ(zqtCount(j, "SCHED result NIGHTLY"), 2u) << j;
    EXPECT_LT(j.find("code 0 answer 0"), j.find("code 0 answer 1")) << j;
    EXPECT_NE(p.out.find("QEL1242W"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("QEL1243I"), std::string::npos) << p.out;
    EXPECT_GE(p.seconds, 0.9);
}

TEST_F(SchedPoll, ServerRefusingTheStartRunsNothing)
{
    std::string marks = dir.file("marks");
    startServer(schedule("action = 6\nobjects = echo run >> " + marks + "\n") + "[faults]\nstartop = 0\n");
    writeOptions("  POSTSCHEDULECMD \"echo post >> " + marks + "\"\n");
    SchedProc p = run();
    // A refused start is no failure of the scheduler itself, which still ends with 0.
    EXPECT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_NE(p.out.find("QEL1814E The server did not agree to start the schedule NIGHTLY."), std::string::npos) << p.out;
    // Neither the command nor the post-schedule command ran; nothing was reported.
    EXPECT_EQ(zqtReadFile(marks), "");
    // Waits for the refusal to be journaled before checking that no result is there; otherwise the
    // absence could just mean that the journal was read too early.
    ASSERT_TRUE(waitJournal("answer 0")) << journal();
    EXPECT_EQ(journal().find("SCHED result"), std::string::npos) << journal();
}

TEST_F(SchedPoll, HangUpIsIgnoredWhileSleepingAndTerminateEndsTheSleep)
{
    struct Case {
        int sig;
        int status;
        // Whether the schedule is still run and reported after the signal.
        bool runs;
    } cases[] = {{SIGHUP, 0, true}, {SIGTERM, 255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        // Due in one minute (three seconds here), within the query period.
        startServer(schedule("action = 6\nobjects = true\nstartin = 60\n"));
        writeOptions("  QUERYSCHEDPERIOD 1\n");
        minute = "3";
        pid_t pid = start();
        // The signal may be sent only once the log shows this message; sent earlier, it could hit
        // the client while it is still starting and test something other than the sleep.
        ASSERT_TRUE(waitSchedLog("QEL1237I", 15000)) << zqtReadFile(schedLog());
        kill(pid, c.sig);
        SchedProc p = finish(pid, 30);
        EXPECT_EQ(p.status, c.status) << p.out << p.err;
        if (c.runs) {
            EXPECT_TRUE(waitJournal("SCHED result NIGHTLY")) << journal();
        } else {
            EXPECT_EQ(journal().find("SCHED start"), std::string::npos) << p.out;
        }
        server.stop();
    }
}

// The bad options are found before anything is started: the marks stay empty, which covers the
// pre-schedule command too, and the journal has no start entry. The server still hears a result,
// with success 0 and code 4.
TEST_F(SchedPoll, OptionsNotStartingWithADashRunNothingAndReportFour)
{
    std::string marks = dir.file("marks");
    startServer(schedule("action = 6\noptions = /etc/passwd\nobjects = echo run >> " + marks + "\n"));
    writeOptions("  PRESCHEDULECMD \"echo pre >> " + marks + "\"\n");
    SchedProc p = run();
    EXPECT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_NE(p.out.find("QEL1038E The operand or value '/etc/passwd' is not valid here."), std::string::npos) << p.out;
    EXPECT_EQ(zqtReadFile(marks), "");
    ASSERT_TRUE(waitJournal("SCHED result")) << journal();
    EXPECT_NE(journal().find("success 0 code 4 answer 1"), std::string::npos) << journal();
    EXPECT_EQ(journal().find("SCHED start"), std::string::npos) << journal();
}

TEST_F(SchedPoll, ExternalTimerFileTakesTheSleepAndItsExecuteWordRunsTheSchedule)
{
    std::string timer = dir.file("timer"), marks = dir.file("marks");
    startServer(schedule("action = 6\nobjects = echo run >> " + marks + "\noptions = -quiet\nstartin = 120\n"));
    writeOptions("  QUERYSCHEDPERIOD 1\n");
    // Due within the period: the minutes and EXECUTE go to the file and the
    // scheduler ends, leaving the wait to the outside timer.
    SchedProc p = finish(start({"schedule", timer}));
    EXPECT_EQ(p.status, 0) << p.out << p.err;
    std::string text = zqtReadFile(timer);
    // Minutes and EXECUTE, name, action, objects, options, then the start time and date.
    std::vector<std::string> lines;
    // Splits at line ends without adding an empty line after the last one. An unterminated last
    // line would be counted as well, which is why the final character is checked separately below.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 6u) << text;
    // startin is in seconds and the file in minutes: 120 / 60 = 2.
    EXPECT_EQ(lines[0], "2 EXECUTE");
    EXPECT_EQ(lines[1], "NIGHTLY");
    EXPECT_EQ(lines[2], "Command");
    EXPECT_EQ(lines[3], "echo run >> " + marks);
    EXPECT_EQ(lines[4], "-quiet");
    // Only the shape is checked, as the time depends on when the test runs: digits, colons and
    // slashes, with exactly one space between the two parts.
    EXPECT_EQ(lines[5].find_first_not_of("0123456789:/ "), std::string::npos) << lines[5];
    EXPECT_EQ(std::count(lines[5].begin(), lines[5].end(), ' '), 1) << lines[5];
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(zqtReadFile(marks), "");
    EXPECT_EQ(journal().find("SCHED start"), std::string::npos) << journal();
    // The outside timer waits the minutes and starts the scheduler again
    // with a file that begins with EXECUTE: the first query runs the schedule.
    zqtWriteFile(timer, "execute now\n");
    p = finish(start({"schedule", timer}));
    EXPECT_EQ(p.status, 0) << p.out << p.err;
    // A single "run" shows that the first call really left the work undone and that the second ran
    // it once, although the word in the file was in lower case.
    EXPECT_EQ(zqtReadFile(marks), "run\n");
    EXPECT_TRUE(waitJournal("SCHED result NIGHTLY")) << journal();
}

TEST_F(SchedPoll, DueIncrementalScheduleBacksUpTheTreeAndReportsSuccess)
{
    std::string src = dir.file("src"), marker = dir.file("marker");
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    zqtWriteFile(src + "/a.txt", "hello\n");
    startServer(schedule("action = 0\noptions = -subdir=yes\nobjects = " + src + "/\n"));
    writeOptions("  PRESCHEDULECMD \"touch " + marker + "\"\n");
    SchedProc p = run();
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
    EXPECT_NE(p.out.find(src + "/a.txt [Sent]"), std::string::npos) << p.out;
    ASSERT_TRUE(waitJournal("SCHED result NIGHTLY")) << journal();
    std::string j = journal();
    // The backup entry is searched for from the start entry onwards. If it is missing, backup is
    // npos: the first comparison below still holds, but the second one, against the result, fails.
    size_t start = j.find("SCHED start NIGHTLY"), backup = j.find("BackIns", start), result = j.find("SCHED result NIGHTLY");
    ASSERT_NE(start, std::string::npos) << j;
    EXPECT_LT(start, backup) << j;
    EXPECT_LT(backup, result) << j;
    EXPECT_NE(j.find("success 1 code 0 answer 1"), std::string::npos) << j;
    // The run and its statistics are marked in the schedule log.
    std::string log = zqtReadFile(schedLog());
    for (const char* text : {"Scheduled run of NIGHTLY started at", "Scheduled run of NIGHTLY, started at",
                             "Statistics of the scheduled run of NIGHTLY", "End of the statistics of the scheduled run"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\nin:\n" << log;
    EXPECT_LT(log.find("Scheduled run of NIGHTLY started at"), log.find("End of the statistics")) << log;
}

TEST_F(SchedPoll, CtrlCEndsTheSleepAtOnceAndRestoresTheTerminal)
{
    // Due in an hour (a second of the test's clock per minute), within the
    // query period: the scheduler sleeps until then.
    startServer(schedule("action = 6\nobjects = true\nstartin = 3600\n"));
    writeOptions("  QUERYSCHEDPERIOD 2\n");
    // At one second a minute the 3600 seconds shrink to about 60 real ones, long enough to tell an
    // interrupted sleep from one that ran out.
    minute = "1";
    // This client runs on a pseudo-terminal through runOnPty, so its environment is passed as a
    // JSON object written out here.
    std::string env = "{";
    for (const std::string& v : {"ZQV_DIR=" + install, "ZQV_CONFIG=" + install + "/zqv.opt", "ZQV_LOG=" + dir.path(),
                                 std::string("TERM=xterm"), std::string("PATH=/usr/bin:/bin"),
                                 std::string(SCHED_TEST_MINUTE_ENV) + "=" + minute}) {
        // Splits at the first '=' only, so a value may contain more of them. The size test leaves
        // out the comma before the first pair, while env is still just "{".
        size_t eq = v.find('=');
        env += (env.size() > 1 ? ", " : "") + jsonText(v.substr(0, eq)) + ": " + jsonText(v.substr(eq + 1));
    }
    env += "}";
    std::string script = "{\"timeout\": 60, \"env\": " + env +
                         ", \"steps\": [[\"expect\", \"Time left:\"], [\"sleep\", 1.5], [\"send\", \"\\u0003\"],"
                         " [\"mark\", \"signal\"]]}";
    auto r = runOnPty(script, {cliProgram(), "schedule"}, dir.path());
    EXPECT_EQ(r["status"], "255") << r["screen"];
    EXPECT_NE(r["screen"].find("QEL1159W"), std::string::npos) << r["screen"];
    // A mark that was never reached is empty and counts as 1e9, so the check fails with the screen
    // shown instead of std::stod throwing. The limit of 10 is far below the minute that the full
    // sleep would take.
    EXPECT_LT(r["mark.signal"].empty() ? 1e9 : std::stod(r["mark.signal"]), 10.0) << r["screen"];
    EXPECT_EQ(r["stty.start"], r["stty.end"]);
    EXPECT_EQ(journal().find("SCHED start"), std::string::npos) << journal();
}
