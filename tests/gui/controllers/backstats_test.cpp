// The backup statistics fed scripted engine callbacks: the masks and
// counters the progress window receives, the skip handshake, failures and
// delete after archive, against the recording fake windows.
#include "tests/gui/controllers/support/runfixture.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/winseam.h"
#include "fileaccess/fioattrlocal.h"
#include "messages/msgnames.h"
#include "runtime/int64.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "tests/support/sessiontest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Callbacks go in through the fixture's cb as a code and a record, and each test reads what comes
// out: the return code that answers the engine, and the mask and status of the latest window
// update. The code decides which kind of record belongs to it, for example an item for 64, 65, 66
// and 68 and a timer for 67. Counters and the current status build up inside one fixture, so the
// order of calls matters, and a case that needs clean values creates its own.
std::string counters(const DcgBackupStatus& s)
{
    std::string d = fakeDescribe(s);
    // Keeps only the counters in front of the byte figures. Without the marker find gives npos and
    // the whole text is returned.
    return d.substr(0, d.find(" bytes="));
}

std::string text(unsigned msg)
{
    char t[NL_MSGBUF_LEN] = "";
    // One empty insert is passed, so the result equals a status text whose insert is empty or that
    // has none.
    nlsprintf(t, msg, "");
    return t;
}

TEST(BackupStats, ScriptedCallbacksGiveTheMasksAndCountersOfEachStep)
{
    RunFixture run;
    Records& r = run.rec;
    int32_t drive4[3] = {1, 0, 4};
    // One record serves all five reconnect callbacks, 72 to 82.
    tlReconnectRecord wait{2, 0, 0, "00:01:30"};
    struct Step {
        const char* what;
        int         code;
        void*       record;
        unsigned    mask;
        const char* counters;
    };
    TxnBlock* excluded = r.item(1);
    excluded->rc = RC_OBJECT_EXCLUDED;
    TxnBlock* failed = r.item(1);
    failed->rc = RC_FILE_CHANGED;
    TxnBlock* compressed = r.item(TL_KIND_BACK_FILE);
    // The pairs hold the high part first, so this is 100 bytes, as the conversion with pkTo64
    // further down also shows.
    compressed->bytesSent = {0, 100};
    compressed->bytesWire = {0, 40};
    // The counters run on from step to step, so a step cannot be moved or dropped without changing
    // the expectations after it. The mask belongs to its own step: 0x10000 is in the first start
    // and not in the second, and likewise in the first processed object and not in the second,
    // because an unchanged status is not announced again.
    const Step steps[] = {
        {"first object start", 64, r.item(1), 0x113e0, "p=0 e=0 s=0 f=0 d=0 r=0 u=0"},
        {"second start: status not announced", 64, r.item(1), 0x13e0, "p=0 e=0 s=0 f=0 d=0 r=0 u=0"},
        {"data verb of a small object", 67, r.timer(TL_TP_DATA_VERB, 40, 0.5), 0xc20, "p=0 e=0 s=0 f=0 d=0 r=0 u=0"},
        {"transaction timer", 67, r.timer(TL_TP_TXN, 0, 0, 0), 0x20, "p=0 e=0 s=0 f=0 d=0 r=0 u=0"},
        {"committed backup, 40 of 100 bytes", 65, compressed, 0x4005, "p=0 e=0 s=1 f=0 d=0 r=0 u=0"},
        {"committed expire", 65, r.item(TL_KIND_BACK_EXPIRE), 0x3, "p=0 e=1 s=1 f=0 d=0 r=0 u=0"},
        {"committed archive delete", 65, r.item(TL_KIND_ARCH_DELETE), 0x80001, "p=0 e=1 s=1 f=0 d=1 r=0 u=0"},
        {"committed rebind", 65, r.item(TL_KIND_BACK_REBIND), 0x40001, "p=0 e=1 s=1 f=0 d=1 r=1 u=0"},
        {"committed attribute update", 65, r.item(TL_KIND_BACK_UPDATTR), 0x20001, "p=0 e=1 s=1 f=0 d=1 r=1 u=1"},
        {"committed kind of no count", 65, r.item(TL_KIND_BACK_MOUNT + 40), 0x1, "p=0 e=1 s=1 f=0 d=1 r=1 u=1"},
        {"excluded object", 66, excluded, 0x1, "p=0 e=1 s=1 f=0 d=1 r=1 u=1"},
        {"failed object", 66, failed, 0x8009, "p=0 e=1 s=1 f=1 d=1 r=1 u=1"},
        {"first processed: inspecting", 68, r.item(1, "/fs", "/d", "/p1"), 0x101e1, "p=1 e=1 s=1 f=1 d=1 r=1 u=1"},
        {"second processed", 68, r.item(1, "/fs", "/d", "/p2"), 0x1e1, "p=2 e=1 s=1 f=1 d=1 r=1 u=1"},
        {"session lost", 72, &wait, 0x18000, "p=2 e=1 s=1 f=1 d=1 r=1 u=1"},
        {"reconnect wait", 73, &wait, 0x10020, "p=2 e=1 s=1 f=1 d=1 r=1 u=1"},
        {"reconnected", 80, &wait, 0x18000, "p=2 e=1 s=1 f=1 d=1 r=1 u=1"},
        {"resent", 81, &wait, 0x18000, "p=2 e=1 s=1 f=1 d=1 r=1 u=1"},
        {"reconnect done", 82, &wait, 0x10000, "p=2 e=1 s=1 f=1 d=1 r=1 u=1"},
        {"system objects starting", 83, drive4, 0x10000, "p=2 e=1 s=1 f=1 d=1 r=1 u=1"},
    };
    for (const Step& s : steps) {
        size_t before = fakeBackupUpdates().size();
        EXPECT_EQ(run.cb(s.code, s.record), RC_CONTINUE) << s.what;
        // Exactly one update for each callback is required first; otherwise last() would hand back
        // the previous step's update and the checks below would test the wrong one.
        ASSERT_EQ(fakeBackupUpdates().size(), before + 1) << s.what;
        EXPECT_EQ(run.last().mask, s.mask) << s.what << std::hex << " got 0x" << run.last().mask;
        EXPECT_EQ(counters(run.last().status), s.counters) << s.what;
    }
    const DcgBackupStatus& st = run.stats.cgGetStatus();
    // 40 of 100 bytes went over the wire, so (100 - 40) * 100 / 100 = 60 percent was saved.
    EXPECT_EQ(st.compression, 60);
    EXPECT_EQ(pkTo64(st.bytesTransferred), 40u);
    // The data verb's 0.5 seconds are kept in microseconds: 0.5 * 1,000,000.
    EXPECT_DOUBLE_EQ(st.transferMicro, 500000.0);
    EXPECT_EQ(st.statusText, text(MSG_GUI_STATUS_SYSTEM_STARTING));
    EXPECT_STREQ(st.lastError, " ");
    ASSERT_NE(st.failedList, nullptr);
    EXPECT_EQ(st.failedList->count, 1u) << "the excluded object is not listed";
    auto* info = static_cast<FailedObjInfo*>(st.failedList->head->data);
    EXPECT_EQ(info->msgNum, DpsRCMap::ciMap(RC_FILE_CHANGED));
    // The name in the list is the file space, directory and file parts joined together.
    EXPECT_STREQ(info->fullName, "/fs/dir/f");

    // A status kind that shows nothing gives no update.
    int32_t drive6[3] = {1, 0, 6};
    size_t before = fakeBackupUpdates().size();
    EXPECT_EQ(run.cb(83, drive6), RC_CONTINUE);
    EXPECT_EQ(fakeBackupUpdates().size(), before);
}

TEST(BackupStats, ObjectProgressOnlyForFilesOfTheThresholdOrMore)
{
    struct Case { const char* what; uint64_t size; int objKind; bool progress; };
    // The limit is 32767 bytes inclusive, tried on both sides. The directory is far above it and
    // is ruled out by its kind alone.
    const Case cases[] = {
        {"32767-byte file", 32767, 1, true},
        {"32766-byte file", 32766, 1, false},
        {"large directory", 1000000, 2, false},
    };
    for (const Case& c : cases) {
        RunFixture run;
        run.cb(64, run.rec.item(1, "/fs", "/d", "/x", c.size, c.objKind));
        run.cb(67, run.rec.timer(TL_TP_READ, 8192));
        EXPECT_EQ((run.last().mask & 0x2000) != 0, c.progress) << c.what;
        // The percentage is a whole number: 8192 * 100 / 32767 = 25. Without progress it stays 0.
        EXPECT_EQ(run.last().status.objectPercent, c.progress ? 8192 * 100 / c.size : 0) << c.what;
    }
}

TEST(BackupStats, NamesFollowTheFirstFiftyProcessedThenEveryFiftieth)
{
    RunFixture run;
    std::vector<std::string> names;
    for (int i = 1; i <= 150; i++) {
        std::string n = "/o" + std::to_string(i);
        run.cb(68, run.rec.item(1, "/fs", "/d", n.c_str()));
        // The index is one below the object's number: names[74] is the status after the 75th
        // object, which still shows the 50th.
        names.push_back(run.stats.cgGetStatus().name);
    }
    EXPECT_EQ(names[49], "/o50");
    EXPECT_EQ(names[74], "/o50") << "the 75th does not change the names";
    EXPECT_EQ(names[99], "/o100");
    EXPECT_EQ(names[149], "/o150");
}

TEST(BackupStats, CompressionPercentMayGoNegative)
{
    RunFixture run;
    TxnBlock* t = run.rec.item(TL_KIND_BACK_FILE);
    t->bytesSent = {0, 100};
    // More bytes on the wire than in the file: (100 - 150) * 100 / 100 = -50. The value is not
    // held at zero.
    t->bytesWire = {0, 150};
    run.cb(65, t);
    EXPECT_EQ(run.stats.cgGetStatus().compression, -50);
}

// The user presses Skip inside the update of a timer callback, as the
// window dispatches its events there.
TEST(BackupStats, AConfirmedSkipAnswersExactlyOneTimerCallback)
{
    RunFixture run;
    run.cb(64, run.rec.item(1, "/fs", "/dir", "/big", 1 << 20));
    // The fake window returns the skip from within its update, so the press arrives while the
    // timer callback is still running and that same callback must answer it.
    fakeAnswer("activity.high.update", INF_PROGRESS_SKIP);
    EXPECT_EQ(run.cb(67, run.rec.timer(TL_TP_DATA_VERB, 4096)), RC_SKIPPED);
    EXPECT_EQ(run.sup.skipAnswers, std::vector<int>{RC_SKIPPED});
    auto asked = fakeCallsOf("msgAlertBoxString");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].type, MB_QUESTION);
    EXPECT_NE(asked[0].text.find("/fs/dir/big"), std::string::npos) << asked[0].text;
    // The skip is used up by one answer. If it stayed set, the engine would be told to skip again
    // on later callbacks.
    EXPECT_EQ(run.cb(67, run.rec.timer(TL_TP_DATA_VERB, 4096)), RC_CONTINUE);
    EXPECT_EQ(run.cb(67, run.rec.timer(TL_TP_DATA_VERB, 4096)), RC_CONTINUE);
}

TEST(BackupStats, SkipIsOnlyAskedWhileDataFlowsAndADeclinedSkipChangesNothing)
{
    RunFixture run;
    run.cb(68, run.rec.item(1));   // inspecting
    EXPECT_EQ(run.stats.cgHandleSkipButton("/x"), 0);
    run.cb(67, run.rec.timer(TL_TP_TXN, 0, 0, 0));   // a transaction, not data
    EXPECT_EQ(run.stats.cgHandleSkipButton("/x"), 0);
    // The handler returns 0 both when it does not ask and when the user declines, so only the
    // missing box shows that no question was put.
    EXPECT_TRUE(fakeCallsOf("msgAlertBoxString").empty());

    run.cb(67, run.rec.timer(TL_TP_DATA_VERB, 10));
    fakeAnswer("msgAlertBoxString", MB_BUTTON_SECOND);
    EXPECT_EQ(run.stats.cgHandleSkipButton("/x"), 0);
    EXPECT_EQ(run.cb(67, run.rec.timer(TL_TP_DATA_VERB, 10)), RC_CONTINUE);
}

TEST(BackupStats, StopEndsTheRunWithTheStoppedText)
{
    RunFixture run;
    EXPECT_EQ(run.cb(64, run.rec.item(1)), RC_CONTINUE);
    fakeProgressStop();
    // The stop is pressed between two callbacks and takes effect as the answer to the next one.
    EXPECT_EQ(run.cb(67, run.rec.timer(TL_TP_DATA_VERB, 10)), RC_USER_ABORT);
    EXPECT_TRUE(run.stats.cgWasAborted());
    run.stats.cgFinalStats();
    EXPECT_EQ(run.last().mask, 0x109e1u);
    EXPECT_EQ(std::string(run.last().status.statusText), text(MSG_GUI_STATUS_STOPPED));
}

TEST(BackupStats, MediaWaitAsksOrShowsTheWaitTextAtTheNextStart)
{
    RunFixture run;
    TxnBlock* ask = run.rec.item(1, "/fs", "/d", "/t");
    fakeAnswer("DMountPromptDialog", 910);
    // The dialog's answer goes back to the engine unchanged.
    EXPECT_EQ(run.cb(70, ask), 910);
    ASSERT_EQ(fakeCallsOf("DMountPromptDialog").size(), 1u);
    EXPECT_EQ(fakeCallsOf("DMountPromptDialog")[0].text, "/fs/d/t");

    TxnBlock* inform = run.rec.item(1);
    // The record's rc separates the two forms: as created it opens the dialog, with 1 it only
    // leaves a note for the next start.
    inform->rc = 1;
    EXPECT_EQ(run.cb(70, inform), RC_CONTINUE);
    run.cb(64, run.rec.item(1));
    // The same mask as an ordinary first start, so the wait shows in the text alone.
    EXPECT_EQ(run.last().mask, 0x113e0u);
    EXPECT_EQ(std::string(run.last().status.statusText), text(MSG_GUI_STATUS_SENDING_AFTER_WAIT));
}

// Delete after archive on real files: only an object that is still what
// was archived goes; one that changed stays and is listed as failed.
TEST(BackupStats, DeleteAfterArchiveDeletesOnlyUnchangedFiles)
{
    TempDir dir;
    auto make = [&](const std::string& name, const std::string& data) {
        std::ofstream(dir.file(name)) << data;
    };
    make("same", "archived as it is");
    make("changed", "archived");
    make("gone", "removed by someone else");
    RunFixture run(nullptr, FUNC_ARCHIVE);
    auto archived = [&](const char* name) {
        TxnBlock* t = run.rec.item(TL_KIND_ARCH_FILE_DEL, dir.path().c_str(), "", name);
        // The attributes are taken at this moment and stand for what was archived. The helper must
        // therefore run before the file is altered or removed.
        EXPECT_EQ(fioGetAttrib(t->spec, &t->attr, 0), 0) << name;
        t->bytesSent = t->attr.size;
        t->bytesWire = t->attr.size;
        return t;
    };
    TxnBlock* same = archived("/same");
    TxnBlock* changed = archived("/changed");
    // The new data is also longer, 25 bytes against 8, so the difference does not rest on the file
    // time alone.
    make("changed", "changed after it was read");
    TxnBlock* gone = archived("/gone");
    unlink(dir.file("gone").c_str());

    EXPECT_EQ(run.cb(65, same), RC_CONTINUE);
    // The bits of a committed file, 0x4005, and of a delete, 0x80001, arrive together in one
    // update.
    EXPECT_EQ(run.last().mask, 0x80000u | 0x4 | 0x4000 | 0x1);
    EXPECT_EQ(access(dir.file("same").c_str(), F_OK), -1) << "the unchanged file is deleted";

    EXPECT_EQ(run.cb(65, changed), RC_CONTINUE);
    EXPECT_EQ(access(dir.file("changed").c_str(), F_OK), 0) << "the changed file stays";
    EXPECT_EQ(run.last().mask & 0x8008u, 0x8008u);
    run.cb(65, gone);

    const DcgBackupStatus& st = run.stats.cgGetStatus();
    // A failed delete does not take back the archive: all three count as sent, and these split
    // into one deleted and two failed.
    EXPECT_EQ(st.sent, 3u);
    EXPECT_EQ(st.deleted, 1u);
    EXPECT_EQ(st.failed, 2u);
    ASSERT_NE(st.failedList, nullptr);
    ASSERT_EQ(st.failedList->count, 2u);
    // The list keeps the order of the failures, so the changed file comes before the missing one.
    auto* first = static_cast<FailedObjInfo*>(st.failedList->head->data);
    EXPECT_EQ(first->msgNum, DpsRCMap::ciMap(RC_FILE_CHANGED));
    EXPECT_EQ(std::string(first->fullName), dir.path() + "/changed");
    EXPECT_STRNE(st.lastError, "");
}

}   // namespace
