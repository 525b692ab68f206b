// Helpers of the sign-on and session-control tests: hex texts, a peer that
// answers with bytes written by hand and records what the client sends,
// a session opened to such a peer, option records for sessions to the
// loopback server, and the program's start (privilege object) done once.
#pragma once
#include "session/cufsauth.h"
#include "session/session.h"
#include "session/verbframe.h"
#include "jur/psinit.h"
#include "runtime/retcodes.h"
#include "tests/support/sessiontest.h"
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
        listen_ = zqtListenLoopback(&port_);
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

// ---- Sessions to the loopback server ----

#include "session/pswdfile.h"
#include "session/sesscontrol.h"
#include "session/tcpip.h"
#include "tests/support/loopserver.h"
#include "tests/support/testsupport.h"

#include <sys/stat.h>

#include "runtime/options/optobject.h"   // optStubSetRecord

// The policy set every node of the scenario configurations gets.
inline const char* kPolicyConfig = R"(
[policy STANDARD]
domain = STANDARD
set = ACTIVE
default = MC_DEF
defaultnumber = 1
gracenumber = 99
activation = 2024-01-15 08:00:00
[class STANDARD MC_DEF]
number = 1
description = default class
[backup STANDARD MC_DEF]
name = STANDARD
number = 11
value4070 = 5
destination = BACKUPPOOL
[archive STANDARD MC_DEF]
name = STANDARD
number = 12
value4080 = 7
destination = ARCHIVEPOOL
[class STANDARD MC_ARCH]
number = 2
description = archive only
[archive STANDARD MC_ARCH]
name = LONG
number = 21
value4080 = 9
destination = TAPEPOOL
)";

// A server with the nodes ALPHA (secret1) and BETA (beta2, expired); extra
// lines go into the [server] section.
inline std::string scenarioConfig(const std::string& serverLines = "", const std::string& more = "")
{
    return "[server]\nname = LOOPBACK1\ntype = ZQTEST\ndate = 2024-03-05 10:20:30\n"
           "functions = 3 5 6 9 12\neventvector = all\n" + serverLines +
           "\n[node ALPHA]\npassword = secret1\npolicy = STANDARD\noptions = BASIC\n"
           "\n[node BETA]\npassword = beta2\nexpired = yes\npolicy = STANDARD\n"
           "\n[registration]\npolicy = STANDARD\n" + kPolicyConfig +
           "\n[optionset BASIC]\noption = 149 1 yes\noption = 222 0 exclude.dir /tmp/cache\n"
           "option = 222 0 DOMAIN /home\noption = 309 0 /usr/bin/true\n" + more;
}

class Scenario : public ::testing::Test {
protected:
    LoopbackServer server;
    TempDir pwDir;
    std::vector<std::unique_ptr<clientOptions>> records;
    std::vector<Sess_o*> sessions;

    void start(const std::string& config) { ASSERT_TRUE(server.start(config)) << server.error(); }
    // A server that went away is noticed within a second.
    void SetUp() override { TcpSetZeroReadWait(1); }

    // A session of node to the server; passwordAccess 0 prompt, 1 generate.
    Sess_o* session(int passwordAccess, const char* node = "ALPHA", const char* serverName = "LOOPBACK")
    {
        auto o = sessionOptions(server.port());
        o->passwordAccess = passwordAccess;
        snprintf(o->machineName, sizeof o->machineName, "%s", node);
        snprintf(o->zq_pw, sizeof o->zq_pw, "%s", pwDir.path().c_str());
        snprintf(o->serverName, sizeof o->serverName, "%s", serverName);
        snprintf(o->language, sizeof o->language, "AMENG");
        o->commRestartDuration = 0;
        optStubSetRecord(o.get());
        Sess_o* s = new_SessionObject(o.get());
        EXPECT_NE(s, nullptr);
        records.push_back(std::move(o));
        sessions.push_back(s);
        return s;
    }
    clientOptions* options(Sess_o* s) { return s->sessGetOptions(s); }
    // A session of ALPHA with its password at hand, not yet signed on.
    Sess_o* alphaSession()
    {
        Sess_o* s = session(0);
        snprintf(options(s)->curVerifier, OPT_NAME_LEN, "secret1");
        return s;
    }
    // Registers the file space /home on the signed-on session: its id.
    void registerHome(Sess_o* s, uint32_t* fsID)
    {
        ASSERT_EQ(cuFSAdd(s, "/home", "EXT4", nullptr, 0, '/', 0, 0, 1000, 0, 0), 0);
        ASSERT_EQ(cuFSQry(s, "", "/home"), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, fsID, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  RC_NO_MORE_DATA);
    }
    void end(Sess_o* s)
    {
        for (auto& x : sessions)
            if (x == s) x = nullptr;
        if (s->sessIsOpened(s) || s->sessIsSignedOn(s)) s->sessClose(s);
        delete_SessionObject(s);
    }
    void TearDown() override
    {
        for (Sess_o* s : sessions)
            if (s) end(s);
        ZqtLogin::reset();
        optStubSetRecord(nullptr);
        server.stop();
        TcpSetZeroReadWait(TCP_ZERO_READ_SECONDS);
    }
    // Journal lines come from the server's session processes: wait for them.
    bool journalHas(const std::string& text) const { return server.waitJournal(text, 5000); }
    bool journalLacks(const std::string& text) const { return server.journal().find(text) == std::string::npos; }
    size_t journalCount(const std::string& text, size_t want = 0) const
    {
        for (int i = 0; i < 500 && zqtCount(server.journal(), text) < want; ++i) usleep(10000);
        return zqtCount(server.journal(), text);
    }
    static std::string pswdPath(Sess_o* s)
    {
        char* path = nullptr;
        pswdFGetPswdFileName(s, &path);
        return path ? path : "";
    }
    // The password a stored file holds, read back through a fresh session.
    std::string storedPassword(const std::string& node = "ALPHA", const char* serverName = "LOOPBACK")
    {
        Sess_o* s = session(1, node.c_str(), serverName);
        if (!*serverName) {
            s->sessSetString(s, SI_SERVER_NAME, "LOOPBACK1");
            pswdFAddserverName(s);
        }
        std::string pw;
        if (psReadPswdFile(s) == RC_OK) pw = s->sessGetPasswordAddr(s);
        end(s);
        return pw;
    }
};
