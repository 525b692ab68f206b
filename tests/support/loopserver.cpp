// Runs zqtestserver for a test: configuration file and journal in a
// temporary directory, the port read from the program's first line.
#include "tests/support/loopserver.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#ifndef ZQ_TESTSERVER_PATH
#error "ZQ_TESTSERVER_PATH must name the zqtestserver program"
#endif

namespace {
// Whole milliseconds since t0 on the monotonic clock, which setting the system time does not move.
// A negative nanosecond part evens out: from 1.9 s to 2.1 s gives 1000 - 800 = 200.
long msSince(const timespec& t0)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - t0.tv_sec) * 1000 + (now.tv_nsec - t0.tv_nsec) / 1000000;
}
} // namespace

LoopbackServer::~LoopbackServer()
{
    stop();
    if (!workDir_.empty()) {
        std::error_code ec;
        // The error_code form reports failure without throwing, which matters in a destructor.
        std::filesystem::remove_all(workDir_, ec);
    }
}

// Ends a running server first. The work folder is made once and reused by later starts, so without
// a dataDir they share the same data folder.
bool LoopbackServer::start(const std::string& config, const std::string& dataDir)
{
    stop();
    error_.clear();
    if (workDir_.empty()) {
        const char* base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zqloop.XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // writable buffer.
        if (!mkdtemp(tmpl.data())) { error_ = "mkdtemp failed"; return false; }
        workDir_ = tmpl;
    }
    ownData_ = dataDir.empty();
    dataDir_ = ownData_ ? workDir_ + "/data" : dataDir;
    config_ = config;
    return launch();
}

bool LoopbackServer::startOnPort(const std::string& config, int port)
{
    // launch passes wantPort_ to the program; it is cleared again so that a later plain start asks
    // for port 0.
    wantPort_ = port;
    bool ok = start(config);
    wantPort_ = 0;
    return ok;
}

int zqtFreeClientPort()
{
    static unsigned seed = (unsigned)getpid() ^ (unsigned)time(nullptr);
    for (int tries = 0; tries < 200; tries++) {
        // Picks from 20000 to 31999, below the range from 32768 on that Linux by default gives to
        // outgoing connections.
        int port = 20000 + (int)(rand_r(&seed) % 12000);
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)port);
        // A successful bind shows the port is free now, but the close releases it again, so
        // another process can take it before the server binds. startOnClientPort covers this by
        // trying again with a new port.
        int rc = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        close(s);
        if (rc == 0) return port;
    }
    return 32000;
}

std::string zqtServerStanza(const std::string& name, int port)
{
    return "SERVERNAME " + name + "\n COMMMETHOD TCPIP\n TCPSERVERADDRESS 127.0.0.1\n TCPPORT " + std::to_string(port) +
           "\n";
}

bool LoopbackServer::startOnClientPort(const std::string& config)
{
    // Any failed start leads to another try, not just a taken port; after 30 failures error_ holds
    // the reason of the last one.
    for (int tries = 0; tries < 30; tries++)
        if (startOnPort(config, zqtFreeClientPort())) return true;
    return false;
}

// Starts again with the stored configuration and the same data folder; the port may differ from
// the one before.
bool LoopbackServer::restart()
{
    if (workDir_.empty()) { error_ = "not started"; return false; }
    stop();
    return launch();
}

bool LoopbackServer::restart(const std::string& config)
{
    config_ = config;
    return restart();
}

bool LoopbackServer::restartOnSamePort()
{
    if (workDir_.empty() || lastPort_ == 0) { error_ = "not started"; return false; }
    stop();
    // stop clears port_, so the port comes from lastPort_, which launch sets after each successful
    // start.
    wantPort_ = lastPort_;
    bool ok = launch();
    wantPort_ = 0;
    return ok;
}

bool LoopbackServer::launch()
{
    std::string cfgPath = workDir_ + "/server.cfg";
    {
        std::ofstream out(cfgPath, std::ios::trunc);
        out << config_;
        if (!out) { error_ = "cannot write " + cfgPath; return false; }
    }
    int out[2];
    // Close-on-exec keeps both pipe ends out of the server; the copy that dup2 makes as descriptor
    // 1 does not have the flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0) { error_ = "pipe failed"; return false; }
    std::string journal = journalPath();
    std::string portArg = std::to_string(wantPort_);
    pid_t pid = fork();
    if (pid < 0) { close(out[0]); close(out[1]); error_ = "fork failed"; return false; }
    if (pid == 0) {
        dup2(out[1], 1);
        execl(ZQ_TESTSERVER_PATH, "zqtestserver", "--config", cfgPath.c_str(), "--data", dataDir_.c_str(),
              "--port", portArg.c_str(), "--journal", journal.c_str(), static_cast<char*>(nullptr));
        // Reached only when the program cannot be run. The exit closes the pipe, and the parent
        // sees the end of input at once.
        _exit(127);
    }
    // The parent's copy of the write end must go, or read would not see the end of input when the
    // server dies.
    close(out[1]);
    pid_ = pid;

    // Wait, bounded, for "PORT <n>\n".
    std::string line;
    timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    // The line may arrive in pieces, so reading goes on until a newline, the end of input or the
    // time limit.
    while (line.find('\n') == std::string::npos) {
        long left = kStartSeconds * 1000L - msSince(t0);
        if (left <= 0) { error_ = "no port reported within the time limit"; break; }
        struct pollfd pfd = {out[0], POLLIN, 0};
        int pr = poll(&pfd, 1, int(left));
        if (pr < 0 && errno == EINTR) continue;
        if (pr <= 0) continue;
        char buf[64];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) { error_ = "the server ended before it listened"; break; }
        line.append(buf, size_t(n));
    }
    close(out[0]);
    // An error noted in the loop is kept; stop then reaps the child, so no process is left after a
    // failed start.
    if (sscanf(line.c_str(), "PORT %d", &port_) != 1 || port_ <= 0) {
        if (error_.empty()) error_ = "unexpected first line \"" + line + "\"";
        stop();
        return false;
    }
    lastPort_ = port_;
    return true;
}

// Asks with SIGTERM, looks every 10 ms whether the server has ended, and after kStopSeconds kills
// it. Does nothing when no server runs, so a repeated call does no harm.
void LoopbackServer::stop()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    int status = 0;
    pid_t r = 0;
    while ((r = waitpid(pid_, &status, WNOHANG)) == 0 && msSince(t0) < kStopSeconds * 1000L) {
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if (r == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        exitStatus_ = -1;
    } else {
        // Only a normal exit gives a status; an end by signal or a failed wait gives -1.
        exitStatus_ = r == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_ = -1;
    port_ = 0;
}

std::string LoopbackServer::journal() const
{
    std::ifstream in(journalPath(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool LoopbackServer::dump(std::string* text) const
{
    text->clear();
    // The folder stands in single quotes for the shell, so its path must not contain one.
    std::string cmd = std::string(ZQ_TESTSERVER_PATH) + " --dump '" + dataDir_ + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text->append(buf, n);
    return pclose(p) == 0;
}

bool LoopbackServer::extract(const std::string& toDir) const
{
    std::string cmd = std::string(ZQ_TESTSERVER_PATH) + " --extract '" + dataDir_ + "' '" + toDir + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char buf[4096];
    // The output is read and dropped so that the program does not block on a full pipe; pclose
    // then gives its status.
    while (fread(buf, 1, sizeof buf, p) > 0) {}
    return pclose(p) == 0;
}

bool LoopbackServer::waitJournal(const std::string& text, int ms) const
{
    timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    for (;;) {
        // Looks before testing the time, so even with ms 0 the journal is read once. Each round
        // reads it whole, so text written before the call counts too.
        if (journal().find(text) != std::string::npos) return true;
        if (msSince(t0) >= ms) return false;
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}
