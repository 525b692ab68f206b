// The fault table over the platform layer's primitives: a rule takes only
// the calls of its kind, file and count; the primitives that loop ride out
// interruptions and short transfers; failures come back with their errno;
// the system's calls are back once the table goes.
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "jur/pssys.h"
#include "tests/support/faulttable.h"
#include "tests/support/testsupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Reads up to n bytes of the open file; the bytes, or "errno N".
std::string readSome(int fd, size_t n)
{
    std::string b(n, '\0');
    ssize_t k = psFioRead(fd, b.data(), n);
    return k < 0 ? "errno " + std::to_string(errno) : b.substr(0, size_t(k));
}

std::string outcome(long rc) { return rc < 0 ? "errno " + std::to_string(errno) : "ok"; }

struct Faults : ::testing::Test {
    TempDir dir;
    std::string at(const std::string& n) const { return dir.file(n); }
    int openRead(const std::string& n) { return psFioOpen(at(n).c_str(), O_RDONLY, 0); }
    int openWrite(const std::string& n) { return psFioOpen(at(n).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); }
};

TEST_F(Faults, ARuleTakesOnlyTheNthCallOfItsFile)
{
    zqtWriteFile(at("x"), "abcdef");
    zqtWriteFile(at("y"), "uvwxyz");
    ZqtFaultTable t({{ZqtCall::Read, "/x", 2, EIO}});
    int x = openRead("x"), y = openRead("y");
    ASSERT_GE(x, 0);
    ASSERT_GE(y, 0);
    EXPECT_EQ(readSome(x, 2), "ab");
    EXPECT_EQ(readSome(y, 2), "uv");
    EXPECT_EQ(readSome(x, 2), "errno " + std::to_string(EIO));
    EXPECT_EQ(readSome(y, 2), "wx");
    EXPECT_EQ(readSome(x, 2), "cd");
    EXPECT_EQ(t.seen(0), 3);
    EXPECT_EQ(t.taken(0), 1);
    psFioClose(x);
    psFioClose(y);
}

TEST_F(Faults, TimesZeroTakesEveryCallFromTheNthOn)
{
    zqtWriteFile(at("x"), "abcdef");
    ZqtFaultTable t({{ZqtCall::Read, "x", 2, EIO, 0}});
    int x = openRead("x");
    EXPECT_EQ(readSome(x, 1), "a");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readSome(x, 1), "errno " + std::to_string(EIO));
    EXPECT_EQ(t.taken(0), 3);
    psFioClose(x);
}

// The primitives that loop: each case's call must end as expected under its rules.
struct LoopCase {
    const char*                  name;
    std::vector<ZqtFault>        rules;
    std::function<long(Faults&)> call;
    std::string                  expect;   // "ok" or "errno N"
    std::string                  file;     // the contents of "out" afterwards, when checked
    bool                         taken = true;   // the first rule took a call
};

TEST_F(Faults, LoopingPrimitivesRideOutInterruptionsAndShortTransfers)
{
    const std::string ten = "0123456789";
    // Ten bytes written into "out" by one of the write loops (offset -2:
    // psWriteAll, else psFioWriteAll at that offset); its result and errno.
    auto writing = [ten](int64_t offset) {
        return [ten, offset](Faults& f) {
            int fd = f.openWrite("out");
            long rc = offset == -2 ? psWriteAll(fd, ten.data(), ten.size())
                                   : psFioWriteAll(fd, ten.data(), ten.size(), offset);
            int e = errno;
            psFioClose(fd);
            errno = e;
            return rc;
        };
    };
    auto writeAll = writing(-2), fioWriteAll = writing(-1), fioWriteAt = writing(0);
    // A sync of a new "out"; its result.
    auto syncing = [](Faults& f) {
        int fd = f.openWrite("out");
        long rc = psFioFsync(fd);
        psFioClose(fd);
        return rc;
    };
    const std::string eio = "errno " + std::to_string(EIO), enospc = "errno " + std::to_string(ENOSPC);
    const std::vector<LoopCase> cases = {
        {"short writes", {{ZqtCall::Write, "/out", 1, 0, 0, 3}}, writeAll, "ok", ten},
        {"interrupted writes", {{ZqtCall::Write, "/out", 1, EINTR, 2}}, writeAll, "ok", ten},
        {"short and interrupted", {{ZqtCall::Write, "/out", 1, EINTR}, {ZqtCall::Write, "/out", 2, 0, 0, 4}},
         fioWriteAll, "ok", ten},
        {"short positioned writes", {{ZqtCall::Write, "/out", 1, 0, 0, 3}}, fioWriteAt, "ok", ten},
        {"a full disk at the file", {{ZqtCall::Write, "/out", 1, ENOSPC, 0}}, writeAll, enospc, ""},
        {"a full disk after a part", {{ZqtCall::Write, "/out", 1, 0, 1, 4}, {ZqtCall::Write, "/out", 2, ENOSPC, 0}},
         fioWriteAll, enospc, "0123"},
        {"a full disk elsewhere", {{ZqtCall::Write, "/other", 1, ENOSPC, 0}}, writeAll, "ok", ten, false},
        {"an interrupted open", {{ZqtCall::Open, "/out", 1, EINTR}},
         [](Faults& f) {
             int fd = f.openWrite("out");
             if (fd >= 0) psFioClose(fd);
             return long(fd);
         },
         "ok", ""},
        {"an interrupted open below a directory", {{ZqtCall::Open, "/out", 1, EINTR, 3}},
         [](Faults& f) {
             int d = psOpenDirHandle(f.dir.path().c_str());
             int fd = psOpenAt(d, "out", O_WRONLY | O_CREAT, 0600);
             if (fd >= 0) psFioClose(fd);
             psFioClose(d);
             return long(fd);
         },
         "ok", ""},
        {"interrupted reads",
         {{ZqtCall::Read, "/out", 1, EINTR, 2}},
         [](Faults& f) {
             zqtWriteFile(f.at("out"), "data");
             int fd = f.openRead("out");
             char b[8];
             long rc = psFioRead(fd, b, sizeof b);
             psFioClose(fd);
             return rc == 4 ? 0L : -1L;
         },
         "ok", "data"},
        {"an interrupted sync", {{ZqtCall::Fsync, "/out", 1, EINTR}}, syncing, "ok", ""},
        {"a failing sync", {{ZqtCall::Fsync, "/out", 1, EIO}}, syncing, eio, ""},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(at("out").c_str());
        long rc;
        {
            ZqtFaultTable t(c.rules);
            rc = c.call(*this);
            EXPECT_EQ(t.taken(0) > 0, c.taken);
        }
        EXPECT_EQ(outcome(rc), c.expect);
        if (!c.file.empty() || c.expect != "ok") {
            EXPECT_EQ(zqtReadFile(at("out")), c.file);
        }
    }
}

TEST_F(Faults, FailingCallsOfNamesAndDescriptors)
{
    zqtWriteFile(at("a"), "a");
    {
        ZqtFaultTable t({{ZqtCall::Rename, "/a", 1, EIO, 0}});
        EXPECT_NE(psFioRename(at("a").c_str(), at("b").c_str()), 0);
        EXPECT_EQ(errno, EIO);
        EXPECT_NE(psRenameNoReplace(at("a").c_str(), at("b").c_str()), 0);
        int d = psOpenDirHandle(dir.path().c_str());
        EXPECT_NE(psRenameAt(d, "a", "b"), 0);      // named through the directory's descriptor
        psFioClose(d);
        EXPECT_EQ(t.taken(0), 3);
        // Either name picks the rename.
        zqtWriteFile(at("c"), "c");
        EXPECT_NE(psFioRename(at("c").c_str(), at("a").c_str()), 0);
    }
    EXPECT_EQ(zqtReadFile(at("a")), "a");
    EXPECT_EQ(zqtReadFile(at("c")), "c");
    EXPECT_NE(access(at("b").c_str(), F_OK), 0);

    int kept;
    {
        ZqtFaultTable t({{ZqtCall::Open, "/a", 1, EACCES}, {ZqtCall::Close, "/c", 1, EIO}});
        EXPECT_LT(psOpenRegular(at("a").c_str(), O_RDONLY, 0, nullptr), 0);
        EXPECT_EQ(errno, EACCES);
        kept = psFioOpen(at("c").c_str(), O_RDONLY, 0);
        ASSERT_GE(kept, 0);
        EXPECT_NE(psFioClose(kept), 0);
        EXPECT_EQ(errno, EIO);
    }
    EXPECT_EQ(fcntl(kept, F_GETFD), -1);    // a failed close still lets the descriptor go
    EXPECT_EQ(memcmp(&psSys, &psSysReal, sizeof psSys), 0);
}

} // namespace
