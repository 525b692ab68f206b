// The archive controller against the loopback server, headless: the
// description and the class chosen are what the server holds, the class
// menu offers only classes with an archive copy group, the override is put
// back after the run, and the descriptions already used are listed when
// the function opens, with the server's pause asked about.
#include "tests/gui/controllers/support/backupscenario.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/archivectl.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_desc.h"
#include "session/policy.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::vector<unsigned> boxes()
{
    std::vector<unsigned> out;
    for (const FakeCall& c : fakeCallsOf("msgAlertBoxNLS")) out.push_back(c.msg);
    return out;
}

// A class with a backup copy group only, sorted before the others.
const char* kBackupOnlyClass = "[class STANDARD MC_AAA]\nnumber = 3\ndescription = backup only\n"
                               "[backup STANDARD MC_AAA]\nname = STANDARD\nnumber = 31\nvalue4070 = 5\n"
                               "destination = BACKUPPOOL\n";

class ArchiveController : public BackupScenario {
protected:
    std::string extra;
    std::string config() override { return scenarioConfig("", "") + kBackupOnlyClass + extra; }
    void SetUp() override
    {
        BackupScenario::SetUp();
        fakeClearArchiveOptions();
    }
    void TearDown() override
    {
        fakeClearArchiveOptions();
        BackupScenario::TearDown();
    }
    // One archive of the nodes with the description and, when given, a
    // class of the menu.
    void archive(const std::vector<std::string>& rels, const char* description, int menuLine = -1)
    {
        DcgArchiveController ctl(&app, nullptr, nullptr, s);
        ASSERT_EQ(ctl.cgListenToInforms(INF_ARCHIVE_START, nullptr), 0);
        fakeReset();   // the boxes of the opening
        for (const std::string& r : rels) select(ctl.cgGetTree(), r);
        DcgArOptions o = ctl.cgGetOptions();
        snprintf(o.description, sizeof o.description, "%s", description);
        o.overrideClass = menuLine >= 0;
        o.chosenClass = uint16_t(menuLine < 0 ? 0 : menuLine);
        fakeSetArchiveOptions(o);
        ctl.cgListenToInforms(INF_ARCHIVE_RUN, nullptr);
        EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_ARCHIVE_COMPLETED});
        EXPECT_EQ(ctl.cgGetStats()->cgGetStatus().failed, 0u);
        fakeReset();
    }
};

TEST_F(ArchiveController, TheDescriptionAndTheChosenClassAreWhatTheServerHolds)
{
    file("/a.txt", "alpha");
    dir("/d");
    file("/d/b.txt", std::string(5000, 'b'));
    DcgArchiveController ctl(&app, nullptr, nullptr, s);
    ASSERT_EQ(ctl.cgListenToInforms(INF_ARCHIVE_START, nullptr), 0);
    // The default class, then the classes by name: the backup-only one is not offered.
    std::vector<std::string> menu = ctl.cgGetOptions().classMenu;
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].rfind("DEFAULT", 0), 0u) << menu[0];
    EXPECT_EQ(menu[1].rfind("MC_ARCH", 0), 0u) << menu[1];
    EXPECT_EQ(menu[2].rfind("MC_DEF", 0), 0u) << menu[2];
    EXPECT_NE(menu[1].find("9"), std::string::npos) << "the retention of MC_ARCH: " << menu[1];
    EXPECT_EQ(ctl.cgMapMCMenu(1), "MC_ARCH");
    EXPECT_EQ(ctl.cgMapMCMenu(0), "DEFAULT");

    PolicyObject* p = s->sessGetPolicy(s);
    std::vector<optMgmtClassPair> before;
    for (int item : {PSQ_ARCHMC, PSQ_DIRARCHMC}) before.push_back(*p->psqGetOverRideMC(p, item));
    archive({"/a.txt", "/d"}, "tax 2024   ", 1);
    std::set<std::string> held;
    for (const ServerObject& o : objects("archive")) {
        held.insert(o.name);
        EXPECT_EQ(o.description, "tax 2024") << o.name << ": trailing blanks are dropped";
        if (o.type == 1) {
            EXPECT_EQ(o.klass, "2") << o.name << ": the number of MC_ARCH";
        }
    }
    EXPECT_TRUE(held.count("/a.txt") && held.count("/d/b.txt") && held.count("/d")) << dump();
    // The override of the run is put back.
    int i = 0;
    for (int item : {PSQ_ARCHMC, PSQ_DIRARCHMC}) {
        optMgmtClassPair* pair = p->psqGetOverRideMC(p, item);
        EXPECT_EQ(pair->mcP, before[i].mcP) << item;
        EXPECT_EQ(pair->mcName, before[i].mcName) << item;
        i++;
    }
}

TEST_F(ArchiveController, ABlankDescriptionIsTheDefaultAndTheDefaultClassLeavesTheBinding)
{
    file("/c.txt", "charlie");
    archive({"/c.txt"}, "    ", 0);
    std::vector<ServerObject> objs = objects("archive");
    ASSERT_FALSE(objs.empty()) << dump();
    char expected[NL_MSGBUF_LEN];
    GenDefaultArchDescription(expected);
    for (const ServerObject& o : objs) {
        EXPECT_EQ(o.description, expected) << o.name;
        if (o.type == 1) {
            EXPECT_EQ(o.klass, "1") << o.name << ": the number of MC_DEF";
        }
    }
}

// The server pauses after every description it lists and asks whether to go on.
class PausedDescriptions : public ArchiveController {
protected:
    void SetUp() override
    {
        extra = "\n[faults]\nconfirmevery = 1\n";
        ArchiveController::SetUp();
    }
};

TEST_F(PausedDescriptions, YesListsThemAllAndNoClosesTheFunction)
{
    file("/e.txt", "echo");
    archive({"/e.txt"}, "first");
    archive({"/e.txt"}, "second");
    app.codes.clear();
    struct Case {
        int  answer;
        int  rc;
        bool listed;
    } cases[] = {{MB_BUTTON_FIRST, RC_OK, true}, {MB_BUTTON_SECOND, RC_USER_ABORT, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        fakeReset();
        app.codes.clear();
        fakeAnswer("msgAlertBoxNLS", c.answer);
        DcgArchiveController ctl(&app, nullptr, nullptr, s);
        EXPECT_EQ(ctl.cgListenToInforms(INF_ARCHIVE_START, nullptr), c.rc);
        std::vector<unsigned> shown = boxes();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0], MSG_GUI_ARCHIVE_DESC_MANY);
        if (c.listed) {
            EXPECT_EQ(shown, (std::vector<unsigned>{MSG_GUI_ARCHIVE_DESC_MANY, MSG_GUI_ARCHIVE_DESC_WAIT}));
            std::vector<std::string> d = ctl.cgGetOptions().descriptions;
            EXPECT_EQ(std::set<std::string>(d.begin() + 1, d.end()), (std::set<std::string>{"first", "second"}));
            EXPECT_TRUE(app.codes.empty());
        } else {
            EXPECT_EQ(shown, (std::vector<unsigned>{MSG_GUI_ARCHIVE_DESC_MANY, DpsRCMap::ciMap(RC_USER_ABORT)}));
            EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{INF_CLOSE_ARCHIVE});
        }
    }
}

}   // namespace
