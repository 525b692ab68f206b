// zqvRCMsg with nothing set up: the message of each code with the code's
// marker in place of its identifier's copy, and the library down again.
#include "api/apircmap.h"
#include "api/apisetup.h"
#include "api/include/zqvapi.h"
#include "runtime/retcodes.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Asks for message texts and message numbers while no session is open. The environment set here
// tells the library where its message repository and log are. It belongs to the whole process, so
// SetUp writes it again before each test, which also undoes the empty directory the last test puts
// in ZQVI_DIR.
class RcMessages : public ::testing::Test {
protected:
    TempDir log;
    void SetUp() override
    {
        setenv("ZQVI_DIR", ZQ_BINARY_DIR, 1);
        setenv("ZQVI_LOG", log.path().c_str(), 1);
        // A setting inherited from the shell must not take part.
        unsetenv("ZQVI_CONFIG");
    }
};

TEST_F(RcMessages, TheMarkerStandsAfterTheIdentifier)
{
    // The padding shows in the blanks: "(RC0)" has five characters, so three fill it to eight and
    // one more separates it from the text, while "(RC2041)" is already eight wide.
    struct Case {
        int16_t rc;
        const char* start;   // identifier, blank, marker padded to eight, blank
    } cases[] = {
        {2041, "QEL0238E (RC2041) The call is not allowed"},
        {102, "QEL1075E (RC102)  "},
        {-50, "QEL1017E (RC-50)  TCP/IP"},
        {0, "QEL0302I (RC0)    The call completed"},
        {30, "QEL0322E (RC30)   No text is known"},
        {2014, "QEL0221E (RC2014) "},
    };
    for (const Case& c : cases) {
        char msg[ZQV_RCMSG_LEN];
        std::memset(msg, 'x', sizeof msg);
        ASSERT_EQ(zqvRCMsg(1, c.rc, msg), 0) << c.rc;
        EXPECT_EQ(std::string(msg).substr(0, std::strlen(c.start)), c.start) << msg;
        EXPECT_EQ(std::string(msg).find('\n'), std::string::npos);
        EXPECT_FALSE(apiIsUp()) << "the temporary set-up is taken down again";
    }
}

TEST_F(RcMessages, MapPairsRangesInOrder)
{
    // Within a range the numbers may run either way: 1 to 18 is 1300 plus the code, but -452 and
    // -450 give 1023 minus the code, 1475 and 1473. Codes without an entry, such as 19 and -1,
    // fall to 322.
    struct Case {
        int16_t rc;
        unsigned msg;
    } cases[] = {{-452, 1475}, {-450, 1473}, {-213, 1854}, {-201, 1842}, {1, 1301}, {18, 1318},
                 {64, 1365}, {65, 1364}, {136, 1026}, {137, 1025}, {2030, 234}, {2033, 237},
                 {2120, 14999}, {2419, 419}, {19, 322}, {-1, 322}, {32767, 322}};
    for (const Case& c : cases) EXPECT_EQ(apiRcMessage(c.rc), c.msg) << c.rc;
}

TEST_F(RcMessages, NullBufferAndMissingRepository)
{
    EXPECT_EQ(zqvRCMsg(0, 2041, nullptr), RC_NULL_POINTER);
    TempDir empty;
    setenv("ZQVI_DIR", empty.path().c_str(), 1);
    char msg[ZQV_RCMSG_LEN];
    EXPECT_EQ(zqvRCMsg(0, 2041, msg), RC_NLS_CANT_OPEN_REPOSITORY);
    std::string text = msg;
    // rfind from position 0 tests for a prefix, so what stands between it and the tail is left
    // open.
    EXPECT_EQ(text.rfind("rc = 2041, zqvRCMsg error rc = 610", 0), 0u) << text;
    const std::string tail = " Unable to open message text file";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_FALSE(apiIsUp());
}

} // namespace
