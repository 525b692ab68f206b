// The stat helper: results equal the direct calls, no IPC object without
// NFSTIMEOUT, refused or missing helpers are said once and their calls
// fail, the names of a directory and the directories of a path are
// taken in one call each, a helper that never answers gives ESTALE and is
// replaced at the next call, the helper ends with its parent, and nothing
// is left behind.
#include "fileaccess/fiostat.h"
#include "fileaccess/statcli.h"
#include "jur/psstatblock.h"
#include "jur/psstathlp.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/optids.h"
#include "tests/support/childrun.h"
#include "tests/support/reports.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string HELPER = std::string(ZQ_BINARY_DIR) + "/helpers/zqvstat";

void copyHelper(const std::string& to, mode_t mode = 0755)
{
    std::ifstream in(HELPER, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    out.close();
    chmod(to.c_str(), mode);
}

// The state letter of pid in /proc, or 0. Read with read(2): the process
// may vanish while its file is read.
char processState(pid_t pid)
{
    int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY);
    if (fd < 0) return 0;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    std::string text(buf, n > 0 ? size_t(n) : 0);
    size_t p = text.rfind(')');
    return p != std::string::npos && p + 2 < text.size() ? text[p + 2] : 0;
}

bool processGone(pid_t pid)
{
    if (kill(pid, 0) != 0) return true;
    char state = processState(pid);
    return state == 0 || state == 'Z';
}

bool waitGone(pid_t pid, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (processGone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return processGone(pid);
}

// Collects pid within seconds; killed and collected after them (false).
bool waitEnded(pid_t pid, double seconds, int* status)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

// Segments this process created, as the kernel lists them.
int ownSegments()
{
    std::ifstream f("/proc/sysvipc/shm");
    std::string line;
    std::getline(f, line);
    int n = 0;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        long key, id, perms, size, cpid;
        s >> key >> id >> perms >> size >> cpid;
        if (cpid == getpid()) n++;
    }
    return n;
}

// The segment is removed at once but listed until the killed helper, which
// inherited its attachment at fork, has fully ended: a loaded machine may
// take a moment.
bool noSegmentsWithin(double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (ownSegments() != 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class StatHelper : public testing::Test {
protected:
    void SetUp() override
    {
        rec = static_cast<clientOptions*>(calloc(1, sizeof(clientOptions)));
        rec->NFStimeout = 5;
        optStubSetRecord(rec);
        zqvStatResetAttempts();   // a failed start of an earlier test sticks otherwise
        setenv("ZQV_DIR", dir.path().c_str(), 1);
        zqtWriteFile(dir.file("file"), "twelve bytes");
        mkdir(dir.file("sub").c_str(), 0750);
        symlink("file", dir.file("link").c_str());
    }
    // NFSTIMEOUT as if it came from source (an options file, or the default).
    void chooseTimeout(uint8_t source)
    {
        optionObject* o = optGetThreadOptionObjectP();
        ASSERT_TRUE(o && o->priv);
        o->priv->sourceArray[OPT_ID_NFSTIMEOUT] = source;
    }
    void TearDown() override
    {
        int shm, sem;
        zqvStatHelperIpc(&shm, &sem);
        pid_t pid = zqvStatHelperPid();
        zqvcleanUpShared();
        if (pid > 0) { EXPECT_TRUE(waitGone(pid, 5)); }
        if (shm >= 0) { EXPECT_FALSE(psShmExists(shm)); }
        if (sem >= 0) { EXPECT_FALSE(psSemExists(sem)); }
        optStubSetRecord(nullptr);
        free(rec);
        unsetenv("ZQV_DIR");
    }
    clientOptions* rec = nullptr;
    TempDir dir;
};

}  // namespace

TEST_F(StatHelper, ResultsEqualDirectCalls)
{
    copyHelper(dir.file("zqvstat"));
    for (const char* name : {"file", "sub", "link", "missing"}) {
        for (int op : {2, 3}) {
            SCOPED_TRACE(std::string(name) + " op " + std::to_string(op));
            std::string p = dir.file(name);
            struct stat viaHelper, direct;
            memset(&viaHelper, 0xAA, sizeof viaHelper);
            memset(&direct, 0xAA, sizeof direct);
            errno = 0;
            int r1 = zqvNFSsyscalls(p.c_str(), 0, &viaHelper, op);
            int e1 = errno;
            EXPECT_GT(zqvStatHelperPid(), 0);
            int r2 = op == 2 ? stat(p.c_str(), &direct) : lstat(p.c_str(), &direct);
            int e2 = errno;
            EXPECT_EQ(r1, r2);
            if (r2 == 0) {
                EXPECT_EQ(memcmp(&viaHelper, &direct, sizeof direct), 0);
            } else {
                EXPECT_EQ(e1, e2);
            }
            if (op == 3 && std::string(name) == "link") {
                EXPECT_TRUE(S_ISLNK(viaHelper.st_mode));
            }
        }
    }
    struct statvfs v1, v2;
    ASSERT_EQ(zqvNFSsyscalls(dir.path().c_str(), 0, &v1, 1), 0);
    ASSERT_EQ(statvfs(dir.path().c_str(), &v2), 0);
    EXPECT_EQ(v1.f_bsize, v2.f_bsize);
    EXPECT_EQ(v1.f_frsize, v2.f_frsize);
    EXPECT_EQ(v1.f_blocks, v2.f_blocks);
    EXPECT_EQ(v1.f_fsid, v2.f_fsid);
    EXPECT_EQ(v1.f_flag, v2.f_flag);
    EXPECT_EQ(v1.f_namemax, v2.f_namemax);
    // Unknown operations and the full stat are refused without the helper's help.
    struct stat st;
    EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 4), -1);
    EXPECT_EQ(zqvNFSsyscalls(std::string(2000, 'a').c_str(), 0, &st, 2), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    int shm, sem;
    zqvStatHelperIpc(&shm, &sem);
    pid_t pid = zqvStatHelperPid();
    zqvcleanUpShared();
    EXPECT_TRUE(waitGone(pid, 5));
    EXPECT_FALSE(psShmExists(shm));
    EXPECT_FALSE(psSemExists(sem));
    EXPECT_EQ(ownSegments(), 0);
}

// The names of a directory in one call give what fstatat gives each, with
// the helper and without, following links or not; a directory that is not
// the one the caller has open (another identity) and a name too long for a
// batch are taken one by one.
TEST_F(StatHelper, NamesEqualDirectCalls)
{
    copyHelper(dir.file("zqvstat"));
    symlink("missing", dir.file("dangling").c_str());
    const std::string longName(300, 'n');
    struct stat d;
    ASSERT_EQ(stat(dir.path().c_str(), &d), 0);
    int dirFd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirFd, 0);
    struct Case { int timeout; bool sameDir; bool withLong; };
    for (const Case& c : {Case{5, true, false}, Case{5, false, false}, Case{5, true, true}, Case{0, true, false}}) {
        rec->NFStimeout = c.timeout;
        std::vector<const char*> names = {"file", "sub", "link", "missing", "dangling"};
        if (c.withLong) names.push_back(longName.c_str());
        for (int follow : {0, 1}) {
            SCOPED_TRACE("timeout " + std::to_string(c.timeout) + (c.sameDir ? "" : ", another directory") +
                         (c.withLong ? ", a long name" : "") + ", follow " + std::to_string(follow));
            std::vector<zqvStatResult> out(names.size());
            uint64_t ino = uint64_t(d.st_ino) + (c.sameDir ? 0 : 1);
            EXPECT_EQ(zqvStatNames(dir.path().c_str(), uint64_t(d.st_dev), ino, names.data(), int(names.size()), follow,
                                   out.data()),
                      int(names.size()));
            EXPECT_EQ(zqvStatHelperPid() > 0, c.timeout > 0);
            for (size_t i = 0; i < names.size(); i++) {
                SCOPED_TRACE(std::string(names[i]).substr(0, 20));
                struct stat direct;
                errno = 0;
                int rc = fstatat(dirFd, names[i], &direct, follow ? 0 : AT_SYMLINK_NOFOLLOW);
                EXPECT_EQ(out[i].rc, rc);
                if (rc == 0) {
                    EXPECT_EQ(memcmp(&out[i].st, &direct, sizeof direct), 0);
                } else {
                    EXPECT_EQ(out[i].err, errno);
                }
            }
        }
        zqvcleanUpShared();
    }
    close(dirFd);
}

// The directories of a path go to the helper in one request, each result
// what stat gives; the names below the first that fails are not asked;
// without the helper nothing is taken (the caller asks one by one).
TEST_F(StatHelper, TheDirectoriesOfAPathGoInOneRequest)
{
    copyHelper(dir.file("zqvstat"));
    ASSERT_EQ(mkdir(dir.file("sub/a").c_str(), 0750), 0);
    ASSERT_EQ(mkdir(dir.file("sub/a/b").c_str(), 0750), 0);
    struct stat st;
    ASSERT_EQ(zqvNFSsyscalls(dir.path().c_str(), 0, &st, 2), 0);
    int shm, sem;
    zqvStatHelperIpc(&shm, &sem);
    void* block = psShmAttach(shm);
    ASSERT_TRUE(block);
    struct Case { std::vector<std::string> paths; int timeout; int made; int failed; };
    const Case cases[] = {
        {{dir.file("sub"), dir.file("sub/a"), dir.file("sub/a/b")}, 5, 3, -1},
        {{dir.file("sub"), dir.file("sub/none"), dir.file("sub/none/b")}, 5, 2, 1},
        {{dir.file("file"), dir.file("file/x")}, 5, 2, 1},
        {{"sub", dir.file("sub")}, 5, 0, -1},
        {{dir.file("sub"), dir.file("sub/a")}, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.back() + " timeout " + std::to_string(c.timeout));
        rec->NFStimeout = c.timeout;
        std::vector<const char*> names;
        for (const std::string& p : c.paths) names.push_back(p.c_str());
        std::vector<zqvStatResult> out(names.size());
        const uint32_t before = shbLoadSeq(block, SHB_REQ_SEQ);
        EXPECT_EQ(fioStatChain(names.data(), int(names.size()), out.data()), c.made);
        EXPECT_EQ(shbLoadSeq(block, SHB_REQ_SEQ) - before, c.made ? 1u : 0u);
        for (int i = 0; i < c.made; i++) {
            SCOPED_TRACE(names[i]);
            struct stat direct;
            errno = 0;
            const int rc = stat(names[i], &direct);
            EXPECT_EQ(out[i].rc, rc);
            if (rc == 0) {
                EXPECT_EQ(direct.st_ino, out[i].st.st_ino);
                EXPECT_EQ(direct.st_mode, out[i].st.st_mode);
            } else {
                EXPECT_EQ(out[i].err, errno);
            }
            EXPECT_EQ(out[i].rc != 0, i == c.failed);
        }
    }
    psShmDetach(block);
}

// NFSTIMEOUT set to 0 while a helper runs (an option changed during the
// session): the calls are direct and answer, none waits on the helper for
// no time and fails (the helper is stopped, so it would not answer); set
// again, the same helper is used.
TEST_F(StatHelper, ARunningHelperIsNotUsedOnceTheTimeoutIsZero)
{
    copyHelper(dir.file("zqvstat"));
    struct stat st;
    ASSERT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), 0);
    const pid_t pid = zqvStatHelperPid();
    ASSERT_GT(pid, 0);
    struct stat d;
    ASSERT_EQ(stat(dir.path().c_str(), &d), 0);
    const char* names[] = {"file", "sub", "link"};
    for (int timeout : {0, 5}) {
        SCOPED_TRACE("timeout " + std::to_string(timeout));
        rec->NFStimeout = timeout;
        ASSERT_EQ(kill(pid, timeout > 0 ? SIGCONT : SIGSTOP), 0);
        EXPECT_EQ(zqvStatThroughHelper(), timeout > 0 ? 1 : 0);
        EXPECT_EQ(zqvStatCallSeconds(), timeout);
        for (int call = 0; call < 50; ++call) {
            memset(&st, 0, sizeof st);
            ASSERT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), 0) << call << " " << strerror(errno);
            ASSERT_EQ(st.st_size, 12);
            zqvStatResult out[3] = {};
            ASSERT_EQ(zqvStatNames(dir.path().c_str(), uint64_t(d.st_dev), uint64_t(d.st_ino), names, 3, 0, out), 3);
            for (const zqvStatResult& r : out) ASSERT_EQ(r.rc, 0) << call << " " << strerror(r.err);
            EXPECT_EQ(out[0].st.st_size, 12);
        }
        EXPECT_EQ(zqvStatHelperPid(), pid);
    }
}

TEST_F(StatHelper, NoIpcWithoutTimeout)
{
    copyHelper(dir.file("zqvstat"));
    rec->NFStimeout = 0;
    struct stat st;
    EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), 0);
    EXPECT_EQ(st.st_size, 12);
    int shm, sem;
    zqvStatHelperIpc(&shm, &sem);
    EXPECT_EQ(shm, -1);
    EXPECT_EQ(sem, -1);
    EXPECT_EQ(zqvStatHelperPid(), -1);
    EXPECT_EQ(ownSegments(), 0);
}

// With NFSTIMEOUT chosen in an options file, a missing, writable or
// linked helper is not started, nor one that cannot be executed: that is
// said once, by the first call that needs it, also when the start was
// tried ahead of that call, and every such call fails with ESTALE (a
// direct call could hang, which the option is set to prevent); after a
// failed start the path is not tried again. Without NFSTIMEOUT the calls
// are direct again.
TEST_F(StatHelper, UnusableHelperIsSaidOnceAndItsCallsFail)
{
    chooseTimeout(SRC_FILE);
    struct Case { const char* what; void (*make)(const TempDir&); unsigned message; bool early; };
    const Case cases[] = {
        {"missing", [](const TempDir&) {}, 20540, false},
        {"missing, started early", [](const TempDir&) {}, 20540, true},
        {"writable by others", [](const TempDir& d) { copyHelper(d.file("zqvstat"), 0757); }, 20541, false},
        {"writable by the group", [](const TempDir& d) { copyHelper(d.file("zqvstat"), 0775); }, 20541, false},
        {"a symbolic link", [](const TempDir& d) {
             copyHelper(d.file("real"));
             symlink(d.file("real").c_str(), d.file("zqvstat").c_str());
         }, 20541, false},
        {"a directory", [](const TempDir& d) { mkdir(d.file("zqvstat").c_str(), 0755); }, 20541, false},
        {"not executable", [](const TempDir& d) { copyHelper(d.file("zqvstat"), 0644); }, 20542, false},
        {"not executable, started early", [](const TempDir& d) { copyHelper(d.file("zqvstat"), 0644); }, 20542, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        setenv("ZQV_DIR", d.path().c_str(), 1);
        c.make(d);
        zqvStatResetAttempts();
        struct stat st;
        auto calls = [&](int from, int to) {
            for (int call = from; call < to; ++call) {
                errno = 0;
                EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), -1) << call;
                EXPECT_EQ(errno, ESTALE) << call;
            }
        };
        // Said by the first call that needs the helper, and only then.
        ZqtReports first = zqtCaptureReports([&] {
            if (c.early) zqvStatStartEarly();
            calls(0, 1);
        });
        ZqtReports rest = zqtCaptureReports([&] { calls(1, 3); });
        const std::string said = "message " + std::to_string(c.message);
        EXPECT_EQ(std::count(first.lines.begin(), first.lines.end(), said), 1) << first.text();
        EXPECT_EQ(std::count(rest.lines.begin(), rest.lines.end(), said), 0) << rest.text();
        EXPECT_EQ(zqvStatThroughHelper(), 1);
        EXPECT_EQ(zqvStatHelperPid(), -1);
        EXPECT_EQ(ownSegments(), 0);
    }
    // The failed start sticks: a helper put in place now is not looked for.
    copyHelper(dir.file("zqvstat"));
    setenv("ZQV_DIR", dir.path().c_str(), 1);
    struct stat st;
    EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), -1);
    EXPECT_EQ(zqvStatHelperPid(), -1);
    rec->NFStimeout = 0;
    EXPECT_EQ(zqvStatThroughHelper(), 0);
    EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), 0);
    EXPECT_EQ(st.st_size, 12);
}

// With NFSTIMEOUT at its default (nobody asked for it), an unusable helper
// gives direct calls; a missing one is not mentioned, one that is there but
// refused (a symbolic link, writable by others) is said once.
TEST_F(StatHelper, WithTheDefaultTimeoutAnUnusableHelperGivesDirectCalls)
{
    chooseTimeout(SRC_DEFAULT);
    struct Case { const char* what; void (*make)(const TempDir&); int said; };
    const Case cases[] = {
        {"missing", [](const TempDir&) {}, 0},
        {"a symbolic link", [](const TempDir& d) {
             copyHelper(d.file("real"));
             symlink(d.file("real").c_str(), d.file("zqvstat").c_str());
         }, 1},
        {"writable by others", [](const TempDir& d) { copyHelper(d.file("zqvstat"), 0757); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        c.make(d);
        setenv("ZQV_DIR", d.path().c_str(), 1);
        zqvStatResetAttempts();
        struct stat st;
        ZqtReports r = zqtCaptureReports([&] {
            for (int call = 0; call < 3; ++call) {
                EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), 0) << call;
                EXPECT_EQ(st.st_size, 12);
            }
        });
        EXPECT_FALSE(r.hasMessage(20540)) << r.text();
        EXPECT_FALSE(r.hasMessage(20541)) << r.text();
        EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), "message 20543"), c.said) << r.text();
        EXPECT_EQ(zqvStatThroughHelper(), 0);
        EXPECT_EQ(zqvStatHelperPid(), -1);
        EXPECT_EQ(ownSegments(), 0);
    }
}

// A helper started ahead of its first call serves that call; a start that
// fails early says nothing until the call that needs the helper says it
// as before; one that ended early is not waited for.
TEST_F(StatHelper, AnEarlyStartServesTheFirstCallAndLeavesItsFailureToIt)
{
    copyHelper(dir.file("zqvstat"));
    struct stat st;
    ZqtReports quiet = zqtCaptureReports([] { zqvStatStartEarly(); });
    const pid_t early = zqvStatHelperPid();
    EXPECT_GT(early, 0);
    EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), 0);
    EXPECT_EQ(st.st_size, 12);
    EXPECT_EQ(zqvStatHelperPid(), early);
    EXPECT_TRUE(quiet.lines.empty()) << quiet.text();
    zqvcleanUpShared();
    ASSERT_TRUE(waitGone(early, 5));

    chooseTimeout(SRC_FILE);
    TempDir none;
    setenv("ZQV_DIR", none.path().c_str(), 1);
    zqvStatResetAttempts();
    quiet = zqtCaptureReports([] { zqvStatStartEarly(); });
    EXPECT_TRUE(quiet.lines.empty()) << quiet.text();
    EXPECT_EQ(zqvStatHelperPid(), -1);
    EXPECT_EQ(ownSegments(), 0);
    ZqtReports said = zqtCaptureReports([&] {
        errno = 0;
        EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), -1);
        EXPECT_EQ(errno, ESTALE);
    });
    EXPECT_TRUE(said.hasMessage(20540)) << said.text();

    TempDir quits;
    zqtWriteFile(quits.file("zqvstat"), "#!/bin/sh\nexit 0\n");
    chmod(quits.file("zqvstat").c_str(), 0755);
    setenv("ZQV_DIR", quits.path().c_str(), 1);
    zqvStatResetAttempts();
    zqvStatStartEarly();
    const pid_t gone = zqvStatHelperPid();
    ASSERT_GT(gone, 0);
    ASSERT_TRUE(waitGone(gone, 5));
    const auto start = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), -1);
    EXPECT_EQ(errno, ESTALE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(rec->NFStimeout - 1));
}

// A helper that never answers: ESTALE after the time-out, then a new helper.
// The time-out is bounded below by itself and above with a margin that a
// loaded machine does not use up, far below the helper's sleep of a minute;
// the real helper is given a long time-out to start and 1 s once stopped.
TEST_F(StatHelper, HelperNotAnsweringTimesOut)
{
    constexpr double kMargin = 9;
    constexpr int kSlow = 30;   // time-out and wait long enough to start or end a process under load
    rec->NFStimeout = 1;
    zqtWriteFile(dir.file("zqvstat"), "#!/bin/sh\nexec sleep 60\n");
    chmod(dir.file("zqvstat").c_str(), 0755);
    struct stat st;
    auto t0 = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), -1);
    EXPECT_EQ(errno, ESTALE);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 1 + kMargin);
    EXPECT_EQ(zqvStatHelperPid(), -1);
    EXPECT_TRUE(noSegmentsWithin(kSlow));

    // The real helper is started at the next call; stopped, it times out too.
    rec->NFStimeout = kSlow;
    unlink(dir.file("zqvstat").c_str());
    copyHelper(dir.file("zqvstat"));
    ASSERT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), 0);
    pid_t first = zqvStatHelperPid();
    ASSERT_GT(first, 0);
    // Stopped for certain before the call: a signal takes effect only when
    // the helper is next scheduled.
    kill(first, SIGSTOP);
    for (int i = 0; i < kSlow * 100 && processState(first) != 'T'; i++) usleep(10000);
    ASSERT_EQ(processState(first), 'T');
    rec->NFStimeout = 1;
    t0 = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), -1);
    EXPECT_EQ(errno, ESTALE);
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 1 + kMargin);
    EXPECT_TRUE(waitGone(first, kSlow));
    rec->NFStimeout = kSlow;
    EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2), 0);
    EXPECT_EQ(st.st_size, 12);
    EXPECT_GT(zqvStatHelperPid(), 0);
    EXPECT_NE(zqvStatHelperPid(), first);
}

static void ignoreChild(int) {}

// A helper that ended between calls gives way to a new one at the next call,
// without a time-out: both when the client's own child handler reaps it and
// when the program keeps SIGCHLD for itself and the helper stays a zombie.
TEST_F(StatHelper, EndedHelperIsReplacedAtTheNextCall)
{
    copyHelper(dir.file("zqvstat"));
    rec->NFStimeout = 30;   // a missed end would show as ESTALE after this long
    for (bool programHandler : {false, true}) {
        SCOPED_TRACE(programHandler ? "program's SIGCHLD handler" : "client's SIGCHLD handler");
        struct sigaction saved, mine = {};
        if (programHandler) {
            mine.sa_handler = ignoreChild;
            sigemptyset(&mine.sa_mask);
            mine.sa_flags = SA_RESTART;
            sigaction(SIGCHLD, &mine, &saved);
        }
        struct stat st;
        ASSERT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 3), 0);
        pid_t first = zqvStatHelperPid();
        ASSERT_GT(first, 0);
        kill(first, SIGKILL);
        ASSERT_TRUE(waitGone(first, 5));
        auto t0 = std::chrono::steady_clock::now();
        errno = 0;
        EXPECT_EQ(zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 3), 0) << strerror(errno);
        EXPECT_EQ(st.st_size, 12);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 20);
        pid_t second = zqvStatHelperPid();
        EXPECT_GT(second, 0);
        EXPECT_NE(second, first);
        zqvcleanUpShared();
        if (second > 0) { EXPECT_TRUE(waitGone(second, 5)); }
        if (programHandler) {
            while (waitpid(-1, nullptr, WNOHANG) > 0) {}
            sigaction(SIGCHLD, &saved, nullptr);
        }
    }
}

// A helper whose parent was killed ends within a few seconds.
TEST_F(StatHelper, HelperEndsWithItsParent)
{
    copyHelper(dir.file("zqvstat"));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct stat st;
        int ids[3] = {-1, -1, -1};
        if (zqvNFSsyscalls(dir.file("file").c_str(), 0, &st, 2) == 0) {
            ids[0] = zqvStatHelperPid();
            zqvStatHelperIpc(&ids[1], &ids[2]);
        }
        if (write(fds[1], ids, sizeof ids) != sizeof ids) _exit(1);
        for (;;) pause();
    }
    close(fds[1]);
    int ids[3];
    ASSERT_EQ(read(fds[0], ids, sizeof ids), ssize_t(sizeof ids));
    close(fds[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The killed parent could not clean up: remove its objects here.
    if (ids[2] >= 0) psSemRemove(ids[2]);
    ASSERT_GT(ids[0], 0);
    EXPECT_TRUE(waitGone(ids[0], 4));
    if (ids[1] >= 0) psShmRemove(ids[1]);
}

// The helper started by hand on a new segment of size bytes, ready for
// its first request.
static void startOnSegment(int size, int* shm, int* sem, void** block, pid_t* pid)
{
    *shm = psShmCreatePrivate(size);
    *sem = psSemCreatePrivate(2);
    ASSERT_GE(*shm, 0);
    ASSERT_GE(*sem, 0);
    *block = psShmAttach(*shm);
    ASSERT_NE(*block, nullptr);
    memset(*block, 0, size);
    shbPut(*block, SHB_SEMSET, *sem);
    const unsigned short start[2] = {1, 0};
    ASSERT_EQ(psSemSetAll(*sem, start), 0);
    *pid = psSpawn(HELPER.c_str(), std::to_string(*shm).c_str());
    ASSERT_GT(*pid, 0);
    ASSERT_EQ(psSemWaitZero(*sem, SHB_SEM_CLIENT, 5000, nullptr), 0);
}

// The helper on its own: an unknown operation ends it with 255, a failing
// call stores -1 and errno and the helper goes on, no argument is refused.
TEST(StatHelperProgram, OperationsAndStatuses)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{HELPER},
                                                  std::vector<std::string>{HELPER, "notanumber"}}) {
        ZqtChild c;
        c.argv = args;
        c.seconds = 10;
        ZqtChildResult r = zqtRunChild(c);
        EXPECT_FALSE(r.timedOut) << args.size();
        EXPECT_EQ(r.status, 255) << args.size() << "\n" << r.output;
    }

    int shm, sem;
    void* block;
    pid_t pid;
    ASSERT_NO_FATAL_FAILURE(startOnSegment(SHB_SIZE, &shm, &sem, &block, &pid));
    auto request = [&](int op, const char* path, long millis = 5000) {
        strcpy(static_cast<char*>(block) + SHB_PATH, path);
        shbPut(block, SHB_OP, op);
        const unsigned short go[2] = {1, 0};
        psSemSetAll(sem, go);
        return psSemWaitZero(sem, SHB_SEM_CLIENT, millis, nullptr);
    };
    EXPECT_EQ(request(SHB_OP_STAT, "/nonexistent/zqv"), 0);
    EXPECT_EQ(shbGet(block, SHB_RESULT), -1);
    EXPECT_EQ(shbGet(block, SHB_ERRNO), ENOENT);
    EXPECT_EQ(request(SHB_OP_STAT, "/"), 0);
    EXPECT_EQ(shbGet(block, SHB_RESULT), 0);
    request(SHB_OP_FULLSTAT, "/", 200);
    int status = 0;
    EXPECT_TRUE(waitEnded(pid, 10, &status)) << "the helper did not end within 10 s";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    psShmDetach(block);
    psShmRemove(shm);
    psSemRemove(sem);
    EXPECT_FALSE(psShmExists(shm));
    EXPECT_FALSE(psSemExists(sem));
}

// A batch on its own: each name's result in its slot and counted as done;
// a directory of another identity is refused with ESTALE.
TEST(StatHelperProgram, BatchAnswersEachName)
{
    int shm, sem;
    void* block;
    pid_t pid;
    ASSERT_NO_FATAL_FAILURE(startOnSegment(SHB_SEGMENT_SIZE, &shm, &sem, &block, &pid));
    struct stat root;
    ASSERT_EQ(stat("/", &root), 0);
    const char* names[] = {"tmp", "nonexistent-zqv", "proc"};
    char* b = static_cast<char*>(block);
    uint32_t n = 0;
    for (bool sameDir : {true, false}) {
        SCOPED_TRACE(sameDir ? "the directory" : "another identity");
        strcpy(b + SHB_PATH, "/");
        for (int i = 0; i < 3; i++) strcpy(b + SHB_BATCH_NAMES + i * SHB_NAME_SLOT, names[i]);
        shbPut(block, SHB_OP, SHB_OP_LSTAT_NAMES);
        shbPut(block, SHB_BATCH_COUNT, 3);
        shbPut64(block, SHB_BATCH_DEV, uint64_t(root.st_dev));
        shbPut64(block, SHB_BATCH_INO, uint64_t(root.st_ino) + (sameDir ? 0 : 1));
        shbStoreSeq(block, SHB_BATCH_DONE, 0);
        shbHandOver(block, SHB_REQ_SEQ, SHB_HELPER_SLEEPS, ++n);
        ASSERT_TRUE(shbWatchSeq(block, SHB_ANS_SEQ, n, 2000000) ||
                    shbSleepFor(block, SHB_ANS_SEQ, SHB_CLIENT_SLEEPS, n, 5000));
        if (!sameDir) {
            EXPECT_EQ(shbGet(block, SHB_RESULT), -1);
            EXPECT_EQ(shbGet(block, SHB_ERRNO), ESTALE);
            EXPECT_EQ(shbLoadSeq(block, SHB_BATCH_DONE), 0u);
            continue;
        }
        EXPECT_EQ(shbGet(block, SHB_RESULT), 3);
        EXPECT_EQ(shbLoadSeq(block, SHB_BATCH_DONE), 3u);
        for (int i = 0; i < 3; i++) {
            const char* slot = b + SHB_BATCH_RESULTS + i * SHB_RESULT_SLOT;
            struct stat st;
            int rc = lstat((std::string("/") + names[i]).c_str(), &st);
            EXPECT_EQ(shbGet(slot, SHB_RESULT_RC), rc) << names[i];
            EXPECT_EQ(shbGet(slot, SHB_RESULT_ERRNO), rc ? ENOENT : 0) << names[i];
            if (rc == 0) {
                struct stat got;
                memcpy(&got, slot + SHB_RESULT_STAT, sizeof got);
                EXPECT_EQ(got.st_ino, st.st_ino) << names[i];
                EXPECT_EQ(got.st_mode, st.st_mode) << names[i];
            }
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    psShmDetach(block);
    psShmRemove(shm);
    psSemRemove(sem);
}

// Processor ticks (user and system) that pid has used.
static long cpuTicks(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream s(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && s >> field; i++) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// On a segment with room for the memory exchange the helper says it speaks
// it and answers numbered requests in memory, whether it is awake or asleep
// and whether the client waits awake or asleep; a release with no new
// number gives no second answer; an idle helper sleeps instead of spinning
// (the flag is waited for: on a loaded machine the helper may run late).
TEST(StatHelperProgram, MemoryExchangeFollowsTheRequests)
{
    int shm, sem;
    void* block;
    pid_t pid;
    ASSERT_NO_FATAL_FAILURE(startOnSegment(SHB_SEGMENT_SIZE, &shm, &sem, &block, &pid));
    EXPECT_EQ(shbLoadSeq(block, SHB_MEM_EXCHANGE), SHB_EXCHANGE_VERSION);

    struct Step { const char* path; int pauseMicros; bool clientSleeps; bool strayRelease; int result; };
    const Step steps[] = {
        {"/", 0, false, false, 0},
        {"/nonexistent/zqv", 0, false, false, -1},
        {"/", 5000, false, false, 0},
        {"/", 0, true, false, 0},
        {"/nonexistent/zqv", 5000, true, false, -1},
        {"/", 5000, false, true, 0},
        {"/nonexistent/zqv", 0, false, false, -1},
    };
    uint32_t n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.path) + " request " + std::to_string(n + 1));
        if (step.pauseMicros) {
            std::this_thread::sleep_for(std::chrono::microseconds(step.pauseMicros));
            EXPECT_TRUE(shbWatchSeq(block, SHB_HELPER_SLEEPS, 1, 2000000)) << "an idle helper sleeps";
        }
        if (step.strayRelease) {
            syscall(SYS_futex, static_cast<char*>(block) + SHB_REQ_SEQ, FUTEX_WAKE, 1, nullptr, nullptr, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(shbLoadSeq(block, SHB_ANS_SEQ), n);
            EXPECT_TRUE(shbWatchSeq(block, SHB_HELPER_SLEEPS, 1, 2000000)) << "back to sleep";
        }
        strcpy(static_cast<char*>(block) + SHB_PATH, step.path);
        shbPut(block, SHB_OP, SHB_OP_LSTAT);
        shbHandOver(block, SHB_REQ_SEQ, SHB_HELPER_SLEEPS, ++n);
        if (step.clientSleeps) {
            EXPECT_EQ(shbSleepFor(block, SHB_ANS_SEQ, SHB_CLIENT_SLEEPS, n, 5000), 1) << "a sleeping client is woken";
        }
        ASSERT_TRUE(shbWatchSeq(block, SHB_ANS_SEQ, n, 2000000));
        EXPECT_EQ(shbGet(block, SHB_RESULT), step.result);
        EXPECT_EQ(shbGet(block, SHB_ERRNO), step.result ? ENOENT : 0);
    }
    // Idle for 400 ms: a helper that spun would use about 40 ticks of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    long before = cpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_LE(cpuTicks(pid) - before, 4);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    psShmDetach(block);
    psShmRemove(shm);
    psSemRemove(sem);
}
