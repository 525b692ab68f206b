// Sending transactions against the loopback server: the decisions after a
// server abort (for one object and several), a file that changes while it
// is sent under each serialization, media waits, out of space with the
// size rule, and a session lost in the middle of a transaction.
#include "engine/txnlist.h"
#include "runtime/retcodes.h"
#include "session/sesscontrol.h"
#include "tests/engine/txntest.h"

namespace {

// add() queues a file under /s with the default class and keeps its Local, whose spec and
// attributes the list is given by pointer. The reference returned stays valid as keep grows,
// because the vector moves the owning pointers and not the objects.
struct TxnSend : TxnServer {
    std::vector<std::unique_ptr<Local>> keep;
    Local& add(const std::string& name, size_t bytes, int kind = TL_KIND_BACK_FILE)
    {
        keep.push_back(file("/s", name, bytes, &mc.def));
        Local& l = *keep.back();
        // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
        // void functions.
        EXPECT_EQ(tlBackObj(list, kind, l.spec, &l.attr), 0) << name;
        return l;
    }
    // Counts the BackIns verbs sent, repeats included, so it measures how often objects were sent
    // and not how many were stored.
    size_t inserts() const
    {
        size_t n = 0;
        for (const auto& v : clientVerbs()) n += v == "BackIns";
        return n;
    }
};

TEST_F(TxnSend, NothingMatchedFailsOneObjectAndSendsSeveralAlone)
{
    bring();
    if (HasFatalFailure()) return;
    newList(256);
    add("/e1", 10);
    add("/e3", 10);
    ASSERT_EQ(tlEnd(list), 0);
    // The first list has stored /e1 and /e3 and is given up before newList makes another. /e2 is
    // never stored, so expiring it finds nothing.
    tlDeleteTransaction(list);

    // Expiring what the server lacks aborts with reason 2: alone it fails,
    // among others each object goes again in a transaction of its own.
    rec = TxnRecorder{};
    newList(256);
    for (const char* n : {"/e1", "/e2", "/e3"}) add(n, 10, TL_KIND_BACK_EXPIRE);
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(rec.names(TL_STATUS_COMMITTED), (std::vector<std::string>{"/e1", "/e3"}));
    EXPECT_EQ(rec.names(TL_STATUS_FAILED), (std::vector<std::string>{"/e2"}));
    EXPECT_EQ(rec.rcs(TL_STATUS_FAILED), (std::vector<int>{RC_ABORT_NO_MATCH}));
    EXPECT_EQ(stored("e1"), 0u);
    EXPECT_EQ(stored("e1", false), 1u);   // inactive now
    std::vector<int> sizes = txnSizes();
    // One transaction for the two stored files and one for each of the three objects sent alone
    // make at least four. The check also guards the iterator arithmetic below.
    ASSERT_GE(sizes.size(), 4u);
    EXPECT_EQ(std::vector<int>(sizes.end() - 3, sizes.end()), (std::vector<int>{1, 1, 1}));

    // The same list is used again after tlEnd. With /e2 as the sole object there is nothing to
    // separate, so it fails with the same code.
    rec = TxnRecorder{};
    add("/e2", 10, TL_KIND_BACK_EXPIRE);
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(rec.rcs(TL_STATUS_FAILED), (std::vector<int>{RC_ABORT_NO_MATCH}));
}

struct AbortCase {
    const char* name;
    int         reason;
    int         end;        // what tlEnd gives
    size_t      inserts;    // BackIns sent
    friend void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }
};

struct ServerAbort : TxnSend, ::testing::WithParamInterface<AbortCase> {};

// The fault hits one transaction, so whatever is sent after it goes through. Reasons 15 and 13
// send both objects twice, 2 + 2 = 4 BackIns, and tlEnd gives 0; reasons 30 and 6 stop after the
// first 2 and tlEnd returns the reason itself.
TEST_P(ServerAbort, FollowsTheAbortTable)
{
    const AbortCase& c = GetParam();
    // The session's third transaction is the list's (FSAdd and FSQry come first).
    bring("", "\n[faults 1]\nabort = " + std::to_string(c.reason) + "\naborttxn = 3\n");
    if (HasFatalFailure()) return;
    newList(256);
    add("/a1", 10);
    add("/a2", 10);
    EXPECT_EQ(tlEnd(list), c.end);
    EXPECT_EQ(inserts(), c.inserts);
    EXPECT_EQ(stored("a1"), c.end == 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(TxnSend, ServerAbort,
                         ::testing::Values(AbortCase{"SendAgain", 15, 0, 4},
                                           AbortCase{"LargerEstimate", 13, 0, 4},
                                           AbortCase{"Stop", 30, 30, 2},
                                           AbortCase{"Unknown", 6, 6, 2}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(TxnSend, AnObjectAbortedEveryTimeFailsAfterFiveTries)
{
    // Every transaction of the second session is aborted with reason 15 (send again).
    bring("", "\n[faults 2]\nabort = 15\n");
    if (HasFatalFailure()) return;
    // A duration of 0 would mean that reconnecting is not configured. Closing and reopening gives
    // session 2, the one with the fault, while the transactions of bring() ran undisturbed in
    // session 1.
    options(s)->commRestartDuration = 1;
    s->sessClose(s);
    ASSERT_EQ(ReopenSess(s, [](Sess_o*, int, void*, const char*) { return int(RC_CONTINUE); }, nullptr), 0);
    newList(256);
    add("/t1", 10);
    add("/t2", 10);
    // Objects that use up their tries fail one by one through the status callback; the list itself
    // still ends with 0.
    ASSERT_EQ(tlEnd(list), 0);
    // Both objects travel together each time, so five tries give 2 * 5 = 10 BackIns.
    EXPECT_EQ(inserts(), size_t(2 * TL_MAX_TRIES));
    EXPECT_EQ(rec.names(TL_STATUS_FAILED), (std::vector<std::string>{"/t1", "/t2"}));
    EXPECT_EQ(rec.rcs(TL_STATUS_FAILED), (std::vector<int>{15, 15}));
    EXPECT_EQ(stored("t1", false), 0u);
}

struct ChangeCase {
    const char* name;
    uint8_t     serialization;
    size_t      inserts;
    int         committed;   // 1 committed, 0 failed with 153
    friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

struct ChangingFile : TxnSend, ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangingFile, FollowsItsSerialization)
{
    const ChangeCase& c = GetParam();
    bring();
    if (HasFatalFailure()) return;
    // Two retries after the first send make 1 + 2 = 3 BackIns for the two shared serializations.
    // They differ in the end: shared static fails the object after the third, shared dynamic
    // accepts the third although the file changed again. Static and dynamic send once, the one
    // failing and the other committing.
    options(s)->maxRetries = 2;   // CHANGINGRETRIES
    mc.defBack.serialization = c.serialization;
    newList(256);
    // The file grows after every data verb, so every send sees it change.
    const std::string path = tree.path() + "/s/grow";
    // Runs from inside the send, between reading and the check for a change. Appending makes the
    // size differ as well as the time, so the change does not depend on the clock's resolution.
    rec.hook = [&](int code, void*) {
        if (code == TL_STATUS_THROUGHPUT) {
            FILE* f = fopen(path.c_str(), "a");
            fputs("more", f);
            fclose(f);
        }
    };
    add("/grow", 2000);
    EXPECT_EQ(tlEnd(list), 0);
    EXPECT_EQ(inserts(), c.inserts);
    EXPECT_EQ(rec.names(TL_STATUS_COMMITTED).size(), size_t(c.committed));
    if (!c.committed) {
        EXPECT_EQ(rec.rcs(TL_STATUS_FAILED), (std::vector<int>{RC_FILE_CHANGED}));
    }
    EXPECT_EQ(stored("grow"), size_t(c.committed));
}

INSTANTIATE_TEST_SUITE_P(TxnSend, ChangingFile,
                         ::testing::Values(ChangeCase{"Static", TL_SER_STATIC, 1, 0},
                                           ChangeCase{"SharedStatic", TL_SER_SHARED_STATIC, 3, 0},
                                           ChangeCase{"SharedDynamic", TL_SER_SHARED_DYNAMIC, 3, 1},
                                           ChangeCase{"Dynamic", TL_SER_DYNAMIC, 1, 1}),
                         [](const auto& i) { return std::string(i.param.name); });

// Dynamic serialization accepts the changed file, so the archive commits; sawChange is then the
// one sign that the copy may not match the file, which matters for a kind that deletes the file
// afterwards.
TEST_F(TxnSend, AChangedArchiveIsMarkedSoThatItsFileIsKept)
{
    bring();
    if (HasFatalFailure()) return;
    mc.defArch.serialization = TL_SER_DYNAMIC;
    newList(256);
    tlSetTxnType(list, TL_TYPE_ARCHIVE);
    const std::string path = tree.path() + "/s/moving";
    std::vector<int> changed;   // sawChange of each committed item
    rec.hook = [&](int code, void* record) {
        if (code == TL_STATUS_THROUGHPUT) zqtWriteFile(path, "changed while it was read");
        // Read during the callback, while the record is at hand; the test keeps the value and not
        // the pointer.
        if (code == TL_STATUS_COMMITTED) changed.push_back(static_cast<TxnBlock*>(record)->sawChange);
    };
    keep.push_back(file("/s", "/moving", 5000, &mc.def, true));
    ASSERT_EQ(tlArchFile(list, TL_KIND_ARCH_FILE_DEL, keep.back()->spec, &keep.back()->attr, "d"), 0);
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(changed, std::vector<int>{1});
}

struct MediaCase {
    const char* name;
    int         reply;       // to status 70
    int         end;
    int         committed;
    friend void PrintTo(const MediaCase& c, std::ostream* os) { *os << c.name; }
};

struct MediaWait : TxnSend, ::testing::WithParamInterface<MediaCase> {};

// Both files share one transaction, so its abort leads to one question for the two of them.
// RC_CONTINUE sends them again and both commit; the skip reply fails both yet tlEnd gives 0;
// RC_USER_ABORT ends the list with that code and commits neither.
TEST_P(MediaWait, AsksTheFrontEnd)
{
    const MediaCase& c = GetParam();
    // Puts the pool that the default class backs up to on tape, without which no mount would be
    // needed and status 70 would not come.
    bring("tapedestinations = BACKUPPOOL\n");
    if (HasFatalFailure()) return;
    newList(256, 2097152, 0, 1);   // do not wait: the server asks for the mount
    rec.replies[TL_STATUS_MEDIA_WAIT] = c.reply;
    add("/t1", 10);
    add("/t2", 10);
    EXPECT_EQ(tlEnd(list), c.end);
    EXPECT_EQ(rec.names(TL_STATUS_COMMITTED).size(), size_t(c.committed));
    // Also guards the access to element 0 in the next check.
    EXPECT_EQ(rec.rcs(TL_STATUS_MEDIA_WAIT).size(), 1u);   // asked once per abort
    EXPECT_EQ(rec.rcs(TL_STATUS_MEDIA_WAIT)[0], 1);        // TAPEPROMPT off: inform only
    if (c.reply == RC_MEDIA_SKIP_ASK_NO_MORE) {
        EXPECT_EQ(rec.rcs(TL_STATUS_FAILED), (std::vector<int>{RC_SKIPPED, RC_SKIPPED}));
    }
}

INSTANTIATE_TEST_SUITE_P(TxnSend, MediaWait,
                         ::testing::Values(MediaCase{"Wait", RC_CONTINUE, 0, 2},
                                           MediaCase{"Skip", RC_MEDIA_SKIP_ASK_NO_MORE, 0, 0},
                                           MediaCase{"Stop", RC_USER_ABORT, RC_USER_ABORT, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

struct SpaceCase {
    const char* name;
    size_t      bytes;
    uint8_t     noWait;
    int         end;
    int         failed;   // status 66 with 11
    friend void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.name; }
};

struct OutOfSpace : TxnSend, ::testing::WithParamInterface<SpaceCase> {};

// Each size is well above the 100000 bytes of storage, so the server refuses every row and nothing
// is stored. What varies is how the list takes the refusal.
TEST_P(OutOfSpace, FollowsTheSizeRule)
{
    const SpaceCase& c = GetParam();
    // The data go compressed, so that only the announced total exceeds the
    // storage left (reason 11), not the data received (12).
    bring("storagelimit = 100000\n");
    if (HasFatalFailure()) return;
    // Has to be on before the file is sent, or the data received could pass the limit themselves
    // and bring reason 12.
    s->sessSetUint8(s, SI_COMPRESSION, 1);
    newList(256, 2097152 * 4, 0, c.noWait);
    add("/big", c.bytes);
    EXPECT_EQ(tlEnd(list), c.end);
    EXPECT_EQ(rec.rcs(TL_STATUS_FAILED), c.failed ? std::vector<int>{11} : std::vector<int>{});
    EXPECT_EQ(stored("big"), 0u);
}

// The sizes lie on both sides of the 307200 border. Both rows without waiting end with 11 and
// report the object as failed with 11, so the return code alone does not tell a stop from a failed
// object. With waiting allowed the object fails in the same way, but tlEnd gives 0.
INSTANTIATE_TEST_SUITE_P(TxnSend, OutOfSpace,
                         ::testing::Values(SpaceCase{"SmallStops", 307200, 1, 11, 1},
                                           SpaceCase{"LargeFails", 307201, 1, 11, 1},
                                           SpaceCase{"WaitingFails", 307200, 0, 0, 1}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
