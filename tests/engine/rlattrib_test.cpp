// The restore list's packed attributes: every field comes back as it went
// in, and records that differ only in their own fields share one shape.
#include "engine/restlist.h"
#include "engine/rlattrib.h"

#include "runtime/int64.h"
#include "runtime/mempool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Packs attribute records into a small per-file part plus a shape, unpacks them again and compares
// every field with the original. Each test owns a Pool, whose RestoreObj is handed to
// rlPackAttrib; the returned shape pointer is needed again for unpacking and for rlSize. Sharing
// is checked by comparing shape pointers, so records compared this way are packed through the same
// Pool. filled makes the input records and expectSame does the comparison.
struct Pool {
    RestoreObj obj{};
    // The pool is the one member set here; the rest of the RestoreObj stays value-initialized.
    Pool() { obj.pool = mpCreate(RP_POOL_SIZE); }
    ~Pool() { mpDestroy(obj.pool); }
};

// Every field of a filled with its own value, changed by seed.
Attrib filled(uint32_t seed)
{
    // Values sit near the edges of their types: negative ids and times, high bits set in unsigned
    // words, and non-zero high words in both sizes, so a lost sign or a cut to 32 bits shows up.
    // kbSize is not derived from size here, so it has to be carried as a value of its own.
    Attrib a{};
    a.platform = uint8_t(12 + seed);
    a.fsType = uint8_t(3 + seed);
    a.attrVersion = 2;
    a.size = zqUint64_t{seed + 1, 0xFFFF0000u + seed};
    a.objType = uint16_t(ATTR_KIND_FILE | ATTR_MARK_LINKED);
    // A made-up address: it may be compared but never dereferenced.
    a.mcP = reinterpret_cast<pmMgmtClass*>(uintptr_t(0x1000 + seed));
    a.mcNum = 7 + seed;
    a.cgNum = 9 + seed;
    for (int i = 0; i < NFDATE_LEN; ++i) a.insDate.b[i] = uint8_t(i + 1 + seed);
    a.flags = uint8_t(0xA0 | seed);
    a.flags2 = uint8_t(0x05 + seed);
    a.depKind = 3;
    a.inode = 0xFEDC0000u + seed;
    a.mode = 0100640 + seed;
    a.uid = -5 - int32_t(seed);
    a.gid = 1234 + int32_t(seed);
    a.mtime = -1 - int32_t(seed);
    a.ctime = 0x7FFFFFF0 + int32_t(seed);
    a.aclSize = 44 + seed;
    a.aclReserved = -3;
    a.atime = 1600000000 + int32_t(seed);
    a.kbSize = zqUint64_t{2 + seed, 0xFFFFFFF0u - seed};
    for (int i = 0; i < ATTR_PLATFORM_WORDS; ++i) a.platformWords[i] = uint32_t(0x11111111u * (i + 1) + seed);
    a.aclChecksum = 0xC0FFEE00u + seed;
    a.rdevMajor = 8 + int32_t(seed);
    a.rdevMinor = -9 - int32_t(seed);
    a.localDev = 0x123456789ull + seed;
    a.localIno = 0x987654321ull + seed;
    a.localStat = ATTR_LOCAL_LSTAT;
    return a;
}

// Goes field by field because a memcmp of whole records would also compare padding. EXPECT rather
// than ASSERT lets one run report every field that differs.
void expectSame(const Attrib& a, const Attrib& b)
{
    EXPECT_EQ(a.platform, b.platform);
    EXPECT_EQ(a.fsType, b.fsType);
    EXPECT_EQ(a.attrVersion, b.attrVersion);
    EXPECT_EQ(a.size.hi, b.size.hi);
    EXPECT_EQ(a.size.lo, b.size.lo);
    EXPECT_EQ(a.objType, b.objType);
    EXPECT_EQ(a.mcP, b.mcP);
    EXPECT_EQ(a.mcNum, b.mcNum);
    EXPECT_EQ(a.cgNum, b.cgNum);
    EXPECT_EQ(0, memcmp(a.insDate.b, b.insDate.b, NFDATE_LEN));
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.flags2, b.flags2);
    EXPECT_EQ(a.depKind, b.depKind);
    EXPECT_EQ(a.inode, b.inode);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.uid, b.uid);
    EXPECT_EQ(a.gid, b.gid);
    EXPECT_EQ(a.mtime, b.mtime);
    EXPECT_EQ(a.ctime, b.ctime);
    EXPECT_EQ(a.aclSize, b.aclSize);
    EXPECT_EQ(a.aclReserved, b.aclReserved);
    EXPECT_EQ(a.atime, b.atime);
    EXPECT_EQ(a.kbSize.hi, b.kbSize.hi);
    EXPECT_EQ(a.kbSize.lo, b.kbSize.lo);
    EXPECT_EQ(0, memcmp(a.platformWords, b.platformWords, sizeof a.platformWords));
    EXPECT_EQ(a.aclChecksum, b.aclChecksum);
    EXPECT_EQ(a.rdevMajor, b.rdevMajor);
    EXPECT_EQ(a.rdevMinor, b.rdevMinor);
    EXPECT_EQ(a.localDev, b.localDev);
    EXPECT_EQ(a.localIno, b.localIno);
    EXPECT_EQ(a.localStat, b.localStat);
}

TEST(RlAttrib, EveryFieldComesBack)
{
    Pool p;
    for (uint32_t seed : {0u, 1u, 2u}) {
        SCOPED_TRACE(seed);
        const Attrib a = filled(seed);
        RlAttrib packed{};
        const Attrib* shape = nullptr;
        ASSERT_EQ(rlPackAttrib(&p.obj, &a, &packed, &shape), 0);
        Attrib back;
        // A field the unpacking forgets keeps 0x5A bytes and fails the comparison, where zeroed
        // memory could hide it.
        memset(&back, 0x5A, sizeof back);
        rlUnpackAttrib(&packed, shape, &back);
        expectSame(a, back);
        // The size needs both parts: for seed 0 it is 0x1FFFF0000, beyond 32 bits.
        EXPECT_EQ(rlSize(&packed, shape), pkTo64(a.size));

        Attrib own;
        RlAttrib alone{};
        // This form takes no RestoreObj: the caller supplies the shape's storage, so own has to
        // live as long as alone is unpacked.
        rlPackAttribAlone(&a, &own, &alone);
        memset(&back, 0xA5, sizeof back);
        rlUnpackAttrib(&alone, &own, &back);
        expectSame(a, back);
    }
}

// Records read in an older form carry the size in KB made from the size:
// it comes back exact and makes no shape per file.
TEST(RlAttrib, ASizeInKBMadeFromTheSizeSharesTheShape)
{
    Pool p;
    const Attrib* small = nullptr;
    // 0xFFFFFC01 is the smallest size for which adding 1023 in 32 bits wraps to 0; rounded up
    // properly it gives 4194304 KB.
    for (uint64_t bytes : {0ull, 1ull, 1023ull, 1024ull, 1025ull, 0xFFFFFC01ull, (5ull << 32) | 7, ~0ull}) {
        SCOPED_TRACE(bytes);
        Attrib a = filled(1);
        a.size = pkFrom64(bytes);
        // Rounds up without adding to bytes first, which would wrap for ~0: 1025 gives 2, and ~0
        // gives 2^54.
        a.kbSize = pkFrom64(bytes / 1024 + (bytes % 1024 != 0));
        RlAttrib packed{};
        const Attrib* shape = nullptr;
        ASSERT_EQ(rlPackAttrib(&p.obj, &a, &packed, &shape), 0);
        Attrib back;
        rlUnpackAttrib(&packed, shape, &back);
        expectSame(a, back);
        // Sizes of 4 GiB and more must still come back exact, but their high word belongs to the
        // shape, so they are not expected to share.
        if (bytes >> 32) continue;
        if (!small) small = shape;
        EXPECT_EQ(shape, small);
    }
}

// Files of one owner, mode and class share a shape whatever their sizes,
// inodes and times; a change of any shared field makes another.
TEST(RlAttrib, ShapesAreSharedByWhatFilesHaveInCommon)
{
    Pool p;
    const Attrib base = filled(0);
    RlAttrib first{};
    const Attrib* firstShape = nullptr;
    ASSERT_EQ(rlPackAttrib(&p.obj, &base, &first, &firstShape), 0);
    for (uint32_t i = 1; i < 3000; ++i) {
        Attrib a = base;
        // Only the low word varies, since a different high word would make another shape.
        a.size = zqUint64_t{base.size.hi, i * 977u};
        a.inode = base.inode + i;
        a.mtime = base.mtime + int32_t(i);
        // Counts down because base.ctime is 0x7FFFFFF0, and adding up to 2999 would overflow the
        // signed field.
        a.ctime = base.ctime - int32_t(i);
        a.atime = base.atime + 2 * int32_t(i);
        // The base record also carries ATTR_MARK_LINKED, which is dropped here, so neither the
        // kind nor the mark may split the shape.
        a.objType = uint16_t(i % 2 ? ATTR_KIND_FILE : ATTR_KIND_DIR);
        RlAttrib packed{};
        const Attrib* shape = nullptr;
        ASSERT_EQ(rlPackAttrib(&p.obj, &a, &packed, &shape), 0);
        // ASSERT stops at the first stray shape instead of reporting thousands.
        ASSERT_EQ(shape, firstShape) << i;
    }
    struct Change {
        const char* what;
        void (*apply)(Attrib*);
    } changes[] = {
        {"uid", [](Attrib* a) { a->uid += 1; }},
        {"mode", [](Attrib* a) { a->mode ^= 0004; }},
        {"class", [](Attrib* a) { a->mcNum += 1; }},
        {"time high word", [](Attrib* a) { a->platformWords[ATTR_WORD_MTIME_HIGH] += 1; }},
        {"size in KB, high word", [](Attrib* a) { a->kbSize.hi += 1; }},
        {"size, high word", [](Attrib* a) { a->size.hi += 1; }},
        {"device", [](Attrib* a) { a->rdevMinor += 1; }},
    };
    // Each change starts from a fresh copy of base, so exactly one field is responsible for the
    // new shape.
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Attrib a = base;
        c.apply(&a);
        RlAttrib packed{};
        const Attrib* shape = nullptr;
        ASSERT_EQ(rlPackAttrib(&p.obj, &a, &packed, &shape), 0);
        EXPECT_NE(shape, firstShape);
        RlAttrib again{};
        const Attrib* againShape = nullptr;
        ASSERT_EQ(rlPackAttrib(&p.obj, &a, &again, &againShape), 0);
        // Packing the same record again must find the shape just made; without this, a packer that
        // made a new shape on every call would pass the check above.
        EXPECT_EQ(againShape, shape);
        Attrib back;
        rlUnpackAttrib(&packed, shape, &back);
        expectSame(a, back);
    }
}

} // namespace
