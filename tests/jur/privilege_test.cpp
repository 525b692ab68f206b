// Privilege switching seen from outside: this test program copies itself,
// makes the copy set-user-id to a test user and runs it as another user;
// the copy reports its ids from "/proc/self/status" around nested enable
// and disable pairs. Needs root (to make users and set-user-id files).
#include "jur/psinit.h"
#include "jur/psfio.h"
#include "jur/psprivilege.h"
#include "runtime/memheap.h"
#include "tests/support/testsupport.h"
#include "tests/support/privtest.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* kChildEnv = "ZQT_PRIVILEGE_CHILD";
const char* kOwner = "zqtprivown";
const char* kRunner = "zqtprivrun";

// "real effective saved" from the Uid: line of /proc/self/status.
std::string uids()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream s(line.substr(4));
            std::string r, e, sv;
            s >> r >> e >> sv;
            return r + " " + e + " " + sv;
        }
    return "?";
}

std::string run(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

// The lines "ZQT key value" of the child's output.
std::map<std::string, std::string> parse(const std::string& out)
{
    std::map<std::string, std::string> m;
    std::istringstream s(out);
    std::string line;
    while (std::getline(s, line))
        if (line.rfind("ZQT ", 0) == 0) {
            size_t sp = line.find(' ', 4);
            m[line.substr(4, sp - 4)] = sp == std::string::npos ? "" : line.substr(sp + 1);
        }
    return m;
}

uid_t uidOf(const char* user)
{
    struct passwd* pw = getpwnam(user);
    return pw ? pw->pw_uid : uid_t(-1);
}

class Privilege : public ::testing::Test {
protected:
    // The users are made once before the tests start (scripts/testusers,
    // a set-up fixture of the test run): tests running in parallel only
    // look them up, so that all see the same ids.
    void SetUp() override
    {
        if (getenv(kChildEnv)) GTEST_SKIP() << "child run";
        ZQT_REQUIRE_TEST_USERS("to run set-user-id files as the test users");
        chmod(dir.path().c_str(), 0755);
    }

    // Copies this program, owned by owner with the given mode, and runs the
    // copy's child test as user (empty: as root).
    std::map<std::string, std::string> runCopy(const char* owner, mode_t mode, const char* user)
    {
        std::string copy = dir.file("privchild");
        unlink(copy.c_str());
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        EXPECT_GT(n, 0);
        exe[n] = '\0';
        EXPECT_EQ(system(("cp '" + std::string(exe) + "' '" + copy + "'").c_str()), 0);
        struct passwd* pw = getpwnam(owner);
        EXPECT_NE(pw, nullptr);
        EXPECT_EQ(chown(copy.c_str(), pw->pw_uid, pw->pw_gid), 0);
        EXPECT_EQ(chmod(copy.c_str(), mode), 0);
        std::string cmd = std::string(kChildEnv) + "=1 ";
        if (*user) {
            uid_t uid = uidOf(user);
            cmd += "setpriv --reuid=" + std::to_string(uid) + " --regid=" +
                   std::to_string(getpwnam(user)->pw_gid) + " --clear-groups ";
        }
        cmd += copy + " --gtest_filter=PrivilegeChild.Report 2>&1";
        std::string out = run(cmd);
        auto m = parse(out);
        EXPECT_EQ(m["done"], "1") << out;
        return m;
    }

    TempDir dir;
};

} // namespace

// The child: reports flags and ids at each step.
TEST(PrivilegeChild, Report)
{
    if (!getenv(kChildEnv)) GTEST_SKIP() << "runs only as the copy";
    printf("ZQT start %s\n", uids().c_str());
    char name[] = "privchild";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(psInitialization(argv), 0);
    ExtP* p = psGetExtP();
    ASSERT_NE(p, nullptr);
    printf("ZQT dir %s\n", psGetProgramDir());
    printf("ZQT flags %u %u %u\n", p->setUid, p->switchUid, p->authorized);
    printf("ZQT trusted %d\n", psCallerEnvTrusted());
    printf("ZQT constructed %s\n", uids().c_str());
    printf("ZQT fioeuid0 %u\n", unsigned(psFioEuid()));
    int e1 = psExtPEnable();
    printf("ZQT enable1 %d %s\n", e1, uids().c_str());
    printf("ZQT fioeuid1 %u\n", unsigned(psFioEuid()));
    int e2 = psExtPEnable();
    printf("ZQT enable2 %d %s\n", e2, uids().c_str());
    int d2 = psExtPDisable();
    printf("ZQT disable2 %d %s\n", d2, uids().c_str());
    int d1 = psExtPDisable();
    printf("ZQT disable1 %d %s\n", d1, uids().c_str());
    printf("ZQT fioeuid2 %u\n", unsigned(psFioEuid()));
    printf("ZQT done 1\n");
    psCleanUpatExit();
    printf("ZQT cleaned %d\n", psGetExtP() == nullptr);
}

TEST_F(Privilege, UserRunsProgramOfAnotherUserSwitchingOnlyAtTheOuterPair)
{
    std::string own = std::to_string(uidOf(kOwner)), usr = std::to_string(uidOf(kRunner));
    auto m = runCopy(kOwner, 04755, kRunner);
    EXPECT_EQ(m["start"], usr + " " + own + " " + own);            // exec made us the owner
    EXPECT_EQ(m["flags"], "1 1 0");                                // set-uid, switch, not authorized
    EXPECT_EQ(m["trusted"], "0");
    EXPECT_EQ(m["constructed"], usr + " " + usr + " " + own);      // dropped, owner kept as saved id
    EXPECT_EQ(m["enable1"], "1 " + usr + " " + own + " " + own);
    EXPECT_EQ(m["enable2"], "0 " + usr + " " + own + " " + own);
    EXPECT_EQ(m["disable2"], "0 " + usr + " " + own + " " + own);  // inner disable keeps the owner
    EXPECT_EQ(m["disable1"], "1 " + usr + " " + usr + " " + own);
    // The effective id the owner checks use follows each switch.
    EXPECT_EQ(m["fioeuid0"], usr);
    EXPECT_EQ(m["fioeuid1"], own);
    EXPECT_EQ(m["fioeuid2"], usr);
    EXPECT_EQ(m["dir"], dir.path() + "/");
    EXPECT_EQ(m["cleaned"], "1");
}

TEST_F(Privilege, OwnerRunsOwnSetUidProgramWithoutSwitching)
{
    std::string own = std::to_string(uidOf(kOwner));
    auto m = runCopy(kOwner, 04755, kOwner);
    EXPECT_EQ(m["flags"], "1 0 1");
    EXPECT_EQ(m["enable1"], "0 " + own + " " + own + " " + own);
    EXPECT_EQ(m["disable1"], "0 " + own + " " + own + " " + own);
}

TEST_F(Privilege, ProgramWithoutSetUidBitIsNotAuthorized)
{
    std::string usr = std::to_string(uidOf(kRunner));
    auto m = runCopy(kOwner, 0755, kRunner);
    EXPECT_EQ(m["flags"], "0 0 0");
    EXPECT_EQ(m["trusted"], "1");
    EXPECT_EQ(m["enable1"], "0 " + usr + " " + usr + " " + usr);
}

TEST_F(Privilege, RootIsAuthorizedAndNeverSwitches)
{
    auto m = runCopy(kOwner, 04755, "");
    std::string own = std::to_string(uidOf(kOwner));
    EXPECT_EQ(m["start"], "0 " + own + " " + own);
    EXPECT_EQ(m["flags"], "1 0 1");
    EXPECT_EQ(m["constructed"], "0 0 " + own);
    EXPECT_EQ(m["enable1"], "0 0 0 " + own);
}

TEST(Prompt, NoTerminalInTheForegroundMeansNoPrompt)
{
    if (getenv(kChildEnv)) GTEST_SKIP() << "child run";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open("/dev/null", O_RDONLY);
        dup2(fd, 0);
        _exit(psCanPrompt() == 137 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(psGetpswdA(), 0);   // no privilege object: no stored password
}
