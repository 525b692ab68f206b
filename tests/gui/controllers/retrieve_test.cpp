// The retrieve controller against the loopback server, headless: the
// copies of one description come back to another place equal to what was
// archived under it (compared by scripts/treecompare), a single file gives
// its own description's copy, and a cancelled destination sends nothing.
#include "tests/gui/controllers/support/backupscenario.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/archivectl.h"
#include "gui/controllers/fake/fakerestorewin.h"
#include "gui/controllers/retrievectl.h"
#include "gui/controllers/reststats.h"
#include "gui/controllers/rtrvtree.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

// Message numbers of the boxes since the last fakeReset(), in the order shown; the tests compare
// the complete list.
std::vector<unsigned> boxes()
{
    std::vector<unsigned> out;
    for (const FakeCall& c : fakeCallsOf("msgAlertBoxNLS")) out.push_back(c.msg);
    return out;
}

// Two archives of /tree with different contents wait for each test, "older" and "keep", so a copy
// taken from the wrong description can be told by what is in it.
class RetrieveController : public BackupScenario {
protected:
    std::string dst;

    // Archives /tree as it stands now under the given description. The reset at the end is needed
    // because the next call, or the test, again expects a list with just its own box.
    void archive(const char* description)
    {
        DcgArchiveController ctl(&app, nullptr, nullptr, s);
        ASSERT_EQ(ctl.cgListenToInforms(INF_ARCHIVE_START, nullptr), 0);
        select(ctl.cgGetTree(), "/tree");
        // The options are copied from the open controller, so nothing but the description differs
        // from its defaults.
        DcgArOptions o = ctl.cgGetOptions();
        snprintf(o.description, sizeof o.description, "%s", description);
        fakeSetArchiveOptions(o);
        ctl.cgListenToInforms(INF_ARCHIVE_RUN, nullptr);
        ASSERT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_ARCHIVE_COMPLETED});
        fakeReset();
    }
    void SetUp() override
    {
        BackupScenario::SetUp();
        if (HasFatalFailure()) return;
        fakeClearRestoreWindow();
        fakeClearArchiveOptions();
        // The tree archived as "older", then changed and archived as "keep".
        dir("/tree");
        dir("/tree/sub");
        dir("/tree/sub/deep");
        file("/tree/a.txt", "older alpha\n");
        // This file is removed before the second archive, so it exists under "older" alone.
        file("/tree/gone", "only in the older copies");
        file("/tree/sub/deep/zero", "");
        archive("older");
        ASSERT_EQ(unlink((fsRoot + "/tree/gone").c_str()), 0);
        // The same path gets other contents, which makes the two copies of a.txt distinguishable.
        file("/tree/a.txt", "alpha, kept\n");
        file("/tree/big", std::string(150000, 'z'));
        // Sizes grow from 40 bytes for f0 to 40 + 811 * 4 = 3284 for f4, each with a letter of its
        // own.
        for (int i = 0; i < 5; i++) file("/tree/sub/f" + std::to_string(i), std::string(size_t(40 + 811 * i), char('a' + i)));
        ASSERT_EQ(chmod((fsRoot + "/tree/a.txt").c_str(), 0640), 0);
        ASSERT_EQ(chmod((fsRoot + "/tree/sub").c_str(), 0711), 0);
        struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (fsRoot + "/tree/big").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        // Set after the directory's file was created, as a new entry would change the time again.
        ASSERT_EQ(utimensat(AT_FDCWD, (fsRoot + "/tree/sub/deep").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        archive("keep");
        fakeProgressReset();
        app.codes.clear();
    }
    void TearDown() override
    {
        // The scripted options are shared by the tests of the process; cleared here, the
        // description set by archive() can't reach the next one.
        fakeClearArchiveOptions();
        BackupScenario::TearDown();
    }
    // Retrieves the node to dst, under its path below the file space.
    void retrieve(DcgRetrieveController& ctl, const std::vector<std::string>& node)
    {
        ctl.cgListenToInforms(INF_RETRIEVE_OPEN, nullptr);
        ASSERT_NE(ctl.cgGetTree(), nullptr);
        // The path starts with the description, followed by the file space, the directory and the
        // file: {"keep"} picks a whole description, four parts pick one file.
        cgLink_t l = archiveNodeAt(ctl.cgGetTree(), node);
        ASSERT_NE(l, nullptr);
        ctl.cgGetTree()->cgSetSelectionState(l, SEL_FULL, 1);
        DcgRestoreDestOptions d = cgDefaultDestOptions(FUNC_RETRIEVE);
        d.inPlace = 0;
        // Unlike a reused destination, this one must not exist yet, so a test can call retrieve()
        // just once for a given dst.
        ASSERT_EQ(mkdir(dst.c_str(), 0755), 0);
        snprintf(d.path, sizeof d.path, "%s", dst.c_str());
        d.keepPathBelowSelection = 0;
        // The complete path is kept, so the copy of /tree is at dst + "/tree", where treeDiff()
        // expects it.
        d.keepCompletePath = 1;
        fakeSetRestoreDestination(d);
        ctl.cgListenToInforms(INF_RETRIEVE_RUN, nullptr);
    }
    // Empty when both trees are equal, otherwise the status and output of treecompare for the
    // failure text.
    std::string treeDiff(const std::string& rel)
    {
        ZqtChild c;
        c.argv = {ZQ_SOURCE_DIR "/scripts/treecompare", fsRoot + rel, dst + rel};
        ZqtChildResult r = zqtRunChild(c);
        return r.status == 0 ? "" : "status " + std::to_string(r.status) + ": " + r.output + r.error;
    }
};

TEST_F(RetrieveController, ADescriptionComesBackEqualToWhatWasArchivedUnderIt)
{
    dst = top.file("dst");
    DcgRetrieveController ctl(&app, nullptr, nullptr, s);
    retrieve(ctl, {"keep"});
    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_RETRIEVE_COMPLETED});
    // The file system still has the state archived as "keep", so it can serve as the reference. A
    // file "gone" from the older archive would show as a difference.
    EXPECT_EQ(treeDiff("/tree"), "");
    EXPECT_EQ(ctl.cgGetStats()->cgGetStatus().failed, 0u);
    EXPECT_EQ(fakeCallsOf("retrievewin.hide").size(), 1u);
    // GUITREEVIEWAFTERBACKUP is off: closing the progress ends the function.
    fakeProgressPress(INF_PROGRESS_CLOSE);
    EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{INF_CLOSE_RETRIEVE});
    EXPECT_EQ(fakeCallsOf("retrievewin.destroy").size(), 1u);
}

TEST_F(RetrieveController, AFileGivesTheCopyOfItsOwnDescription)
{
    dst = top.file("dst");
    DcgRetrieveController ctl(&app, nullptr, nullptr, s);
    retrieve(ctl, {"older", fsRoot, "/tree", "/a.txt"});
    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_RETRIEVE_COMPLETED});
    // The file on disk and the copy under "keep" both read "alpha, kept", so this text can come
    // only from the older description.
    EXPECT_EQ(zqtReadFile(dst + "/tree/a.txt"), "older alpha\n");
    struct stat st;
    // "gone" was archived under the same description and in the same directory, so its absence
    // shows that the selection wasn't widened.
    EXPECT_NE(lstat((dst + "/tree/gone").c_str(), &st), 0) << "only the selected file";
}

TEST_F(RetrieveController, ACancelledDestinationSendsNothing)
{
    DcgRetrieveController ctl(&app, nullptr, nullptr, s);
    ctl.cgListenToInforms(INF_RETRIEVE_OPEN, nullptr);
    ctl.cgGetTree()->cgSetSelectionState(archiveNodeAt(ctl.cgGetTree(), {"keep"}), SEL_FULL, 1);
    // Taken after the tree was opened and selected, so only what the run itself sends is searched.
    size_t before = server.journal().size();
    fakeAnswer("DRestoreDestinationDialog", RC_USER_ABORT);
    ctl.cgListenToInforms(INF_RETRIEVE_RUN, nullptr);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(server.journal().substr(before).find("ObjRtrv"), std::string::npos);
    // The window was neither hidden nor the function closed, so the user is still at the
    // selection.
    EXPECT_TRUE(fakeCallsOf("retrievewin.hide").empty());
    EXPECT_TRUE(app.codes.empty());
    // Closing the function with no run.
    ctl.cgListenToInforms(INF_RETRIEVE_CANCEL, nullptr);
    // The supervisor hears the same closing code as after a completed run.
    EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{INF_CLOSE_RETRIEVE});
}

}   // namespace
