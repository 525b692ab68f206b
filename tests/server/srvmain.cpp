// zqtestserver: the loopback test server. Listens on 127.0.0.1, prints
// "PORT <n>" once listening and serves each session in a process of its own,
// forked ahead of its connection, until SIGTERM.
//   zqtestserver --config FILE --data DIR --port N [--journal FILE]
#include "srvcatalog.h"
#include "srvconfig.h"
#include "srvdata.h"
#include "srvdump.h"
#include "srvjournal.h"
#include "srvsession.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace zqs;

namespace {

volatile sig_atomic_t gStop = 0;
void onStop(int) { gStop = 1; }

int usage(const char* why)
{
    fprintf(stderr, "zqtestserver: %s\nusage: zqtestserver --config FILE --data DIR --port N [--journal FILE]\n"
                    "       zqtestserver --dump DIR\n       zqtestserver --extract DIR TODIR\n", why);
    return 2;
}

// Nodes and administrators of the configuration enter the catalogue once;
// what sessions change afterwards (passwords, expiry) is kept.
bool seed(const Config& cfg, Catalog& cat, std::string& err)
{
    for (const auto* m : {&cfg.nodes, &cfg.admins})
        for (const auto& [name, p] : *m) {
            Principal pr;
            pr.kind = p.kind;
            pr.name = name;
            pr.expired = p.expired;
            std::string pw = upper(p.password);
            if (!deriveKey(toServerCP(kCodePageAscii, pw), cfg.server.deriveKey, cfg.server.cryptVector, pr.verifier21)
                || !deriveKey(toServerCP(kCodePageEbcdic, pw), cfg.server.deriveKey, cfg.server.cryptVector, pr.verifier22)
                || !cat.seedPrincipal(pr)) {
                err = "cannot enter " + name + ": " + cat.error();
                return false;
            }
        }
    return true;
}

// The process that holds the catalogue open for the server's life, -1
// when there is none (not started, or reaped).
pid_t gKeeper = -1;

void reap(std::set<pid_t>& children)
{
    for (;;) {
        int status;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        if (pid == gKeeper) gKeeper = -1;
        children.erase(pid);
    }
}

// While one connection to the catalogue stays open, the index of its log
// stays in shared memory; without one, each session's first read rebuilds
// that index from the whole log (milliseconds per sign-on once a large
// backup has filled it). The keeper only holds a connection; it ends with
// the server, and never writes.
void startKeeper(const std::string& dataDir)
{
    pid_t server = getpid();
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) ready[0] = ready[1] = -1;
    pid_t pid = fork();
    if (pid != 0) {
        gKeeper = pid;   // -1 when the fork failed: sessions rebuild the index themselves
        if (ready[1] >= 0) close(ready[1]);
        // Until the keeper has its connection (or is gone).
        struct pollfd p = {ready[0], POLLIN, 0};
        if (pid > 0 && ready[0] >= 0) poll(&p, 1, 10000);
        if (ready[0] >= 0) close(ready[0]);
        return;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server) _exit(0);
    if (ready[0] >= 0) close(ready[0]);
    Catalog cat;
    std::string err;
    if (!cat.open(dataDir, err)) _exit(1);
    if (ready[1] >= 0) close(ready[1]);
    for (;;) pause();
}

void stopKeeper()
{
    if (gKeeper <= 0) return;
    kill(gKeeper, SIGKILL);
    waitpid(gKeeper, nullptr, 0);
    gKeeper = -1;
}

void stopChildren(std::set<pid_t>& children)
{
    for (pid_t pid : children) kill(pid, SIGTERM);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!children.empty()) {
        reap(children);
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= 3) {
            for (pid_t pid : children) kill(pid, SIGKILL);
            while (!children.empty()) {
                pid_t pid = waitpid(-1, nullptr, 0);
                if (pid < 0) break;
                children.erase(pid);
            }
            break;
        }
        struct timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string configPath, dataDir, journalPath;
    long port = -1;
    if (argc == 3 && std::string(argv[1]) == "--dump") {
        std::string err;
        if (!dumpStore(argv[2], stdout, err)) { fprintf(stderr, "zqtestserver: %s\n", err.c_str()); return 2; }
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--extract") {
        std::string err;
        if (!extractData(argv[2], argv[3], err)) { fprintf(stderr, "zqtestserver: %s\n", err.c_str()); return 2; }
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage(("missing value after " + a).c_str());
        std::string v = argv[++i];
        if (a == "--config") configPath = v;
        else if (a == "--data") dataDir = v;
        else if (a == "--journal") journalPath = v;
        else if (a == "--port") {
            char* end = nullptr;
            port = strtol(v.c_str(), &end, 10);
            if (*end || port < 0 || port > 65535) return usage("bad port");
        } else return usage(("unknown argument " + a).c_str());
    }
    if (configPath.empty() || dataDir.empty() || port < 0) return usage("--config, --data and --port are required");

    Config cfg;
    std::string err;
    if (!loadConfig(configPath, cfg, err)) { fprintf(stderr, "zqtestserver: %s: %s\n", configPath.c_str(), err.c_str()); return 2; }
    {
        Catalog cat;
        // The schedules are the configuration's: the windows that ran are
        // those of this run of the server.
        if (!cat.open(dataDir, err) || !seed(cfg, cat, err) || !prepareDataDirs(dataDir, err)
            || !(cat.forgetScheduleRuns() || (err = cat.error(), false))) {
            fprintf(stderr, "zqtestserver: %s\n", err.c_str());
            return 2;
        }
        ObjectStore(cat).pruneOrphans();
    }
    startKeeper(dataDir);
    {
        // The log the setup left was copied and removed as its connection
        // closed: it begins again here, beside the keeper's connection,
        // rather than in the first session's first commit, which would
        // wait for the disk to take its header.
        Catalog cat;
        if (cat.open(dataDir, err)) cat.beginLog();
    }
    Journal journal;
    if (!journalPath.empty() && !journal.open(journalPath, err)) { fprintf(stderr, "zqtestserver: %s\n", err.c_str()); return 2; }

    int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (lfd < 0 || bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(lfd, 16) != 0) {
        fprintf(stderr, "zqtestserver: cannot listen on 127.0.0.1:%ld: %s\n", port, strerror(errno));
        return 1;
    }
    socklen_t alen = sizeof addr;
    getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &alen);

    struct sigaction sa = {};
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // The next session's process is forked ahead, its catalogue open, and
    // takes the next connection itself: a client's first verb waits for
    // neither. It says so through the pipe with its pid, and the next one
    // is forked.
    int taken[2];
    if (pipe2(taken, O_CLOEXEC | O_NONBLOCK) != 0) {
        fprintf(stderr, "zqtestserver: pipe: %s\n", strerror(errno));
        return 1;
    }
    pid_t server = getpid();
    std::set<pid_t> children;
    int sessions = 0;
    pid_t spare = -1;
    auto forkSpare = [&] {
        int number = sessions + 1;
        pid_t pid = fork();
        if (pid == 0) {
            close(taken[0]);
            signal(SIGTERM, SIG_DFL);
            signal(SIGINT, SIG_DFL);
            // A process still waiting for its connection ends with the server.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != server) _exit(0);
            Catalog cat;
            const bool opened = cat.open(dataDir, err);
            int cfd;
            do cfd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
            while (cfd < 0 && (errno == EINTR || errno == ECONNABORTED));
            if (cfd < 0) _exit(1);
            prctl(PR_SET_PDEATHSIG, 0);
            close(lfd);
            pid_t me = getpid();
            if (write(taken[1], &me, sizeof me) != ssize_t(sizeof me)) {}   // the parent finds it by its end too
            close(taken[1]);
            if (!opened) {
                journal.line(number, "CLOSE", "catalogue: " + err);
                close(cfd);
                exit(1);
            }
            journal.setBuffered(true);
            {
                Session s(cfd, cfg, cat, journal, number);
                s.run();
            }
            journal.flush();
            exit(0);
        }
        if (pid > 0) {
            sessions = number;
            spare = pid;
            children.insert(pid);
        } else {
            journal.line(number, "NOTE", std::string("cannot fork: ") + strerror(errno));
        }
    };
    // The random generator is set up here, once: each session's process
    // takes it over (reseeded at its first draw, as a forked child's is)
    // instead of setting it up itself.
    unsigned char warm;
    if (RAND_bytes(&warm, 1) != 1) {}
    // The first one is there before the port is told.
    forkSpare();
    journal.line(0, "START", "port " + std::to_string(ntohs(addr.sin_port)));
    printf("PORT %d\n", ntohs(addr.sin_port));
    fflush(stdout);

    while (!gStop) {
        struct pollfd pfd = {taken[0], POLLIN, 0};
        poll(&pfd, 1, 200);
        pid_t took;
        while (read(taken[0], &took, sizeof took) == ssize_t(sizeof took))
            if (took == spare) spare = -1;
        reap(children);
        if (spare > 0 && !children.count(spare)) spare = -1;   // ended before a connection
        if (spare < 0) forkSpare();
    }
    close(lfd);
    stopKeeper();
    stopChildren(children);
    journal.line(0, "STOP", "SIGTERM");
    return 0;
}
