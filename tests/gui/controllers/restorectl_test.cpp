// The restore controller against the loopback server, headless: what was
// backed up comes back to another place equal to the original, a directory
// takes the no-query road and a file the classic one, replace-all answered
// once asks no more, and a restore cut by a lost session is kept by the
// server, restarted to completion or cancelled.
#include "tests/gui/controllers/support/backupscenario.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/fake/fakerestorewin.h"
#include "gui/controllers/restorectl.h"
#include "gui/controllers/reststats.h"
#include "gui/controllers/servertree.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <tuple>

namespace {

// Gives the numbers of the message boxes in the order they were shown. Tests compare the whole
// list, so an extra box fails them as much as a missing one.
std::vector<unsigned> boxes()
{
    std::vector<unsigned> out;
    for (const FakeCall& c : fakeCallsOf("msgAlertBoxNLS")) out.push_back(c.msg);
    return out;
}

// Each test starts with /tree already backed up through the real backup controller, and with the
// recorded calls, progress and inform codes emptied, so what a test counts comes from its
// restores.
class RestoreController : public BackupScenario {
protected:
    // A derived fixture must fill this before it calls SetUp of this class, because config()
    // appends it to the configuration the server is started with.
    std::string faults;   // fault switches of the server
    std::string config() override { return scenarioConfig() + faults; }
    std::string dst;   // where a restore goes

    void SetUp() override
    {
        BackupScenario::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone; without this check
        // the tree would be built on a scenario that never came up.
        if (HasFatalFailure()) return;
        fakeClearRestoreWindow();
        // A tree of directories, empty and large files, with modes and times of their own.
        dir("/tree");
        dir("/tree/sub");
        dir("/tree/sub/deep");
        dir("/tree/empty");
        // Sizes and contents differ per file, so swapped or truncated copies show: f0 has 50 bytes
        // of 'a', f11 has 50 + 997 * 11 = 11017 bytes of 'l'.
        for (int i = 0; i < 12; i++)
            file("/tree/sub/f" + std::to_string(i), std::string(size_t(50 + 997 * i), char('a' + i)));
        file("/tree/a.txt", "alpha\n");
        file("/tree/big", std::string(200000, 'z'));
        file("/tree/sub/deep/zero", "");
        ASSERT_EQ(chmod((fsRoot + "/tree/a.txt").c_str(), 0640), 0);
        ASSERT_EQ(chmod((fsRoot + "/tree/sub").c_str(), 0711), 0);
        // Access and modification time get a fixed moment in the past, so a copy that merely
        // carries the time of its creation can't match.
        struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (fsRoot + "/tree/big").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        // The directory's time is set after its file was written, since creating an entry changes
        // the directory's own modification time.
        ASSERT_EQ(utimensat(AT_FDCWD, (fsRoot + "/tree/sub/deep").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

        DcgBackupController backup(&app, nullptr, nullptr, s);
        backup.cgListenToInforms(INF_BACKUP_START, nullptr);
        select(backup.cgGetTree(), "/tree");
        DcgBaOptions o = fakeBackupOptions();
        // The selective choice is found by its type, not by its position among the three.
        for (uint8_t i = 0; i < 3; i++)
            if (o.choices[i].type == BT_SELECTIVE) o.choice = i;
        fakeSetBackupOptions(o);
        backup.cgListenToInforms(INF_BACKUP_RUN, nullptr);
        // Without a completed backup the restore tests would have nothing to compare, so the
        // set-up stops here.
        ASSERT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_RUN_COMPLETED});
        // The backup's own boxes, updates and codes must go, or the tests would count them as the
        // restore's.
        fakeReset();
        fakeProgressReset();
        app.codes.clear();
    }

    // Restores the nodes named below the fixture file system to dst, under
    // their path below the file space.
    void restore(DcgRestoreController& ctl, const std::vector<std::string>& rels)
    {
        // The window is opened only when there is no tree yet. A test can therefore open it first
        // and change the options before it calls this.
        if (!ctl.cgGetTree()) ctl.cgListenToInforms(INF_RESTORE_OPEN, nullptr);
        ASSERT_NE(ctl.cgGetTree(), nullptr);
        for (const std::string& r : rels) select(ctl.cgGetTree(), r);
        DcgRestoreDestOptions d = cgDefaultDestOptions(FUNC_RESTORE);
        d.inPlace = 0;
        // The result is ignored on purpose of reuse: a second restore into the same dst finds the
        // directory already there.
        mkdir(dst.c_str(), 0755);
        snprintf(d.path, sizeof d.path, "%s", dst.c_str());
        d.keepPathBelowSelection = 0;
        // With the complete path kept, /tree/a.txt lands at dst + "/tree/a.txt", which is the
        // place copyOf() and treeDiff() look at.
        d.keepCompletePath = 1;
        fakeSetRestoreDestination(d);
        ctl.cgListenToInforms(INF_RESTORE_RUN, nullptr);
    }
    std::string copyOf(const std::string& rel) { return dst + rel; }
    // Gives an empty text when treecompare exits with 0. Otherwise the text holds the status, both
    // outputs and a listing of dst, so a failing EXPECT_EQ against "" prints the whole difference.
    std::string treeDiff(const std::string& rel)
    {
        ZqtChild c;
        c.argv = {ZQ_SOURCE_DIR "/scripts/treecompare", fsRoot + rel, copyOf(rel)};
        ZqtChildResult r = zqtRunChild(c);
        if (r.status == 0) return "";
        ZqtChild f;
        f.argv = {"find", dst};
        return "status " + std::to_string(r.status) + ": " + r.output + r.error + zqtRunChild(f).output;
    }
};

TEST_F(RestoreController, ADirectoryTakesTheNoQueryRoadAndAFileTheClassicOne)
{
    struct Case {
        const char* selected;
        bool        noQuery;
    } cases[] = {{"/tree", true}, {"/tree/sub/f7", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        // Each case gets a destination of its own, so the file restored second doesn't meet the
        // copy from the first.
        dst = top.file(std::string("dst") + (c.noQuery ? "-nqr" : "-classic"));
        // The journal keeps growing through both cases, so the verbs are judged by their increase
        // over these counts.
        size_t nqr = journalCount("NoQueryRestore"), rtrv = journalCount("ObjRtrv");
        DcgRestoreController ctl(&app, nullptr, nullptr, s);
        restore(ctl, {c.selected});
        EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_RESTORE_COMPLETED});
        // Both verbs are checked in both cases: the expected one must have increased and the other
        // must not, which catches a restore that takes both roads.
        EXPECT_EQ(journalCount("NoQueryRestore") > nqr, c.noQuery) << server.journal();
        EXPECT_EQ(journalCount("ObjRtrv") > rtrv, !c.noQuery) << server.journal();
        if (c.noQuery) {
            EXPECT_EQ(treeDiff(c.selected), "");
        } else {
            // A single file is compared by hash and by size, modification time and mode; st_mode
            // holds the file type along with the permissions.
            struct stat a, b;
            ASSERT_EQ(stat((fsRoot + c.selected).c_str(), &a), 0);
            ASSERT_EQ(stat(copyOf(c.selected).c_str(), &b), 0);
            EXPECT_EQ(sha256(copyOf(c.selected)), sha256(fsRoot + c.selected));
            EXPECT_EQ(std::make_tuple(a.st_size, a.st_mtime, a.st_mode), std::make_tuple(b.st_size, b.st_mtime, b.st_mode));
        }
        EXPECT_EQ(ctl.cgGetStats()->cgGetStatus().failed, 0u);
        // Closing the progress window closes the function (GUITREEVIEWAFTERBACKUP is off).
        fakeProgressPress(INF_PROGRESS_CLOSE);
        EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{INF_CLOSE_RESTORE});
        // The next case compares boxes() with a list of one, so this case's box must be gone by
        // then.
        fakeReset();
        app.codes.clear();
    }
}

TEST_F(RestoreController, ReplaceAllAnsweredOnceAsksNoMore)
{
    dst = top.file("dst");
    {
        // The inner block ends this controller before the second one starts, leaving its files in
        // dst as the ones to be replaced.
        DcgRestoreController first(&app, nullptr, nullptr, s);
        restore(first, {"/tree"});
        ASSERT_EQ(treeDiff("/tree"), "");
    }
    // After the first restore every file of the tree exists in dst. These two also differ in
    // content, so the comparison at the end shows that they were really written again.
    zqtWriteFile(copyOf("/tree/a.txt"), "changed since");
    zqtWriteFile(copyOf("/tree/sub/f3"), "and this one");
    fakeReset();
    DcgRestoreController ctl(&app, nullptr, nullptr, s);
    // The open comes before restore() because the options are copied from the open function;
    // restore() then finds the tree and doesn't open again.
    ctl.cgListenToInforms(INF_RESTORE_OPEN, nullptr);
    DcgRestOptions o = *ctl.cgGetOptions();
    o.prompt = 1;
    o.replace = 0;
    fakeSetRestoreOptions(o);
    // 904 is the dialog's "replace all" answer.
    fakeAnswer("DFileExistsDialog", 904);
    restore(ctl, {"/tree"});
    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_RESTORE_COMPLETED});
    // The whole tree collides with existing files, so one call means that the answer was kept for
    // the files after the first.
    EXPECT_EQ(fakeCallsOf("DFileExistsDialog").size(), 1u);
    EXPECT_EQ(treeDiff("/tree"), "");
}

// The server drops the first session at the fifth object it streams; the
// client does not reconnect by itself.
class CutRestore : public RestoreController {
protected:
    void SetUp() override
    {
        // The text starts with a line break so that the section header stands on a line of its own
        // after the scenario's configuration. It must be set before the base SetUp starts the
        // server.
        faults = "\n[faults 1]\ndropatobject = 5\n";
        RestoreController::SetUp();
        if (HasFatalFailure()) return;
        dst = top.file("dst");
        // This controller ends with SetUp. The tests create new ones, so what they can restart or
        // cancel is what the server kept.
        DcgRestoreController ctl(&app, nullptr, nullptr, s);
        restore(ctl, {"/tree"});
        std::vector<unsigned> shown = boxes();
        ASSERT_EQ(shown.size(), 1u);
        // The cut run must end with one message, and not with the one for success.
        ASSERT_NE(shown[0], MSG_GUI_RESTORE_COMPLETED);
        // The tree must be incomplete here; otherwise a restart that did nothing would pass the
        // later comparison.
        ASSERT_NE(treeDiff("/tree"), "");
        fakeReset();
        app.codes.clear();
    }
};

TEST_F(CutRestore, TheRestartCompletesTheTree)
{
    DcgRestoreController ctl(&app, nullptr, nullptr, s);
    // An answer of 0 goes on with the listed restore.
    fakeAnswer("DRestartableDialog", 0);
    EXPECT_EQ(ctl.cgListenToInforms(INF_RESTORE_RESTARTABLE, nullptr), 0);
    // The number is asserted before the first element is read.
    ASSERT_EQ(fakeRestartSources().size(), 1u);
    EXPECT_NE(fakeRestartSources()[0].find(fsRoot), std::string::npos) << fakeRestartSources()[0];
    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_RESTORE_COMPLETED});
    EXPECT_TRUE(journalHas("resumes at object")) << "the kept restore went on";
    EXPECT_EQ(treeDiff("/tree"), "");
    // The progress window's Close ends the function; the server keeps nothing more.
    fakeProgressPress(INF_PROGRESS_CLOSE);
    EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{INF_CLOSE_RESTORE});
    fakeReset();
    DcgRestoreController again(&app, nullptr, nullptr, s);
    // With the restart completed there is nothing to list, so the same inform answers -1 and shows
    // a box instead of the dialog.
    EXPECT_EQ(again.cgListenToInforms(INF_RESTORE_RESTARTABLE, nullptr), -1);
    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_NO_RESTARTABLE_RESTORE});
}

TEST_F(CutRestore, ACancelRemovesItAndAClosedDialogKeepsIt)
{
    // The order of the cases matters, as both work on the one restore cut in SetUp: the closed
    // dialog has to leave it for the second case to cancel.
    struct Case {
        int      answer;
        unsigned listed;   // restartable restores the next request lists
    } cases[] = {{RC_USER_ABORT, 1}, {RC_CANCEL_RESTORE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        fakeReset();
        size_t cancels = journalCount("CancelRestore");
        DcgRestoreController ctl(&app, nullptr, nullptr, s);
        fakeAnswer("DRestartableDialog", c.answer);
        EXPECT_EQ(ctl.cgListenToInforms(INF_RESTORE_RESTARTABLE, nullptr), -1);
        // boxes()[0] is evaluated only when the check fails, and then the list has an element.
        EXPECT_TRUE(boxes().empty()) << boxes()[0];
        EXPECT_TRUE(fakeCallsOf("restactivity.high.create").empty());
        // The request to the server is expected for the cancel answer alone; closing the dialog
        // must send none.
        EXPECT_EQ(journalCount("CancelRestore", cancels + 1) > cancels, c.answer == RC_CANCEL_RESTORE);
        fakeReset();
        // The follow-up look is aborted too, so that asking what is left doesn't change it.
        fakeAnswer("DRestartableDialog", RC_USER_ABORT);
        DcgRestoreController next(&app, nullptr, nullptr, s);
        next.cgListenToInforms(INF_RESTORE_RESTARTABLE, nullptr);
        // The dialog opens only when there is something to list: one call after the abort, none
        // after the cancel.
        EXPECT_EQ(fakeCallsOf("DRestartableDialog").size(), c.listed);
    }
}

TEST_F(RestoreController, ACancelledOrLinkedDestinationRestoresNothing)
{
    std::string target = top.file("target"), link = top.file("link");
    // The link points to a real, empty directory, so a restore that followed it would leave files
    // there, which the listing at the end would show.
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    options(s)->followsym = 2;   // FOLLOWSYMBOLIC NO
    struct Case {
        const char* what;
        int         answer;   // of the destination dialog
        std::string path;
        // A cancelled dialog shows no box. The refused link shows the message that the return-code
        // map holds for 126, so the case follows the map if that text changes.
        std::vector<unsigned> shown;
    } cases[] = {
        {"cancelled", RC_USER_ABORT, top.file("unused"), {}},
        {"a symbolic link", 0, link, {DpsRCMap::ciMap(126)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeReset();
        size_t nqr = journalCount("NoQueryRestore");
        DcgRestoreController ctl(&app, nullptr, nullptr, s);
        ctl.cgListenToInforms(INF_RESTORE_OPEN, nullptr);
        select(ctl.cgGetTree(), "/tree");
        DcgRestoreDestOptions d = cgDefaultDestOptions(FUNC_RESTORE);
        d.inPlace = 0;
        snprintf(d.path, sizeof d.path, "%s", c.path.c_str());
        fakeSetRestoreDestination(d);
        // With the answer 0 the path set above is accepted and reaches the controller's check;
        // with the abort it is never used.
        fakeAnswer("DRestoreDestinationDialog", c.answer);
        ctl.cgListenToInforms(INF_RESTORE_RUN, nullptr);
        EXPECT_EQ(boxes(), c.shown);
        EXPECT_TRUE(fakeCallsOf("restorewin.hide").empty()) << "the window stays";
        EXPECT_TRUE(app.codes.empty());
        // The count is unchanged in both cases: the run ended before the request for /tree went
        // out.
        EXPECT_EQ(journalCount("NoQueryRestore"), nqr);
    }
    ZqtChild ls;
    ls.argv = {"ls", "-A", target};
    // ls -A leaves out just "." and "..", so no output means an empty directory, hidden files
    // included.
    EXPECT_EQ(zqtRunChild(ls).output, "");
}

// The server needs a volume mounted before the third object it streams.
class MountRestore : public RestoreController {
protected:
    void SetUp() override
    {
        // As with the other faults, this must be in place before the base SetUp starts the server.
        faults = "\n[faults]\nmount = 3\n";
        RestoreController::SetUp();
    }
};

TEST_F(MountRestore, TheMountPromptIsAskedAndWaitingCompletesTheRestore)
{
    // Prompting is switched on in the session's options before the controller is created.
    options(s)->tapePrompt = 1;
    options(s)->msgMode = 1;
    dst = top.file("dst");
    fakeAnswer("DMountPromptDialog", 909);   // wait, and ask no more
    DcgRestoreController ctl(&app, nullptr, nullptr, s);
    restore(ctl, {"/tree"});
    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_RESTORE_COMPLETED});
    auto prompts = fakeCallsOf("DMountPromptDialog");
    // One prompt for the whole restore; the assert also guards the access to prompts[0] below.
    ASSERT_EQ(prompts.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks that the prompt names an
    // object under the destination rather than its source.
    EXPECT_EQ(prompts[0].text.rfind(copyOf("/tree/"), 0), 0u) << prompts[0].text;
    EXPECT_EQ(treeDiff("/tree"), "");
}

}   // namespace
