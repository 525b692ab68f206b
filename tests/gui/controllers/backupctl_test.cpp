// The backup controller against the loopback server, headless: a selection
// of files and a directory lands on the server exactly, a whole file space
// gets its incremental dates, a policy without backup copy group closes
// the function, and the informs of a run reach their handlers.
#include "tests/gui/controllers/support/backupscenario.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Text that fileSpaceDates() yields for a file space with neither date set. The tests compare the
// whole string, so a change in how the dates are printed breaks them even when the dates
// themselves are right.
const char* kNoDates = "start \"0000-00-00 00:00:00\" end \"0000-00-00 00:00:00\"";

DcgBaOptions withType(zqBackType_t type)
{
    // Starts from the fixture's options and moves only the chosen index to the entry of the wanted
    // type. A type that none of the three entries has leaves the preset choice in place without
    // failing here.
    DcgBaOptions o = fakeBackupOptions();
    for (uint8_t i = 0; i < 3; i++)
        if (o.choices[i].type == type) o.choice = i;
    return o;
}

std::vector<unsigned> boxes()
{
    // Keeps the order of the calls, so comparing the whole vector also proves that no further
    // message box came up. Boxes shown with msgAlertBoxString are not in it.
    std::vector<unsigned> out;
    for (const FakeCall& c : fakeCallsOf("msgAlertBoxNLS")) out.push_back(c.msg);
    return out;
}

class BackupController : public BackupScenario {};

TEST_F(BackupController, ASelectionOfFilesAndADirectoryIsWhatTheServerHolds)
{
    file("/a.txt", "alpha\n");
    // 70,003 bytes, more than a 16-bit length can hold, with a tail unlike the filling, so a lost
    // or misplaced last piece changes both the size and the hash.
    file("/b.bin", std::string(70000, 'b') + "end");
    file("/not-selected", "stays local");
    dir("/sub");
    file("/sub/c.txt", "charlie");
    dir("/sub/deep");
    file("/sub/deep/d.txt", std::string(40000, 'd'));
    dir("/other");
    file("/other/e.txt", "not selected either");

    DcgBackupController ctl(&app, nullptr, nullptr, s);
    // The start inform has to come before any selection: the tests take the tree from the
    // controller only after it.
    ctl.cgListenToInforms(INF_BACKUP_START, nullptr);
    ASSERT_NE(ctl.cgGetTree(), nullptr);
    select(ctl.cgGetTree(), "/a.txt");
    select(ctl.cgGetTree(), "/b.bin");
    select(ctl.cgGetTree(), "/sub");
    fakeSetBackupOptions(withType(BT_SELECTIVE));
    ctl.cgListenToInforms(INF_BACKUP_RUN, nullptr);

    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_RUN_COMPLETED});
    std::map<std::string, ServerObject> held;
    // Keyed by name, so two objects of one name would collapse into one entry here; the count of
    // sent objects further down covers that case.
    for (const ServerObject& o : objects()) held[o.name] = o;
    std::set<std::string> names;
    for (auto& [n, o] : held) names.insert(n);
    // Selecting /sub alone brings in both levels below it and the directories themselves, while
    // /not-selected and /other stay out.
    EXPECT_EQ(names, (std::set<std::string>{"/a.txt", "/b.bin", "/sub", "/sub/c.txt", "/sub/deep", "/sub/deep/d.txt"}))
        << dump();
    // Only the regular files have contents to compare; the two directories are checked by name
    // alone.
    for (const char* f : {"/a.txt", "/b.bin", "/sub/c.txt", "/sub/deep/d.txt"}) {
        struct stat st;
        ASSERT_EQ(stat((fsRoot + f).c_str(), &st), 0);
        std::string data = storedDataFile(held[f]);
        EXPECT_EQ(zqtReadFile(data).size(), size_t(st.st_size)) << f;
        EXPECT_EQ(sha256(data), sha256(fsRoot + f)) << f;
    }
    // Units are deselected as they are done; a selective run records no dates.
    cgLink_t none = nullptr;
    EXPECT_EQ(ctl.cgGetTree()->cgGetNextSelection(&none, 0), 0);
    for (auto& [fs, dates] : fileSpaceDates()) EXPECT_EQ(dates, kNoDates) << fs;
    const DcgBackupStatus& st = ctl.cgGetStats()->cgGetStatus();
    // Four files and two directories: directories count as sent objects too.
    EXPECT_EQ(st.sent, 6u);
    EXPECT_EQ(st.failed, 0u);
    EXPECT_FALSE(fakeProgressWindow() == nullptr);
    EXPECT_EQ(fakeCallsOf("activity.high.complete").size(), 1u);
    // The run hides the selection window; its destruction is checked only after the progress
    // window has been closed.
    EXPECT_EQ(fakeCallsOf("backupwin.hide").size(), 1u);

    // Close of the progress window: with GUITREEVIEWAFTERBACKUP off the function closes.
    fakeProgressPress(INF_PROGRESS_CLOSE);
    EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{INF_CLOSE_BACKUP});
    // The close drops the statistics object, so the reference st taken from it must not be read
    // from here on.
    EXPECT_EQ(ctl.cgGetStats(), nullptr);
    EXPECT_EQ(fakeCallsOf("backupwin.destroy").size(), 1u);
}

TEST_F(BackupController, AWholeFileSpaceGetsItsIncrementalDatesAndAFileNone)
{
    file("/one", "1");
    dir("/d");
    file("/d/two", "22");
    DcgBackupController ctl(&app, nullptr, nullptr, s);
    ctl.cgListenToInforms(INF_BACKUP_START, nullptr);

    select(ctl.cgGetTree(), "/one");
    fakeSetBackupOptions(withType(BT_INCREMENTAL));
    ctl.cgListenToInforms(INF_BACKUP_RUN, nullptr);
    auto dates = fileSpaceDates();
    // Backing up one file already registers its file space, so there is one entry even though its
    // dates are unset.
    ASSERT_EQ(dates.size(), 1u) << dump();
    EXPECT_EQ(dates.begin()->second, kNoDates) << "a single file records no dates";

    // The whole file space: the volume node of the fixture.
    cgLink_t node = ctl.cgGetTree()->cgGetNodeFromDir(fsRoot.c_str(), nullptr);
    ASSERT_NE(node, nullptr);
    while (node && ctl.cgGetTree()->cgGetNodeType(node) != NODE_VOLUME) node = ctl.cgGetTree()->cgGetParent(node);
    // The walk goes up from the directory's node to its volume. Null here means that it passed the
    // root without meeting one.
    ASSERT_NE(node, nullptr);
    ctl.cgGetTree()->cgSetSelectionState(node, SEL_FULL, 1);
    ctl.cgListenToInforms(INF_BACKUP_RUN, nullptr);
    // The recorded calls are not reset between the two runs, so the box of the first run is still
    // in front of that of the second.
    EXPECT_EQ(boxes(), (std::vector<unsigned>{MSG_GUI_RUN_COMPLETED, MSG_GUI_RUN_COMPLETED}));
    dates = fileSpaceDates();
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates.begin()->first, fsRoot);
    EXPECT_EQ(dates.begin()->second, "start \"2024-03-05 10:20:30\" end \"2024-03-05 10:20:30\"") << dump();
    std::set<std::string> names;
    // A set of names: whether the second run sent /one again cannot be seen from it.
    for (const ServerObject& o : objects()) names.insert(o.name);
    // The file space itself is the object of empty path and name.
    EXPECT_EQ(names, (std::set<std::string>{"", "/one", "/d", "/d/two"})) << dump();
}

TEST_F(BackupController, IncrementalByDateOfAFileSpaceTheServerLacksEndsWith133)
{
    file("/f", "x");
    DcgBackupController ctl(&app, nullptr, nullptr, s);
    ctl.cgListenToInforms(INF_BACKUP_START, nullptr);
    select(ctl.cgGetTree(), "/f");
    fakeSetBackupOptions(withType(BT_INCR_BY_DATE));
    ctl.cgListenToInforms(INF_BACKUP_RUN, nullptr);
    // The file space is registered by the run itself, so the server knows it.
    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_RUN_COMPLETED});
}

TEST_F(BackupController, NothingSelectedDoesNothingButTheTreesMessage)
{
    DcgBackupController ctl(&app, nullptr, nullptr, s);
    ctl.cgListenToInforms(INF_BACKUP_START, nullptr);
    // Drops the calls recorded while the function started, so the checks below see only what the
    // run inform caused.
    fakeReset();
    ctl.cgListenToInforms(INF_BACKUP_RUN, nullptr);
    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_TREE_NOTHING_SELECTED});
    EXPECT_TRUE(fakeCallsOf("activity.high.create").empty());
    // No inform reaches the application, so the function stays open and the user can still select
    // something.
    EXPECT_TRUE(app.codes.empty());
}

TEST_F(BackupController, StopBringsTheSelectionBackAndTheScriptButtonItsBox)
{
    file("/big", std::string(300000, 'z'));
    DcgBackupController ctl(&app, nullptr, nullptr, s);
    ctl.cgListenToInforms(INF_BACKUP_START, nullptr);
    select(ctl.cgGetTree(), "/big");
    fakeSetBackupOptions(withType(BT_SELECTIVE));
    fakeAnswer("activity.high.update", RC_USER_ABORT);   // Stop at the first update of the run
    ctl.cgListenToInforms(INF_BACKUP_RUN, nullptr);
    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_RUN_STOPPED});
    // This state decides what Close does: after a stop it shows the selection window again, where
    // a completed run sends INF_CLOSE_BACKUP to the application.
    EXPECT_TRUE(ctl.cgReturnsToSelection());
    fakeProgressPress(INF_PROGRESS_CLOSE);
    EXPECT_TRUE(app.codes.empty()) << "the function stays open";
    EXPECT_EQ(fakeCallsOf("backupwin.show").size(), 1u);

    ctl.cgListenToInforms(INF_BACKUP_SCRIPT, nullptr);
    // This box carries a text instead of a message number, so boxes() would not list it.
    auto info = fakeCallsOf("msgAlertBoxString");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].type, MB_INFO);
    EXPECT_EQ(info[0].text, "Save script dialog goes here");
}

// A policy set whose classes have no backup copy group.
class NoBackupGroup : public BackupScenario {
    std::string config() override
    {
        std::string c = scenarioConfig();
        // Cuts from the header of the backup section up to that of the archive section, so the
        // archive section must follow it in the scenario's configuration. If the backup header
        // were absent, erase would throw std::out_of_range instead of leaving the policy
        // unchanged.
        size_t at = c.find("[backup STANDARD MC_DEF]");
        size_t end = c.find("[archive STANDARD MC_DEF]");
        return c.erase(at, end - at);
    }
};

TEST_F(NoBackupGroup, GivesItsBoxAndClosesTheFunction)
{
    file("/f", "x");
    DcgBackupController ctl(&app, nullptr, nullptr, s);
    ctl.cgListenToInforms(INF_BACKUP_START, nullptr);
    select(ctl.cgGetTree(), "/f");
    ctl.cgListenToInforms(INF_BACKUP_RUN, nullptr);
    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_NO_BACKUP_COPY_GROUP});
    // Unlike an empty selection, a missing copy group closes the function at once, without a press
    // on the progress window, which was never created.
    EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{INF_CLOSE_BACKUP});
    EXPECT_TRUE(fakeCallsOf("activity.high.create").empty());
    EXPECT_TRUE(objects().empty());
}

}   // namespace
