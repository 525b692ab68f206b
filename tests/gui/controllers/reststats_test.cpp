// The restore statistics fed scripted engine callbacks: masks and counters
// of each kind, the replies of the file-exists, access and mount
// questions, every disk-full object counted, and the skip handshake.
#include "gui/controllers/activityctl.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/reststats.h"
#include "gui/controllers/winseam.h"
#include "gui/controllers/fake/fakeactivity.h"
#include "gui/controllers/fake/fakewindows.h"
#include "engine/restobj.h"
#include "runtime/int64.h"
#include "runtime/retcodes.h"
#include "tests/support/sessiontest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// One restore's statistics with the window and the callback record they need, without server or
// engine. A test changes rec or attr, sends kinds through cb() and reads the reply, the last
// window update and the counters.
struct Restore {
    // Members are built in this order and destroyed in reverse, so the supervisor exists before
    // the two that hold its address and outlives them.
    DcgBaseController     sup;
    DcgActivityController activity{&sup};
    DcgRestoreStats       stats{&sup, nullptr, FUNC_RESTORE, true, nullptr};
    Attrib                attr{};
    rCallBackData         rec{};

    Restore()
    {
        fakeReset();
        fakeProgressReset();
        activity.cgCreateActivityWindow(ACT_RESTORE, nullptr, nullptr);
        stats.cgInitRestoreStatus(15183);
        stats.cgSetActivityView(&activity);
        // The second reset drops what opening the window and the first status recorded, so a test
        // sees just the updates of its own callbacks.
        fakeProgressReset();
        rec.destFs = "/dest";
        rec.destHl = "/dir";
        rec.destLl = "/f";
        rec.hl = "/dir";
        rec.ll = "/f";
        rec.attrib = &attr;
        // With 1 an existing file leads to the dialog; the file-exists test puts 2, 3 and 4 here
        // to get replies without it.
        rec.replace = 1;
    }
    // The view is taken down in the destructor's body, while the activity controller it belongs to
    // is still alive.
    ~Restore() { stats.cgDestroyActivityView(); }
    int cb(int kind, int rc = 0, uint64_t bytes = 0, int subkind = 0)
    {
        // The callback is static and finds its object through the third argument. Byte counts are
        // handed over in the packed form, which pkFrom64 makes.
        return DcgRestoreStats::cgRestStatusCallbackInterface(kind, &rec, &stats, rc, pkFrom64(bytes), 0.25, subkind);
    }
    // Needs at least one update since the last reset, because back() on an empty list is
    // undefined.
    const FakeRestoreUpdate& last() const { return fakeRestoreUpdates().back(); }
    std::string counts() const
    {
        const DcgRestoreStatus& s = stats.cgGetStatus();
        return "p=" + std::to_string(s.processed) + " r=" + std::to_string(s.restored) + " f=" + std::to_string(s.failed);
    }
};

// The steps share one Restore and the counters add up, so each expected text depends on the rows
// above it; a new row changes the ones that follow.
TEST(RestoreStats, ScriptedCallbacksGiveTheMasksCountersAndReplies)
{
    Restore r;
    r.attr.size = pkFrom64(100);
    struct Step { const char* what; int kind; int rc; int reply; unsigned mask; const char* counts; };
    // The first object differs from the second by 0x4000 in the mask. A skip has the mask of a
    // failure but raises only p, while unavailable data raises f and leaves p at 5. The read-only
    // case turns code 106 into the reply 142.
    const Step steps[] = {
        {"start", 1, 0, RC_CONTINUE, 0x4000, "p=0 r=0 f=0"},
        {"first object", 2, 0, RC_CONTINUE, 0x53e0, "p=0 r=0 f=0"},
        {"second object", 2, 0, RC_CONTINUE, 0x13e0, "p=0 r=0 f=0"},
        {"plain data", 10, 0, RC_CONTINUE, 0xc20, "p=0 r=0 f=0"},
        {"restored", 3, 0, RC_CONTINUE, 0x5, "p=1 r=1 f=0"},
        {"failed", 4, 104, RC_CONTINUE, 0xb, "p=2 r=1 f=1"},
        {"skipped", 4, RC_SKIPPED, RC_CONTINUE, 0xb, "p=3 r=1 f=1"},
        {"disk full", 6, 111, 111, 0xb, "p=4 r=1 f=2"},
        {"disk full again", 6, 111, 111, 0xb, "p=5 r=1 f=3"},
        {"data unavailable", 11, 14, RC_CONTINUE, 0xa, "p=5 r=1 f=4"},
        {"read only", 12, 106, 142, 0xb, "p=6 r=1 f=5"},
        {"too large", 14, 166, RC_CONTINUE, 0xb, "p=7 r=1 f=6"},
        {"waiting for files", 16, 0, RC_CONTINUE, 0x4000, "p=7 r=1 f=6"},
        {"session lost", 20, 0, RC_CONTINUE, 0x4002, "p=7 r=1 f=6"},
        {"reconnect wait", 21, 0, RC_CONTINUE, 0x4020, "p=7 r=1 f=6"},
        {"reconnect done", 24, 0, RC_CONTINUE, 0x4000, "p=7 r=1 f=6"},
    };
    for (const Step& s : steps) {
        size_t before = fakeRestoreUpdates().size();
        EXPECT_EQ(r.cb(s.kind, s.rc, 10, RM_DATA_PLAIN), s.reply) << s.what;
        // Each step must give exactly one update; the assert also makes sure that last() below
        // reads this step's and not an older one.
        ASSERT_EQ(fakeRestoreUpdates().size(), before + 1) << s.what;
        EXPECT_EQ(r.last().mask, s.mask) << s.what << std::hex << " got 0x" << r.last().mask;
        EXPECT_EQ(r.counts(), s.counts) << s.what;
    }
    // Every disk-full object is in the failed list, as are the other failures; a skip is not.
    const DcgRestoreStatus& st = r.stats.cgGetStatus();
    ASSERT_NE(st.failedList, nullptr);
    // Six entries: the plain failure, disk full twice, unavailable data, read only and too large.
    // This agrees with f=6 of the last step.
    EXPECT_EQ(st.failedList->count, 6u);
    // Kinds with no update of their own.
    for (int kind : {9, 13, 18, 19, 15}) {
        size_t before = fakeRestoreUpdates().size();
        EXPECT_EQ(r.cb(kind), RC_CONTINUE) << kind;
        EXPECT_EQ(fakeRestoreUpdates().size(), before) << kind;
    }
}

TEST(RestoreStats, FileExistsRepliesFromTheReplaceModeOrTheDialog)
{
    struct Case { const char* what; uint8_t replace; int dialog; int reply; bool asked; uint32_t processed; };
    // 141 replaces and 142 skips. A replaced file isn't counted as processed at this point,
    // whereas a skipped or cancelled one is.
    const Case cases[] = {
        {"replace all", 2, 0, 141, false, 0},
        {"replace after reset", 4, 0, 141, false, 0},
        {"skip all", 3, 0, 142, false, 1},
        {"asked: replace", 1, 141, 141, true, 0},
        {"asked: replace all", 1, 904, 904, true, 0},
        {"asked: skip", 1, 142, 142, true, 1},
        {"asked: cancel", 1, RC_USER_ABORT, RC_USER_ABORT, true, 1},
    };
    for (const Case& c : cases) {
        // A fresh object per case starts the counters at zero, and its constructor clears the
        // dialog answer of the case before.
        Restore r;
        r.rec.replace = c.replace;
        if (c.asked) fakeAnswer("DFileExistsDialog", c.dialog);
        EXPECT_EQ(r.cb(RM_CB_EXISTS), c.reply) << c.what;
        EXPECT_EQ(fakeCallsOf("DFileExistsDialog").size(), c.asked ? 1u : 0u) << c.what;
        EXPECT_EQ(r.stats.cgGetStatus().processed, c.processed) << c.what;
    }
}

TEST(RestoreStats, AccessDeniedMapsTheDialogsAnswersAndCountsWhatIsLeft)
{
    struct Case { const char* what; uint32_t noMore; int dialog; int reply; uint32_t failed; };
    // The single answers are translated for the engine, 141 to 143 and 142 to 144, while 904 and
    // 905 pass through unchanged. Failed rises where the file is left as it is, also when
    // noMoreDenied answers without a dialog.
    const Case cases[] = {
        {"no more questions", 1, 0, 144, 1},
        {"overwrite", 0, 141, 143, 0},
        {"leave", 0, 142, 144, 1},
        {"overwrite all", 0, 904, 904, 0},
        {"leave all", 0, 905, 905, 1},
    };
    for (const Case& c : cases) {
        Restore r;
        r.rec.noMoreDenied = c.noMore;
        if (!c.noMore) fakeAnswer("DFileExistsDialog.access", c.dialog);
        EXPECT_EQ(r.cb(RM_CB_ACCESS_DENIED, 13), c.reply) << c.what;
        EXPECT_EQ(r.stats.cgGetStatus().failed, c.failed) << c.what;
    }
}

TEST(RestoreStats, ObjectProgressMountPromptAndSkip)
{
    Restore r;
    r.attr.size = pkFrom64(100000);
    r.cb(RM_CB_OPENING);
    r.cb(RM_CB_PROGRESS, 0, 25000, RM_DATA_EXPANDED);
    EXPECT_EQ(r.last().mask, 0x2020u) << "expanded bytes count for the object, not the transfer";
    // 25000 of 100000 bytes give 25 percent.
    EXPECT_EQ(r.last().status.objectPercent, 25u);
    EXPECT_EQ(pkTo64(r.last().status.bytesTransferred), 0u);

    // At this size the percent bit 0x2000 stays off, although 1000 bytes have arrived.
    r.attr.size = pkFrom64(32766);
    r.cb(RM_CB_OPENING);
    r.cb(RM_CB_PROGRESS, 0, 1000, RM_DATA_PLAIN);
    EXPECT_EQ(r.last().mask & 0x2000u, 0u) << "a small object shows no percent";

    // Opening the next object ends the flow of data, so the skip button finds nothing to interrupt
    // until the next progress callback.
    r.cb(RM_CB_OPENING);
    fakeReset();
    EXPECT_EQ(r.stats.cgHandleSkipButton("/f", false), 0);
    EXPECT_TRUE(fakeCallsOf("msgAlertBoxString").empty()) << "no question while no data flows";
    r.cb(RM_CB_PROGRESS, 0, 10, RM_DATA_PLAIN);
    // The second button declines. No answer is scripted for the later press, and that one goes
    // through as a yes.
    fakeAnswer("msgAlertBoxString", MB_BUTTON_SECOND);
    EXPECT_EQ(r.stats.cgHandleSkipButton("/f", false), 0) << "declined";
    EXPECT_EQ(r.cb(RM_CB_PROGRESS, 0, 10, RM_DATA_PLAIN), RC_CONTINUE);
    EXPECT_EQ(r.stats.cgHandleSkipButton("/f", false), RC_SKIPPED);
    // The button only notes the skip; the engine learns of it as the reply to the next callback,
    // which also clears the note.
    EXPECT_EQ(r.cb(RM_CB_PROGRESS, 0, 10, RM_DATA_PLAIN), RC_SKIPPED);
    EXPECT_EQ(r.cb(RM_CB_PROGRESS, 0, 10, RM_DATA_PLAIN), RC_CONTINUE) << "answered once";
    // Two questions for three presses, as the one before any data asked nothing.
    EXPECT_EQ(fakeCallsOf("msgAlertBoxString").size(), 2u);

    fakeAnswer("DMountPromptDialog", 910);
    EXPECT_EQ(r.cb(RM_CB_MEDIA_WAIT), 910);
}

TEST(RestoreStats, ARunThatRestoredNothingEndsWithoutEvents)
{
    Restore r;
    r.stats.cgFinalStats();
    EXPECT_EQ(r.last().mask, 0x41e1u);
    // After the stop, the next callback returns the abort to the engine and the statistics
    // remember it.
    fakeProgressStop();
    EXPECT_EQ(r.cb(RM_CB_OPENING), RC_USER_ABORT);
    EXPECT_TRUE(r.stats.cgWasAborted());
}

}   // namespace
