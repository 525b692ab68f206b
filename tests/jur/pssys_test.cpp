// The platform layer's call table: it starts as the system's calls, a slot a
// test replaces is the one the layer calls, and putting it back (one slot,
// or all) brings the system's call back.
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "jur/psrandom.h"
#include "jur/pssys.h"
#include "tests/support/testsupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Replacement functions are put into slots of the global table psSys, and the tests check that the
// psFio calls and psRandomBytes reach the system through it. A replacement counts its calls, fails
// with a fixed errno, or both, so the counter and the result tell which function ran. The table is
// shared by the whole process, so the fixture restores it after each test, also after one that a
// failed ASSERT ended early.
int readCalls = 0;
ssize_t countingRead(int fd, void* buf, size_t n)
{
    ++readCalls;
    // Goes through psSysReal because psSys.read is this very function while it is installed, and
    // calling that would recurse without end.
    return psSysReal.read(fd, buf, n);
}

int renameCalls = 0;
int refusingRename(const char*, const char*)
{
    ++renameCalls;
    errno = EROFS;
    return -1;
}

ssize_t noRandom(void*, size_t, unsigned)
{
    errno = ENOSYS;
    return -1;
}

struct SysTable : ::testing::Test {
    TempDir dir;
    void TearDown() override { psSysRestore(); }
};

TEST_F(SysTable, StartsAsTheSystemsCalls)
{
    EXPECT_EQ(memcmp(&psSys, &psSysReal, sizeof psSys), 0);
}

TEST_F(SysTable, AReplacedSlotIsCalledAndPuttingItBackRestoresTheSystemsCall)
{
    zqtWriteFile(dir.file("f"), "contents");
    int fd = psFioOpen(dir.file("f").c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    readCalls = 0;
    psSys.read = countingRead;
    char buf[16] = "";
    EXPECT_EQ(psFioRead(fd, buf, 4), 4);
    EXPECT_EQ(readCalls, 1);
    EXPECT_EQ(std::string(buf, 4), "cont");

    psSys.read = psSysReal.read;
    EXPECT_EQ(psFioRead(fd, buf, 4), 4);
    // The file position moved on to 4 with the first read, so "ents" follows "cont"; the count
    // stays at 1 because the replacement was not called again.
    EXPECT_EQ(readCalls, 1);
    EXPECT_EQ(std::string(buf, 4), "ents");
    psFioClose(fd);
    EXPECT_EQ(memcmp(&psSys, &psSysReal, sizeof psSys), 0);
}

TEST_F(SysTable, RestoringPutsBackEverySlot)
{
    zqtWriteFile(dir.file("a"), "a");
    psSys.rename = refusingRename;
    psSys.getrandom = noRandom;
    renameCalls = 0;
    EXPECT_NE(psFioRename(dir.file("a").c_str(), dir.file("b").c_str()), 0);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(renameCalls, 1);
    unsigned char r[8];
    EXPECT_NE(psRandomBytes(r, sizeof r), 0);

    psSysRestore();
    EXPECT_EQ(memcmp(&psSys, &psSysReal, sizeof psSys), 0);
    EXPECT_EQ(psFioRename(dir.file("a").c_str(), dir.file("b").c_str()), 0);
    EXPECT_EQ(renameCalls, 1);
    EXPECT_EQ(psRandomBytes(r, sizeof r), 0);
    EXPECT_EQ(zqtReadFile(dir.file("b")), "a");
}

} // namespace
