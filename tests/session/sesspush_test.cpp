// Pushing buffered verbs out before any receive, and the question whether
// a receive would wait, against a peer run by the test: nothing from the
// peer, its answers on the connection, one answer still buffered after the
// first was taken, and a session that is not connected.
#include "session/sesspush.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "tests/support/sessiontest.h"

#include <gtest/gtest.h>
#include <chrono>
#include <thread>

namespace {

constexpr const char* kPing = "\x00\x04\x18\xa5";

TEST(SessPush, TheAnswerIsWaitingOnlyOnceThePeerSentIt)
{
    const std::string ping(kPing, 4);
    TinyPeer peer([&](int fd) {
        if (readAll(fd, 4) != ping) return;
        sendAll(fd, ping + ping);   // both answers in one piece
        readAll(fd, 4);
    });
    std::unique_ptr<clientOptions> opts = sessionOptions();
    opts->tcpPortNum = peer.port();
    Sess_o* s = new_SessionObject(opts.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(sessAnswerWaiting(s), 1);   // not connected: nothing to look into, never "wait"
    s->sessFillSCBstartUp(s, "127.0.0.1", uint32_t(peer.port()), "NODE", 1, bFalse, "AMENG");
    ASSERT_EQ(s->sessInit(s), 0);
    ASSERT_EQ(s->sessOpen(s), 0);
    EXPECT_EQ(sessAnswerWaiting(s), 0);

    uint8_t* buf = s->sessGetBufferP(s);
    verbSetHeader(buf, VB_Ping, VERB_HDR_LEN);
    ASSERT_EQ(s->sessSendVerb(s, buf), 0);
    // Only the push sends the ping: the peer answers before any receive.
    sessPushVerbs(s);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!sessAnswerWaiting(s) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(sessAnswerWaiting(s), 1);

    ASSERT_EQ(s->sessRecvVerb(s, buf), 0);
    EXPECT_EQ(verbGetCode(buf), uint32_t(VB_Ping));
    EXPECT_EQ(sessAnswerWaiting(s), 1);   // the second answer, read along or on the socket
    ASSERT_EQ(s->sessRecvVerb(s, buf), 0);
    EXPECT_EQ(verbGetCode(buf), uint32_t(VB_Ping));
    EXPECT_EQ(sessAnswerWaiting(s), 0);
    EXPECT_EQ(s->sessClose(s), 0);
    delete_SessionObject(s);
}

} // namespace
