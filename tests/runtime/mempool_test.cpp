// Memory pools: handles used up and reused, chunk and piece sizes from the
// named constants, best fit, the error messages, a long random mix freed
// whole, and pools in System V shared memory checked with ipcs and from a
// forked child that attaches the segment at another address.
#include "runtime/mempool.h"
#include "runtime/memheap.h"
#include "runtime/memlayout.h"
#include "runtime/trace.h"
#include "tests/support/heaptest.h"
#include "tests/support/reports.h"
#include "tests/support/privtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <pwd.h>
#include <random>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The counts are zero only once the pools are gone, so this must follow their destruction. EXPECT
// rather than ASSERT lets all three figures be reported when one is off.
void expectEmptyHeap()
{
    zqvMemStats s = zqtHeapStats();
    EXPECT_EQ(s.totalAlloced, 0);
    EXPECT_EQ(s.dirBlockCount, 0);
    EXPECT_EQ(s.checkFaults, 0);
}

struct IpcsRow { std::string owner, perms; long bytes; };

// The shared segments as ipcs lists them, by id.
std::map<int, IpcsRow> ipcsSegments()
{
    // An empty map also comes back when ipcs can't be started, so an absent id tells something
    // only in a test that has seen the id listed before.
    std::map<int, IpcsRow> rows;
    FILE* p = popen("ipcs -m", "r");
    if (!p) return rows;
    char key[64], owner[64], perms[16];
    int id;
    long bytes;
    char line[512];
    // Title and heading lines drop out because their second word isn't a number, which stops
    // sscanf before five fields. Each width is one less than its buffer, to leave room for the
    // terminating null.
    while (fgets(line, sizeof line, p))
        if (sscanf(line, "%63s %d %63s %15s %ld", key, &id, owner, perms, &bytes) == 5 &&
            strncmp(key, "0x", 2) == 0)
            rows[id] = {owner, perms, bytes};
    pclose(p);
    return rows;
}

// A uid without a passwd entry gives its number as text, so there is still a name to compare with
// the owner column.
std::string userName(uid_t uid)
{
    passwd* pw = getpwuid(uid);
    return pw ? pw->pw_name : std::to_string(uid);
}

class Pool : public MemoryTest {
protected:
    void resetMemory() override
    {
        mpDestroyAll();
        mpPoolInit();
    }
    // Many tests end with pools still alive. The heap check therefore has to come after the base
    // class has torn down; before it, those pools would count as allocated.
    void TearDown() override
    {
        MemoryTest::TearDown();
        expectEmptyHeap();
    }
};

TEST_F(Pool, HandlesRunOutAtTheTableSizeAndAreReused)
{
    // Handles run upward from 1 to MP_TABLE_SIZE - 1, and 0 is never handed out, so the table
    // holds one pool fewer than its size.
    for (int i = 1; i < MP_TABLE_SIZE; ++i) ASSERT_EQ(mpCreate(0), i);
    Trace[TR_MEMORY] = 1;
    MemPool none = 0;
    ZqtReports r = zqtCaptureReports([&] { none = mpCreate(4); });
    Trace[TR_MEMORY] = 0;
    EXPECT_EQ(none, MEMPOOL_INVALID);
    EXPECT_TRUE(r.hasMessage(21152)) << r.text();

    // With the table full, the slot just freed is the only one left, so the next create has to
    // return 200.
    mpDestroy(200);
    EXPECT_EQ(mpCreate(4), 200);
    mpDestroy(1);
    mpDestroy(MP_TABLE_SIZE - 1);
    EXPECT_EQ(mpCreate(0), MP_TABLE_SIZE - 1);      // the last destroyed first
    EXPECT_EQ(mpCreate(0), 1);
    EXPECT_EQ(mpCreate(0), MEMPOOL_INVALID);
}

// A chunk holds mpMinChunkPayload(kb) bytes: count the pieces of the
// smallest size that lie one after the other.
TEST_F(Pool, ChunkSizeFollowsTheKilobytesGiven)
{
    // The first piece that doesn't start MP_MIN_PIECE after the one before it lies in a new chunk,
    // and that ends the count. The run starts at 1 for the piece taken before the loop.
    for (int kb : {0, 1, 2, 4, 64}) {
        MemPool h = mpCreate(kb);
        char* prev = (char*)mpAlloc(h, 1);
        long run = 1;
        for (;;) {
            char* p = (char*)mpAlloc(h, 1);
            ASSERT_NE(p, nullptr);
            if (p != prev + MP_MIN_PIECE) break;
            prev = p;
            ++run;
        }
        EXPECT_EQ(run, mpMinChunkPayload(kb) / MP_MIN_PIECE) << kb;
        mpDestroy(h);
    }
    // Small sizes don't grow in proportion: 0 and 1 kilobyte share one chunk size, and 4 gives
    // twice that, not four times.
    EXPECT_EQ(mpChunkSize(0), mpChunkSize(1));
    EXPECT_EQ(mpChunkSize(4), 2 * mpChunkSize(1));
}

TEST_F(Pool, PiecesAreRoundedAndAligned)
{
    // The expected sizes go up to a multiple of the alignment: 100 becomes 104, which is 13 * 8,
    // while 1000 is already 125 * 8 and stays.
    struct { long request, taken; } cases[] = {
        {1, MP_MIN_PIECE},
        {MP_MIN_PIECE, MP_MIN_PIECE},
        {MP_MIN_PIECE + 1, MP_MIN_PIECE + MP_PIECE_ALIGN},
        {100, 104},
        {1000, 1000},
    };
    // The distance between two pieces means something only inside one chunk, so the chunk must be
    // large enough for all cases together.
    MemPool h = mpCreate(64);
    for (const auto& c : cases) {
        char* a = (char*)mpAlloc(h, c.request);
        // The one-byte piece marks where the piece before it ends, so b - a is the space the
        // request really took.
        char* b = (char*)mpAlloc(h, 1);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ((uintptr_t)a % MP_PIECE_ALIGN, 0u);
        EXPECT_EQ(b - a, c.taken) << c.request;
    }
}

// The piece goes to the chunk with the least free space that holds it.
TEST_F(Pool, PieceGoesToTheTightestChunk)
{
    MemPool h = mpCreate(2);
    const long P = mpMinChunkPayload(2);
    char* first = (char*)mpAlloc(h, P - 40);          // chunk 1 keeps 40 bytes
    // The 100 bytes take 104 in chunk 2. From here the 32-byte request would fit either chunk, and
    // only best fit sends it to chunk 1, leaving 8 bytes there.
    char* other = (char*)mpAlloc(h, 100);             // does not fit: chunk 2
    EXPECT_NE(other, first + (P - 40));
    EXPECT_EQ(mpAlloc(h, 32), first + (P - 40));      // chunk 1 still holds it
    EXPECT_EQ(mpAlloc(h, 16), other + 104);           // chunk 1 has 8 left
    // The oversized piece must not draw later requests to its chunk: the two 8-byte pieces below
    // still go to chunks 1 and 2.
    char* big = (char*)mpAlloc(h, P + 500);           // a chunk of its own
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(mpAlloc(h, 8), first + (P - 8));        // fills chunk 1 exactly
    // Chunk 1 is now full, so this one follows the 104 and 16 bytes already taken in chunk 2, at
    // offset 120.
    EXPECT_EQ(mpAlloc(h, 8), other + 120);
}

// Two neighbouring pieces with the empty copy made between them show that it uses no pool space.
// Both pools return the same pointer, so the string belongs to neither.
TEST_F(Pool, EmptyTextIsTheSharedEmptyStringAndTakesNoSpace)
{
    MemPool h = mpCreate(4), g = mpCreate(4);
    char* a = (char*)mpAlloc(h, 8);
    char* e = mpStrDup(h, "");
    char* b = (char*)mpAlloc(h, 8);
    EXPECT_EQ(b, a + 8);
    EXPECT_STREQ(e, "");
    EXPECT_EQ(mpStrDup(g, ""), e);
    char* s = mpStrDup(h, "file space /home");
    EXPECT_STREQ(s, "file space /home");
    EXPECT_EQ(mpStrDup(h, nullptr), nullptr);
}

struct ErrorCase {
    const char* name;
    unsigned message;
    bool (*act)(MemPool live, MemPool destroyed);     // true when the result was null
};

// googletest finds this by argument lookup, so it must stay in the namespace of ErrorCase. Without
// it a failing case would be shown as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class PoolError : public Pool, public ::testing::WithParamInterface<ErrorCase> {};

// The size cases use the live pool, so that only the size is wrong. The destroy cases have no
// result to test and return true. The lambdas capture nothing, which lets them convert to the
// function pointer in act.
const ErrorCase errorCases[] = {
    {"AllocSizeZero", 21155, [](MemPool h, MemPool) { return mpAlloc(h, 0) == nullptr; }},
    {"AllocSizeNegative", 21155, [](MemPool h, MemPool) { return mpAlloc(h, -8) == nullptr; }},
    {"AllocOutsideTable", 21156, [](MemPool, MemPool) { return mpAlloc(MP_TABLE_SIZE, 8) == nullptr; }},
    {"AllocHandleZero", 21156, [](MemPool, MemPool) { return mpAlloc(0, 8) == nullptr; }},
    {"AllocDestroyedPool", 21156, [](MemPool, MemPool d) { return mpAlloc(d, 8) == nullptr; }},
    {"StrDupDestroyedPool", 21156, [](MemPool, MemPool d) { return mpStrDup(d, "x") == nullptr; }},
    {"DestroyHandleZero", 21153, [](MemPool, MemPool) { mpDestroy(0); return true; }},
    {"DestroyDestroyedPool", 21153, [](MemPool, MemPool d) { mpDestroy(d); return true; }},
    {"DestroyOutsideTable", 21153, [](MemPool, MemPool) { mpDestroy(-1); return true; }},
};

TEST_P(PoolError, ReportsItsMessageAndGivesNothing)
{
    const ErrorCase& c = GetParam();
    MemPool live = mpCreate(4);
    MemPool destroyed = mpCreate(4);
    char* before = (char*)mpAlloc(live, 8);
    // No pool is created after this, so the handle stays stale and can't have been given to a new
    // pool when the case uses it.
    mpDestroy(destroyed);
    bool nothing = false;
    ZqtReports r = zqtCaptureReports([&] { nothing = c.act(live, destroyed); });
    EXPECT_TRUE(nothing);
    // Comparing the whole list, not just looking for the message, also rules out a second report
    // from the same call.
    EXPECT_EQ(r.lines, std::vector<std::string>{"message " + std::to_string(c.message)});
    EXPECT_TRUE(r.hasMessage(c.message));
    EXPECT_EQ(mpStatus(live), 0);
    EXPECT_EQ(mpAlloc(live, 8), before + 8);          // the pool is as it was
}

// The names become parts of test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, PoolError, ::testing::ValuesIn(errorCases),
    [](const auto& info) { return std::string(info.param.name); });

// mpStatus gives 0 for a usable pool and -1 for a handle that names none; the shared pool tests
// below show 1 for a full one.
TEST_F(Pool, StatusOfHandles)
{
    // This has to stand before the first mpCreate, since it asks for a status while no table
    // exists.
    EXPECT_EQ(mpStatus(1), -1);                       // no table yet
    MemPool h = mpCreate(4);
    EXPECT_EQ(mpStatus(h), 0);
    EXPECT_EQ(mpStatus(0), -1);
    EXPECT_EQ(mpStatus(MP_TABLE_SIZE), -1);
    EXPECT_EQ(mpStatus(-1), -1);
}

// Pieces never overlap, keep their bytes, and the pool goes back to the
// heap whole.
TEST_F(Pool, RandomPiecesStayApartAndThePoolFreesWhole)
{
    std::mt19937 rng(77);
    struct Piece { unsigned char* p; long n; unsigned char tag; };
    std::vector<Piece> pieces;
    MemPool pools[3] = {mpCreate(0), mpCreate(4), mpCreate(32)};
    for (int i = 0; i < 100000; ++i) {
        MemPool h = pools[i % 3];
        // Of the requests, 90 in 100 are small, 9 reach 5000 bytes, and 1 reaches up to 70000,
        // more than the 32 kilobytes given to the largest pool.
        int kind = std::uniform_int_distribution<int>(0, 99)(rng);
        long n = kind < 90 ? std::uniform_int_distribution<long>(1, 300)(rng)
               : kind < 99 ? std::uniform_int_distribution<long>(300, 5000)(rng)
                           : std::uniform_int_distribution<long>(5000, 70000)(rng);
        // The tag steps by 7 modulo 256, so it repeats only after 256 pieces: piece 36 gets 253
        // and piece 37 gets 4. A write that runs into a recent neighbour therefore shows.
        Piece pc{(unsigned char*)mpAlloc(h, n), n, (unsigned char)(i * 7 + 1)};
        ASSERT_NE(pc.p, nullptr);
        ASSERT_EQ((uintptr_t)pc.p % MP_PIECE_ALIGN, 0u);
        memset(pc.p, pc.tag, (size_t)n);
        pieces.push_back(pc);
    }
    // The bytes are read back only after the last piece is filled, so damage done by any later
    // allocation or fill is seen.
    for (const Piece& pc : pieces)
        for (long k = 0; k < pc.n; ++k) ASSERT_EQ(pc.p[k], pc.tag);
    // Once sorted by address, comparing neighbours is enough to prove that no two pieces overlap,
    // including pieces of different pools.
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.p < b.p; });
    for (size_t i = 1; i < pieces.size(); ++i)
        ASSERT_LE(pieces[i - 1].p + pieces[i - 1].n, pieces[i].p);
    for (MemPool h : pools) mpDestroy(h);
    mpDestroyAll();
    expectEmptyHeap();
}

TEST_F(Pool, MemoryTraceTellsCreationPiecesAndStatistics)
{
    Trace[TR_MEMORY] = 1;
    ZqtReports r = zqtCaptureReports([] {
        MemPool h = mpCreate(2);
        mpAlloc(h, 10);
        // Ten bytes are already taken, so a request for the full payload can't fit the first
        // chunk. That is why message 21162 is expected twice below.
        mpAlloc(h, mpMinChunkPayload(2));              // a second chunk
        mpDestroy(h);
    });
    Trace[TR_MEMORY] = 0;
    std::vector<std::string> pool;
    // Only lines starting with "message " are compared, but their order and number must match
    // exactly.
    for (const auto& l : r.lines)
        if (l.rfind("message ", 0) == 0) pool.push_back(l);
    EXPECT_EQ(pool, (std::vector<std::string>{
        "message 21151", "message 21158", "message 21158", "message 21154",
        "message 21161", "message 21162", "message 21162", "message 21163"})) << r.text();
}

// Override: every piece gets a chunk of its own, as the destroy statistics
// show with one chunk line per piece.
TEST_F(Pool, OverrideGivesEveryPieceItsOwnChunk)
{
    mpPoolOverride();
    MemPool h = mpCreate(4);
    char* a = (char*)mpAlloc(h, 8);
    char* b = (char*)mpAlloc(h, 8);
    char* c = mpStrDup(h, "three");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a + 8);
    EXPECT_STREQ(c, "three");
    Trace[TR_MEMORY] = 1;
    // Tracing is on just for the destroy, so the count covers its statistics alone: one chunk for
    // each mpAlloc and one for the copied string.
    ZqtReports r = zqtCaptureReports([&] { mpDestroy(h); });
    Trace[TR_MEMORY] = 0;
    EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), "message 21162"), 3) << r.text();
}

// ---- pools in shared memory ----

struct Record {
    // Offsets from the start of the segment, not pointers, because a pointer would be wrong where
    // the segment is attached at another address.
    uint64_t nameOffset;
    uint64_t replyOffset;
};

TEST_F(Pool, SharedPoolIsReachedByOffsetFromAChildAtAnotherAddress)
{
    MemPool h = mpCreate(8);
    mpSetShmPoolBit(h);
    // Setting the bit makes no segment yet. The first mpAlloc does, so the base address and id are
    // read after it.
    EXPECT_EQ(mpGetShmPoolID(h), -1);
    Record* rec = (Record*)mpAlloc(h, sizeof(Record));
    ASSERT_NE(rec, nullptr);
    char* base = (char*)mpGetShmPoolAddr(h);
    int id = mpGetShmPoolID(h);
    ASSERT_NE(id, -1);
    char* name = mpStrDup(h, "node-alpha");
    char* reply = (char*)mpAlloc(h, 64);
    rec->nameOffset = (uint64_t)(name - base);
    rec->replyOffset = (uint64_t)(reply - base);
    // The record doesn't have to lie at the very start of the segment, so its own offset is passed
    // to the child through the copied variables.
    const uint64_t recOffset = (uint64_t)((char*)rec - base);

    auto seg = ipcsSegments();
    ASSERT_EQ(seg.count(id), 1u);
    EXPECT_EQ(seg[id].perms, "600");
    EXPECT_EQ(seg[id].owner, userName(getuid()));
    EXPECT_EQ(seg[id].bytes, mpChunkSize(8));

    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    // The child leaves only through _exit, so it never runs the fixture's teardown on the pools it
    // inherited. Each exit code tells which step failed.
    if (pid == 0) {
        // The child inherits the parent's mapping at base, and attaching the segment once more
        // gives it a second address.
        char* other = (char*)shmat(id, nullptr, 0);
        if (other == (char*)-1) _exit(2);
        if (other == base) _exit(3);
        const Record* r = (const Record*)(other + recOffset);
        if (strcmp(other + r->nameOffset, "node-alpha") != 0) _exit(4);
        strcpy(other + r->replyOffset, "seen by the child");
        shmdt(other);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_STREQ(reply, "seen by the child");

    // A removed segment stays listed until its last detach, so the child must have ended before
    // ipcs is asked again.
    mpDestroy(h);
    EXPECT_EQ(ipcsSegments().count(id), 0u);
}

// A privileged process (effective root, real user nobody) makes segments
// that belong to the real user.
TEST_F(Pool, SharedSegmentBelongsToTheRealUser)
{
    ZQT_REQUIRE_ROOT("to act as a privileged process");
    passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    // getpwnam returns static storage that later passwd lookups may overwrite, so the uid is
    // copied out at once.
    uid_t nobodyUid = nobody->pw_uid;
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        close(pipefd[0]);
        // Real user nobody, effective and saved user root. The change is made in the child so that
        // the test process keeps its own identity.
        if (setresuid(nobodyUid, 0, 0) != 0) _exit(2);
        MemPool h = mpCreate(4);
        mpSetShmPoolBit(h);
        if (!mpAlloc(h, 100)) _exit(3);
        int id = mpGetShmPoolID(h);
        if (write(pipefd[1], &id, sizeof id) != sizeof id) _exit(4);
        shmid_ds ds;
        if (shmctl(id, IPC_STAT, &ds) != 0) _exit(5);
        // The creator stays root, the effective user, while the owner is the real user; the two
        // fields have to differ.
        if (ds.shm_perm.uid != nobodyUid || ds.shm_perm.cuid != 0) _exit(6);
        if ((ds.shm_perm.mode & 0777) != 0600) _exit(7);
        auto seg = ipcsSegments();
        if (!seg.count(id) || seg[id].owner != userName(nobodyUid)) _exit(8);
        mpDestroy(h);
        _exit(shmctl(id, IPC_STAT, &ds) == -1 ? 0 : 9);
    }
    // The parent must close its write end before reading; otherwise a child that exits early would
    // leave the read waiting forever.
    close(pipefd[1]);
    int id = -1;
    EXPECT_EQ(read(pipefd[0], &id, sizeof id), (ssize_t)sizeof id);
    close(pipefd[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ipcsSegments().count(id), 0u);
}

// A shared pool has one segment: what does not fit it gives null, sets the
// pool full and never makes a second segment.
TEST_F(Pool, SharedPoolNeverGrowsASecondSegment)
{
    const long room = mpShmChunkPayload(4);
    // Here 100 bytes take 104. The exact case asks for room - 104 and fits; the last asks for room
    // - 100, 4 bytes more than is left, and is refused.
    struct { const char* name; long first, second; bool firstOk, secondOk; } cases[] = {
        {"larger than the segment", room + 1, 8, false, false},
        {"the whole segment", room, 8, true, false},
        {"exactly filled", 100, room - mpPieceSize(100), true, true},
        {"one piece too many", 100, room - 100, true, false},
    };
    for (const auto& c : cases) {
        MemPool h = mpCreate(4);
        mpSetShmPoolBit(h);
        void* a = mpAlloc(h, c.first);
        EXPECT_EQ(a != nullptr, c.firstOk) << c.name;
        int id = mpGetShmPoolID(h);
        EXPECT_EQ(id != -1, c.firstOk) << c.name;
        void* b = mpAlloc(h, c.second);
        EXPECT_EQ(b != nullptr, c.secondOk) << c.name;
        EXPECT_EQ(mpGetShmPoolID(h), id) << c.name;
        // A refusal sets the full state, not the lack of space: the exactly filled pool still has
        // status 0.
        EXPECT_EQ(mpStatus(h), c.secondOk ? 0 : 1) << c.name;
        if (id != -1) {
            EXPECT_EQ(ipcsSegments()[id].bytes, mpChunkSize(4));
        }
        mpDestroy(h);
        if (id != -1) {
            EXPECT_EQ(ipcsSegments().count(id), 0u) << c.name;
        }
    }
}

// The full flag stays until some pool is destroyed.
TEST_F(Pool, FullFlagClearsWhenAPoolIsDestroyed)
{
    MemPool shared = mpCreate(4), other = mpCreate(4);
    mpSetShmPoolBit(shared);
    EXPECT_EQ(mpAlloc(shared, mpShmChunkPayload(4) + 1), nullptr);
    EXPECT_EQ(mpStatus(shared), 1);
    // Even 8 bytes are refused, though nothing has been allocated, because the flag alone decides.
    // Destroying the unrelated pool lifts it, and the same request then succeeds.
    EXPECT_EQ(mpAlloc(shared, 8), nullptr);
    EXPECT_EQ(mpStatus(other), 0);
    mpDestroy(other);
    EXPECT_EQ(mpStatus(shared), 0);
    EXPECT_NE(mpAlloc(shared, 8), nullptr);
}

TEST_F(Pool, DestroyAllLeavesNoSegmentBehind)
{
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) {
        MemPool h = mpCreate(4 + i);
        mpSetShmPoolBit(h);
        ASSERT_NE(mpAlloc(h, 64), nullptr);
        ids.push_back(mpGetShmPoolID(h));
        // An ordinary pool is mixed in with each shared one, and its handle is dropped, so only
        // mpDestroyAll can free it.
        ASSERT_NE(mpAlloc(mpCreate(1), 5000), nullptr);
    }
    auto during = ipcsSegments();
    // Seeing the segments listed here is what gives the absence check after mpDestroyAll its
    // meaning.
    for (int id : ids) EXPECT_EQ(during.count(id), 1u);
    mpDestroyAll();
    auto after = ipcsSegments();
    for (int id : ids) EXPECT_EQ(after.count(id), 0u);
    expectEmptyHeap();
}

} // namespace
