// The message output family: plain and ordered inserts, the destinations of
// each member, the silent and schedule-copy switches, the error log copy of
// W, E and S messages, the buffers' bounds and nlapimsg's clean text.
#include "runtime/errorlog.h"
#include "runtime/msgout.h"
#include "tests/support/msgfixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum : unsigned {
    M_INFO = 64100, M_ERROR, M_ORDERED, M_NOID, M_SEVERE, M_STARS, M_LONG, M_API, M_APIID, M_RESP,
    M_APIEDGE, M_WARN,
};

class Family : public ZqtMessageTest {
protected:
    void SetUp() override
    {
        ZqtMessageTest::SetUp();
        openRepository({
            zqtMsg(M_INFO, 4, "Info %s and %d\n"),
            zqtMsg(M_ERROR, 6, "Error %s\n"),
            zqtMsg(M_WARN, 5, "Warning %d\n"),
            // Argument 0 fills position 1 (an int), argument 1 position 0 (a string).
            zqtMsg(M_ORDERED, 4, zqtOrdered({1, 0}, {{0, 0, "%s"}, {0, 1, "%d"}},
                                            {"first=", " second=", "\n"})),
            zqtMsg(M_NOID, 0, "no id %s"),
            zqtMsg(M_SEVERE, 7, "severe\n"),
            zqtMsg(M_STARS, 4, zqtOrdered({0, 1}, {{2, 0, "%*.*s"}, {0, 3, "%.2f"}}, {"[", "|", "]"})),
            zqtMsg(M_LONG, 4, "%s"),
            zqtMsg(M_API, 2, "Cannot open '%s' now . done''!"),
            zqtMsg(M_APIID, 4, "Value %d@xyz is set.\n"),
            zqtMsg(M_RESP, 2, "Continue?", "yn"),
            zqtMsg(M_APIEDGE, 2, "abc'%s"),
        });
    }
    std::string log() { return zqtReadFile(errorLogPath()); }
};

TEST_F(Family, PlainAndOrderedInserts)
{
    char buf[NL_MSGBUF_LEN];
    EXPECT_EQ(nlsprintf(buf, M_INFO, "abc", 42), (int)strlen("Info abc and 42\n"));
    EXPECT_STREQ(buf, "QEL4100I Info abc and 42\n");
    nlsprintf(buf, M_ORDERED, 42, "abc");
    EXPECT_STREQ(buf, "QEL4102I first=abc second=42\n");
    EXPECT_STREQ(nlsGlobalObject.privP->insertP[1], "42");   // inserts recorded by position
    nlsprintf(buf, M_STARS, 5, 2, "abcdef", 3.14159);
    EXPECT_STREQ(buf, "QEL4105I [   ab|3.14]");
    EXPECT_EQ(nlsprintf(buf, M_NOID, "x"), 7);
    EXPECT_STREQ(buf, "no id x");
}

// Names and texts from files and servers cannot drive the terminal: their
// control bytes come out as backslash escapes, in every member; new lines,
// tabs and the bytes of other scripts are kept.
TEST_F(Family, ControlBytesOfInsertsAreShownEscaped)
{
    struct Case { const char* insert; const char* shown; } cases[] = {
        {"\x1b]0;owned\x07", "\\033]0;owned\\007"},
        {"name\rover", "name\\015over"},
        {"back\b\b", "back\\010\\010"},
        {"del\x7f", "del\\177"},
        {"tab\tand\nline", "tab\tand\nline"},
        {"gr\xc3\xbc\xc3\x9f" "e", "gr\xc3\xbc\xc3\x9f" "e"},
    };
    char buf[NL_MSGBUF_LEN];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        nlsprintf(buf, M_INFO, c.insert, 1);
        EXPECT_EQ(std::string(buf), std::string("QEL4100I Info ") + c.shown + " and 1\n");
        nlsprintf(buf, M_ORDERED, 7, c.insert);
        EXPECT_EQ(std::string(buf), std::string("QEL4102I first=") + c.shown + " second=7\n");
    }
    // An escape is never cut in half at the end of the buffer.
    std::string many(2000, '\x1b');
    nlsprintf(buf, M_LONG, many.c_str());
    std::string out = buf;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ((out.size() - 9) % 4, 0u) << out.size();
}

TEST_F(Family, InsertsAreBoundedByTheMessageBuffer)
{
    std::string huge(5000, 'p');
    char buf[NL_MSGBUF_LEN];
    int n = nlsprintf(buf, M_LONG, huge.c_str());
    EXPECT_EQ(strlen(buf), (size_t)NL_MSGBUF_LEN - 1);
    EXPECT_EQ(n, NL_MSGBUF_LEN - 1 - 9);
    // Ordered inserts are bounded by the insert buffer as well.
    std::string wide(4000, 'q');
    nlsprintf(buf, M_STARS, 4000, 4000, wide.c_str(), 1.0);
    EXPECT_EQ(strlen(buf), (size_t)NL_MSGBUF_LEN - 1);
}

TEST_F(Family, DestinationsAndTheErrorLogCopy)
{
    EXPECT_EQ(nlprintf(M_INFO, "a", 1), (int)strlen("Info a and 1\n"));
    EXPECT_EQ(ZqtHooks::all(4), "QEL4100I Info a and 1\n");
    struct stat st;
    EXPECT_NE(stat(errorLogPath().c_str(), &st), 0);          // I is not logged

    nlprintf(M_ERROR, "disk");
    EXPECT_EQ(ZqtHooks::all(6), "QEL4101E Error disk\n");
    std::string date = zqtCommandOutput("date +%m/%d/%Y");
    std::string l = log();
    ASSERT_TRUE(zqtLogMatches(l, {"QEL4101E Error disk"})) << l;
    EXPECT_EQ(l.substr(0, 10), date);
    ASSERT_EQ(stat(errorLogPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, geteuid() == 0 ? 0600u : 0664u);   // never writable by all

    // Which members log W, E and S, and which never do.
    char buf[NL_MSGBUF_LEN];
    auto lines = [&] { std::string s = log(); return std::count(s.begin(), s.end(), '\n'); };
    long before = lines();
    testing::internal::CaptureStderr();
    nlcprintf(M_ERROR, "cprintf");                            // standard error, never logged
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QEL4101E Error cprintf\n");
    nlresponse(M_ERROR, buf);
    nlapimsg(M_ERROR, buf);
    EXPECT_EQ(lines(), before);
    nlsprintf(buf, M_ERROR, "s");
    nlmessage(M_SEVERE);
    nlMessage(M_WARN, buf, 3);
    FILE* f = tmpfile();
    nlfprintf(f, M_ERROR, "f");
    fclose(f);
    EXPECT_EQ(lines(), before + 4);
    EXPECT_NE(log().find("QEL4104S severe\n"), std::string::npos);
    EXPECT_NE(log().find("QEL4111W Warning 3\n"), std::string::npos);
}

TEST_F(Family, SilentSwitch)
{
    nlsGlobalObject.silent = 1;
    char buf[NL_MSGBUF_LEN] = "untouched";
    EXPECT_EQ(nlsprintf(buf, M_INFO, "a", 1), 0);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(nlMessage(M_INFO, buf, "a", 1), -1);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(nlmessage(M_INFO, "a", 1), nullptr);
    EXPECT_EQ(nlcprintf(M_INFO, "a", 1), 0);
    EXPECT_EQ(nlfprintf(stdout, M_ERROR, "x"), 0);
    EXPECT_TRUE(ZqtHooks::all(6).empty());
    EXPECT_GT(nlprintf(M_INFO, "still", 2), 0);               // nlprintf does not look at it
    EXPECT_EQ(ZqtHooks::all(4), "QEL4100I Info still and 2\n");
    EXPECT_EQ(nlresponse(M_RESP, buf), 0);
}

TEST_F(Family, ProgrammingInterfaceClientType)
{
    optStubSetClientType(ctCLAPI);
    testing::internal::CaptureStderr();
    EXPECT_GT(nlfprintf(stderr, M_INFO, "a", 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    TempDir d;
    FILE* f = fopen(d.file("out").c_str(), "w");
    nlfprintf(f, M_INFO, "to", 2);
    fclose(f);
    EXPECT_EQ(zqtReadFile(d.file("out")), "QEL4100I Info to and 2\n");
    nlprintf(M_ERROR, "quiet");
    EXPECT_TRUE(ZqtHooks::all(6).empty());
    EXPECT_NE(log().find("QEL4101E Error quiet"), std::string::npos);   // still logged
}

TEST_F(Family, ScheduleCopy)
{
    nlprintf(M_INFO, "not copied", 0);
    nlsGlobalObject.schedCopy = 1;
    nlprintf(M_INFO, "copied", 1);
    char buf[NL_MSGBUF_LEN];
    nlsprintf(buf, M_INFO, "sprintf is no copy", 2);
    std::string s = zqtReadFile(schedLogPath());
    EXPECT_TRUE(zqtLogMatches(s, {"QEL4100I Info copied and 1"})) << s;
}

// A hook that prints a message of its own, as the graphical client's
// message box fetches its title: the logs still get the message shown.
std::string shownByBox;
int messageBox(const char* text)
{
    shownByBox = text;
    nlmessage(M_INFO, "box title", 0);
    return 0;
}

TEST_F(Family, AHookThatPrintsLeavesTheLoggedTextAlone)
{
    // A cache of one: the title even takes the shown message's place.
    ASSERT_EQ(nlinit(dir.file("repo.txt").c_str(), 1, errorLogPath().c_str()), 0);
    nlOutputHook_t hooks[NL_HOOK_COUNT] = {};
    hooks[6] = messageBox;
    memcpy(nlsGlobalObject.hooks, hooks, sizeof hooks);
    nlsGlobalObject.schedCopy = 1;
    nlprintf(M_ERROR, "disk");
    EXPECT_EQ(shownByBox, "QEL4101E Error disk\n");
    std::string l = log();
    EXPECT_TRUE(zqtLogMatches(l, {"QEL4101E Error disk"})) << l;
    std::string s = zqtReadFile(schedLogPath());
    EXPECT_TRUE(zqtLogMatches(s, {"QEL4101E Error disk"})) << s;
}

TEST_F(Family, UnavailableMessages)
{
    char buf[NL_MSGBUF_LEN] = "kept";
    EXPECT_EQ(nlprintf(64999), 0);
    EXPECT_EQ(nlsprintf(buf, 64999), 0);
    EXPECT_STREQ(buf, "?????");
    EXPECT_STREQ(nlmessage(64999), "?????");
    strcpy(buf, "kept");
    EXPECT_EQ(nlMessage(64999, buf), -1);
    EXPECT_STREQ(buf, "?????");
    strcpy(buf, "kept");
    EXPECT_EQ(nlresponse(64999, buf), -1);
    EXPECT_EQ(nlapimsg(64999, buf), 0);             // nothing produced, 0
    EXPECT_STREQ(buf, "kept");
}

TEST_F(Family, ResponsesAndApiTexts)
{
    char buf[NL_MSGBUF_LEN];
    EXPECT_EQ(nlresponse(M_RESP, buf), 0);
    EXPECT_STREQ(buf, "yn");
    EXPECT_EQ(nlresponse(M_INFO, buf), 0);
    EXPECT_STREQ(buf, "");
    struct Case { unsigned n; const char* want; };
    const Case cases[] = {
        {M_API, "QEL0000XCannot open now. done!"},
        {M_APIID, "QEL4108I Value is set."},
        {M_APIEDGE, "QEL0000Xabc"},                            // a skip never passes the end
        {M_ORDERED, "QEL4102I "},                              // an ordered body gives nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nlapimsg(c.n, buf), 0);
        EXPECT_STREQ(buf, c.want);
    }
}

}   // namespace
