// The trusted agent seen from outside: zqvtca laid out as the installation
// lays it out in a folder test users can reach (bin/ owned by root and
// set-user-id, the message repository and the system options file in
// oryx/), and this test program copied beside it and run as an
// unprivileged test user, so that its sessions go through the agent to the
// loopback server. The same copy also builds hostile pools of its own and
// starts the agent on them. Needs root (to install the agent and switch
// users); skips without it.
#include "session/agentblock.h"
#include "session/agentclient.h"
#include "session/sessprivate.h"
#include "session/eventlog.h"
#include "session/verbcodes.h"
#include "jur/psprivilege.h"
#include "jur/psstathlp.h"
#include "runtime/mempool.h"
#include "tests/support/signontest.h"
#include "tests/support/childrun.h"
#include "tests/support/loopserver.h"
#include "tests/support/privtest.h"
#include "buildstamp.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <pwd.h>
#include <sstream>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

namespace {

const char* kChildEnv = "ZQT_AGENT_CHILD";
// The child runs under the test user's id: LeakSanitizer cannot always stop
// such a process to look for leaks (it ended with a fatal error under load),
// so leak checking is off there; every other check of the sanitizers stays.
constexpr const char* kChildSanitizer = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";
const char* kUser = ZQT_RUN_USER;
const char* kOtherUser = ZQT_OWN_USER;
constexpr size_t kPoolSize = size_t(mpChunkSize(SESS_POOL_UNITS + 25));

std::string env(const char* name)
{
    const char* v = getenv(name);
    return v ? v : "";
}

std::string run(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int st = pclose(p);
    out += "ZQT status " + std::to_string(WIFEXITED(st) ? WEXITSTATUS(st) : -1) + "\n";
    return out;
}

std::map<std::string, std::string> parse(const std::string& out) { return zqtChildReports(out); }

struct passwd* user(const char* name) { return getpwnam(name); }

bool pidGone(pid_t pid)
{
    if (kill(pid, 0) != 0) return true;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    size_t close = all.rfind(')');
    return close == std::string::npos || all.substr(close + 2, 1) == "Z";
}

// True when ipcs lists an object of that id (an independent look).
bool ipcsLists(const char* kind, int id)
{
    if (id < 0) return false;
    std::istringstream s(run(std::string("ipcs ") + kind + " 2>/dev/null"));
    std::string line;
    while (std::getline(s, line)) {
        std::istringstream f(line);
        std::string key, idText;
        f >> key >> idText;
        if (idText == std::to_string(id)) return true;
    }
    return false;
}


// The agent takes its server port from its system options file, whose
// TCPPORT stops at 32767, above which the loopback server listens: a relay
// on a port in that range passes each connection on, one at a time.
class PortRelay {
public:
    explicit PortRelay(int target) : target_(target)
    {
        for (int tries = 0; tries < 200 && listen_ < 0; ++tries) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            port_ = 20000 + int(random() % 12000);
            a.sin_port = htons(uint16_t(port_));
            if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0) listen_ = fd;
            else close(fd);
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~PortRelay()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) close(listen_);
    }
    int port() const { return port_; }

private:
    void serve()
    {
        while (!stop_ && listen_ >= 0) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int in = accept(listen_, nullptr, nullptr);
            if (in < 0) continue;
            int out = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(uint16_t(target_));
            if (connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) pump(in, out);
            close(in);
            close(out);
        }
    }
    void pump(int a, int b)
    {
        char buf[65536];
        while (!stop_) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t k = recv(p[i].fd, buf, sizeof buf, 0);
                if (k <= 0) return;
                sendAll(i == 0 ? b : a, std::string(buf, size_t(k)));
            }
        }
    }
    int target_, listen_ = -1, port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// ---- The agent installed in a folder, the client beside it ----

class Installed {
public:
    // agentMode 0 leaves the agent out.
    Installed(mode_t agentMode, const char* owner = "root", gid_t group = 0)
    {
        EXPECT_EQ(mkdir(dir.file("bin").c_str(), 0755), 0);
        EXPECT_EQ(mkdir(dir.file("oryx").c_str(), 0755), 0);
        EXPECT_NE(dir.copyIn(zqtSelfPath(), "bin/agentclient", 0755), "");
        EXPECT_NE(dir.copyIn(ZQ_BINARY_DIR "/zqcameng.txt", "oryx/zqcameng.txt", 0644), "");
        EXPECT_NE(dir.copyIn(ZQ_BINARY_DIR "/zqcameng.txt", "clientmsgs.txt", 0644), "");
        if (agentMode) {
            EXPECT_NE(dir.copyIn(ZQ_BINARY_DIR "/helpers/zqvtca", "bin/zqvtca", 0755), "");
            struct passwd* pw = user(owner);
            EXPECT_EQ(chown(agent().c_str(), pw ? pw->pw_uid : 0, group), 0);
            EXPECT_EQ(chmod(agent().c_str(), agentMode), 0);
        }
    }
    std::string client() const { return dir.file("bin/agentclient"); }
    std::string agent() const { return dir.file("bin/zqvtca"); }
    std::string sysFile() const { return dir.file("oryx/zqv.sys"); }
    std::string repository() const { return dir.file("oryx/zqcameng.txt"); }
    // The environment of the copy run as the test user: its mode, a
    // repository of its own it can reach, no leak checks (see kChildSanitizer).
    std::vector<std::string> childEnv(const std::string& mode, const std::vector<std::string>& extra) const
    {
        std::vector<std::string> e = {std::string(kChildEnv) + "=" + mode, kChildSanitizer,
                                      "ZQT_REPOSITORY=" + dir.file("clientmsgs.txt")};
        e.insert(e.end(), extra.begin(), extra.end());
        return e;
    }
    // Runs the copy's child test as the test user: its own failures are the
    // calling test's.
    std::map<std::string, std::string> runChild(const std::string& mode, const std::vector<std::string>& extraEnv = {},
                                                std::string* output = nullptr) const
    {
        ZqtChild c;
        c.user = kUser;
        c.env = childEnv(mode, extraEnv);
        c.seconds = 60;
        std::string out = zqtRunChildTest(client(), "AgentChild.Run", c);
        if (output) *output = out;
        return parse(out);
    }
    ZqtUserDir dir;
};

class Agent : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZQT_REQUIRE_TEST_USERS("to install a set-user-id agent and switch users");
        struct statvfs vfs;
        ZqtUserDir probe;
        ASSERT_FALSE(statvfs(probe.path().c_str(), &vfs) == 0 && (vfs.f_flag & ST_NOSUID))
            << probe.path() << " is mounted nosuid, where set-user-id cannot work: set TMPDIR to another folder";
        TcpSetZeroReadWait(1);
    }
    void TearDown() override
    {
        relay.reset();
        server.stop();
        TcpSetZeroReadWait(TCP_ZERO_READ_SECONDS);
    }

    // The loopback server, the stored password of ALPHA (written as root
    // into a folder only root may enter) and the agent's settings.
    void prepare(const Installed& inst)
    {
        ASSERT_TRUE(server.start(scenarioConfig())) << server.error();
        pwDir = inst.dir.file("pw");
        mkdir(pwDir.c_str(), 0700);
        auto o = sessionOptions(server.port());
        o->passwordAccess = 1;
        strcpy(o->machineName, "ALPHA");
        strcpy(o->serverName, "LOOPBACK");
        strcpy(o->language, "AMENG");
        snprintf(o->zq_pw, sizeof o->zq_pw, "%s", pwDir.c_str());
        o->commRestartDuration = 0;
        optStubSetRecord(o.get());
        Sess_o* s = new_SessionObject(o.get());
        ASSERT_NE(s, nullptr);
        ZqtLogin::passwords = {"secret1"};
        ASSERT_EQ(Logon(s), 0);
        knownDirect = s->sessGetBool(s, SI_PASSWORD_KNOWN);
        Disconnect(s);
        delete_SessionObject(s);
        ZqtLogin::reset();
        optStubSetRecord(nullptr);
        relay = std::make_unique<PortRelay>(server.port());
        zqtWriteFile(inst.sysFile(), zqtServerStanza("LOOPBACK", relay->port()) +
                                         "  NODENAME ALPHA\n  PASSWORDACCESS GENERATE\n  PASSWORDDIR " + pwDir + "\n");
        chmod(inst.sysFile().c_str(), 0644);
        userDir = inst.dir.file("home");
        mkdir(userDir.c_str(), 0700);
        struct passwd* pw = user(kUser);
        ASSERT_EQ(chown(userDir.c_str(), pw->pw_uid, pw->pw_gid), 0);
    }
    std::vector<std::string> clientEnv() const
    {
        return {"ZQT_PORT=" + std::to_string(server.port()), "ZQT_PWDIR=" + pwDir, "ZQT_HOME=" + userDir};
    }

    LoopbackServer server;
    std::unique_ptr<PortRelay> relay;
    std::string pwDir, userDir;
    int knownDirect = -1;   // item 17 of a session signed on without the agent
};

} // namespace

TEST_F(Agent, SignOnThroughTheAgentKeepsThePasswordFromTheCaller)
{
    Installed inst(04755);
    prepare(inst);
    // coreutils' view of what the client's check accepted.
    EXPECT_EQ(run("stat -c '%U %a' " + inst.agent()), "root 4755\nZQT status 0\n");
    std::string out;
    auto m = inst.runChild("signon", clientEnv(), &out);
    EXPECT_EQ(m["shared"], "1") << out;
    EXPECT_EQ(m["signon"], "0") << out;
    EXPECT_EQ(m["signals"], "1") << out;
    EXPECT_EQ(m["signedon"], "1") << out;
    EXPECT_EQ(m["keyestablished"], "1") << out;
    EXPECT_EQ(m["pwdir"], std::to_string(EACCES)) << out;
    EXPECT_EQ(m["leakduring"], "0") << out;
    EXPECT_EQ(m["leakafter"], "0") << out;
    // The caller learns what a session without the agent shows, nothing more.
    EXPECT_EQ(m["known"], std::to_string(knownDirect)) << out;
    EXPECT_EQ(m["ping"], "0") << out;
    EXPECT_EQ(m["close"], "0") << out;
    EXPECT_TRUE(server.waitJournal("NOTE authenticated ALPHA")) << server.journal();
    // The client's end leaves no segment and no semaphore set behind.
    int shm = std::stoi(m["shm"].empty() ? "-1" : m["shm"]), sem = std::stoi(m["sem"].empty() ? "-1" : m["sem"]);
    EXPECT_GE(shm, 0);
    EXPECT_FALSE(ipcsLists("-m", shm));
    EXPECT_FALSE(ipcsLists("-s", sem));
    EXPECT_TRUE(pidGone(std::stoi(m["agent"].empty() ? "0" : m["agent"])));
}

TEST_F(Agent, AKilledAgentGives294AndAClosedSession)
{
    Installed inst(04755);
    prepare(inst);
    std::string out;
    auto m = inst.runChild("killagent", clientEnv(), &out);
    EXPECT_EQ(m["signon"], "0") << out;
    EXPECT_EQ(m["afterkill"], "294") << out;
    EXPECT_EQ(m["close"], "0") << out;
    EXPECT_EQ(m["state"], std::to_string(sUninit)) << out;
    EXPECT_EQ(m["errorflag"], "1") << out;
    EXPECT_FALSE(ipcsLists("-s", std::stoi(m["sem"].empty() ? "-1" : m["sem"])));
}

// Verbs of the caller's own buffers pass through the agent whatever their
// size, up to the session's buffer; only a larger one is refused.
TEST_F(Agent, VerbsOfEverySizePassAndOnlyOneLargerThanTheSessionBufferIsRefused)
{
    Installed inst(04755);
    prepare(inst);
    std::string out;
    auto m = inst.runChild("bigverb", clientEnv(), &out);
    EXPECT_EQ(m["signon"], "0") << out;
    EXPECT_EQ(m["sizes"], "230:0 256:0 257:0 3030:0 32768:0 ") << out;
    for (const char* size : {"230", "256", "257", "3030", "32768"})
        EXPECT_TRUE(server.waitJournal(std::string(" IN 224 EventLog ") + size + " ")) << size << "\n" << server.journal();
    EXPECT_EQ(m["big"], std::to_string(RC_SYSTEM_ERROR)) << out;
    EXPECT_EQ(m["bigrequest"], "0") << out;
    EXPECT_EQ(m["agentalive"], "1") << out;
    EXPECT_EQ(m["smallrecv"], "0") << out;
    EXPECT_EQ(m["smallcode"], std::to_string(VB_Ping)) << out;
    EXPECT_EQ(m["smallflag"], "1") << out;
    EXPECT_EQ(m["ping"], "0") << out;
}

TEST_F(Agent, KillingTheClientEndsTheAgentPromptlyAndLeavesNothing)
{
    Installed inst(04755);
    prepare(inst);
    struct passwd* pw = user(kUser);
    // The killed copy's own log folder goes where the installation goes.
    const std::string tmp = inst.dir.file("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    ASSERT_EQ(chown(tmp.c_str(), pw->pw_uid, pw->pw_gid), 0);
    std::string env = "TMPDIR=" + tmp + " ";
    for (const std::string& e : inst.childEnv("killclient", clientEnv())) env += e + " ";
    std::string cmd = "exec env " + env + " setpriv --reuid=" + std::to_string(pw->pw_uid) +
                      " --regid=" + std::to_string(pw->pw_gid) +
                      " --clear-groups " + inst.client() + " --gtest_filter=AgentChild.Run";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Read until the child reports its ids (at most 30 s).
    std::string out;
    char buf[256];
    auto start = std::chrono::steady_clock::now();
    while (out.find("ZQT ready") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t k = read(fds[0], buf, sizeof buf);
        if (k <= 0) break;
        out.append(buf, size_t(k));
    }
    close(fds[0]);
    auto m = parse(out);
    kill(child, SIGKILL);
    int status;
    waitpid(child, &status, 0);
    ASSERT_EQ(m["signon"], "0") << out;
    pid_t agent = std::stoi(m["agent"]);
    int sem = std::stoi(m["sem"]), shm = std::stoi(m["shm"]);
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
        gone = pidGone(agent) && !ipcsLists("-s", sem) && !ipcsLists("-m", shm);
        if (!gone) usleep(100000);
    }
    EXPECT_TRUE(pidGone(agent)) << "the agent outlived its client by 5 s";
    EXPECT_FALSE(ipcsLists("-s", sem));
    EXPECT_FALSE(ipcsLists("-m", shm));
    if (!gone) {
        kill(agent, SIGKILL);
        semctl(sem, 0, IPC_RMID);
        shmctl(shm, IPC_RMID, nullptr);
    }
}

// The client's checks of the installed agent: only a set-user-id program of
// user 0 that the caller may run is started.
TEST_F(Agent, AnAgentThatIsNotSetUserIdRootIsNotStarted)
{
    struct Case {
        const char* name;
        mode_t mode;
        const char* owner;
        int rc;
    } cases[] = {
        {"not set-user-id", 0755, "root", RC_TCA_NOT_TRUSTED},
        {"set-user-id to another user", 04755, kOtherUser, RC_TCA_NOT_TRUSTED},
        {"not runnable by the caller", 04750, "root", RC_TCA_NO_ACCESS},
        {"missing", 0, "root", RC_TCA_NOT_FOUND},
    };
    ASSERT_TRUE(server.start(scenarioConfig())) << server.error();
    for (const Case& c : cases) {
        Installed inst(c.mode, c.owner);
        std::string out;
        auto m = inst.runChild("init", {"ZQT_PORT=" + std::to_string(server.port())}, &out);
        EXPECT_EQ(m["init"], std::to_string(c.rc)) << c.name << "\n" << out;
        EXPECT_EQ(m["forked"], "0") << c.name;
        EXPECT_FALSE(ipcsLists("-m", std::stoi(m["shm"].empty() ? "-1" : m["shm"]))) << c.name;
    }
}

// An agent that cannot start (no system options file or no message
// repository in its installation directory) gives 294 and says what is
// missing; its own result from the control block reaches the error log,
// not the low byte of its exit status, with the caller's build stamp.
TEST_F(Agent, AnAgentThatEndsInItsStartUpGives294AndSaysWhatIsMissing)
{
    struct Case {
        const char* name;
        bool repository;   // which file goes: the repository, else the system options file
        int rc;            // the agent's own result
    } cases[] = {
        {"no system options file", false, RC_OPT_FILE_NOT_FOUND},
        {"no message repository", true, RC_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        Installed inst(04755);
        prepare(inst);
        std::string gone = c.repository ? inst.repository() : inst.sysFile();
        unlink(gone.c_str());
        std::string out;
        auto m = inst.runChild("init", clientEnv(), &out);
        EXPECT_EQ(m["init"], std::to_string(RC_TCA_DIED)) << c.name << "\n" << out;
        EXPECT_NE(out.find(std::string("zqvtca: the ") + (c.repository ? "message repository " : "system options file ") +
                           gone + " cannot be"),
                  std::string::npos)
            << c.name << "\n" << out;
        EXPECT_NE(m["log"].find("TCA exited during initialization, return = " + std::to_string(c.rc)), std::string::npos)
            << c.name << "\n" << out;
        EXPECT_NE(m["log"].find(std::string("Calling program build date ") + ZQ_BUILD_DATE + " " + ZQ_BUILD_TIME),
                  std::string::npos)
            << c.name << "\n" << out;
        // The client's end leaves no segment and no semaphore set behind.
        EXPECT_FALSE(ipcsLists("-m", std::stoi(m["shm"].empty() ? "-1" : m["shm"]))) << c.name;
        EXPECT_FALSE(ipcsLists("-s", std::stoi(m["sem"].empty() ? "-1" : m["sem"]))) << c.name;
        relay.reset();
        server.stop();
    }
}

// Pools the caller builds by hand: every one that is not the caller's own
// session pool, or whose distances point outside it, is refused before use.
TEST_F(Agent, HostilePoolsAreRefused)
{
    Installed inst(04755);
    prepare(inst);
    // A segment of another owner: made here, by root.
    int foreign = shmget(IPC_PRIVATE, kPoolSize, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(foreign, 0);
    std::string rootDir = inst.dir.file("rootonly");
    mkdir(rootDir.c_str(), 0755);
    struct Case {
        const char* name;
        int exitStatus;   // -1: any refusal but 0
        int rc;           // the control block's result; INT32_MIN: not looked at
    } cases[] = {
        {"valid", 0, RC_TCA_INVALID_REQUEST},
        {"foreign", RC_TCA_SHM_ATTACH_FAILED, INT32_MIN},
        {"mode0640", RC_TCA_SHM_ATTACH_FAILED, INT32_MIN},
        {"size", RC_TCA_SHM_ATTACH_FAILED, INT32_MIN},
        {"privoffset", RC_TCA_SHM_ATTACH_FAILED, INT32_MIN},
        {"blockoffset", RC_TCA_SHM_ATTACH_FAILED, INT32_MIN},
        {"verbbuffer", RC_TCA_NOT_TRUSTED, RC_TCA_SHM_ATTACH_FAILED},
        {"smallverb", 0, RC_INVALID_VERB},
        {"rootlog", RC_TCA_NOT_TRUSTED, RC_INVALID_OPTION},
        {"userlog", RC_TCA_NOT_TRUSTED, RC_INVALID_OPTION},
    };
    for (const Case& c : cases) {
        std::string out;
        std::vector<std::string> e = clientEnv();
        e.push_back("ZQT_FOREIGN=" + std::to_string(foreign));
        e.push_back("ZQT_ROOTDIR=" + rootDir);
        auto m = inst.runChild(std::string("craft:") + c.name, e, &out);
        EXPECT_EQ(m["exit"], std::to_string(c.exitStatus)) << c.name << "\n" << out << zqtReadFile(userDir + "/agent.log");
        if (c.rc != INT32_MIN) {
            EXPECT_EQ(m["rc"], std::to_string(c.rc)) << c.name << "\n" << out;
        }
    }
    shmctl(foreign, IPC_RMID, nullptr);
    // Nothing was written as root: the log named in a root folder was not
    // made, the one in the caller's folder belongs to the caller.
    struct stat st;
    EXPECT_NE(stat((rootDir + "/agent.log").c_str(), &st), 0);
    ASSERT_EQ(stat((userDir + "/agent.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user(kUser)->pw_uid);
}

// Started by hand: the identification is checked before anything else,
// then the argument count and the build stamp.
TEST(AgentStart, ArgumentsAreCheckedInOrder)
{
    const std::string agent = ZQ_BINARY_DIR "/helpers/zqvtca";
    const std::string id = std::string("'") + TCA_INTERFACE_ID + "'";
    // The count's refusal names only the agent's build; the stamp's names
    // the caller's too.
    const char* callerStamp = "calling program build date";
    struct Case {
        std::string args;
        int status;
        const char* text;
        const char* absent;
    } cases[] = {
        {"", 255, "not for general use", "not compatible"},
        {"1 wrong-identification 8 d t", 255, "not for general use", "not compatible"},
        {"1 " + id + " 8", RC_TCA_NOT_TRUSTED, "not compatible", callerStamp},
        // One argument too many is refused like one too few.
        {"1 " + id + " 8 'Jan 01 2000' 00:00:00 extra", RC_TCA_NOT_TRUSTED, "not compatible", callerStamp},
        {"1 " + id + " 8 'Jan 01 2000' 00:00:00", RC_TCA_NOT_TRUSTED, geteuid() == 0 ? "Jan 01 2000" : "",
         "not for general use"},
    };
    for (const Case& c : cases) {
        std::string out = run("timeout 20 " + agent + " " + c.args + " 2>&1");
        auto m = parse(out);
        EXPECT_EQ(m["status"], std::to_string(c.status)) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << c.args << "\n" << out;
        EXPECT_EQ(out.find(c.absent), std::string::npos) << c.args << "\n" << out;
    }
}

// ---- The copy run as the test user ----

namespace {

bool poolHas(Sess_o* s, const char* text)
{
    return memmem(s->poolBase, kPoolSize, text, strlen(text)) != nullptr;
}

std::unique_ptr<clientOptions> childOptions()
{
    auto o = sessionOptions(std::atoi(env("ZQT_PORT").c_str()));
    o->passwordAccess = 1;
    strcpy(o->machineName, "ALPHA");
    strcpy(o->serverName, "LOOPBACK");
    strcpy(o->language, "AMENG");
    snprintf(o->zq_pw, sizeof o->zq_pw, "%s", env("ZQT_PWDIR").c_str());
    o->commRestartDuration = 0;
    return o;
}

int ping(Sess_o* s)
{
    uint8_t* buf = s->sessGetBufferP(s);
    verbSetHeader(buf, VB_Ping, VERB_HDR_LEN);
    int rc = s->sessSendVerb(s, buf);
    if (rc == RC_OK) rc = s->sessFlushVerb(s);
    if (rc == RC_OK) rc = s->sessRecvVerb(s, buf);
    return rc;
}

void report(const char* key, long value) { printf("ZQT %s %ld\n", key, value); }

// A pool made by hand for the agent, altered as the case says; the agent
// is started on it and its first answer (or its end) reported.
void crafted(const std::string& name)
{
    int mode = name == "mode0640" ? 0640 : 0600;
    size_t size = name == "size" ? 4096 : kPoolSize;
    int shm = name == "foreign" ? std::atoi(env("ZQT_FOREIGN").c_str())
                                : shmget(IPC_PRIVATE, size, IPC_CREAT | IPC_EXCL | mode);
    ASSERT_GE(shm, 0);
    uint8_t* base = name == "foreign" ? nullptr : static_cast<uint8_t*>(shmat(shm, nullptr, 0));
    int sem = semget(IPC_PRIVATE, 2, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(sem, 0);
    unsigned short values[2] = {1, 0};
    semctl(sem, 0, SETALL, values);
    size_t privOff = 64, blockOff = 4096, verbOff = 8192;
    if (name == "privoffset") privOff = kPoolSize - 64;
    if (base) {
        sessPrivate p{};
        p.tcaBlock = intptr_t(name == "blockoffset" ? kPoolSize - 100 : blockOff);
        p.verbBuf = intptr_t(name == "verbbuffer" ? kPoolSize - 100 : verbOff);
        p.verbBufSize = VERB_BUF_LEN;
        if (name != "size") memcpy(base + 64, &p, sizeof p);
        if (name != "size") {
            uint8_t* block = base + blockOff;
            tcbPut(block, TCB_SEMSET, sem);
            tcbPut(block, TCB_TRACE_FD, -1);
            std::string log = (name == "rootlog" ? env("ZQT_ROOTDIR") : env("ZQT_HOME")) + "/agent.log";
            tcbPutText(block, TCB_ERRORLOG, TCB_ERRORLOG_LEN, log.c_str());
            tcbPutText(block, TCB_SERVER, TCB_SERVER_LEN,
                       name == "rootlog" || name == "userlog" ? "../elsewhere" : "LOOPBACK");
        }
    }
    char shmText[16], offText[24], id[sizeof TCA_INTERFACE_ID], date[] = ZQ_BUILD_DATE, time[] = ZQ_BUILD_TIME;
    snprintf(shmText, sizeof shmText, "%d", shm);
    snprintf(offText, sizeof offText, "%zu", privOff);
    memcpy(id, TCA_INTERFACE_ID, sizeof id);
    std::string path = psGetProgramDir() + std::string(TCA_PROGRAM_NAME);
    char* argv[] = {path.data(), shmText, id, offText, date, time, nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        execv(path.c_str(), argv);
        _exit(127);
    }
    // Ready (semaphore 0 at zero) or ended, within 20 s.
    int status = 0;
    bool ended = false, ready = false;
    for (int i = 0; i < 200 && !ended && !ready; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        struct sembuf op = {0, 0, 0};
        struct timespec t = {0, 100000000};
        ready = !ended && semtimedop(sem, &op, 1, &t) == 0;
    }
    uint8_t* block = base && size == kPoolSize ? base + blockOff : nullptr;
    auto request = [&](int32_t code) {
        tcbPut(block, TCB_REQUEST, code);
        semctl(sem, 0, SETVAL, 1);
        semctl(sem, 1, SETVAL, 0);
        struct sembuf op = {0, 0, 0};
        struct timespec t = {20, 0};
        semtimedop(sem, &op, 1, &t);
        return tcbGet(block, TCB_RC);
    };
    if (ready && block) {
        if (name == "smallverb") {
            uint8_t* small = block + TCB_SMALLBUF;
            small[0] = 300 >> 8;
            small[1] = 300 & 0xff;
            small[2] = VB_Ping;
            small[3] = VERB_MAGIC;
            tcbPut(block, TCB_SMALL_FLAG, 1);
            report("rc", request(TCA_REQ_SEND));
        } else {
            report("rc", request(TCA_REQ_REOPEN));
        }
        request(TCA_REQ_TERMINATE);
    }
    if (!ended) {
        for (int i = 0; i < 200 && !ended; ++i) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) usleep(50000);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    if (!ready && block) report("rc", tcbGet(block, TCB_RC));
    report("exit", WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status));
    semctl(sem, 0, IPC_RMID);
    if (base) {
        shmdt(base);
        shmctl(shm, IPC_RMID, nullptr);
    }
}

} // namespace

TEST(AgentChild, Run)
{
    std::string mode = env(kChildEnv);
    if (mode.empty()) GTEST_SKIP() << "runs only as the copy, started by the Agent tests";
    if (mode.rfind("craft:", 0) == 0) {
        crafted(mode.substr(6));
        return;
    }
    auto o = childOptions();
    optStubSetRecord(o.get());
    Sess_o* s = new_SessionObject(o.get());
    ASSERT_NE(s, nullptr);
    report("shared", s->priv->shmId >= 0);
    report("shm", s->priv->shmId);
    void* block = tcaBlockOf(s);
    ASSERT_NE(block, nullptr);
    if (mode == "init") {
        s->sessFillSCBstartUp(s, "127.0.0.1", uint32_t(o->tcpPortNum), "ALPHA", 1, bFalse, "AMENG");
        report("init", s->sessInit(s));
        report("forked", tcbGet(block, TCB_AGENT_PID) > 0);
        report("sem", tcbGet(block, TCB_SEMSET));
        std::string lines;
        std::istringstream log(zqtReadFile(env("ZQV_LOG") + "/zqverror.log"));
        for (std::string line; std::getline(log, line);)
            if (line.find("TCA") != std::string::npos || line.find("zqvtca") != std::string::npos) lines += line + "|";
        printf("ZQT log %s\n", lines.c_str());
        s->sessTerminate(s);
        delete_SessionObject(s);
        optStubSetRecord(nullptr);
        return;
    }

    // The password must never show in the pool, also while the agent works;
    // and signals that end the client's waits early must not make it go on
    // while the agent still works.
    std::atomic<bool> done{false}, leaked{false};
    std::thread scanner([&] {
        while (!done) {
            if (poolHas(s, "SECRET1") || poolHas(s, "secret1")) leaked = true;
            usleep(200);
        }
    });
    struct sigaction sa = {};
    sa.sa_handler = [](int) {};
    sigaction(SIGWINCH, &sa, nullptr);
    pthread_t waiter = pthread_self();
    std::atomic<long> signals{0};
    std::thread nuisance([&] {
        while (!done) {
            pthread_kill(waiter, SIGWINCH);
            ++signals;
            usleep(100);
        }
    });
    int rc = Logon(s);
    if (rc == RC_OK) rc = ping(s);
    done = true;
    scanner.join();
    nuisance.join();
    report("signals", signals > 0);
    report("signon", rc);
    report("leakduring", leaked);
    report("signedon", s->sessIsSignedOn(s));
    report("keyestablished", s->sessGetUint8(s, SI_KEY_ESTABLISHED));
    report("known", s->sessGetBool(s, SI_PASSWORD_KNOWN));
    report("sem", tcbGet(block, TCB_SEMSET));
    pid_t agent = tcbGet(block, TCB_AGENT_PID);
    report("agent", agent);
    errno = 0;
    int fd = open(env("ZQT_PWDIR").c_str(), O_RDONLY | O_DIRECTORY);
    report("pwdir", fd < 0 ? errno : 0);
    if (fd >= 0) close(fd);
    fflush(stdout);

    if (mode == "killclient") {
        printf("ZQT ready 1\n");
        fflush(stdout);
        sleep(60);
        return;
    }
    if (mode == "killagent") {
        kill(agent, SIGKILL);
        report("afterkill", ping(s));
        report("close", s->sessClose(s));
        report("state", s->sessGetUint8(s, SI_STATE));
        report("errorflag", s->sessGetUint8(s, SI_ERROR_FLAG));
    } else {
        if (mode == "bigverb") {
            // Verbs from buffers of the caller's own, as data verbs and
            // events come: of every size up to the session's buffer. Each is
            // an event (no answer); a ping after it shows the session in step.
            std::string sizes;
            for (uint32_t size : {230u, TCB_SMALL_VERB_MAX, TCB_SMALL_VERB_MAX + 1, 3030u, 32768u}) {
                std::string text(size - EVENTLOG_LEN, 'x');
                std::vector<uint8_t> verb(size);
                cuBuildEventLog(verb.data(), 4000, 2, 0, text.data(), uint16_t(text.size()), uint16_t(text.size()));
                int rc2 = s->sessSendVerb(s, verb.data());
                if (rc2 == RC_OK) rc2 = s->sessFlushVerb(s);
                if (rc2 == RC_OK) rc2 = ping(s);
                sizes += std::to_string(size) + ":" + std::to_string(rc2) + " ";
            }
            printf("ZQT sizes %s\n", sizes.c_str());
            // One larger than the session's buffer is refused, the agent not woken.
            std::vector<uint8_t> huge(70000, 0x5a);
            verbSetHeader(huge.data(), VB_Ping, uint32_t(huge.size()));
            tcbPut(block, TCB_REQUEST, 0);
            report("big", s->sessSendVerb(s, huge.data()));
            report("bigrequest", tcbGet(block, TCB_REQUEST));
            report("agentalive", !tcbGet(block, TCB_DEAD) && kill(agent, 0) == 0);
            // A short answer received into a buffer of the caller's own
            // travels through the small buffer.
            uint8_t* buf = s->sessGetBufferP(s);
            verbSetHeader(buf, VB_Ping, VERB_HDR_LEN);
            int rc2 = s->sessSendVerb(s, buf);
            if (rc2 == RC_OK) rc2 = s->sessFlushVerb(s);
            uint8_t mine[VERB_BUF_LEN] = {};
            if (rc2 == RC_OK) rc2 = s->sessRecvVerb(s, mine);
            report("smallrecv", rc2);
            report("smallcode", verbGetCode(mine));
            report("smallflag", tcbGet(block, TCB_SMALL_FLAG));
        }
        report("ping", ping(s));
        report("close", s->sessClose(s));
    }
    report("leakafter", poolHas(s, "SECRET1") || poolHas(s, "secret1"));
    s->sessTerminate(s);
    delete_SessionObject(s);
    optStubSetRecord(nullptr);
}
