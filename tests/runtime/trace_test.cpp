// The trace facility: class and aggregate names, line prefixes, the log
// calls that always reach the error log, destinations (file, standard
// streams, console callback), refused names, status listings, and errno
// kept across every call.
#include "runtime/errorlog.h"
#include "runtime/msgrepo.h"
#include "runtime/trace.h"
#include "runtime/coreinit.h"
#include "tests/support/msgfixture.h"

#include <gtest/gtest.h>
#include <fnmatch.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the trace facility through its calls and reads back what reached the trace file, the
// error log, the message hooks, the standard streams or a console callback. The fixture opens the
// message repository with an error log, clears the shared Trace array and creates the trace
// object, and takes the object down before its base class. Tests switch classes on through
// trEnable or by writing Trace directly. Output collects between calls, so most steps clear the
// hooks or empty the file before the next comparison.
class TraceTest : public ZqtMessageTest {
protected:
    void SetUp() override
    {
        ZqtMessageTest::SetUp();
        ASSERT_EQ(nlinit(zqtBuiltRepository().c_str(), 10, errorLogPath().c_str()), 0);
        // Trace is shared by all tests, so classes an earlier one left on are cleared here.
        memset(Trace, 0, TR_CLASS_COUNT);
        ASSERT_EQ(new_TraceObject(), 0);
    }
    void TearDown() override
    {
        // The reverse of the set-up: the trace object goes while the base fixture's files and
        // messages still exist.
        delete_TraceObject();
        ZqtMessageTest::TearDown();
    }
    // Gives the codes that are on as a set, so that one comparison finds missing and surplus
    // classes alike.
    std::set<int> on() const
    {
        std::set<int> s;
        for (int c = 0; c < TR_CLASS_COUNT; ++c) if (Trace[c]) s.insert(c);
        return s;
    }
    std::string traceFile() const { return dir.file("trace.out"); }
    // Sends the trace to a file and empties it. The file stays open while it is cut, so the exact
    // comparisons rely on later lines being added at its new end. A failed assertion leaves this
    // helper but not the calling test.
    void toFile()
    {
        ASSERT_EQ(trBegin(traceFile().c_str()), 0);
        truncate(traceFile().c_str(), 0);   // drop the start-up lines
    }
};

// Every named class code of the table.
std::set<int> named()
{
    // Codes 0, 1 and 12 are left out because they have no name; the status listing shows them as
    // UNKNOWN.
    std::set<int> s;
    for (int c = 2; c < TR_CLASS_COUNT; ++c) if (c != 12) s.insert(c);
    return s;
}

// Takes the set by value, so the caller's own set is unchanged and can be used for the next row.
std::set<int> minus(std::set<int> s, std::initializer_list<int> out)
{
    for (int c : out) s.erase(c);
    return s;
}

TEST_F(TraceTest, ClassAndAggregateNames)
{
    // These classes are in neither ALL nor SERVICE; PERFORM below brings in one of them.
    const std::set<int> instr = {TR_INSTR, TR_INSTR_CLIENT, TR_INSTR_VERBOSE, TR_INSTR_CLIENT_DETAIL};
    std::set<int> service = named();
    for (int c : {TR_NLS, TR_COMMDETAIL, TR_COMMFULL, TR_DIRDETAIL, TR_MEMORY, TR_MEMDETAIL}) service.erase(c);
    for (int c : instr) service.erase(c);
    struct Case { const char* list; int rc; std::set<int> want; int comm; };
    // A list works from left to right and a minus sign takes classes away. The first enable also
    // brings TIMESTAMP and PREFIX, though DEVELOP drops TIMESTAMP again. Taking SERVICE away
    // clears more than SERVICE sets: after ALL it removes NLS and MEMORY too. ALLCOMM reaches the
    // unnamed codes 0, 1 and 12. An unknown name ends the list, so GENERAL stays on and NLS is not
    // reached.
    const Case cases[] = {
        {"SERVICE", 0, service, 1},
        {"DEVELOP", 0, minus(service, {TR_TIMESTAMP}), 1},
        {"ALL -MEMORY", 0, minus(minus(named(), {TR_MEMORY}), {TR_INSTR, TR_INSTR_CLIENT, TR_INSTR_VERBOSE, TR_INSTR_CLIENT_DETAIL}), 1},
        {"all -allfile", 0, minus(minus(named(), {TR_DIROPS, TR_FILEOPS, TR_FIOATTRIBS}), {TR_INSTR, TR_INSTR_CLIENT, TR_INSTR_VERBOSE, TR_INSTR_CLIENT_DETAIL}), 1},
        {"ALLCOMM", 0, {0, 1, 12, TR_COMM, TR_TIMESTAMP, TR_PREFIX}, 1},
        {"ALLPROC", 0, {TR_INCR, TR_TXN, TR_POLICY, TR_DIROPS, TR_FILEOPS, TR_FIOATTRIBS, TR_SESSION,
                        TR_VERBINFO, TR_SESSVERB, TR_VERBADMIN, TR_TIMESTAMP, TR_PREFIX}, 0},
        {"ALL -SERVICE", 0, {TR_TIMESTAMP, TR_PREFIX}, 0},
        {"PERFORM,NLS", 0, {TR_CONFIG, TR_STATS, TR_INSTR_CLIENT_DETAIL, TR_NLS, TR_TIMESTAMP, TR_PREFIX}, 0},
        {"GENERAL BOGUS NLS", -1, {TR_GENERAL, TR_TIMESTAMP, TR_PREFIX}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // A new object makes each enable a first one and starts it with no class on; otherwise the
        // sets would add up from row to row.
        delete_TraceObject();
        ASSERT_EQ(new_TraceObject(), 0);
        // Clearing per row leaves just the last row's message for the check after the loop.
        ZqtHooks::clear();
        EXPECT_EQ(trEnable(c.list), c.rc);
        EXPECT_EQ(on(), c.want);
        EXPECT_EQ(trIsCommTracingEnabled(), c.comm);
        EXPECT_EQ(trGetTraceState(), 1);
    }
    EXPECT_EQ(ZqtHooks::all(6), "QEL1823E The trace class or aggregate 'BOGUS' is not known; "
                                "the rest of the trace list is ignored.\n");
    // A second enable adds; the first one alone turned TIMESTAMP and PREFIX on.
    uint16_t seq = trGetSeqNum();
    trEnable("-TIMESTAMP -PREFIX");
    trEnable("MEMORY");
    // GENERAL is left from the last row. TIMESTAMP and PREFIX were removed, and the second enable
    // does not bring them back.
    EXPECT_EQ(on(), (std::set<int>{TR_GENERAL, TR_MEMORY}));
    trReset();
    EXPECT_TRUE(on().empty());
    // Two enables and the reset count one step each.
    EXPECT_EQ(trGetSeqNum(), seq + 3);
}

TEST_F(TraceTest, LinePrefixes)
{
    toFile();
    struct Case { std::vector<int> classes; const char* pattern; };
    // The patterns are for fnmatch, so a literal bracket needs a backslash while parentheses stand
    // for themselves. The source line number is padded to four places, and the process id has at
    // least six digits.
    const Case cases[] = {
        {{}, "plain text\n"},
        {{TR_PREFIX}, "trace_test(   7): plain text\n"},
        {{TR_TIMESTAMP}, "[0-9][0-9]/[0-9][0-9]/[0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9][0-9] : plain text\n"},
        {{TR_PID, TR_TID, TR_PREFIX}, "\\[[0-9][0-9][0-9][0-9][0-9][0-9]*\\] \\[0\\] : trace_test(   7): plain text\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        memset(Trace, 0, TR_CLASS_COUNT);
        // Set directly, because a first trEnable would add TIMESTAMP and PREFIX to every row.
        for (int cls : c.classes) Trace[cls] = 1;
        truncate(traceFile().c_str(), 0);
        // trPrintf tests no class: the first row has every class off and still gets its line.
        trPrintf("trace_test", 7, "plain %s\n", "text");
        std::string got = zqtReadFile(traceFile());
        EXPECT_EQ(fnmatch(c.pattern, got.c_str(), 0), 0) << got;
    }
    // A trace point tests its class.
    memset(Trace, 0, TR_CLASS_COUNT);
    truncate(traceFile().c_str(), 0);
    TRACE(TR_GENERAL, "off\n");
    Trace[TR_GENERAL] = 1;
    TRACE(TR_GENERAL, "on %d\n", 1);
    EXPECT_EQ(zqtReadFile(traceFile()), "on 1\n");
}

TEST_F(TraceTest, LogCallsAlwaysReachTheErrorLog)
{
    toFile();
    Trace[TR_PREFIX] = 1;
    // A positive result comes back although no trace line is written.
    EXPECT_GT(TRLOG(TR_SESSION, "unexpected %d\n", 5), 0);
    EXPECT_EQ(zqtReadFile(traceFile()), "");              // every class off: the log only
    std::string log = zqtReadFile(errorLogPath());
    // The star stands for the source line number, so the check does not depend on where the call
    // is.
    EXPECT_TRUE(zqtLogMatches(log, {"trace_test.cpp(*): unexpected 5"})) << log;

    Trace[TR_ERROR] = 1;
    // TR_SESSION itself is still off. With 0x8000 added to the class and TR_ERROR on, the line
    // reaches the trace.
    TRLOG(TR_SESSION | 0x8000, "again\n");
    EXPECT_EQ(fnmatch("trace_test.cpp(*): again\n", zqtReadFile(traceFile()).c_str(), 0), 0);

    // Repository messages: below 10000 traced and routed, not logged.
    Trace[TR_ERROR] = 0;
    truncate(traceFile().c_str(), 0);
    // The size before the calls; finding it unchanged afterwards proves that nothing was logged.
    size_t logSize = zqtReadFile(errorLogPath()).size();
    FILE* route = tmpfile();
    // From here messages are also copied to this file, as bare text without the source name and
    // line.
    trRouteErrToFile(route);
    TRNLSLOG(TR_GENERAL, 1825, "x.out");                  // class off: routed only
    Trace[TR_GENERAL] = 1;
    TRNLSLOG(TR_GENERAL, 1825, "y.out");
    EXPECT_EQ(zqtReadFile(errorLogPath()).size(), logSize);
    EXPECT_EQ(fnmatch("trace_test.cpp(*): QEL1825E The trace file 'y.out' could not be closed.\n",
                      zqtReadFile(traceFile()).c_str(), 0), 0) << zqtReadFile(traceFile());
    // C requires a positioning call between writing and reading the same stream, and reading has
    // to begin at the start.
    rewind(route);
    char buf[512] = "";
    size_t n = fread(buf, 1, sizeof buf - 1, route);
    buf[n] = '\0';
    EXPECT_STREQ(buf, "QEL1825E The trace file 'x.out' could not be closed.\n"
                      "QEL1825E The trace file 'y.out' could not be closed.\n");
    // The routing ends before the file is closed, so no later message can go to a closed stream.
    trRouteErrToFile(nullptr);
    fclose(route);
    // From 10000: the error log too.
    TRNLSLOG(TR_GENERAL, 11288, "z.out");
    EXPECT_NE(zqtReadFile(errorLogPath()).find("): Trace output goes to the file z.out.\n"), std::string::npos);
}

TEST_F(TraceTest, ErrnoIsKeptAcrossEveryCall)
{
    toFile();
    // With the time, process and thread prefixes on, the work done for each of them is covered as
    // well.
    trEnable("SERVICE PID TID");
    for (int i = 0; i < 100; ++i) {
        // The values lie above the system's own error numbers and change each round, so neither a
        // real error nor a leftover value can pass.
        errno = 1000 + i;
        trPrintf("f", 1, "line %d\n", i);
        TRACE(TR_GENERAL, "point %d\n", i);
        TRLOG(TR_GENERAL, "log %d\n", i);
        TRNLSLOG(TR_GENERAL, 1825, "n");
        trNlsPrintf("f", 2, 11288, "x");
        trNlsTracePoint("f", 3, TR_GENERAL, 11285);
        trPrint("p\n");
        trPrintStr("abc\x01", 4, 2);
        TrId();
        trQuery();
        EXPECT_EQ(errno, 1000 + i);
    }
    // The second half goes through less usual paths: an unknown class, a file in a directory that
    // does not exist, a change of destination, reset and close.
    errno = 77;
    trEnable("BOGUS");
    trMaxLen(20000);
    trBegin(dir.file("no/such/dir/trace").c_str());
    trBegin("STDOUT");
    trReset();
    trClose();
    EXPECT_EQ(errno, 77);
}

TEST_F(TraceTest, StandardStreamsAndTheStdoutSwitch)
{
    trEnable("GENERAL -TIMESTAMP -PREFIX");
    // The capture starts before trBegin, because the two start-up lines are part of the expected
    // text.
    testing::internal::CaptureStdout();
    trBegin("STDOUT");
    TRACE(TR_GENERAL, "to stdout\n");
    // Later lines for standard output are dropped from here on, so "never" is missing from the
    // captured text.
    trSetNoStdout();
    TRACE(TR_GENERAL, "never\n");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Trace output goes to standard output.\nClient version 3, release 1, level 0.8 \nto stdout\n");
    // A trace file still receives lines.
    toFile();
    TRACE(TR_GENERAL, "to the file\n");
    EXPECT_EQ(zqtReadFile(traceFile()), "to the file\n");
    testing::internal::CaptureStderr();
    trBegin("");
    TRACE(TR_GENERAL, "nowhere\n");
    // With standard output switched off, the line does not turn up on standard error instead.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Keeps the kind and a copy of the text of each callback, and holds the answers to give: 0
// accepts, 1 refuses.
struct ConsoleLog {
    std::vector<std::pair<int, std::string>> calls;
    int openAnswer = 0, textAnswer = 0;
};

int console(trConsoleMsg_t kind, char* text, void* data)
{
    ConsoleLog* c = static_cast<ConsoleLog*>(data);
    // A null text is recorded as "<null>", which keeps it apart from an empty piece and avoids
    // building a string from a null pointer.
    c->calls.emplace_back(kind, text ? text : "<null>");
    return kind == trConsoleOpen ? c->openAnswer : c->textAnswer;
}

TEST_F(TraceTest, ConsoleCallback)
{
    ConsoleLog c;
    trInstallConsoleCallback(console, &c);
    // The name is taken in either case; further down it is written in capitals.
    ASSERT_EQ(trBegin("console"), 0);
    ASSERT_FALSE(c.calls.empty());
    EXPECT_EQ(c.calls[0], std::make_pair(0, std::string("<null>")));
    memset(Trace, 0, TR_CLASS_COUNT);
    Trace[TR_GENERAL] = 1;
    c.calls.clear();
    TRACE(TR_GENERAL, "one\n");
    // Each line takes two calls, first the prefix and then the text. The prefix call is made even
    // when it is empty.
    EXPECT_EQ(c.calls, (std::vector<std::pair<int, std::string>>{{1, ""}, {1, "one\n"}}));
    Trace[TR_PREFIX] = 1;
    c.calls.clear();
    trPrintf("f.cpp", 9, "two\n");
    // The source name is padded to ten characters, so "f.cpp" is followed by five blanks.
    EXPECT_EQ(c.calls, (std::vector<std::pair<int, std::string>>{{1, ""}, {1, "f.cpp     (   9): "}, {1, "two\n"}}));
    // A refused prefix piece: its text piece does not follow.
    Trace[TR_PREFIX] = 0;
    c.textAnswer = 1;
    c.calls.clear();
    TRACE(TR_GENERAL, "three\n");
    // The one call is the prefix piece, which was refused.
    EXPECT_EQ(c.calls.size(), 1u);
    c.calls.clear();
    trClose();
    // Closing tells the console so with a call of kind 2 that has no text.
    EXPECT_EQ(c.calls, (std::vector<std::pair<int, std::string>>{{2, "<null>"}}));

    // A console that refuses to open: the trace goes to standard error.
    c.openAnswer = 1;
    trBegin("CONSOLE");
    Trace[TR_GENERAL] = 1;
    c.calls.clear();
    testing::internal::CaptureStderr();
    TRACE(TR_GENERAL, "stderr\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "stderr\n");
    // After a refused open the callback is left alone, even for later lines.
    EXPECT_TRUE(c.calls.empty());
}

TEST_F(TraceTest, RefusedAndFailedNames)
{
    std::string longName = dir.file(std::string(90, 'n'));
    EXPECT_EQ(trBegin(longName.c_str()), -1);             // longer than the kept field
    EXPECT_EQ(ZqtHooks::all(6), "QEL1824E The trace file name '" + longName + "' is too long to be used.\n");
    // The name is refused before a file is made, and not cut to a shorter one.
    EXPECT_NE(access(longName.c_str(), F_OK), 0);
    EXPECT_EQ(trBegin(std::string(2000, 'm').c_str()), -1);

    ZqtHooks::clear();
    std::string missing = dir.file("no/such/trace.out");
    // A file that cannot be opened is no failure for the caller, unlike a name that is too long:
    // the result is 0 and tracing goes on to standard error.
    EXPECT_EQ(trBegin(missing.c_str()), 0);
    EXPECT_EQ(ZqtHooks::all(6), "QEL1826E The trace file '" + missing +
                                "' could not be opened for tracing; trace output goes to standard error.\n");
    EXPECT_EQ(trGet(), stderr);
    EXPECT_STREQ(trGetTraceFileName(), "");

    // A quoted name may hold blanks; a created file is its owner's alone.
    std::string spaced = dir.file("with blank");
    // The quotes end the name, so the blank belongs to it and the text behind the closing quote is
    // ignored.
    EXPECT_EQ(trBegin(("\"" + spaced + "\" rest").c_str()), 0);
    EXPECT_STREQ(trGetTraceFileName(), spaced.c_str());
    struct stat st;
    ASSERT_EQ(stat(spaced.c_str(), &st), 0);
    // The mask keeps the nine permission bits: read and write for the owner, nothing for group and
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TraceTest, StatusListings)
{
    trEnable("GENERAL FS -TIMESTAMP -PREFIX");
    trStatus(TR_STATUS_ON);
    EXPECT_EQ(ZqtHooks::all(0), "Trace classes that are on:\n          FS\n          GENERAL\n");
    ZqtHooks::clear();
    trStatus(TR_STATUS_ALL);
    std::string all = ZqtHooks::all(0);
    // Every code in code order; those without a table row (0, 1, 12) as UNKNOWN.
    EXPECT_EQ(all.rfind("Trace classes and their state:\n"
                        "UNKNOWN              off        UNKNOWN              off\n"
                        "ADMIN                off        API                  off\n", 0), 0u) << all;
    // Two codes share a row, so an even code starts one: code 12 comes in the left column under
    // DIROPS, with ENTER beside it.
    EXPECT_NE(all.find("DIROPS               off\nUNKNOWN              off        ENTER"), std::string::npos) << all;
    EXPECT_NE(all.find("FS                    on\nGENERAL               on"), std::string::npos) << all;
    ZqtHooks::clear();
    trStatus(TR_STATUS_OFF);
    EXPECT_EQ(ZqtHooks::all(0).find("GENERAL"), std::string::npos);
    EXPECT_NE(ZqtHooks::all(0).find("          ADMIN\n"), std::string::npos);
    EXPECT_EQ(ZqtHooks::all(0).rfind("Trace classes that are off:\n          UNKNOWN\n          UNKNOWN\n          ADMIN\n", 0), 0u)
        << ZqtHooks::all(0);

    toFile();
    trQuery();
    // The query writes its answer into the trace itself, not to the message hooks.
    EXPECT_EQ(zqtReadFile(traceFile()), "Tracing is on for these classes:\n  FS, GENERAL\n"
                                        "Trace output goes to the file " + traceFile() + ".\n");
    trReset();
    toFile();
    trQuery();
    // With nothing on, the sentence follows the colon directly, without a newline between them.
    EXPECT_EQ(zqtReadFile(traceFile()), "Tracing is on for these classes:No trace class is on.\n");
}

using TraceLinkDeathTest = TraceTest;

// GoogleTest runs suites whose names end in DeathTest before the others, hence the second name for
// the same fixture. The trace name is a link to a file with content; opening it must end the
// process, remove the link and leave the target as it was.
TEST_F(TraceLinkDeathTest, ATraceFileLinkEndsTheProcess)
{
    std::string target = dir.file("target");
    zqtWriteFile(target, "mine\n");
    ASSERT_EQ(symlink(target.c_str(), traceFile().c_str()), 0);
    // The block runs in a child process. Its memory is lost to this test, but its changes to the
    // files remain and are checked below.
    EXPECT_EXIT(([this] {
                    // The hook decides how the child ends: it cleans up first and then passes on
                    // the status, which must be 1.
                    logSetLinkExitHook([](int status) {
                        zqCoreCleanUp();
                        exit(status);
                    });
                    trBegin(traceFile().c_str());
                })(),
                testing::ExitedWithCode(1), "");
    // Unchanged content shows that the target was neither emptied nor written to through the link.
    EXPECT_EQ(zqtReadFile(target), "mine\n");
    EXPECT_NE(access(traceFile().c_str(), F_OK), 0);      // the link is gone, nothing in its place
    std::string log = zqtReadFile(errorLogPath());
    EXPECT_TRUE(zqtLogMatches(log, {"Error writing to trace file '*trace.out' - file is a symbolic link to '*target'",
                                    "Deleting symlink *trace.out"})) << log;
}

}   // namespace

namespace {

// A repository message below 10000 gives its formatted length whether or
// not its class is on; only the trace itself depends on the class.
TEST_F(TraceTest, NumberedLogEntryBelowTenThousandGivesItsLength)
{
    const std::string expected =
        "QEL1044W The environment variable 'ZQT_VAR' named in an option value is not set; the value is taken as empty.\n";
    toFile();
    // The order matters because the file is not emptied between rounds: with the class on first,
    // its line would still be found in the second round.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "class on" : "class off");
        memset(Trace, 0, TR_CLASS_COUNT);
        if (on) trEnable("CONFIG -TIMESTAMP -PREFIX");
        // The length counts the whole line with its message number and newline, and is the same in
        // both rounds.
        EXPECT_EQ(trNlsLogPrintf(__FILE_NAME__, __LINE__, TR_CONFIG, 1044, "ZQT_VAR"), int(expected.size()));
        std::string traced = zqtReadFile(traceFile());
        EXPECT_EQ(traced.find(expected) != std::string::npos, on) << traced;
    }
}

}   // namespace
