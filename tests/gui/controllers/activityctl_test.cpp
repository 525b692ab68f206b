// The activity controller on the fake progress windows: the window of each
// family, the detail switch with its state carried over (also from inside
// an update), the routing of informs and of the session's feedback.
#include "tests/gui/controllers/support/runfixture.h"
#include "runtime/retcodes.h"
#include "tests/support/sessiontest.h"

#include <gtest/gtest.h>

namespace {

// Reduces the fake call log to the order in which backup windows are made, hidden and destroyed.
// The prefix must stand at the very start of the op, so "restactivity." calls are left out.
// Dropping each op that contains ".update" also drops "updateAfterDestroy", which is why the tests
// ask for that one by its full name.
std::vector<std::string> windowCalls()
{
    std::vector<std::string> out;
    for (const FakeCall& c : fakeCalls())
        if (c.op.rfind("activity.", 0) == 0 && c.op.find(".update") == std::string::npos) out.push_back(c.op);
    return out;
}

TEST(ActivityController, APendingStopSurvivesASwitchToLowDetail)
{
    RunFixture run;
    fakeReset();
    // The stop is requested on the high window before any update has reported it, so only the
    // switch can bring it to the low window.
    fakeProgressStop();
    EXPECT_EQ(fakeProgressPress(INF_PROGRESS_LESS), 0);
    EXPECT_EQ(run.activity.cgGetDetail(), ACT_DETAIL_LOW);
    // The order matters: the high window's state is taken while that window still exists, and the
    // low window is created before the high one is destroyed.
    EXPECT_EQ(windowCalls(), (std::vector<std::string>{"activity.high.state", "activity.high.hide",
                                                      "activity.low.create", "activity.high.destroy",
                                                      "activity.low.state", "activity.low.nls"}));
    // The switch makes the statistics send the whole snapshot to the new window.
    EXPECT_EQ(run.sup.codes, std::vector<cgInformCode_t>{INF_PROGRESS_REDISPLAY});
    ASSERT_FALSE(fakeBackupUpdates().empty());
    EXPECT_EQ(run.last().window, "activity.low");
    EXPECT_EQ(run.last().mask, unsigned(BS_ALL));
    EXPECT_EQ(run.cb(64, run.rec.item(1)), RC_USER_ABORT) << "the first update of the new window";
}

TEST(ActivityController, MoreOnTheHighWindowOnlyRedisplays)
{
    RunFixture run;
    fakeReset();
    // The high window already shows full detail, so no window is replaced, yet the supervisor is
    // still asked for a redisplay.
    EXPECT_EQ(fakeProgressPress(INF_PROGRESS_MORE), 0);
    EXPECT_TRUE(windowCalls().empty());
    EXPECT_EQ(run.sup.codes, std::vector<cgInformCode_t>{INF_PROGRESS_REDISPLAY});
    EXPECT_EQ(run.last().window, "activity.high");
    EXPECT_EQ(run.last().mask, unsigned(BS_ALL));
}

// Less pressed inside an update replaces the window whose update runs:
// later updates reach the new window only.
TEST(ActivityController, ASwitchInsideAnUpdateLeavesTheOldWindowAlone)
{
    RunFixture run;
    run.cb(64, run.rec.item(1));
    // The scripted answer makes the high window press Less during its next update, the timer one,
    // so the switch happens while that update is still running.
    fakeAnswer("activity.high.update", INF_PROGRESS_LESS);
    EXPECT_EQ(run.cb(67, run.rec.timer(TL_TP_DATA_VERB, 10)), RC_CONTINUE);
    // Scripted only after the first switch: set earlier, it would be used up by the redisplay on
    // the low window instead of by the next processed item.
    fakeAnswer("activity.low.update", INF_PROGRESS_MORE);
    EXPECT_EQ(run.cb(68, run.rec.item(1)), RC_CONTINUE);
    EXPECT_EQ(run.cb(68, run.rec.item(1)), RC_CONTINUE);
    std::vector<std::string> order;
    for (const FakeBackupUpdate& u : fakeBackupUpdates()) order.push_back(u.window);
    // start, timer, redisplay on low, processed, redisplay on high, processed
    EXPECT_EQ(order, (std::vector<std::string>{"activity.high", "activity.high", "activity.low", "activity.low",
                                               "activity.high", "activity.high"}));
    EXPECT_TRUE(fakeCallsOf("activity.high.updateAfterDestroy").empty());
    EXPECT_TRUE(fakeCallsOf("activity.low.updateAfterDestroy").empty());
    EXPECT_TRUE(fakeCallsOf("activity.high.destroyedTwice").empty());
}

TEST(ActivityController, OtherInformsGoToTheSupervisorWithItsAnswer)
{
    // The answer 7 for one code shows that the controller returns the supervisor's own result and
    // not a fixed 0.
    struct Answering : DcgBaseController {
        std::vector<cgInformCode_t> codes;
        int cgListenToInforms(cgInformCode_t code, void*) override
        {
            codes.push_back(code);
            return code == INF_PROGRESS_VIEW_FAILED ? 7 : 0;
        }
    } sup;
    DcgActivityController a(&sup);
    EXPECT_EQ(a.cgListenToInforms(INF_PROGRESS_VIEW_FAILED, nullptr), 7);
    EXPECT_EQ(a.cgListenToInforms(INF_PROGRESS_CLOSE, nullptr), 0);
    // Without a window a switch does nothing but still asks for the redisplay.
    EXPECT_EQ(a.cgListenToInforms(INF_PROGRESS_LESS, nullptr), 0);
    EXPECT_EQ(a.cgGetDetail(), ACT_DETAIL_NONE);
    // The Less inform itself is not passed up; the supervisor sees INF_PROGRESS_REDISPLAY in its
    // place.
    EXPECT_EQ(sup.codes, (std::vector<cgInformCode_t>{INF_PROGRESS_VIEW_FAILED, INF_PROGRESS_CLOSE,
                                                     INF_PROGRESS_REDISPLAY}));
}

TEST(ActivityController, SnapshotsReachOnlyAWindowOfTheirFamily)
{
    fakeReset();
    fakeProgressReset();
    DcgBaseController sup;
    DcgActivityController a(&sup);
    DcgBackupStatus b{};
    DcgRestoreStatus r{};
    // With no window the snapshot is dropped and the answer is 0; a delivered one answers
    // RC_CONTINUE, which is how the checks below tell the two apart.
    EXPECT_EQ(a.cgUpdateStatus(b, BS_ALL), 0);

    a.cgCreateActivityWindow(ACT_BACKUP, nullptr, nullptr);
    EXPECT_EQ(a.cgUpdateStatus(r, RS_ALL), 0) << "a restore snapshot to a backup window is ignored";
    EXPECT_EQ(a.cgUpdateStatus(b, BS_SENT), RC_CONTINUE);
    // The feedback function is static, so the controller travels as the pointer argument and
    // passes the state on to its current window.
    DcgActivityController::cgSessionFeedBack(sfSending, &a);
    ASSERT_EQ(fakeCallsOf("activity.high.feedback").size(), 1u);
    EXPECT_EQ(fakeCallsOf("activity.high.feedback")[0].type, int(sfSending));

    // The same controller changes family here: backup snapshots, accepted a moment ago, are now
    // ignored and restore ones get through.
    a.cgCreateActivityWindow(ACT_RESTORE, nullptr, nullptr);
    EXPECT_EQ(fakeCallsOf("activity.high.destroy").size(), 1u) << "the old window goes first";
    EXPECT_EQ(a.cgUpdateStatus(b, BS_SENT), 0);
    EXPECT_EQ(a.cgUpdateStatus(r, RS_RESTORED), RC_CONTINUE);
    ASSERT_EQ(fakeRestoreUpdates().size(), 1u);
    EXPECT_EQ(fakeRestoreUpdates()[0].window, "restactivity.high");
    // A switch of detail keeps the family, so the successor is the low restore window.
    a.cgSwitchToLow();
    EXPECT_EQ(a.cgUpdateStatus(r, RS_RESTORED), RC_CONTINUE);
    EXPECT_EQ(fakeRestoreUpdates().back().window, "restactivity.low");

    // The controller outlives its window and must still take snapshots and feedback, since a
    // session may go on reporting after the window has gone.
    a.cgDestroyActivityWindow();
    EXPECT_EQ(a.cgUpdateStatus(r, RS_RESTORED), 0);
    EXPECT_EQ(a.cgGetWindowAsOwner(), nullptr);
    EXPECT_EQ(a.cgGetWindowAsSupervisor(), nullptr);
    DcgActivityController::cgSessionFeedBack(sfIdle, &a);   // no window: nothing happens
    EXPECT_EQ(fakeCallsOf("restactivity.low.feedback").size(), 0u);
}

}   // namespace
