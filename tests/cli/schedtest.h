// The scheduler's tests run zqvc SCHEDULE as a process against the loopback
// server, with the test time scale: one scheduler minute lasts
// ZQ_TEST_SCHED_MINUTE seconds. The server listens on a port the client's
// TCPPORT accepts; the node signs on without a password exchange, so that
// PASSWORDACCESS GENERATE needs no stored password.
#pragma once
#include "cli/clschedtime.h"
#include "tests/support/clitest.h"
#include "tests/support/loopserver.h"
#include "tests/support/progrun.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

struct SchedProc {
    int status = -99;   // exit status, -signal, or -99 when it had to be killed
    std::string out, err;
    double seconds = 0;
};

class SchedRun : public ::testing::Test {
protected:
    TempDir dir;
    LoopbackServer server;
    std::string install;
    int port = 0;
    size_t mark = 0;   // journal of earlier runs of the server
    std::string minute = "1";   // seconds per scheduler minute
    std::chrono::steady_clock::time_point started;

    void SetUp() override
    {
        setenv(SCHED_TEST_MINUTE_ENV, "1", 1);
        bool scaled = schedMinuteSeconds() == 1;
        unsetenv(SCHED_TEST_MINUTE_ENV);
        if (!scaled) GTEST_SKIP() << "built without the test time scale (ZQ_TEST_TIME_SCALE)";
        install = dir.file("oryx");
        ASSERT_EQ(mkdir(install.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("pw").c_str(), 0700), 0);
        ASSERT_EQ(symlink(zqtBuiltRepository().c_str(), (install + "/zqcameng.txt").c_str()), 0);
        zqtWriteFile(install + "/zqv.opt", "* user options\n");
    }

    // The server with node ALPHA and these sections (schedules, faults), on
    // a free port between 20000 and 32000.
    void startServer(const std::string& sections)
    {
        mark = server.journal().size();
        // A policy set, since QUERY and the backup commands sign on with one.
        std::string cfg = "[server]\nname = LOOPBACK1\n[node ALPHA]\npassword = secret1\nauthentication = off\n"
                          "policy = STANDARD\n"
                          "[policy STANDARD]\ndomain = STANDARD\nset = ACTIVE\ndefault = MC_DEF\ndefaultnumber = 1\n"
                          "[class STANDARD MC_DEF]\nnumber = 1\n"
                          "[backup STANDARD MC_DEF]\nname = STANDARD\nnumber = 11\ndestination = BACKUPPOOL\n"
                          "[archive STANDARD MC_DEF]\nname = STANDARD\nnumber = 12\ndestination = ARCHIVEPOOL\n" +
                          sections;
        ASSERT_TRUE(server.startOnClientPort(cfg)) << "no server: " << server.error();
        port = server.port();
    }

    // The system options file: the server, the node, the schedule log,
    // SCHEDCOMPLETEACTION QUIT (one run), and the extra lines.
    void writeOptions(const std::string& extra = "")
    {
        zqtWriteFile(install + "/zqv.sys", zqtServerStanza("local", port) + "  PASSWORDACCESS GENERATE\n  PASSWORDDIR " +
                                               dir.file("pw") + "\n  NODENAME ALPHA\n  SCHEDLOGNAME " + schedLog() +
                                               "\n  SCHEDCOMPLETEACTION QUIT\n" + extra);
    }
    std::string schedLog() const { return dir.file("sched.log"); }

    pid_t start(const std::vector<std::string>& args = {"schedule"})
    {
        started = std::chrono::steady_clock::now();
        // No output of an earlier run may be taken for this one's.
        unlink(dir.file("stdout").c_str());
        unlink(dir.file("stderr").c_str());
        unlink(schedLog().c_str());
        ZqtProgram p;
        p.path = cliProgram();
        p.args = args;
        p.env = {"ZQV_DIR=" + install, "ZQV_CONFIG=" + install + "/zqv.opt", "ZQV_LOG=" + dir.path(), "TERM=xterm",
                 "PATH=/usr/bin:/bin", std::string(SCHED_TEST_MINUTE_ENV) + "=" + minute};
        p.out = dir.file("stdout");
        p.err = dir.file("stderr");
        return zqtStartProgram(p);
    }
    // Waits at most `seconds`; a program that does not end is killed.
    SchedProc finish(pid_t pid, double seconds = 40)
    {
        ZqtProgramResult r = zqtWaitProgram(pid, seconds, dir.file("stdout"), dir.file("stderr"));
        SchedProc p;
        p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        p.status = r.status;
        p.out = r.out;
        p.err = r.err;
        return p;
    }
    SchedProc run(double seconds = 40) { return finish(start(), seconds); }

    // Waits, at most ms milliseconds, until the schedule log holds text (it
    // is written at once; the program's redirected output only later).
    bool waitSchedLog(const std::string& text, int ms = 30000)
    {
        for (int i = 0; i < ms / 10; i++) {
            if (zqtReadFile(schedLog()).find(text) != std::string::npos) return true;
            usleep(10000);
        }
        return false;
    }
    // The journal of the server's current run.
    std::string journal() const { return server.journal().substr(mark); }
    // Waits, at most ms milliseconds, until that journal holds text: the
    // server's journal keeps the lines of its earlier runs too.
    bool waitJournal(const std::string& text, int ms = 30000) const
    {
        for (int i = 0; i < ms / 10; i++) {
            if (journal().find(text) != std::string::npos) return true;
            usleep(10000);
        }
        return false;
    }
};
