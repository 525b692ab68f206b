// File primitives on real files: sparse restore, restores over existing
// objects (old bytes never survive, planted links never followed, a
// set-user-id file never has its full mode before its owner), the
// directories of a destination, deletion.
#include "fileaccess/fileprim.h"
#include "fileaccess/fioattrlocal.h"
#include "runtime/int64.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "tests/support/fatest.h"
#include "tests/support/faulttable.h"
#include "tests/support/opttest.h"
#include "tests/support/privtest.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class FilePrim : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(optNewProcessObject(ctCLBackup)); }
    void TearDown() override { optDeleteProcessObject(); }
    TempDir dir;
};

Attrib fileAttr(size_t size, mode_t mode = 0644)
{
    Attrib a{};
    a.objType = attrMakeType(ATTR_KIND_FILE, ATTR_SUB_PLAIN) | ATTR_MARKS_STD;
    a.size = pkFrom64(size);
    a.mode = S_IFREG | mode;
    a.uid = (int32_t)geteuid();
    a.gid = (int32_t)getegid();
    a.mtime = 1600000000;
    a.atime = 1600000000;
    return a;
}

// Restores data into path through the primitives, in pieces of chunk bytes;
// between calls check() runs (it may look at the file while it is written).
// ahead: the stream's word of how much data comes is given, as a restore
// stream gives it. A write refused for space or a failed write is tried
// again from where it stopped, as the restore's "try again" does, at most
// retries times.
int restore(const std::string& path, const std::string& data, const Attrib& a, uint16_t mode,
            long captured = -1, size_t chunk = 4096, const std::function<void()>& check = {},
            bool ahead = false, int retries = 0)
{
    PathSpec spec(path);
    if (captured >= 0) {
        spec->capturedSize = pkFrom64((uint64_t)captured);
        spec->sizeCaptured = 1;
    }
    HlFile* f = nullptr;
    zqUint64_t size;
    int rc = HlOpen(spec, &a, mode, nullptr, &size, &f);
    if (rc) return rc;
    void* h = nullptr;
    rc = FileOpen(spec, &a, mode, &size, &h, f);
    if (!rc && ahead) FileDataAhead(h, data.size());
    for (size_t at = 0; rc == 0 && at < data.size(); at += chunk) {
        uint32_t w;
        size_t n = std::min(chunk, data.size() - at);
        rc = FileWrite(h, reinterpret_cast<const unsigned char*>(data.data() + at), (uint32_t)n, &w);
        // A failed write takes nothing; one that took less is given the rest.
        if (rc) {
            EXPECT_EQ(w, 0u);
        }
        size_t done = w;
        while (done < n && (rc == RC_OK || ((rc == RC_DISK_FULL || rc == RC_WRITE_ERROR) && retries-- > 0))) {
            rc = FileWrite(h, reinterpret_cast<const unsigned char*>(data.data() + at + done), (uint32_t)(n - done), &w);
            if (rc) {
                EXPECT_EQ(w, 0u);
            }
            done += w;
        }
        if (!rc && done != n) rc = -1;
        if (check) check();
    }
    int crc = FileClose(h);
    int hrc = HlClose(f);
    return rc ? rc : crc ? crc : hrc;
}

std::string statField(const std::string& path, const char* fmt)
{
    std::string out = zqtRun(std::string("stat -c '") + fmt + "' " + zqtQuote(path));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}   // namespace

TEST_F(FilePrim, ZerosRestoreSparse)
{
    std::string zeros(10000, '\0');
    std::string path = dir.file("sparse");
    ASSERT_EQ(restore(path, zeros, fileAttr(zeros.size()), FIO_NEW), RC_OK);
    zqtWriteFile(dir.file("ref"), zeros);
    int st;
    zqtRun("cmp -s " + zqtQuote(path) + " " + zqtQuote(dir.file("ref")), &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(statField(path, "%s"), "10000");
    EXPECT_LE(std::stol(statField(path, "%b")), 8);   // at most the one block holding the last byte

    // Without MAKESPARSEFILE every byte is written.
    optGetThreadOptionP()->doSparseFile = 0;
    std::string dense = dir.file("dense");
    ASSERT_EQ(restore(dense, zeros, fileAttr(zeros.size()), FIO_NEW), RC_OK);
    EXPECT_GE(std::stol(statField(dense, "%b")), 16);
}

TEST_F(FilePrim, RestoreOverAnExistingFileLeavesNoOldBytes)
{
    // New data with zero blocks in the middle and at the end, restored in
    // place over a file of the same size full of 'A' (the in-place case).
    std::string fresh = std::string(1500, 'n') + std::string(3000, '\0') + std::string(600, 'm') +
                        std::string(2100, '\0');
    struct Row {
        const char* what;
        size_t oldSize;
        std::string data;
    };
    const Row rows[] = {
        {"same size, zero blocks inside", fresh.size(), fresh},
        {"smaller than before", 9000, fresh},
        {"larger than before", 3000, fresh},
        {"shorter new version", 500, std::string(300, 'x')},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string path = dir.file("over");
        zqtWriteFile(path, std::string(r.oldSize, 'A'));
        for (size_t chunk : {size_t(4096), size_t(777), size_t(1)}) {
            zqtWriteFile(path, std::string(r.oldSize, 'A'));
            ASSERT_EQ(restore(path, r.data, fileAttr(r.data.size()), FIO_REPLACE, (long)r.oldSize, chunk), RC_OK);
            EXPECT_EQ(zqtReadFile(path), r.data) << "pieces of " << chunk;
        }
    }
}

TEST_F(FilePrim, PlantedLinkOrNodeIsReplacedNeverFollowed)
{
    std::string secret = dir.file("secret");
    zqtWriteFile(secret, "keep me");
    chmod(secret.c_str(), 0600);
    std::string before = statField(secret, "%a %u %g %Y");
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind ? "fifo" : "symlink");
        std::string dest = dir.file(kind ? "dest-fifo" : "dest-link");
        if (kind) ASSERT_EQ(mkfifo(dest.c_str(), 0666), 0);
        else ASSERT_EQ(symlink(secret.c_str(), dest.c_str()), 0);
        Attrib a = fileAttr(9, 0644);
        ASSERT_EQ(restore(dest, "new bytes", a, FIO_REPLACE, 7), RC_OK);
        struct stat st;
        ASSERT_EQ(lstat(dest.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(zqtReadFile(dest), "new bytes");
        EXPECT_EQ(zqtReadFile(secret), "keep me");
        EXPECT_EQ(statField(secret, "%a %u %g %Y"), before);
    }
    // Attributes applied by path do not pass through a link either.
    std::string link = dir.file("alink");
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    PathSpec spec(link);
    Attrib a = fileAttr(0, 0777);
    a.mtime = 1000;
    EXPECT_EQ(FIOChgAttrib(spec, &a), RC_OK);
    EXPECT_EQ(statField(secret, "%a %u %g %Y"), before);
}

TEST_F(FilePrim, SetUidFileGetsItsFullModeOnlyAfterItsOwner)
{
    ZQT_REQUIRE_ROOT("to give a file away");
    std::string path = dir.file("suid");
    Attrib a = fileAttr(20000, 04755);
    a.uid = 4321;
    a.gid = 4321;
    bool sawUnsafe = false, sawFile = false;
    auto check = [&] {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return;
        sawFile = true;
        if ((st.st_mode & 07077) != 0 && st.st_uid != 4321) sawUnsafe = true;
    };
    ASSERT_EQ(restore(path, std::string(20000, 'x'), a, FIO_NEW, -1, 1000, check), RC_OK);
    EXPECT_TRUE(sawFile);
    EXPECT_FALSE(sawUnsafe);
    EXPECT_EQ(statField(path, "%a %u %g %Y"), "4755 4321 4321 1600000000");
}

TEST_F(FilePrim, SpecialObjects)
{
    // A socket cannot be restored.
    Attrib sock = fileAttr(0);
    sock.objType = attrMakeType(ATTR_KIND_OTHER, ATTR_SUB_PLAIN) | ATTR_MARKS_OTHER;
    sock.mode = S_IFSOCK | 0755;
    EXPECT_EQ(restore(dir.file("s"), "", sock, FIO_NEW), RC_SOCKET_FILE);

    // A FIFO is made as a node, with its mode and times.
    Attrib fifo = fileAttr(0, 0640);
    fifo.objType = attrMakeType(ATTR_KIND_SPECIAL, ATTR_SUB_PLAIN) | ATTR_MARKS_STD;
    fifo.mode = S_IFIFO | 0640;
    zqtWriteFile(dir.file("p"), "old");
    ASSERT_EQ(restore(dir.file("p"), "", fifo, FIO_REPLACE), RC_OK);
    EXPECT_EQ(statField(dir.file("p"), "%F %a %Y"), "fifo 640 1600000000");
}

TEST_F(FilePrim, ReadingAnObject)
{
    std::string path = dir.file("r");
    zqtWriteFile(path, "0123456789");
    PathSpec spec(path);
    Attrib a;
    ASSERT_EQ(fioGetAttrib(spec, &a, 1), RC_OK);
    HlFile* f;
    zqUint64_t size;
    ASSERT_EQ(HlOpen(spec, &a, FIO_READ_LOCKED, nullptr, &size, &f), RC_OK);
    EXPECT_EQ(pkTo64(size), 10u);
    void* h;
    ASSERT_EQ(FileOpen(spec, &a, FIO_READ_LOCKED, &size, &h, f), RC_OK);
    unsigned char buf[16];
    uint32_t got;
    ASSERT_EQ(FileRead(h, buf, 4, &got), RC_OK);
    EXPECT_EQ(got, 4u);
    uint32_t w;
    EXPECT_EQ(FileWrite(h, buf, 1, &w), RC_ACCESS_DENIED);   // not open for writing
    EXPECT_EQ(FileClose(h), RC_OK);
    EXPECT_EQ(HlClose(f), RC_OK);
    EXPECT_EQ(HlOpen(spec, nullptr, FIO_READ, nullptr, &size, &f), RC_INVALID_KEYWORD);
    EXPECT_EQ(HlOpen(spec, &a, 0x200, nullptr, &size, &f), RC_INVALID_KEYWORD);

    // An empty object gives the mechanism nothing to do.
    zqtWriteFile(dir.file("e"), "");
    PathSpec empty(dir.file("e"));
    ASSERT_EQ(fioGetAttrib(empty, &a, 1), RC_OK);
    ASSERT_EQ(HlOpen(empty, &a, FIO_READ, nullptr, &size, &f), RC_OK);
    ASSERT_EQ(FileOpen(empty, &a, FIO_READ, &size, &h, f), RC_OK);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(HlClose(f), RC_OK);
}

TEST_F(FilePrim, PathLockKeepsTwoWritersApart)
{
    fioLock* lock = new_fioLock();
    ASSERT_TRUE(lock);
    PathSpec spec(dir.file("locked"));
    Attrib a = fileAttr(0);
    HlFile *f1, *f2;
    zqUint64_t size;
    ASSERT_EQ(HlOpen(spec, &a, FIO_NEW, lock, &size, &f1), RC_OK);
    EXPECT_EQ(HlOpen(spec, &a, FIO_REPLACE, lock, &size, &f2), RC_ACCESS_DENIED);
    EXPECT_EQ(HlClose(f1), RC_OK);
    ASSERT_EQ(HlOpen(spec, &a, FIO_REPLACE, lock, &size, &f2), RC_OK);
    EXPECT_EQ(HlClose(f2), RC_OK);
    EXPECT_EQ(HlClose(nullptr), RC_INVALID_HANDLE);
    delete_fioLock(lock);
}

TEST_F(FilePrim, DirectoriesOfADestination)
{
    ASSERT_EQ(mkdir(dir.file("a").c_str(), 0755), 0);
    fileSpec_t* s = fmNewFileSpec("/", (dir.path() + "/a/b/c").c_str(), "/f");
    char failed[FIO_PATH_MAX + 1] = "";
    EXPECT_EQ(fioMkDirPath(s, failed), RC_OK);
    struct stat st;
    EXPECT_EQ(stat(dir.file("a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    fmDeleteFileSpec(s);

    zqtWriteFile(dir.file("plain"), "x");
    s = fmNewFileSpec("/", (dir.path() + "/plain/b/c").c_str(), "/f");
    EXPECT_EQ(fioMkDirPath(s, failed), RC_NOT_A_DIRECTORY);
    EXPECT_EQ(std::string(failed), dir.file("plain"));
    fmDeleteFileSpec(s);

    std::string longPath(FIO_PATH_MAX + 5, 'x');
    longPath[0] = '/';
    s = fmNewFileSpec("/", longPath.c_str(), "");
    EXPECT_EQ(fioMkDirPath(s, failed), RC_PATH_TOO_LONG);
    fmDeleteFileSpec(s);

    EXPECT_EQ(fioBuildPath((dir.path() + "/x/y/z").c_str()), RC_OK);
    EXPECT_EQ(stat(dir.file("x/y/z").c_str(), &st), 0);
    EXPECT_EQ(fioBuildPath((dir.path() + "/x/y/z").c_str()), RC_OK);   // there already
    EXPECT_EQ(fioBuildPath("nodelimiter"), -1);
    EXPECT_EQ(fioBuildPath(""), -1);
}

TEST_F(FilePrim, DeletingAndLinkChecks)
{
    ASSERT_EQ(mkdir(dir.file("d").c_str(), 0755), 0);
    zqtWriteFile(dir.file("f"), "x");
    ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
    PathSpec d(dir.file("d")), f(dir.file("f")), l(dir.file("dangling"));
    EXPECT_EQ(fioIsSymlinkToNowhere(l), 1);
    EXPECT_EQ(fioIsSymlinkToNowhere(f), 0);
    EXPECT_EQ(fioDelete(d), RC_OK);
    struct stat st;
    EXPECT_EQ(stat(dir.file("d").c_str(), &st), 0);   // a directory is left
    EXPECT_EQ(fioDelete(f), RC_OK);
    EXPECT_NE(stat(dir.file("f").c_str(), &st), 0);
    EXPECT_EQ(fioDelete(l), RC_OK);
    EXPECT_EQ(fioDelete(l), RC_FILE_NOT_FOUND);
}

// Runs only inside the check below (a "Child" suite is not listed as a
// test): restores 1 MB of alternating 64 KB runs of data and zeros into the
// directory the parent names.
using FilePrimChild = FilePrim;
TEST_F(FilePrimChild, RestoresAlternatingRuns)
{
    const char* target = getenv("ZQT_SPARSE_CHILD");
    if (!target) GTEST_SKIP() << "run by SparseWritesCoalesceRuns";
    std::string data;
    for (int i = 0; i < 16; i++) data += std::string(65536, i % 2 ? '\0' : (char)('a' + i));
    ASSERT_EQ(restore(target, data, fileAttr(data.size()), FIO_NEW, -1, 1 << 20), RC_OK);
}

TEST_F(FilePrim, SparseWritesCoalesceRuns)
{
    if (!zqtHaveProgram("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    std::string out = dir.file("out"), log = dir.file("trace");
    int st;
    // The leak checker of a sanitizer build cannot run under a tracer.
    zqtRun("ASAN_OPTIONS=detect_leaks=0 ZQT_SPARSE_CHILD=" + zqtQuote(out) + " /usr/bin/strace -f -e trace=pwrite64,write -o " +
               zqtQuote(log) + " /proc/" + std::to_string(getpid()) + "/exe" +
               " --gtest_filter=FilePrimChild.RestoresAlternatingRuns >/dev/null 2>&1",
           &st);
    if (st != 0 && zqtReadFile(log).empty()) GTEST_SKIP() << "strace cannot trace here";
    ASSERT_EQ(st, 0);
    // Eight 64 KB runs of data: a handful of calls, not one per 1 KB block.
    std::string fdWrites = zqtRun("grep -c 'pwrite64(' " + zqtQuote(log));
    EXPECT_LE(std::stoi(fdWrites), 16);
    EXPECT_GE(std::stoi(fdWrites), 8);
    std::string data;
    for (int i = 0; i < 16; i++) data += std::string(65536, i % 2 ? '\0' : (char)('a' + i));
    EXPECT_EQ(zqtReadFile(out), data);
}

// Large sparse-made files are written behind their receive: the same bytes
// and the same holes as written in place, whatever the pieces.
TEST_F(FilePrim, ALargeFileWrittenBehindHasTheBytesAndHolesOfOneWrittenInPlace)
{
    const size_t mb = 1 << 20;
    std::string noise(12 * mb, '\0');
    uint32_t x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        c = (char)(x | 1);
    }
    auto holes = [&](size_t size, std::vector<std::pair<size_t, size_t>> zeros) {
        std::string d = noise.substr(0, size);
        for (auto [from, n] : zeros) d.replace(from, n, n, '\0');
        return d;
    };
    struct Row {
        const char* what;
        std::string data;
        size_t chunk;
    };
    const Row rows[] = {
        {"no holes, 32 KB pieces", holes(9 * mb + 123, {}), 32768},
        {"holes across buffer ends, odd pieces", holes(10 * mb, {{mb - 5000, 2 * mb + 10000}, {5 * mb + 1, 3000}}), 32771},
        {"a hole at the end, large pieces", holes(9 * mb, {{7 * mb, 2 * mb}}), mb + 8},
        {"only zeros", std::string(9 * mb, '\0'), 65536},
        {"a hole ending at the last byte's block", holes(8 * mb + 4096, {{4096, 8 * mb - 1}}), 4096},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string behind = dir.file("behind"), inplace = dir.file("inplace");
        unlink(behind.c_str());
        unlink(inplace.c_str());
        ASSERT_EQ(restore(behind, r.data, fileAttr(r.data.size()), FIO_NEW, -1, r.chunk, {}, true), RC_OK);
        ASSERT_EQ(restore(inplace, r.data, fileAttr(r.data.size()), FIO_NEW, -1, r.chunk), RC_OK);
        EXPECT_TRUE(zqtReadFile(behind) == r.data);
        EXPECT_EQ(zqtDataRuns(behind), zqtDataRuns(inplace));
        EXPECT_EQ(statField(behind, "%b"), statField(inplace, "%b"));
    }
}

// A write that fails behind the receive is said at a later write, once, and
// written again by the write after it; the file ends whole.
TEST_F(FilePrim, AFailedWriteBehindIsSaidOnceAndWrittenAgain)
{
    std::string data(10 << 20, '\0');
    for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 7 + (i >> 12) + 1);
    struct Row {
        const char* what;
        int nth, times, err;
        int retries;      // tries the writer is given
        int expect;
    };
    const Row rows[] = {
        {"the first buffer, full disk", 1, 1, ENOSPC, 1, RC_OK},
        {"a middle buffer, twice in a row", 4, 2, ENOSPC, 2, RC_OK},
        {"the last buffer, said at the last write's wait", 10, 1, EIO, 1, RC_OK},
        {"the last write itself", 11, 1, ENOSPC, 1, RC_OK},
        {"never tried again", 3, 1, ENOSPC, 0, RC_DISK_FULL},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string path = dir.file("failing");
        unlink(path.c_str());
        int rc;
        {
            ZqtFaultTable faults({{ZqtCall::Write, "failing", r.nth, r.err, r.times}});
            rc = restore(path, data, fileAttr(data.size()), FIO_NEW, -1, 65536, {}, true, r.retries);
            EXPECT_EQ(faults.taken(0), r.times);
        }
        EXPECT_EQ(rc, r.expect);
        if (r.expect == RC_OK) {
            EXPECT_TRUE(zqtReadFile(path) == data);
        }
    }
}

TEST_F(FilePrim, ModeAndTimesApplyEvenWhenTheGroupCannotBeGiven)
{
    ZQT_REQUIRE_ROOT("to become another user");
    const uid_t nobody = 65534;
    std::string path = dir.file("owned");
    zqtWriteFile(path, "x");
    ASSERT_EQ(chown(dir.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The owner restores its file with a group it is not a member of:
        // chown fails, mode and times still apply.
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
        PathSpec spec(path);
        Attrib a = fileAttr(1, 0640);
        a.uid = (int32_t)nobody;
        a.gid = 0;
        a.mtime = 1234567890;
        _exit(FIOChgAttrib(spec, &a) == RC_OK ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    ASSERT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(statField(path, "%a %u %g %Y"), "640 65534 65534 1234567890");
}
