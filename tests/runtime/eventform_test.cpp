// The event form of nlLogPrintf: typed insert items with their full values
// ahead of the text, doubles and stars consumed without items, room checked
// before every item and before the text, and the local copies of its flags.
#include "runtime/msgout.h"
#include "tests/support/msgfixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum : unsigned { E_MIX = 64200, E_DOUBLE, E_CPL, E_STARS, E_ORDERED, E_PLAIN, E_SEV };

class Event : public ZqtMessageTest {
protected:
    void SetUp() override
    {
        ZqtMessageTest::SetUp();
        openRepository({
            zqtMsg(E_MIX, 6, "v=%d s=%s u=%u"),
            zqtMsg(E_DOUBLE, 4, "%5.1f then %s"),
            zqtMsg(E_CPL, 5, "%c %ld %p"),
            zqtMsg(E_STARS, 4, "%*d|%.*s"),
            zqtMsg(E_ORDERED, 1, zqtOrdered({1, 0, 2}, {{0, 0, "%s"}, {0, 2, "%u"}, {0, 3, "%g"}},
                                            {"<", ",", ",", ">"})),
            zqtMsg(E_PLAIN, 2, "plain text"),
        });
    }
    // Calls nlLogPrintf with a variadic list.
    int call(NlsLogEventCtl* ctl, char* out, unsigned size, ...)
    {
        va_list a;
        va_start(a, size);
        int n = nlLogPrintf(ctl, out, size, a);
        va_end(a);
        return n;
    }
};

std::string item(int type, const std::string& value)
{
    size_t len = value.size() + 4;
    return std::string{(char)(len >> 8), (char)len, 0, (char)type} + value;
}

TEST_F(Event, ItemsCarryTheirTypesAndFullValues)
{
    char out[512];
    NlsLogEventCtl ctl{E_MIX, 0, 0, 0, NL_EVT_EVENT};
    int n = call(&ctl, out, sizeof out, 70000, "ab", 300u);
    std::string text = "QEL4200E v=70000 s=ab u=300";
    std::string want = item(3, std::string("\x00\x01\x11\x70", 4)) + item(5, "ab") +
                       item(2, std::string("\x01\x2C", 2)) + text;
    ASSERT_EQ(n, (int)want.size());
    EXPECT_EQ(std::string(out, n), want);
    EXPECT_EQ(ctl.textLen, text.size());
    EXPECT_EQ(ctl.eventSeverity, 4);
    EXPECT_EQ(ctl.insertCount, 3);
}

TEST_F(Event, DoublesAndStarsAreConsumedWithoutItems)
{
    char out[512];
    NlsLogEventCtl ctl{E_DOUBLE, 0, 0, 0, NL_EVT_EVENT};
    int n = call(&ctl, out, sizeof out, 2.5, "after");
    EXPECT_EQ(std::string(out, n), item(5, "after") + "QEL4201I   2.5 then after");
    EXPECT_EQ(ctl.insertCount, 2);

    ctl = {E_STARS, 0, 0, 0, NL_EVT_EVENT};
    n = call(&ctl, out, sizeof out, 4, 99, 2, "xyz");
    EXPECT_EQ(std::string(out, n), item(3, std::string("\0\0\0\x63", 4)) + item(5, "xyz") + "QEL4203I   99|xy");

    ctl = {E_CPL, 0, 0, 0, NL_EVT_EVENT};
    int dummy;
    n = call(&ctl, out, sizeof out, 'Z', 0x123456789L, (void*)&dummy);
    char ptr[32];
    snprintf(ptr, sizeof ptr, "%p", (void*)&dummy);
    std::string want = item(1, "Z") + item(3, std::string("\x23\x45\x67\x89", 4)) + item(5, ptr);
    EXPECT_EQ(std::string(out, want.size()), want);
    EXPECT_EQ(ctl.eventSeverity, 3);
}

TEST_F(Event, OrderedItemsFollowTheArguments)
{
    char out[512];
    NlsLogEventCtl ctl{E_ORDERED, 0, 0, 0, NL_EVT_EVENT};
    int n = call(&ctl, out, sizeof out, 70000u, "str", 1.5);
    std::string want = item(3, std::string("\x00\x01\x11\x70", 4)) + item(5, "str") + "<str,70000,1.5>";
    EXPECT_EQ(std::string(out, n), want);
    EXPECT_EQ(ctl.insertCount, 3);
    EXPECT_EQ(ctl.eventSeverity, 7);
}

TEST_F(Event, RoomIsCheckedBeforeEveryItemAndTheText)
{
    char out[64];
    memset(out, '#', sizeof out);
    NlsLogEventCtl ctl{E_MIX, 0, 0, 0, NL_EVT_EVENT};
    // Room for the items but not the text: 0, the items already written.
    EXPECT_EQ(call(&ctl, out, 22, 1, "ab", 2u), 0);
    EXPECT_EQ(std::string(out, 4), std::string("\x00\x08\x00\x03", 4));
    EXPECT_EQ(out[22], '#');
    // Room for the first item only: nothing beyond it is written.
    memset(out, '#', sizeof out);
    EXPECT_EQ(call(&ctl, out, 10, 1, "ab", 2u), 0);
    EXPECT_EQ(out[8], '#');
    // Just enough.
    std::string text = "QEL4200E v=1 s=ab u=2";
    EXPECT_EQ(call(&ctl, out, 20 + (unsigned)text.size(), 1, "ab", 2u), 20 + (int)text.size());
    EXPECT_EQ(call(&ctl, out, 19 + (unsigned)text.size(), 1, "ab", 2u), 0);
    // Without the event form only the text is placed, when it fits.
    NlsLogEventCtl plain{E_PLAIN, 0, 0, 0, 0};
    EXPECT_EQ(call(&plain, out, 5), 0);
    EXPECT_EQ(call(&plain, out, 10), 10);
    EXPECT_EQ(std::string(out, 10), "plain text");
}

TEST_F(Event, LocalCopiesAndUnavailableMessages)
{
    char out[256];
    NlsLogEventCtl ctl{E_MIX, 0, 0, 0,
                       (uint8_t)(NL_EVT_NEWLINE | NL_EVT_STDOUT | NL_EVT_ERRLOG | NL_EVT_HOOK)};
    testing::internal::CaptureStdout();
    int n = call(&ctl, out, sizeof out, 5, "x", 6u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "QEL4200E v=5 s=x u=6\n");
    EXPECT_EQ(std::string(out, n), "QEL4200E v=5 s=x u=6");   // the event text has no new line
    EXPECT_EQ(ZqtHooks::all(6), "QEL4200E v=5 s=x u=6\n");
    std::string log = zqtReadFile(errorLogPath());
    EXPECT_NE(log.find(" QEL4200E v=5 s=x u=6\n"), std::string::npos) << log;

    NlsLogEventCtl none{64299, 0, 0, 0, NL_EVT_EVENT};
    EXPECT_EQ(call(&none, out, sizeof out), 0);
    EXPECT_STREQ(nlsGlobalObject.privP->msgBuf, "?????");
}

// A hook that prints a message of its own (as the graphical client's box
// fetches its title) while the error log tells it that it cannot be opened:
// the later copies still carry the event's own text.
std::string boxTexts;
int messageBox(const char* text)
{
    boxTexts += text;
    nlmessage(E_PLAIN);
    return 0;
}

TEST_F(Event, AHookThatPrintsLeavesTheLaterCopiesAlone)
{
    // The error log, and its base name in the working folder, are folders.
    std::string logDir = dir.file("logdir");
    ASSERT_EQ(mkdir(logDir.c_str(), 0700), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // A cache of one: the hook's message even takes the event's place.
    ASSERT_EQ(nlinit(dir.file("repo.txt").c_str(), 1, logDir.c_str()), 0);
    nlsGlobalObject.hooks[6] = messageBox;
    nlsGlobalObject.schedCopy = 1;
    char out[256];
    NlsLogEventCtl ctl{E_MIX, 0, 0, 0, (uint8_t)(NL_EVT_NEWLINE | NL_EVT_ERRLOG | NL_EVT_HOOK)};
    testing::internal::CaptureStderr();
    int n = call(&ctl, out, sizeof out, 5, "x", 6u);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(std::string(out, n), "QEL4200E v=5 s=x u=6");
    EXPECT_NE(boxTexts.find("QEL0110E"), std::string::npos);
    EXPECT_NE(boxTexts.find("QEL4200E v=5 s=x u=6\n"), std::string::npos) << boxTexts;
    std::string s = zqtReadFile(schedLogPath());
    EXPECT_TRUE(zqtLogMatches(s, {"QEL4200E v=5 s=x u=6"})) << s;
}

}   // namespace
