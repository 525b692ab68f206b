// Answers to prompts, numbers, return-code messages, the mount prompt and
// the performance counters.
#include "cli/clerror.h"
#include "cli/cllogin.h"
#include "runtime/dates.h"
#include "cli/clperf.h"
#include "console/clplatform.h"
#include "console/clprompt.h"
#include "runtime/retcodes.h"
#include "tests/support/clitest.h"

#include <climits>
#include <fcntl.h>
#include <unistd.h>

using Prompts = CliMessages;

TEST_F(Prompts, CheckRespTable)
{
    // A listed letter answers with its position from 1, in either case, and only the first
    // character of a word matters. '#' accepts a number and returns it negated, so 12 gives -12
    // and cannot be mistaken for a position. '*' accepts other letters as 256 plus the character
    // code, so 'z' gives 378, but a listed letter still wins. A number too large for an int is
    // refused, not wrapped. An empty list cancels without a refusal.
    struct { const char* responses; const char* input; int want; bool refusedFirst; } cases[] = {
        { "YN", "y\n", 1, false },        { "YN", "Yes\n", 1, false },
        { "YN", "n\n", 2, false },        { "YN", "x\nN\n", 2, true },
        { "YN", "\n\ny\n", 1, true },     { "YN#", "12\n", -12, false },
        { "#", "0\n", 0, false },          { "#", "12a\n7\n", -7, true },
        { "#", "99999999999\n3\n", -3, true },
        { "A*", "zebra\n", 256 + 'z', false }, { "A*", "a\n", 1, false },
        { "yn", "N\n", 2, false },
        // End of input is an answer: the user cancels.
        { "YN", "", RC_USER_ABORT, false }, { "YN", "maybe\n", RC_USER_ABORT, true },
        { "", "y\n", RC_USER_ABORT, false },
    };
    for (auto& c : cases) {
        feedStdin(c.input);
        testing::internal::CaptureStdout();
        int got = CheckRespList(c.responses, 11165);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, c.want) << c.responses << " / " << c.input;
        // The message number 11165 is printed without its leading 10000, as QEL1165W. It must
        // appear exactly when the first input was refused; blank lines count as refused too.
        EXPECT_EQ(out.find("QEL1165W") != std::string::npos, c.refusedFirst) << c.input << out;
    }
}

TEST_F(Prompts, CheckRespTakesTheMessagesResponses)
{
    // CheckResp gets only a message number and finds the accepted letters through it. The result
    // is again a position, so "n" gives 2.
    feedStdin("n\n");
    EXPECT_EQ(CheckResp(11166), 2);
    feedStdin("");
    EXPECT_EQ(CheckResp(11166), RC_USER_ABORT);
    feedStdin("y\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(PromptYN(), 1);
    testing::internal::GetCapturedStdout();
}

TEST_F(Prompts, Num2IntTable)
{
    // Only plain digits up to INT_MAX are accepted: 2147483647 passes and one more is refused.
    // Signs, blanks, trailing letters and empty text give 1. The value column is compared only
    // where the conversion succeeds.
    struct { const char* text; int rc; int value; } cases[] = {
        { "0", 0, 0 }, { "7", 0, 7 }, { "2147483647", 0, INT_MAX }, { "2147483648", 1, INT_MAX },
        { "", 1, 0 },  { "-3", 1, 0 }, { "12a", 1, 0 }, { " 1", 1, 0 }, { "+1", 1, 0 },
    };
    for (auto& c : cases) {
        int n = -1;
        EXPECT_EQ(Num2Int(c.text, &n), c.rc) << c.text;
        if (c.rc == 0) { EXPECT_EQ(n, c.value) << c.text; }
    }
}

TEST_F(Prompts, ReadAnswerCutsAndSkipsBlanks)
{
    // The length passed to ReadAnswer leaves out the terminator, so 5 needs at least 6 bytes.
    // Leading blanks are skipped, and what does not fit is thrown away with the rest of its line:
    // the second call starts at "second", not at " world". At end of input the buffer is emptied,
    // so no old answer remains in it.
    feedStdin("   hello world\nsecond\n");
    char a[8];
    EXPECT_EQ(ReadAnswer(a, 5), 0);
    EXPECT_STREQ(a, "hello");
    EXPECT_EQ(ReadAnswer(a, 5), 0);
    EXPECT_STREQ(a, "secon");
    EXPECT_EQ(ReadAnswer(a, 5), -1);
    EXPECT_STREQ(a, "");
}

TEST_F(Prompts, ProcessError2MessageMap)
{
    // A 0 means that nothing is printed, and -1 that the code has its own text. Many codes map by
    // a fixed offset within a range: 1 to 1301 and 59 to 1359 add 1300, while -300 to 1400 and
    // -304 to 1404 take the code from 1100. The rows at the edges guard these ranges. Codes
    // without an entry, such as 19 inside a range or 2014 beyond them, fall back to 14014.
    struct { int rc; int msg; } cases[] = {
        { 0, 0 }, { 121, 0 }, { 144, 0 }, { 159, 0 }, { -150, -1 }, { 168, -1 },
        { -304, 1404 }, { -300, 1400 }, { -213, 1854 }, { -201, 1842 }, { -161, 1021 },
        { -158, 1018 }, { -50, 1017 }, { 1, 1301 }, { 18, 1318 }, { 19, 14014 }, { 20, 1320 },
        { 51, 1351 }, { 59, 1359 }, { 101, 1074 }, { 104, 14005 }, { 106, 14007 },
        { 117, 14009 }, { 126, 14029 }, { 130, 14033 }, { 162, 14021 }, { 166, 14025 },
        { 185, 1115 }, { 400, 14014 }, { 2014, 14014 }, { 935, 14042 }, { -1, 14014 },
    };
    for (auto& c : cases) EXPECT_EQ(clRcMessage(c.rc), c.msg) << c.rc;
}

TEST_F(Prompts, ProcessError2Output)
{
    // The three name parts are joined as they stand, and null parts count as empty. The root file
    // space "/" is left out before "/etc/", or the name would begin with two slashes. Code 124
    // names the file space alone and ignores the other parts. The comparison is exact, so codes 0
    // and 121 must print nothing.
    struct { int rc; const char* i1; const char* i2; const char* i3; const char* want; } cases[] = {
        { 0, "x", "", "", "" },
        { 121, "x", "", "", "" },
        { 2014, "/fs", "/dir/", "f", "QEL4014E The operation on /fs/dir/f ended with return code 2014.\n" },
        { 185, "/", "/etc/", "passwd", "QEL1115E The object /etc/passwd is excluded by the include-exclude list.\n" },
        { 104, "/fs", nullptr, nullptr, "QEL4005E The file /fs was not found.\n" },
        { 124, "/nofs", "ignored", "ignored", "QEL4000E The file space /nofs is not known.\n" },
    };
    for (auto& c : cases) {
        testing::internal::CaptureStdout();
        ProcessError2(c.rc, nullptr, c.i1, c.i2, c.i3, 0, __FILE__, __LINE__);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want) << c.rc;
    }
    // Two codes print their own text on standard error only.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ProcessError2(168, nullptr, "", nullptr, nullptr, 0, __FILE__, __LINE__);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("QEL1503E"), std::string::npos);
}

TEST_F(Prompts, ReportOptionErrorByCode)
{
    struct { int rc; const char* has; const char* hasNot; } cases[] = {
        { 406, "QEL1035E The options file /o/zqv.opt", "QEL1036E" },
        { 400, "QEL1038E The operand or value 'TCPPORT'", "" },
        { 411, "QEL1039E The pattern of EXCLUDE", "" },
        { 413, "QEL1036E Option error at EXCL in /o/zqv.opt, line 7", "QEL1038E" },
    };
    for (auto& c : cases) {
        // The keyword has to fit the expected text of its row: TCPPORT for 400, EXCLUDE for 411,
        // EXCL for the others.
        const char* kw = c.rc == 400 ? "TCPPORT" : c.rc == 411 ? "EXCLUDE" : "EXCL";
        testing::internal::CaptureStderr();
        ReportOptionError(c.rc, 7, kw, "the line", "/o/zqv.opt");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.has), std::string::npos) << c.rc << err;
        // A search for an empty string succeeds at position 0, so rows without a forbidden text
        // must skip this check.
        if (*c.hasNot) { EXPECT_EQ(err.find(c.hasNot), std::string::npos) << c.rc << err; }
    }
}

TEST_F(Prompts, BackSpaceAndPutString)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(putString("abc"), 3);
    // With 1 as the second argument each step writes backspace, blank, backspace and so wipes a
    // character; with 0 it only moves the cursor. The count is not limited to the three characters
    // written before.
    doBackSpace(5, 1);
    doBackSpace(2, 0);
    fflush(stdout);
    std::string want = "abc";
    for (int i = 0; i < 5; i++) want += "\b \b";
    want += "\b\b";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
}

TEST_F(Prompts, MountPromptRefusesAndEnds)
{
    // Choices 3 and 4 are valid only when their flag is set. Without it the whole question is
    // shown again, so "3", "4", "2" takes three questions. Answers such as "9" or "x" are refused
    // without repeating the question, which is why that row counts one.
    struct { int allow3, allow4; const char* input; int want; int questions; } cases[] = {
        { 0, 0, "1\n", 908, 1 },        { 0, 0, "3\n4\n2\n", 909, 3 },
        { 1, 0, "3\n", 910, 1 },        { 1, 0, "4\n5\n", 912, 2 },
        { 1, 1, "4\n", 911, 1 },        { 0, 0, "6\n", RC_USER_ABORT, 1 },
        { 0, 0, "9\nx\n", RC_USER_ABORT, 1 },   // refused answers, then end of input
        { 0, 0, "", RC_USER_ABORT, 1 },
    };
    for (auto& c : cases) {
        feedStdin(c.input);
        testing::internal::CaptureStdout();
        int got = ciDoMountPrompt("/fs/a", "N/A", "N/A", c.allow3, c.allow4);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, c.want) << c.input;
        int asked = 0;
        for (size_t p = 0; (p = out.find("Your choice", p)) != std::string::npos; p++) asked++;
        EXPECT_EQ(asked, c.questions) << c.input << out;
    }
}

namespace {
// These counters are global and are not reset, so the totals checked below hold for a single use
// of the hooks.
int hookInits = 0, hookReports = 0, hookCleanups = 0;
int activeInit(PerformanceCounterData*) { hookInits++; return 1; }
void countReport(PerformanceCounterData*) { hookReports++; }
void countCleanup(PerformanceCounterData*) { hookCleanups++; }
}  // namespace

TEST_F(Prompts, PerformanceCounters)
{
    // The platform's hooks publish nothing: no timer, no rates.
    PerformanceCounterData d;
    // The structure must pass through initPerformanceCounterData before its fields are used. A
    // result of 0 means that no hook is active; the report and cleanup calls are still allowed
    // then.
    EXPECT_EQ(initPerformanceCounterData(&d), 0);
    EXPECT_EQ(d.timer, nullptr);
    d.bytesSent = pkMake64(1000);
    reportPerformanceCounterData(&d);
    EXPECT_EQ(d.rateSent, 0.0);
    cleanupPerformanceCounterData(&d);

    // A platform that publishes: rates per whole second, 32-bit counters in whole numbers.
    PerfHooks h = { activeInit, countReport, countCleanup };
    clSetPerfHooks(&h);
    EXPECT_EQ(initPerformanceCounterData(&d), 1);
    EXPECT_NE(d.timer, nullptr);
    // A high word of 1 and a low word of 0 make 4294967296 bytes, a count that would be lost if
    // the rate were computed in 32 bits.
    d.bytesSent = pkSet64(1, 0);
    d.objectsCommitted = 7;
    // The elapsed time of 2.9 is cut to 2 seconds. The byte rate is then 4294967296 / 2, and the 7
    // objects give 3, since that division drops the fraction.
    clSetPerfElapsedForTest(2.9);
    reportPerformanceCounterData(&d);
    EXPECT_DOUBLE_EQ(d.rateSent, 4294967296.0 / 2);
    EXPECT_DOUBLE_EQ(d.rateObjectsCommitted, 3.0);
    clSetPerfElapsedForTest(0.5);   // under a second: the rates stay, the hook still reports
    // The byte count changes so that a rate computed anew would differ from the old one and fail
    // the check.
    d.bytesSent = pkMake64(10);
    reportPerformanceCounterData(&d);
    EXPECT_DOUBLE_EQ(d.rateSent, 4294967296.0 / 2);
    // The report made before clSetPerfHooks went to the platform's own hooks, so only the two
    // later ones count.
    EXPECT_EQ(hookReports, 2);
    cleanupPerformanceCounterData(&d);
    cleanupPerformanceCounterData(&d);   // once only
    EXPECT_EQ(hookCleanups, 1);
    EXPECT_EQ(d.timer, nullptr);
    // The hooks and the set time are not part of d and would carry over into later tests, so both
    // are put back here.
    clSetPerfHooks(nullptr);
    clSetPerfElapsedForTest(-1);
}

TEST_F(Prompts, LoginHookNoticesAndNodeName)
{
    // The hook writes the name straight into this buffer through l.node. An empty buffer makes it
    // ask, and the answer is stored in upper case. The question goes to standard error, but a name
    // already present is shown on standard output.
    char node[65] = "";
    loginLogin l{};
    l.node = node;
    loginRequest r{};
    r.kind = LoginKind::Login;
    r.login = &l;
    feedStdin("mynode\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(clcLoginHook(&r), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Node name:"), std::string::npos);
    EXPECT_STREQ(node, "MYNODE");
    testing::internal::CaptureStdout();
    EXPECT_EQ(clcLoginHook(&r), 0);   // a name is there: shown, not asked
    EXPECT_NE(testing::internal::GetCapturedStdout().find("QEL1084I Node name: MYNODE"), std::string::npos);
    node[0] = '\0';
    feedStdin("");
    testing::internal::CaptureStderr();
    EXPECT_EQ(clcLoginHook(&r), RC_USER_ABORT);   // end of input cancels
    testing::internal::GetCapturedStderr();

    loginMessage msg{};
    msg.kind = LMSG_FILE_NOT_WRITTEN;
    msg.file = "/etc/zqv.pwd";
    loginRequest m{};
    m.kind = LoginKind::Message;
    m.message = &msg;
    testing::internal::CaptureStderr();
    EXPECT_EQ(clcLoginHook(&m), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("/etc/zqv.pwd"), std::string::npos);
    // A message kind the hook does not know prints nothing and still returns 0, so it does not
    // stop the login.
    msg.kind = LoginMessageKind(99);
    testing::internal::CaptureStderr();
    EXPECT_EQ(clcLoginHook(&m), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The members are filled by position, so a change to their order in loginConnInfo must be
    // followed here.
    const loginConnInfo info = { "SRV", "Linux", "3.1", "01/02/2026", "yes", "no", "NODEA", "", "", "" };
    loginRequest c{};
    c.kind = LoginKind::ConnInfo;
    c.connInfo = &info;
    testing::internal::CaptureStdout();
    EXPECT_EQ(clcLoginHook(&c), 0);
    std::string shown = testing::internal::GetCapturedStdout();
    for (const char* want : { "SRV", "Linux", "3.1", "01/02/2026", "NODEA", "User name:              root" })
        EXPECT_NE(shown.find(want), std::string::npos) << want << shown;

    nfDate d{};
    // The server date and the authentication date both point to this one local date, which must
    // outlive the hook calls.
    dateLocal(&d);
    loginSuccess k{};
    k.show = true;
    k.server = "SRV";
    k.type = "Linux";
    k.version = 3;
    k.compression = 2;
    k.serverDate = &d;
    k.authDate = &d;
    loginRequest s{};
    s.kind = LoginKind::Success;
    s.success = &k;
    testing::internal::CaptureStdout();
    EXPECT_EQ(clcLoginHook(&s), 0);
    std::string ok = testing::internal::GetCapturedStdout();
    EXPECT_NE(ok.find("QEL1110I Server: SRV (Linux)"), std::string::npos) << ok;
    EXPECT_NE(ok.find("QEL1115I"), std::string::npos) << ok;
    // With show off, the same successful login is accepted silently.
    k.show = false;
    testing::internal::CaptureStdout();
    EXPECT_EQ(clcLoginHook(&s), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    s.kind = LoginKind(42);
    EXPECT_EQ(clcLoginHook(&s), 0);
}

TEST_F(Prompts, PlatformHooks)
{
    // Output to a file: 23 x 1024, so that paging never splits lines.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int file = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    // From here to the second dup2, standard output is the file. The results are only stored
    // meanwhile and checked after the terminal is back, as a failed check would otherwise print
    // into the file.
    dup2(file, STDOUT_FILENO);
    int rows = 0, cols = 0;
    clUtGetScreenSize(&rows, &cols);
    int redirected = clUtIsStdoutRedirected();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(file);
    EXPECT_EQ(redirected, 1);
    EXPECT_EQ(rows, 23);
    EXPECT_EQ(cols, 1024);
    clUtGetScreenSize(nullptr, &cols);   // nothing happens

    // One row and one column are kept free: 50 by 200 becomes 49 by 199. If either size is zero,
    // both fall back to 23 by 79, so 0 by 120 does not keep its width.
    struct { int winRows, winCols, rows, cols; } win[] = {
        { 0, 0, 23, 79 }, { 0, 120, 23, 79 }, { 40, 0, 23, 79 }, { 24, 80, 23, 79 }, { 50, 200, 49, 199 },
    };
    for (auto& w : win) {
        clUtScreenFromWindow(w.winRows, w.winCols, &rows, &cols);
        EXPECT_EQ(rows, w.rows);
        EXPECT_EQ(cols, w.cols);
    }
    EXPECT_EQ(clUtUseFgetFor(0, 0), 1);   // EDITOR off at a terminal: plain reading
    EXPECT_EQ(clUtUseFgetFor(1, 1), 1);
    EXPECT_EQ(clUtUseFgetFor(1, 0), 0);

    // The copy reports a failed write, not only a failed open.
    zqtWriteFile(dir.file("src"), "line one\nline two\n");
    // pkCopyFile returns 1 for success and 0 for failure, the reverse of the return codes used
    // elsewhere in these tests.
    EXPECT_EQ(pkCopyFile(dir.file("src").c_str(), dir.file("dst").c_str()), 1);
    EXPECT_EQ(zqtReadFile(dir.file("dst")), "line one\nline two\n");
    EXPECT_EQ(pkCopyFile(dir.file("none").c_str(), dir.file("dst2").c_str()), 0);
    // On Linux this device opens normally but fails writes for lack of space. Buffered output may
    // meet that error only when it is flushed or closed, so the copy must check those steps too.
    // The test is left out where the device does not exist.
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(pkCopyFile(dir.file("src").c_str(), "/dev/full"), 0);
    }
}
