// The programs as an installation lays them out, used as a user would:
// `cmake --install` into a temporary prefix (the agent set-user-id root as
// the README says), the options files written there and, as a test user,
// a tree of files from 0 bytes to 3 MB backed up and restored through the
// installed agent with PASSWORDACCESS GENERATE, a backup with NFSTIMEOUT 2
// through the installed stat helper, and an agent killed during a session.
// Afterwards ipcs lists no segment and no semaphore set of the user. The
// agent takes no test values from a user, finds its stanza without case,
// and a user reads none of root's backups with FROMOWNER.
#include "tests/support/signontest.h"
#include "tests/support/childrun.h"
#include "tests/support/installedlib.h"
#include "tests/support/loopserver.h"
#include "tests/support/privtest.h"
#include "tests/support/testsupport.h"
#include "session/agentblock.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const char* kUser = ZQT_INSTALL_USER;

// The shared memory segments and semaphore sets whose owner is user, as
// ipcs lists them (it shows owners by name).
std::vector<std::string> ipcsOf(const std::string& user)
{
    std::vector<std::string> found;
    for (const char* kind : {"-m", "-s"}) {
        ZqtChild c;
        c.argv = {"ipcs", kind};
        c.seconds = 20;
        ZqtChildResult r = zqtRunChild(c);
        EXPECT_EQ(r.status, 0) << r.output;
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream f(line);
            std::string key, id, owner;
            f >> key >> id >> owner;
            if (owner == user) found.push_back(std::string(kind) + " " + id);
        }
    }
    return found;
}

void removeIpcsOf(const std::string& user)
{
    for (const std::string& k : ipcsOf(user)) {
        ZqtChild c;
        c.argv = {"ipcrm", k.substr(0, 2), k.substr(3)};
        zqtRunChild(c);
    }
}

// Deterministic contents: text that compresses, or bytes that do not.
std::string contents(size_t n, unsigned seed, bool text)
{
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = text ? "abcdefgh \n"[g() % 10] : char(g());
    return s;
}

// The files below root by relative name, with their contents ("/" for a
// directory).
std::map<std::string, std::string> treeOf(const std::string& root)
{
    std::map<std::string, std::string> t;
    zqtWalkTree(root, [&](const std::string& rel, const struct stat& st) {
        t[rel] = S_ISDIR(st.st_mode) ? "/" : zqtReadFile(root + rel);
    });
    return t;
}

// The pid of a child of parent running program, or -1.
pid_t childRunning(pid_t parent, const std::string& program)
{
    DIR* d = opendir("/proc");
    pid_t found = -1;
    while (dirent* e = d ? readdir(d) : nullptr) {
        pid_t pid = atoi(e->d_name);
        if (pid <= 0) continue;
        std::string stat = zqtReadFile("/proc/" + std::string(e->d_name) + "/stat");
        size_t close = stat.rfind(')'), open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && stat.substr(open + 1, close - open - 1) == program && state != "Z") found = pid;
    }
    if (d) closedir(d);
    return found;
}

class Installation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZQT_REQUIRE_TEST_USERS("to install a set-user-id agent and run the programs as a test user");
        ASSERT_TRUE(zqtUserIds(kUser, &uid, &gid));
        struct statvfs vfs;
        ASSERT_FALSE(statvfs(top.path().c_str(), &vfs) == 0 && (vfs.f_flag & ST_NOSUID))
            << top.path() << " is mounted nosuid, where set-user-id cannot work: set TMPDIR to another folder";
        removeIpcsOf(kUser);   // what an earlier, killed run left

        prefix = top.file("prefix");
        ZqtChildResult r = zqtInstallBuild(prefix, {}, 300);
        ASSERT_EQ(r.status, 0) << r.output;
        // Installed by root, the agent belongs to root with its set-user-id
        // bit, as the README says: nothing more to do.
        struct stat st;
        ASSERT_EQ(stat((prefix + "/bin/zqvtca").c_str(), &st), 0);
        ASSERT_EQ(st.st_uid, 0u);
        ASSERT_TRUE(st.st_mode & S_ISUID) << "the installation sets the agent's set-user-id bit";
        ASSERT_EQ(stat((prefix + "/bin/zqvstat").c_str(), &st), 0);

        oryx = prefix + "/oryx";
        ASSERT_EQ(mkdir((prefix + "/pw").c_str(), 0700), 0);

        // The user's own folder: the tree, the restore's destination, logs.
        home = top.file("home");
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(chown(home.c_str(), uid, gid), 0);
        src = home + "/src";
        dest = home + "/dest";
        for (const std::string& d : {src, src + "/sub", src + "/sub/deeper", dest, home + "/log"}) {
            ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
            ASSERT_EQ(chown(d.c_str(), uid, gid), 0);
        }
        const size_t sizes[] = {0, 1, 255, 256, 257, 4096, 32767, 32768, 32769, 65537, 1000000, 3 << 20};
        unsigned seed = 1;
        for (size_t size : sizes) {
            for (const char* dir : {"", "/sub/deeper"}) {
                std::string name = src + dir + "/f" + std::to_string(size) + (seed % 2 ? ".txt" : ".bin");
                zqtWriteFile(name, contents(size, seed, seed % 2));
                ASSERT_EQ(chown(name.c_str(), uid, gid), 0);
                ++seed;
            }
        }
    }
    void TearDown() override { server.stop(); }

    // The installed zqvc with arguments, as the test user (or as root).
    ZqtChild zqvc(const std::vector<std::string>& args, bool asUser = true, const std::string& userOptions = "")
    {
        ZqtChild c;
        c.argv = {prefix + "/bin/zqvc"};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        c.user = asUser ? kUser : "";
        c.dir = asUser ? home : top.path();
        // Leak checks stop the process through ptrace, which fails now and
        // then for a process of another user under load: off for the user.
        c.env = {"ZQV_DIR=" + oryx, "ZQV_CONFIG=" + (userOptions.empty() ? oryx + "/zqv.opt" : userOptions),
                 "ZQV_LOG=" + (asUser ? home + "/log" : top.path()), "HOME=" + (asUser ? home : top.path()),
                 "PATH=/usr/bin:/bin", "LANG=C", "TERM=dumb"};
        if (asUser) c.env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
        c.seconds = 240;
        return c;
    }
    // Stores the node's password as root at a terminal, as an administrator
    // does once with PASSWORDACCESS GENERATE (the password is asked for).
    void storePassword()
    {
        const std::string script = top.file("pty.json");
        zqtWriteFile(script, R"({"timeout": 120, "steps": [["expect", "password for node"], ["send", "secret1\r"],)"
                             R"( ["expect", "User name:"]]})");
        ZqtChild c = zqvc({"query", "session"}, false);
        c.argv.insert(c.argv.begin(), {"python3", ZQ_SOURCE_DIR "/tests/cli/ptyrun.py", script, "--"});
        ZqtChildResult r = zqtRunChild(c);
        std::string screen, status;
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);) {
            size_t blank = line.find(' ');
            if (blank == std::string::npos) continue;
            std::string key = line.substr(0, blank), hex = line.substr(blank + 1);
            if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) continue;   // not a result line
            std::string text;
            for (size_t i = 0; i + 1 < hex.size(); i += 2) text += char(std::stoi(hex.substr(i, 2), nullptr, 16));
            if (key == "screen") screen = text;
            if (key == "status") status = text;
        }
        ASSERT_EQ(status, "0") << r.output << "\n" << screen;
        DIR* d = opendir((prefix + "/pw").c_str());
        int files = 0;
        while (dirent* e = d ? readdir(d) : nullptr) files += e->d_name[0] != '.';
        if (d) closedir(d);
        ASSERT_EQ(files, 1) << "the stored password file\n" << screen;
    }
    // The server with config, and the system options file that names it.
    void startServer(const std::string& config)
    {
        ASSERT_TRUE(server.startOnClientPort(config)) << server.error();
        const std::string pw = prefix + "/pw";
        zqtWriteFile(oryx + "/zqv.sys", zqtServerStanza("LOOPBACK", server.port()) +
                                            "  NODENAME ALPHA\n  PASSWORDACCESS GENERATE\n  PASSWORDDIR " + pw + "\n");
        chmod((oryx + "/zqv.sys").c_str(), 0644);
    }

    ZqtUserDir top;
    LoopbackServer server;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string prefix, oryx, home, src, dest;
};

} // namespace

TEST_F(Installation, AUserBacksUpAndRestoresThroughTheInstalledAgentAndHelper)
{
    ASSERT_NO_FATAL_FAILURE(startServer(scenarioConfig()));
    ASSERT_NO_FATAL_FAILURE(storePassword());

    // The user may not read the stored password: the session goes through the agent.
    ZqtChildResult r = zqtRunChild(zqvc({"incremental", src + "/", "-subdir=yes"}));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(server.waitJournal("NOTE authenticated ALPHA")) << server.journal();
    r = zqtRunChild(zqvc({"restore", src + "/*", dest + "/", "-subdir=yes"}));
    ASSERT_EQ(r.status, 0) << r.output;
    auto want = treeOf(src), got = treeOf(dest + "/src");   // the source's last folder is kept
    EXPECT_EQ(got.size(), want.size()) << r.output;
    for (const auto& [name, data] : want) {
        auto it = got.find(name);
        ASSERT_NE(it, got.end()) << name << " was not restored\n" << r.output;
        EXPECT_TRUE(it->second == data) << name << ": " << it->second.size() << " bytes restored of " << data.size();
    }

    // NFSTIMEOUT 2 in the user's options: the status calls go to the installed helper.
    const std::string nfs = home + "/nfs.opt", trace = home + "/trace.txt";
    zqtWriteFile(nfs, "NFSTIMEOUT 2\n");
    zqtWriteFile(src + "/sub/new.txt", "new since the first backup\n");
    ASSERT_EQ(chown(nfs.c_str(), uid, gid), 0);
    ASSERT_EQ(chown((src + "/sub/new.txt").c_str(), uid, gid), 0);
    r = zqtRunChild(zqvc({"incremental", src + "/", "-subdir=yes", "-traceflags=fs", "-tracefile=" + trace}, true, nfs));
    EXPECT_EQ(r.status, 0) << r.output;
    std::string traced = zqtReadFile(trace);
    EXPECT_NE(traced.find("zqvstat " + prefix + "/bin/zqvstat ready"), std::string::npos) << traced.substr(0, 4000);
    EXPECT_EQ(r.output.find("stat helper"), std::string::npos) << r.output;

    EXPECT_EQ(ipcsOf(kUser), std::vector<std::string>{});
}

// The agent killed while a command runs (the server answers each verb
// 200 ms late and takes one object per transaction, and 300 more files
// follow the first directory, so that the backup lasts a minute past it
// however slowly a loaded machine lets the test see it): the command ends
// with the agent's code and its message, what it did not send is counted
// failed, and the client leaves no segment and no semaphore set.
TEST_F(Installation, AnAgentKilledDuringACommandGivesItsMessageAndLeavesNothing)
{
    for (int i = 0; i < 300; i++) {
        const std::string name = src + "/sub/pad" + std::to_string(i);
        zqtWriteFile(name, "");
        ASSERT_EQ(chown(name.c_str(), uid, gid), 0);
    }
    ASSERT_NO_FATAL_FAILURE(startServer(scenarioConfig("maxtxnobjects = 1\n", "\n[faults]\ndelay = 200\n")));
    ASSERT_NO_FATAL_FAILURE(storePassword());
    for (const char* cmd : {"selective", "incremental"}) {
        SCOPED_TRACE(cmd);
        ZqtLiveChild run(zqvc({cmd, src + "/sub/", "-subdir=yes"}));
        ASSERT_TRUE(run.waitFor("Directory-->", 120)) << run.output();
        pid_t agent = -1;
        for (int i = 0; i < 600 && agent < 0; ++i, usleep(50000)) agent = childRunning(run.pid(), "zqvtca");
        ASSERT_GT(agent, 0) << "no agent runs for the session\n" << run.output();
        ASSERT_EQ(kill(agent, SIGKILL), 0);
        ZqtChildResult r = run.finish();
        EXPECT_FALSE(r.timedOut) << r.output;
        EXPECT_NE(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("QEL1505E"), std::string::npos) << r.output;
        const std::string failed = "Total number of objects failed:";
        size_t at = r.output.find(failed);
        ASSERT_NE(at, std::string::npos) << r.output;
        std::string count = r.output.substr(at + failed.size(), r.output.find('\n', at) - at - failed.size());
        EXPECT_NE(count.find_first_not_of(" 0"), std::string::npos) << r.output;
    }
    EXPECT_NE(zqtReadFile(home + "/log/zqverror.log").find("TCA signalled, return = 9"), std::string::npos);
    EXPECT_EQ(ipcsOf(kUser), std::vector<std::string>{});
}

// The agent started by a user with the build check's test values compares
// the build all the same; a stanza named in lower case is the same stanza.
TEST_F(Installation, TheAgentTakesNoTestValuesFromAUserAndFindsItsStanzaWithoutCase)
{
    ZqtChild agent;
    agent.argv = {prefix + "/bin/zqvtca", "1", TCA_INTERFACE_ID, "0", TCA_NOCHECK_DATE, TCA_NOCHECK_TIME};
    agent.user = kUser;
    agent.dir = home;
    agent.seconds = 30;
    ZqtChildResult r = zqtRunChild(agent);
    EXPECT_EQ(r.status, 138) << r.output;
    EXPECT_NE(r.output.find("calling program build date : NODATE! NOTIME!"), std::string::npos) << r.output;

    ASSERT_NO_FATAL_FAILURE(startServer(scenarioConfig()));
    ASSERT_NO_FATAL_FAILURE(storePassword());
    for (const char* name : {"LOOPBACK", "loopback", "LoopBack"}) {
        r = zqtRunChild(zqvc({"query", "session", std::string("-servername=") + name}));
        EXPECT_EQ(r.status, 0) << name << "\n" << r.output;
    }
}

// Root's backup of a root-only file: a user's query and restore naming
// root as the owner find nothing and write nothing.
TEST_F(Installation, AUserReadsNoneOfRootsBackupsWithFromowner)
{
    ASSERT_NO_FATAL_FAILURE(startServer(scenarioConfig()));
    ASSERT_NO_FATAL_FAILURE(storePassword());
    const std::string secret = top.file("rootonly");
    ASSERT_EQ(mkdir(secret.c_str(), 0700), 0);
    zqtWriteFile(secret + "/secret.txt", "root's own secret\n");
    ZqtChildResult r = zqtRunChild(zqvc({"selective", secret + "/secret.txt"}, false));
    ASSERT_EQ(r.status, 0) << r.output;

    r = zqtRunChild(zqvc({"query", "backup", secret + "/*", "-fromowner=root"}));
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("secret.txt"), std::string::npos) << r.output;
    r = zqtRunChild(zqvc({"restore", secret + "/secret.txt", dest + "/", "-fromowner=root"}));
    EXPECT_NE(r.status, 0) << r.output;
    struct stat st;
    EXPECT_NE(stat((dest + "/secret.txt").c_str(), &st), 0) << r.output;
    EXPECT_EQ(server.journal().find("root's own secret"), std::string::npos);
}
