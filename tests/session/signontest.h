// Helpers of the sign-on and session-control tests: hex texts, a peer that
// answers with bytes written by hand and records what the client sends,
// a session opened to such a peer, option records for sessions to the
// loopback server, and the program's start (privilege object) done once.
#pragma once
#include "session/session.h"
#include "session/verbframe.h"
#include "jur/psinit.h"
#include "runtime/retcodes.h"
#include "tests/session/sessiontest.h"
#include "tests/support/scriptlogin.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

// Bytes from hex text ("00 37 1a a5"; blanks, "|" and new lines are ignored).
inline std::string hx(const std::string& text)
{
    std::string out, digits;
    for (char c : text)
        if (isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string toHex(const std::string& b)
{
    std::string s;
    char t[4];
    for (unsigned char c : b) {
        snprintf(t, sizeof t, "%02x ", c);
        s += t;
    }
    return s;
}

// The program start of a client: the privilege object (this process may
// use the stored password), undone at the end.
class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static char name[] = "signon_test";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(psInitialization(argv), 0);
    }
    void TearDown() override { psUnInitialization(); }
};
inline ::testing::Environment* const zqtProgramEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

// Sends reply as soon as the client connects, then records what the client
// sends until it closes (every wait bounded).
class ScriptPeer {
public:
    explicit ScriptPeer(std::string reply) : reply_(std::move(reply))
    {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listen_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptPeer()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listen_);
    }
    int port() const { return port_; }
    // What the client sent; waits for its close (at most 10 s).
    std::string received()
    {
        if (thread_.joinable()) thread_.join();
        return got_;
    }

private:
    void serve()
    {
        auto start = std::chrono::steady_clock::now();
        auto late = [&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(10); };
        int fd = -1;
        while (fd < 0 && !stop_ && !late()) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) fd = accept(listen_, nullptr, nullptr);
        }
        if (fd < 0) return;
        sendAll(fd, reply_);
        char buf[65536];
        while (!late()) {
            pollfd p{fd, POLLIN, 0};
            int r = poll(&p, 1, 50);
            if (r == 0) {
                if (stop_) break;
                continue;
            }
            ssize_t k = recv(fd, buf, sizeof buf, 0);
            if (k <= 0) break;
            got_.append(buf, size_t(k));
        }
        close(fd);
    }
    std::string reply_, got_;
    int listen_ = -1, port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

constexpr const char* kSignOffBytes = "00 04 14 a5";

// A session opened to a ScriptPeer that answers with the bytes of hexReply:
// the verbs run in the signed-on state.
struct PeerSession {
    std::unique_ptr<clientOptions> opts = sessionOptions();
    ScriptPeer peer;
    Sess_o* s = nullptr;
    explicit PeerSession(const std::string& hexReply, bool open = true) : peer(hx(hexReply))
    {
        opts->tcpPortNum = peer.port();
        s = new_SessionObject(opts.get());
        if (!s || !open) return;
        s->sessFillSCBstartUp(s, "127.0.0.1", uint32_t(peer.port()), "ALPHA", 1, bFalse, "AMENG");
        EXPECT_EQ(s->sessInit(s), 0);
        EXPECT_EQ(s->sessOpen(s), 0);
    }
    ~PeerSession()
    {
        if (s) {
            if (s->sessIsOpened(s) || s->sessIsSignedOn(s)) s->sessClose(s);
            delete_SessionObject(s);
        }
    }
    // Closes (SignOff unless the session failed) and gives what the peer got.
    std::string sent()
    {
        if (s->sessIsOpened(s) || s->sessIsSignedOn(s)) s->sessClose(s);
        return peer.received();
    }
};
