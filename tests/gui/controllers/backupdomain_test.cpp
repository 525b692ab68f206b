// The incremental backup of the default domain against the loopback
// server: each DOMAIN entry naming a file system is backed up whole; an
// entry that names a directory, or whose registration on the server
// fails, is reported and skipped while the others run.
#include "tests/gui/controllers/support/backupscenario.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/options/optentries.h"
#include "runtime/options/optlists.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class DefaultDomain : public BackupScenario {
protected:
    std::string fs2;
    void SetUp() override
    {
        BackupScenario::SetUp();
        fs2 = top.file("fs2");
        ASSERT_EQ(mkdir(fs2.c_str(), 0755), 0);
        zqtWriteFile(top.file("mounts"), "/dev/zqt " + fsRoot + " ext4 rw 0 0\n/dev/zqt2 " + fs2 + " ext4 rw 0 0\n");
    }
    void TearDown() override
    {
        if (s) optFreeDomainList(&options(s)->domainList);
        BackupScenario::TearDown();
    }
    void domain(const std::vector<std::string>& names)
    {
        for (const std::string& n : names) ASSERT_EQ(optAddDomainEntry(optionObjectP, n.c_str(), &options(s)->domainList), 1) << n;
    }
    std::set<std::string> fileSpacesHolding()
    {
        std::set<unsigned> ids;
        for (const ServerObject& o : objects()) ids.insert(o.fs);
        std::set<std::string> names;
        std::istringstream in(dump());
        for (std::string l; std::getline(in, l);)
            if (l.rfind("FILESPACE ", 0) == 0 && ids.count(unsigned(std::stoul(l.substr(10))))) names.insert(word(l, "name"));
        return names;
    }
};

TEST_F(DefaultDomain, EveryFileSystemOfTheDomainAndADirectoryEntryReported)
{
    file("/a", "a");
    zqtWriteFile(fs2 + "/b", "b");
    domain({fsRoot, fs2 + "/sub", fs2});
    DcgBackupController ctl(&app, nullptr, nullptr, s);
    ctl.cgListenToInforms(INF_BACKUP_DEFAULT_DOMAIN, nullptr);
    auto texts = fakeCallsOf("msgAlertBoxString");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].text.find(fs2 + "/sub"), std::string::npos) << texts[0].text;
    auto boxes = fakeCallsOf("msgAlertBoxNLS");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].msg, unsigned(MSG_GUI_RUN_COMPLETED));
    EXPECT_EQ(fileSpacesHolding(), (std::set<std::string>{fsRoot, fs2}));
    auto dates = fileSpaceDates();
    for (const std::string& fs : {fsRoot, fs2})
        EXPECT_EQ(dates[fs], "start \"2024-03-05 10:20:30\" end \"2024-03-05 10:20:30\"") << fs;
    // No selection window: Close of the progress window closes the function.
    fakeProgressPress(INF_PROGRESS_CLOSE);
    EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{INF_CLOSE_BACKUP});
}

TEST_F(DefaultDomain, AnEmptyDomainStartsNothing)
{
    DcgBackupController ctl(&app, nullptr, nullptr, s);
    ctl.cgListenToInforms(INF_BACKUP_DEFAULT_DOMAIN, nullptr);
    auto boxes = fakeCallsOf("msgAlertBoxNLS");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, MB_WARNING);
    EXPECT_EQ(boxes[0].msg, unsigned(MSG_NOTHING_BACK_UP_GIVE));
    EXPECT_TRUE(fakeCallsOf("activity.high.create").empty()) << "no progress window is left open";
}

// The server votes abort at the end of the transaction that registers the
// first file space: the session's fourth, after the sign-on's policy and
// option queries and the file-space query.
class RefusedRegistration : public DefaultDomain {
    std::string config() override { return scenarioConfig("", "\n[faults]\nabort = 9\naborttxn = 4\n"); }
};

TEST_F(RefusedRegistration, TheEntryIsReportedAndSkippedAndTheOthersRun)
{
    file("/a", "a");
    zqtWriteFile(fs2 + "/b", "b");
    domain({fsRoot, fs2});
    DcgBackupController ctl(&app, nullptr, nullptr, s);
    ctl.cgListenToInforms(INF_BACKUP_DEFAULT_DOMAIN, nullptr);
    auto boxes = fakeCallsOf("msgAlertBoxNLS");
    ASSERT_EQ(boxes.size(), 2u) << server.journal();
    EXPECT_EQ(boxes[0].type, MB_WARNING) << "the failed registration";
    EXPECT_NE(boxes[0].msg, unsigned(MSG_GUI_RUN_COMPLETED));
    EXPECT_EQ(boxes[1].msg, unsigned(MSG_GUI_RUN_COMPLETED));
    EXPECT_EQ(fileSpacesHolding(), (std::set<std::string>{fs2})) << dump();
    EXPECT_TRUE(journalHas("FSAdd")) << server.journal();
}

}   // namespace
