// The restore controller against the loopback server, headless: what was
// backed up comes back to another place equal to the original, a directory
// takes the no-query road and a file the classic one, replace-all answered
// once asks no more, and a restore cut by a lost session is kept by the
// server, restarted to completion or cancelled.
#include "tests/gui/controllers/support/backupscenario.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/fake/fakerestorewin.h"
#include "gui/controllers/restorectl.h"
#include "gui/controllers/reststats.h"
#include "gui/controllers/servertree.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

std::vector<unsigned> boxes()
{
    std::vector<unsigned> out;
    for (const FakeCall& c : fakeCallsOf("msgAlertBoxNLS")) out.push_back(c.msg);
    return out;
}

class RestoreController : public BackupScenario {
protected:
    std::string dst;   // where a restore goes

    void SetUp() override
    {
        BackupScenario::SetUp();
        if (HasFatalFailure()) return;
        fakeClearRestoreWindow();
        // A tree of directories, empty and large files, with modes and times of their own.
        dir("/tree");
        dir("/tree/sub");
        dir("/tree/sub/deep");
        dir("/tree/empty");
        for (int i = 0; i < 12; i++)
            file("/tree/sub/f" + std::to_string(i), std::string(size_t(50 + 997 * i), char('a' + i)));
        file("/tree/a.txt", "alpha\n");
        file("/tree/big", std::string(200000, 'z'));
        file("/tree/sub/deep/zero", "");
        ASSERT_EQ(chmod((fsRoot + "/tree/a.txt").c_str(), 0640), 0);
        ASSERT_EQ(chmod((fsRoot + "/tree/sub").c_str(), 0711), 0);
        struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (fsRoot + "/tree/big").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        ASSERT_EQ(utimensat(AT_FDCWD, (fsRoot + "/tree/sub/deep").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

        DcgBackupController backup(&app, nullptr, nullptr, s);
        backup.cgListenToInforms(INF_BACKUP_START, nullptr);
        select(backup.cgGetTree(), "/tree");
        DcgBaOptions o = fakeBackupOptions();
        for (uint8_t i = 0; i < 3; i++)
            if (o.choices[i].type == BT_SELECTIVE) o.choice = i;
        fakeSetBackupOptions(o);
        backup.cgListenToInforms(INF_BACKUP_RUN, nullptr);
        ASSERT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_RUN_COMPLETED});
        fakeReset();
        fakeProgressReset();
        app.codes.clear();
    }

    // Restores the nodes named below the fixture file system to dst, under
    // their path below the file space.
    void restore(DcgRestoreController& ctl, const std::vector<std::string>& rels)
    {
        if (!ctl.cgGetTree()) ctl.cgListenToInforms(INF_RESTORE_OPEN, nullptr);
        ASSERT_NE(ctl.cgGetTree(), nullptr);
        for (const std::string& r : rels) select(ctl.cgGetTree(), r);
        DcgRestoreDestOptions d = cgDefaultDestOptions(FUNC_RESTORE);
        d.inPlace = 0;
        mkdir(dst.c_str(), 0755);
        snprintf(d.path, sizeof d.path, "%s", dst.c_str());
        d.keepPathBelowSelection = 0;
        d.keepCompletePath = 1;
        fakeSetRestoreDestination(d);
        ctl.cgListenToInforms(INF_RESTORE_RUN, nullptr);
    }
    std::string copyOf(const std::string& rel) { return dst + rel; }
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
        dst = top.file(std::string("dst") + (c.noQuery ? "-nqr" : "-classic"));
        size_t nqr = journalCount("NoQueryRestore"), rtrv = journalCount("ObjRtrv");
        DcgRestoreController ctl(&app, nullptr, nullptr, s);
        restore(ctl, {c.selected});
        EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_RESTORE_COMPLETED});
        EXPECT_EQ(journalCount("NoQueryRestore") > nqr, c.noQuery) << server.journal();
        EXPECT_EQ(journalCount("ObjRtrv") > rtrv, !c.noQuery) << server.journal();
        if (c.noQuery) {
            EXPECT_EQ(treeDiff(c.selected), "");
        } else {
            EXPECT_EQ(zqtReadFile(copyOf(c.selected)), zqtReadFile(fsRoot + c.selected));
        }
        EXPECT_EQ(ctl.cgGetStats()->cgGetStatus().failed, 0u);
        // Closing the progress window closes the function (GUITREEVIEWAFTERBACKUP is off).
        fakeProgressPress(INF_PROGRESS_CLOSE);
        EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{INF_CLOSE_RESTORE});
        fakeReset();
        app.codes.clear();
    }
}

}   // namespace
