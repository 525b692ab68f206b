// Helpers of the session-layer tests: a tiny TCP peer on 127.0.0.1 run by
// a thread of the test, and a capture of what reaches the error log.
#pragma once
#include "engine/clientinit.h"
#include "runtime/msgrepo.h"
#include "runtime/options/optdefaults.h"
#include "runtime/options/optobject.h"
#include "tests/support/testsupport.h"
#include "runtime/trace.h"
#include "runtime/options/optrecord.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <poll.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The client library is started once per test program, as a program does:
// the repository of the build (or the one ZQT_REPOSITORY names, for a copy
// run as a test user that cannot reach the build) is opened with the error
// log in a folder of the test program's own (ZQV_LOG), and the trace (on
// standard error) and option objects are made.
class CoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zqtlog.XXXXXX";
        if (mkdtemp(tmpl.data())) {
            logDir_ = tmpl;
            setenv("ZQV_LOG", tmpl.c_str(), 1);
        }
        ASSERT_EQ(zqClientInit(zqtHooks()), 0);
        const char* repository = getenv("ZQT_REPOSITORY");
        if (!repository || !*repository) repository = ZQ_BINARY_DIR "/zqcameng.txt";
        ASSERT_EQ(nlinit(repository, 10, (logDir_ + "/zqverror.log").c_str()), 0) << repository;
        ASSERT_EQ(new_TraceObject(), 0);
        trStartTracing();
        ASSERT_NE(optNewProcessObject(ctCLBackup), nullptr);
    }
    void TearDown() override
    {
        optDeleteProcessObject();
        delete_TraceObject();
        zqClientCleanUp();
        if (!logDir_.empty()) std::filesystem::remove_all(logDir_);
    }

private:
    std::string logDir_;
};
inline ::testing::Environment* const zqtCoreEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreEnvironment);


// A zero-filled option record for a TCP/IP session to 127.0.0.1:port.
inline std::unique_ptr<clientOptions> sessionOptions(int port = 1500)
{
    auto o = std::make_unique<clientOptions>();
    memset(o.get(), 0, sizeof(clientOptions));
    o->commMethod = 1;
    strcpy(o->tcpServerAddr, "127.0.0.1");
    o->tcpPortNum = port;
    o->tcpClientPortNum = OPT_DEFAULT_TCP_CLIENT_PORT;
    o->tcpBuffSize = OPT_DEFAULT_TCP_BUFFSIZE;
    o->tcpWindowSize = OPT_DEFAULT_TCP_WINDOW;
    return o;
}

// Listens on a free port; serve() runs once with the first accepted socket.
class TinyPeer {
public:
    explicit TinyPeer(std::function<void(int fd)> serve) : serve_(std::move(serve))
    {
        listen_ = zqtListenLoopback(&port_);
        // A connection already waiting is served even when the peer is
        // being destroyed: the client may have written and gone before.
        thread_ = std::thread([this] {
            for (;;) {
                pollfd p{listen_, POLLIN, 0};
                if (poll(&p, 1, 50) > 0) {
                    int fd = accept(listen_, nullptr, nullptr);
                    if (fd >= 0) {
                        serve_(fd);
                        close(fd);
                    }
                    return;
                }
                if (stop_) return;
            }
        });
    }
    ~TinyPeer()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listen_);
    }
    int port() const { return port_; }

private:
    std::function<void(int)> serve_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// Reads exactly n bytes (fewer when the other side closes).
inline std::string readAll(int fd, size_t n)
{
    std::string s;
    char buf[65536];
    while (s.size() < n) {
        ssize_t k = recv(fd, buf, std::min(sizeof buf, n - s.size()), 0);
        if (k <= 0) break;
        s.append(buf, size_t(k));
    }
    return s;
}

inline void sendAll(int fd, const std::string& s)
{
    size_t done = 0;
    while (done < s.size()) {
        ssize_t k = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (k <= 0) return;
        done += size_t(k);
    }
}

// What the library wrote to the error log while the capture ran: the
// standard error stream (the trace) and the error log file in ZQV_LOG; an
// entry that reached both counts once.
class LogCapture {
public:
    LogCapture()
    {
        const char* dir = getenv("ZQV_LOG");
        if (dir) logPath_ = std::string(dir) + "/zqverror.log";
        logStart_ = fileSize();
        testing::internal::CaptureStderr();
    }
    std::string text()
    {
        if (!done_) {
            text_ = testing::internal::GetCapturedStderr();
            done_ = true;
            if (!logPath_.empty()) {
                std::ifstream in(logPath_, std::ios::binary);
                if (in) {
                    in.seekg(std::streamoff(logStart_));
                    std::ostringstream rest;
                    rest << in.rdbuf();
                    addLogLines(rest.str());
                }
            }
        }
        return text_;
    }
    ~LogCapture() { text(); }
    size_t count(const std::string& needle)
    {
        const std::string& t = text();
        size_t n = 0;
        for (size_t p = t.find(needle); p != std::string::npos; p = t.find(needle, p + 1)) ++n;
        return n;
    }

    // A numbered message: the stand-in's "message N" line, or the line with
    // the catalogue's text once the message family writes it.
    size_t message(unsigned number, const std::string& textPart)
    {
        return count("message " + std::to_string(number) + "\n") + count(textPart);
    }

private:
    // Error log lines without their "date time " that the trace did not show.
    void addLogLines(const std::string& log)
    {
        std::string traced = text_;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) {
            size_t first = line.find(' ');
            size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
            std::string entry = (second == std::string::npos ? line : line.substr(second + 1)) + "\n";
            size_t at = traced.find(entry);
            if (at != std::string::npos && (at == 0 || traced[at - 1] == '\n')) traced.erase(at, entry.size());
            else text_ += line + "\n";
        }
    }
    size_t fileSize() const
    {
        std::error_code ec;
        auto n = logPath_.empty() ? 0 : std::filesystem::file_size(logPath_, ec);
        return ec ? 0 : size_t(n);
    }
    bool done_ = false;
    std::string text_;
    std::string logPath_;
    size_t logStart_ = 0;
};
