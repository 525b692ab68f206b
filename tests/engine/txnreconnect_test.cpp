// A transaction whose session is lost: the list reconnects and sends what
// was pending again, so that every object ends on the server once; a
// server that drops the session at the same place every time ends the
// flush with the communication code after a bounded number of reconnects.
#include "engine/txnlist.h"
#include "runtime/retcodes.h"
#include "session/sesscontrol.h"
#include "tests/engine/txntest.h"

namespace {

// The verbs of the sessions: the test's own sends 10 before the list's
// BeginTxnEnhanced, a reconnected one 5; the second BackIns of the list
// is then verb 14 and verb 9.
constexpr const char* kDropFirst = "\n[faults 1]\ncloseafter = 14\n";
constexpr const char* kDropAlways = "\n[faults]\ncloseafter = 9\n";

struct TxnReconnect : TxnServer {
    std::vector<std::unique_ptr<Local>> keep;
    void sendTwo()
    {
        options(s)->commRestartDuration = 1;
        options(s)->commRestartInterval = 0;
        newList(256);
        for (const char* n : {"/r1", "/r2"}) {
            keep.push_back(file("/s", n, 100, &mc.def));
            ASSERT_EQ(tlBackObj(list, TL_KIND_BACK_FILE, keep.back()->spec, &keep.back()->attr), 0);
        }
    }
    size_t sessionsOpened() const { return zqtCount(server.journal(), " OPEN session "); }
};

TEST_F(TxnReconnect, ALostTransactionIsSentAgainAndEveryObjectStoredOnce)
{
    bring("", kDropFirst);
    if (HasFatalFailure()) return;
    sendTwo();
    ASSERT_EQ(tlEnd(list), 0);
    for (const char* n : {"r1", "r2"}) {
        EXPECT_EQ(stored(n), 1u) << n;
        EXPECT_EQ(stored(n, false), 1u) << n;   // one version: nothing twice
    }
    EXPECT_EQ(rec.names(TL_STATUS_COMMITTED), (std::vector<std::string>{"/r1", "/r2"}));
    EXPECT_FALSE(rec.names(TL_STATUS_RECONNECT_1).empty());
    EXPECT_FALSE(rec.names(TL_STATUS_RECONNECT_4).empty());
    EXPECT_EQ(sessionsOpened(), 2u);
}

TEST_F(TxnReconnect, AServerThatAlwaysDropsEndsTheRunAfterTheCap)
{
    bring("", std::string(kDropFirst) + kDropAlways);
    if (HasFatalFailure()) return;
    sendTwo();
    const int rc = tlEnd(list);
    EXPECT_LT(rc, 0);   // the communication code
    EXPECT_EQ(rec.rcs(TL_STATUS_ERROR), std::vector<int>{rc});
    EXPECT_EQ(stored("r1", false), 0u);
    EXPECT_EQ(sessionsOpened(), size_t(1 + TL_MAX_RECONNECTS));
    EXPECT_TRUE(rec.names(TL_STATUS_COMMITTED).empty());
    // What was not committed is failed, with the code that ended the list.
    EXPECT_EQ(rec.names(TL_STATUS_FAILED), (std::vector<std::string>{"/r1", "/r2"}));
    EXPECT_EQ(rec.rcs(TL_STATUS_FAILED), (std::vector<int>{rc, rc}));
}

TEST_F(TxnReconnect, NoReconnectAllowedAbortsTheList)
{
    bring("", kDropFirst);
    if (HasFatalFailure()) return;
    sendTwo();
    options(s)->commRestartDuration = 0;   // reconnecting is not configured
    EXPECT_EQ(tlEnd(list), RC_REOPEN_FAILED);
    EXPECT_EQ(sessionsOpened(), 1u);
    EXPECT_EQ(rec.rcs(TL_STATUS_FAILED), (std::vector<int>{RC_REOPEN_FAILED, RC_REOPEN_FAILED}));
}

TEST_F(TxnReconnect, AUserAbortOfTheReconnectFailsNothing)
{
    bring("", kDropFirst);
    if (HasFatalFailure()) return;
    sendTwo();
    rec.replies[TL_STATUS_RECONNECT_1] = RC_USER_ABORT;
    EXPECT_EQ(tlEnd(list), RC_USER_ABORT);
    EXPECT_TRUE(rec.names(TL_STATUS_FAILED).empty());
    EXPECT_TRUE(rec.names(TL_STATUS_COMMITTED).empty());
}

}  // namespace
