// The informs the five controllers of a run share, headless against the
// loopback server: the window's status texts and filter button, the open
// of a window already open, the cancel that ends the function, the
// progress window's buttons with and without a run, and the return to the
// selection when GUITREEVIEWAFTERBACKUP is on.
#include "tests/gui/controllers/support/backupscenario.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/archivectl.h"
#include "gui/controllers/ardelctl.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/restorectl.h"
#include "gui/controllers/retrievectl.h"
#include "gui/controllers/statusbar.h"
#include "messages/msgnames.h"
#include "runtime/options/optrecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Function {
    const char*    name;
    std::function<DcgBaseController*(DcgBaseController*, Sess_o*)> make;
    cgInformCode_t open, cancel, closed;   // closed: what the supervisor hears
    const char*    window;                 // the fake window's prefix
    size_t         estimates;              // dialogs an estimate opens with nothing selected
};

const std::vector<Function>& functions()
{
    static const std::vector<Function> all = {
        {"backup", [](DcgBaseController* a, Sess_o* s) { return new DcgBackupController(a, nullptr, nullptr, s); },
         INF_BACKUP_START, INF_BACKUP_CANCEL, INF_CLOSE_BACKUP, "backupwin", 0},
        {"archive", [](DcgBaseController* a, Sess_o* s) { return new DcgArchiveController(a, nullptr, nullptr, s); },
         INF_ARCHIVE_START, INF_ARCHIVE_CANCEL, INF_CLOSE_ARCHIVE, "archivewin", 0},
        {"archive delete",
         [](DcgBaseController* a, Sess_o* s) { return new DcgArchiveDeleteController(a, nullptr, nullptr, s); },
         INF_FUNCTION_OPEN, INF_ARCHIVE_DELETE_CANCEL, INF_CLOSE_ARCHIVE_DELETE, "ardelwin", 1},
        {"retrieve", [](DcgBaseController* a, Sess_o* s) { return new DcgRetrieveController(a, nullptr, nullptr, s); },
         INF_RETRIEVE_OPEN, INF_RETRIEVE_CANCEL, INF_CLOSE_RETRIEVE, "retrievewin", 0},
        {"restore", [](DcgBaseController* a, Sess_o* s) { return new DcgRestoreController(a, nullptr, nullptr, s); },
         INF_RESTORE_OPEN, INF_RESTORE_CANCEL, INF_CLOSE_RESTORE, "restorewin", 0},
    };
    return all;
}

std::string op(const Function& f, const char* what) { return std::string(f.window) + "." + what; }

size_t calls(const std::string& op) { return fakeCallsOf(op.c_str()).size(); }

class RunInforms : public BackupScenario {
protected:
    std::unique_ptr<DcgBaseController> start(const Function& f)
    {
        fakeReset();
        fakeProgressReset();
        app.codes.clear();
        return std::unique_ptr<DcgBaseController>(f.make(&app, s));
    }
};

TEST_F(RunInforms, TheWindowHearsItsStatusAndIsOpenedOnceAndCancelledWithTheFunction)
{
    char text[] = "reading /fs";
    for (const Function& f : functions()) {
        SCOPED_TRACE(f.name);
        auto ctl = start(f);
        int filtered = 1;
        // Without a window the texts go nowhere.
        EXPECT_EQ(ctl->cgListenToInforms(INFORM_STATUS_TEXT, text), 0);
        EXPECT_EQ(ctl->cgListenToInforms(INFORM_STATUS_FILTERED, &filtered), 0);
        EXPECT_EQ(calls(op(f, "status")) + calls(op(f, "filtered")), 0u);

        EXPECT_EQ(ctl->cgListenToInforms(f.open, nullptr), 0);
        ASSERT_EQ(calls(op(f, "create")), 1u);
        fakeReset();   // the texts of the tree's loading
        EXPECT_EQ(ctl->cgListenToInforms(INFORM_STATUS_TEXT, text), 0);
        auto status = fakeCallsOf(op(f, "status").c_str());
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ(status[0].text, text);
        EXPECT_EQ(ctl->cgListenToInforms(INFORM_STATUS_FILTERED, &filtered), 0);
        EXPECT_EQ(ctl->cgListenToInforms(INFORM_STATUS_FILTERED, nullptr), 0);
        auto filter = fakeCallsOf(op(f, "filtered").c_str());
        ASSERT_EQ(filter.size(), 1u);
        EXPECT_EQ(filter[0].type, 1);

        // A second open brings the window to the front.
        EXPECT_EQ(ctl->cgListenToInforms(f.open, nullptr), 0);
        EXPECT_EQ(calls(op(f, "create")), 0u);
        EXPECT_EQ(calls(op(f, "front")), 1u);

        fakeReset();
        EXPECT_EQ(ctl->cgListenToInforms(INF_RUN_ESTIMATE, nullptr), 0);
        EXPECT_EQ(calls("DEstimationDialog"), f.estimates);
        // Unknown codes are answered 0 and not passed on.
        EXPECT_EQ(ctl->cgListenToInforms(9999, nullptr), 0);
        EXPECT_TRUE(app.codes.empty());

        EXPECT_EQ(ctl->cgListenToInforms(f.cancel, nullptr), 0);
        EXPECT_EQ(calls(op(f, "destroy")), 1u);
        EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{f.closed});
        fakeReset();
        EXPECT_EQ(ctl->cgListenToInforms(INFORM_STATUS_TEXT, text), 0);
        EXPECT_EQ(calls(op(f, "status")), 0u);
    }
}

TEST_F(RunInforms, TheProgressButtonsWithoutARunDoNothingButClose)
{
    for (bool back : {false, true}) {
        options(s)->guiTreeViewAfterBackup = back ? 1 : 0;
        for (const Function& f : functions()) {
            SCOPED_TRACE(std::string(f.name) + (back ? ", back to the window" : ""));
            auto ctl = start(f);
            ctl->cgListenToInforms(f.open, nullptr);
            char name[] = "/fs/big";
            EXPECT_EQ(ctl->cgListenToInforms(INF_PROGRESS_SKIP, name), 0);
            EXPECT_EQ(ctl->cgListenToInforms(INF_PROGRESS_REDISPLAY, nullptr), 0);
            EXPECT_EQ(ctl->cgListenToInforms(INF_PROGRESS_VIEW_FAILED, nullptr), 0);
            EXPECT_EQ(ctl->cgListenToInforms(INF_FAILED_LIST_GONE, nullptr), 0);
            EXPECT_EQ(calls("failedlist.create"), 0u);
            EXPECT_TRUE(app.codes.empty());

            EXPECT_EQ(ctl->cgListenToInforms(INF_PROGRESS_CLOSE, nullptr), 0);
            if (back) {
                EXPECT_EQ(calls(op(f, "show")), 1u);
                EXPECT_EQ(calls(op(f, "destroy")), 0u);
                EXPECT_TRUE(app.codes.empty());
            } else {
                EXPECT_EQ(calls(op(f, "show")), 0u);
                EXPECT_EQ(calls(op(f, "destroy")), 1u);
                EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{f.closed});
            }
        }
    }
}

// After a backup run the failed list opens over the progress window once with
// the run's count, comes to the front after, and opens anew once the window
// told it is gone; a redisplay updates the progress window. (A selected file
// gone before the run is matched by nothing and so is no failure.)
TEST_F(RunInforms, TheFailedListOfARunOpensOnceAndAgainWhenGone)
{
    file("/ok", "fine");
    file("/gone", "removed after the selection");
    const Function& f = functions()[0];
    auto ctl = start(f);
    auto* backup = static_cast<DcgBackupController*>(ctl.get());
    ctl->cgListenToInforms(f.open, nullptr);
    select(backup->cgGetTree(), "/ok");
    select(backup->cgGetTree(), "/gone");
    ASSERT_EQ(unlink((fsRoot + "/gone").c_str()), 0);
    DcgBaOptions o = fakeBackupOptions();
    for (uint8_t i = 0; i < 3; i++)
        if (o.choices[i].type == BT_SELECTIVE) o.choice = i;
    fakeSetBackupOptions(o);
    ctl->cgListenToInforms(INF_BACKUP_RUN, nullptr);
    ASSERT_NE(backup->cgGetStats(), nullptr);
    unsigned failed = backup->cgGetStats()->cgGetStatus().failed;

    size_t updates = fakeBackupUpdates().size();
    EXPECT_EQ(fakeProgressPress(INF_PROGRESS_REDISPLAY), 0);
    EXPECT_GT(fakeBackupUpdates().size(), updates);

    fakeReset();
    EXPECT_EQ(fakeProgressPress(INF_PROGRESS_VIEW_FAILED), 0);
    auto init = fakeCallsOf("failedlist.init");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].msg, failed);
    EXPECT_EQ(fakeProgressPress(INF_PROGRESS_VIEW_FAILED), 0);
    EXPECT_EQ(calls("failedlist.create"), 1u);
    EXPECT_EQ(calls("failedlist.front"), 1u);
    ctl->cgListenToInforms(INF_FAILED_LIST_GONE, nullptr);
    EXPECT_EQ(fakeProgressPress(INF_PROGRESS_VIEW_FAILED), 0);
    EXPECT_EQ(calls("failedlist.create"), 2u);

    // The close takes the failed list with it and ends the function.
    EXPECT_EQ(fakeProgressPress(INF_PROGRESS_CLOSE), 0);
    EXPECT_EQ(calls("failedlist.destroy"), 1u);
    EXPECT_EQ(backup->cgGetStats(), nullptr);
    EXPECT_EQ(app.codes, std::vector<cgInformCode_t>{f.closed});
}

}   // namespace
