// The return-code map against spot values, its error-log line for codes it
// lacks, and the event log of shown messages reaching the loopback server.
#include "gui/controllers/rcmap.h"
#include "gui/controllers/rcmaptable.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "tests/support/signontest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// Reads the error log as one text from the directory that ZQV_LOG names. Without the variable it
// gives an empty text, so a search for a logged line then fails at the comparison.
std::string errorLog()
{
    const char* dir = getenv("ZQV_LOG");
    return dir ? zqtReadFile(std::string(dir) + "/zqverror.log") : "";
}

// The message can't be computed from the code, so the pairs are spelled out. Different codes may
// share one message: 131, 139 and -150 all give 5080, while the neighbours 133 and 135 have their
// own.
TEST(RCMap, SpotValuesOfTheTable)
{
    struct Case { int rc; unsigned msg; };
    const Case cases[] = {
        {0, 5028},    {15, 5043},   {16, 5117},   {51, 5044},   {55, 5049},   {101, 5053},  {-58, 5053},
        {131, 5080},  {139, 5080},  {-150, 5080}, {30, 5093},   {62, 5093},   {114, 5064},  {404, 1216},
        {104, 5055},  {119, 5068},  {133, 5082},  {135, 5083},  {140, 5086},  {144, 5090},  {150, 5095},
        {155, 5100},  {156, 5111},  {159, 5114},  {-452, 1475}, {-300, 1400}, {-201, 1842}, {600, 5126},
        {935, 5180},  {422, 1155},  {292, 1504},  {112, 1147},
    };
    for (const Case& c : cases) EXPECT_EQ(DpsRCMap::ciMap(c.rc), c.msg) << c.rc;
}

TEST(RCMap, EveryCodeOnceAndEveryMessageInTheRepository)
{
    std::set<int> codes;
    for (int i = 0; i < cgRCMapTableSize; i++) {
        // The second member of what insert returns is false when the code was already in the set,
        // so a duplicate is reported with its value.
        EXPECT_TRUE(codes.insert(cgRCMapTable[i].rc).second) << cgRCMapTable[i].rc;
        // The first row has no predecessor to compare with.
        if (i) {
            EXPECT_LT(cgRCMapTable[i - 1].rc, cgRCMapTable[i].rc) << "the look-up needs code order";
        }
        EXPECT_NE(GetMsg(cgRCMapTable[i].msg), nullptr) << cgRCMapTable[i].msg;
    }
}

TEST(RCMap, ACodeWithoutMessageIsLoggedAndGetsTheGeneralOne)
{
    // Codes the table lacks, one of them negative.
    for (int rc : {134, 148, -1}) {
        std::string before = errorLog();
        EXPECT_EQ(DcgRCMap::cgMap(rc), unsigned(MSG_GUI_UNEXPECTED_ERROR)) << rc;
        // The log is appended to, so cutting at the earlier length leaves just what this look-up
        // wrote. A log that had become shorter would make substr throw.
        std::string added = errorLog().substr(before.size());
        std::string want = nlmessage(MSG_GUI_RC_NOT_MAPPED, rc);
        // The comparison starts at "return code", which leaves whatever stands before it in the
        // formatted message out of the match.
        EXPECT_NE(added.find(want.substr(want.find("return code"))), std::string::npos) << rc << ": " << added;
    }
}

// The events of logged messages, against the loopback server.
class RCLog : public Scenario {};

TEST_F(RCLog, ShownMessagesReachTheServerAsTheirEvents)
{
    start(scenarioConfig());
    Sess_o* s = session(0);
    ZqtLogin::passwords = {"secret1"};
    ASSERT_EQ(Logon(s), 0);

    // The code passed is 263, and the event is expected to carry i:7, what remains without the
    // 256.
    DcgRCLog::cgLog(MSG_GUI_UNEXPECTED_ERROR, s, 7 + 256, "/fs", "/dir/", "name", false);
    DcgRCLog::cgLog(MSG_GUI_FILE_NOT_FOUND, s, 0, "/fs", "/d/", "gone", false);
    // Three names are passed, yet this message's event has count=1 and takes the first alone,
    // while the file-not-found event above takes all three.
    DcgRCLog::cgLog(MSG_GUI_REPOSITORY_UNREADABLE, s, 0, "zqcameng.txt", "x", "y", false);
    DcgRCLog::cgLog(MSG_GUI_INVALID_KEYWORD, s, 0, "local", "only", "", false);
    DcgRCLog::cgLog(MSG_GUI_UNEXPECTED_ERROR, s, 0, "a", "b", "c", false);
    end(s);   // the events go out with the verbs that follow them: here the sign-off

    EXPECT_TRUE(journalHas("EVENT msg=14014 sev=4 count=4 inserts=[s:\"/fs\", s:\"/dir/\", s:\"name\", i:7]"))
        << server.journal();
    EXPECT_TRUE(journalHas("EVENT msg=14005"));
    EXPECT_TRUE(journalHas("inserts=[s:\"/fs\", s:\"/d/\", s:\"gone\"]"));
    EXPECT_TRUE(journalHas("EVENT msg=14003 sev=4 count=1 inserts=[s:\"zqcameng.txt\"]"));
    EXPECT_TRUE(journalHas("inserts=[s:\"a\", s:\"b\", s:\"c\", i:0]")) << "the code goes out also when it is 0";
    EXPECT_TRUE(journalLacks("msg=5060")) << "a message without an event stays local";
    // The message that sent no event must still be in the local log.
    EXPECT_NE(errorLog().find(nlmessage(MSG_GUI_INVALID_KEYWORD)), std::string::npos);
}

}   // namespace
