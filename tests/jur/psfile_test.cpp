// The safe file primitives: only regular files open, without ever
// blocking on a FIFO; creation tells who made the file and sets its mode
// exactly; the write-all loop carries large writes through a pipe.
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "jur/psinit.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <set>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST(PsFile, OnlyRegularFilesOpenAndNothingBlocks)
{
    TempDir dir;
    zqtWriteFile(dir.file("plain"), "text");
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(dir.file("plain").c_str(), dir.file("link").c_str()), 0);
    mkdir(dir.file("dir").c_str(), 0700);
    struct Case { std::string name; int flags; int err; };   // err 0: opens
    const Case cases[] = {
        {dir.file("plain"), O_RDONLY, 0},
        {dir.file("plain"), O_WRONLY | O_APPEND | O_CREAT, 0},
        {dir.file("link"), O_RDONLY, 0},
        {dir.file("link"), O_RDONLY | O_NOFOLLOW, ELOOP},
        {dir.file("fifo"), O_RDONLY, EINVAL},
        {dir.file("fifo"), O_WRONLY | O_APPEND | O_CREAT, ENXIO},   // no reader: fails at once
        {dir.file("fifo"), O_RDWR | O_CREAT, EINVAL},
        {"/dev/zero", O_RDONLY, EINVAL},
        {"/dev/null", O_WRONLY | O_CREAT, EINVAL},
        {dir.file("dir"), O_RDONLY, EINVAL},
        {dir.file("missing"), O_RDONLY, ENOENT},
        {"", O_RDONLY, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " flags " + std::to_string(c.flags));
        errno = 0;
        int fd = psOpenRegular(c.name.c_str(), c.flags, 0600, nullptr);
        if (c.err == 0) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);   // blocking again for the caller
            EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.err);
        }
    }
    EXPECT_EQ(psOpenRegularStream(dir.file("fifo").c_str(), "r", 0, 0), nullptr);
    FILE* f = psOpenRegularStream(dir.file("plain").c_str(), "r", 1, 0);
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 4u);
    fclose(f);
}

TEST(PsFile, CreationIsToldAndTheModeIsExact)
{
    TempDir dir;
    mode_t old = umask(077);
    int created = -1;
    int fd = psOpenRegular(dir.file("new").c_str(), O_WRONLY | O_CREAT, 0644, &created);
    umask(old);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(created, 1);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    close(fd);
    fd = psOpenRegular(dir.file("new").c_str(), O_WRONLY | O_CREAT, 0600, &created);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(created, 0);                        // it existed: mode left alone
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    close(fd);
}

TEST(PsFile, WriteAllCarriesMoreThanAPipeHolds)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::string data(1 << 20, 'x');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(p[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    });
    EXPECT_EQ(psWriteAll(p[1], data.data(), data.size()), ssize_t(data.size()));
    close(p[1]);
    reader.join();
    close(p[0]);
    EXPECT_EQ(got, data);
    EXPECT_EQ(psWriteAll(-1, "x", 1), -1);
    EXPECT_EQ(errno, EBADF);
}

// After the platform start-up a write past the file-size limit fails with
// EFBIG instead of ending the process; a handler of the host stays.
TEST(PsFile, WritePastTheFileSizeLimitFailsAfterStartUp)
{
    TempDir dir;
    std::string name = dir.file("limited");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_DFL);
        char prog[] = "psfile_test";
        char* argv[] = {prog, nullptr};
        psInitialization(argv);
        rlimit small{64, 64};
        setrlimit(RLIMIT_FSIZE, &small);
        int fd = psOpenRegular(name.c_str(), O_WRONLY | O_CREAT, 0600, nullptr);
        std::string big(1000, 'x');
        ssize_t n = psWriteAll(fd, big.data(), big.size());
        _exit(n == -1 && errno == EFBIG ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    // A handler the host program installed is kept.
    auto old = signal(SIGXFSZ, [](int) {});
    char prog[] = "psfile_test";
    char* argv[] = {prog, nullptr};
    psInitialization(argv);
    struct sigaction now;
    sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN);
    psUnInitialization();
    signal(SIGXFSZ, old);
}

// A directory below a held one opens only when no level of its name is a
// link; the one-call lookup and the level-by-level fall-back agree, and a
// file opened relative to the held descriptor lands in the real directory
// even after a link took the directory's name.
TEST(PsFile, DirectoriesBelowAHeldOneOpenOnlyWithoutLinks)
{
    TempDir dir, outside;
    mkdir(dir.file("a").c_str(), 0700);
    mkdir(dir.file("a/b").c_str(), 0700);
    zqtWriteFile(dir.file("a/f"), "x");
    ASSERT_EQ(symlink(outside.path().c_str(), dir.file("a/l").c_str()), 0);
    ASSERT_EQ(symlink("b", dir.file("a/near").c_str()), 0);
    int root = psOpenDirHandle(dir.path().c_str());
    ASSERT_GE(root, 0);
    struct Case { const char* rel; int err; };   // err 0: opens
    const Case cases[] = {
        {"", 0}, {"a", 0}, {"a/b", 0}, {"a//b", 0},
        {"a/l", ELOOP}, {"a/near", ELOOP}, {"a/l/x", ELOOP},
        {"a/f", ENOTDIR}, {"a/missing", ENOENT}, {"a/missing/b", ENOENT},
        {"../..", EXDEV}, {"a/../../x", EXDEV},
    };
    for (auto open : {psOpenDirBeneath, psOpenDirBeneathByLevel})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.rel);
            errno = 0;
            int fd = open(root, c.rel);
            EXPECT_EQ(fd >= 0 ? 0 : errno, c.err);
            if (fd >= 0) close(fd);
        }

    int b = psOpenDirBeneath(root, "a/b");
    ASSERT_GE(b, 0);
    ASSERT_EQ(rename(dir.file("a/b").c_str(), dir.file("a/moved").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), dir.file("a/b").c_str()), 0);
    int fd = psOpenAt(b, "new", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(access(dir.file("a/moved/new").c_str(), F_OK), 0);
    ASSERT_EQ(psRenameAt(b, "new", "renamed"), 0);
    EXPECT_EQ(psUnlinkAt(b, "renamed"), 0);
    EXPECT_EQ(access(dir.file("a/moved/renamed").c_str(), F_OK), -1);
    EXPECT_EQ(psOpenAt(root, "a/b", O_RDONLY, 0), -1);   // a link at the name itself is never followed
    EXPECT_EQ(errno, ELOOP);
    close(b);
    close(root);
    int below = 0;
    zqtWalkTree(outside.path(), [&](const std::string&, const struct stat&) { ++below; });
    EXPECT_EQ(below, 0);
}

// An open directory, also one reached through links at its name, lends its
// descriptor to the status calls relative to it.
TEST(PsFile, OpenDirectoriesServeRelativeStatus)
{
    TempDir dir;
    mkdir(dir.file("d").c_str(), 0700);
    zqtWriteFile(dir.file("d/x"), "x");
    zqtWriteFile(dir.file("f"), "f");
    ASSERT_EQ(symlink("d", dir.file("own").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("d").c_str(), dir.file("ownabs").c_str()), 0);
    ASSERT_EQ(symlink("own", dir.file("chain").c_str()), 0);
    ASSERT_EQ(symlink("f", dir.file("tofile").c_str()), 0);
    struct Case { const char* name; int err; };   // err 0: opens on d
    const Case cases[] = {
        {"d", 0}, {"own", 0}, {"ownabs", 0}, {"chain", 0},
        {"f", ENOTDIR}, {"tofile", ENOTDIR}, {"missing", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        void* s = psFioOpenDir(dir.file(c.name).c_str());
        EXPECT_EQ(s ? 0 : errno, c.err);
        if (!s) continue;
        std::set<std::string> seen;
        char n[256];
        while (psFioReadDir(s, n, sizeof n) == 0) seen.insert(n);
        EXPECT_EQ(seen, (std::set<std::string>{".", "..", "x"}));
        struct stat at, by;
        ASSERT_EQ(psStatAt(psFioDirFd(s), "x", 0, &at), 0);
        ASSERT_EQ(lstat(dir.file("d/x").c_str(), &by), 0);
        EXPECT_EQ(at.st_ino, by.st_ino);
        EXPECT_EQ(psFioCloseDir(s), 0);
    }
}
