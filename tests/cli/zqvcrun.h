// zqvc as a process against the loopback server: the server started on a
// port the TCPPORT option can name (at most 32767), an installation folder
// with the message repository and the options files that point zqvc at it
// as node ALPHA, and a run of the program with its output collected. Every
// run is bounded in time.
#pragma once
#include "tests/support/clitest.h"
#include "tests/support/progrun.h"
#include "tests/support/signontest.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using ZqvcResult = ZqtProgramResult;

class ZqvcServer : public Scenario {
protected:
    TempDir work;
    std::string install, userOpt;

    // Starts the server with the configuration and writes the options files.
    void startServer(const std::string& config, const std::string& sysExtra = "")
    {
        ASSERT_TRUE(server.startOnClientPort(config)) << server.error();
        install = work.file("oryx");
        mkdir(install.c_str(), 0755);
        unlink((install + "/zqcameng.txt").c_str());
        ASSERT_EQ(symlink(zqtBuiltRepository().c_str(), (install + "/zqcameng.txt").c_str()), 0);
        zqtWriteFile(install + "/zqv.sys", zqtServerStanza("local", server.port()) +
                                               "  NODENAME ALPHA\n  PASSWORDACCESS prompt\n" + sysExtra);
        userOpt = install + "/zqv.opt";
        zqtWriteFile(userOpt, "* user options\n");
    }
    // Stops the server and empties its data and the work folder, for a
    // table case that starts again from nothing.
    void startOver()
    {
        server.stop();
        std::filesystem::remove_all(server.dataDir());
        std::filesystem::remove_all(work.path());
        mkdir(work.path().c_str(), 0755);
    }
    // A signed-on session of the test itself, for seeding the server.
    Sess_o* seedSession()
    {
        Sess_o* s = alphaSession();
        EXPECT_EQ(Logon(s), 0);
        return s;
    }
    std::vector<std::string> extraEnv;   // further variables of every run
    int runAsUid = -1, runAsGid = -1;    // the ids runs take, when set (as root)
    std::string program;                 // the zqvc run; empty: the build tree's
    std::vector<std::string> environment() const
    {
        std::vector<std::string> env{"ZQV_DIR=" + install, "ZQV_CONFIG=" + userOpt, "ZQV_LOG=" + work.path(),
                                     "TERM=xterm", "PATH=/usr/bin:/bin", "LANG=C"};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return env;
    }
    // zqvc started with the arguments (and the node's password unless told
    // not to), its standard streams the files named; not waited for.
    pid_t startZqvc(std::vector<std::string> args, const std::string& in, const std::string& outFile,
                    const std::string& errFile, bool givePassword = true)
    {
        if (givePassword) args.push_back("-password=secret1");
        ZqtProgram p;
        p.path = program.empty() ? cliProgram() : program;
        p.args = std::move(args);
        p.env = environment();
        p.in = in;
        p.out = outFile;
        p.err = errFile;
        p.detach = true;   // as under a scheduler or in a pipeline
        p.uid = runAsUid;
        p.gid = runAsGid;
        return zqtStartProgram(p);
    }
    // zqvc with the arguments and the node's password; standard input from
    // the text (or /dev/null when it is empty).
    ZqvcResult zqvc(std::vector<std::string> args, const std::string& input = "", double seconds = 30,
                    bool givePassword = true)
    {
        return zqvcWait(zqvcStart(std::move(args), input, givePassword), seconds);
    }
    // The same run started and left running: its process id for zqvcWait
    // (the output goes to the files zqvcWait reads).
    pid_t zqvcStart(std::vector<std::string> args, const std::string& input = "", bool givePassword = true)
    {
        std::string in = "/dev/null";
        if (!input.empty()) {
            in = work.file("stdin.txt");
            zqtWriteFile(in, input);
        }
        return startZqvc(std::move(args), in, work.file("stdout.txt"), work.file("stderr.txt"), givePassword);
    }
    // Waits for a run of zqvcStart, killing it after the seconds.
    ZqvcResult zqvcWait(pid_t pid, double seconds = 30)
    {
        return zqtWaitProgram(pid, seconds, work.file("stdout.txt"), work.file("stderr.txt"));
    }
    // The pseudo-terminal harness's script header with this run's environment.
    std::string ptyEnvironment() const
    {
        std::string env = "{";
        bool first = true;
        for (const std::string& v : environment()) {
            size_t eq = v.find('=');
            env += (first ? "" : ", ") + jsonText(v.substr(0, eq)) + ": " + jsonText(v.substr(eq + 1));
            first = false;
        }
        return env + "}";
    }
};

// The server started with the scenario's configuration and an empty
// folder src for the tree a test backs up.
class ZqvcSource : public ZqvcServer {
protected:
    std::string src;
    void SetUp() override
    {
        ZqvcServer::SetUp();
        startServer(scenarioConfig());
        if (HasFatalFailure()) return;
        src = work.file("src");
        ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    }
};

// The two roads of a restore of "DIR/*": the no-query restore, and the
// classic one that -latest chooses.
struct RestoreRoad {
    const char*              what;
    std::vector<std::string> options;
};
inline std::vector<RestoreRoad> restoreRoads() { return {{"no-query", {}}, {"classic", {"-latest"}}}; }

// The lines of text between the first line holding `from` and the first
// later line holding `to` (both excluded).
inline std::string linesBetween(const std::string& text, const std::string& from, const std::string& to)
{
    size_t a = text.find(from);
    if (a == std::string::npos) return "";
    a = text.find('\n', a);
    if (a == std::string::npos) return "";
    size_t b = text.find(to, a + 1);
    if (b == std::string::npos) b = text.size();
    else b = text.rfind('\n', b) + 1;
    return text.substr(a + 1, b > a + 1 ? b - a - 1 : 0);
}

// Regular files below root (0 when it is not there).
inline size_t zqvcFilesBelow(const std::string& root)
{
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        n += it->is_regular_file(ec) ? 1 : 0;
    return n;
}

inline int zqvcCount(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) n++;
    return n;
}

// A tree for a restore to bring back: below root the folders d0 ..
// d<dirs - 1> of the mode, and the files f0 .. f<files - 1> dealt out
// among them in turn (f<i> in d<i % dirs>), each holding content(i).
inline void zqvcMakeTree(const std::string& root, int dirs, int files, const std::function<std::string(int)>& content,
                         mode_t dirMode = 0755)
{
    mkdir(root.c_str(), 0755);
    for (int d = 0; d < dirs; d++) mkdir((root + "/d" + std::to_string(d)).c_str(), dirMode);
    for (int f = 0; f < files; f++)
        zqtWriteFile(root + "/d" + std::to_string(f % dirs) + "/f" + std::to_string(f), content(f));
}
