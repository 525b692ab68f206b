// Attribute records against stat(1), the comparison rules as one table,
// the wire form of the dependent part.
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fsmount.h"
#include "runtime/int64.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "tests/support/fatest.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fields are 64 bits wide whatever the width in Attrib, so nothing is lost in reading. The test
// itself cuts inode and times to 32 bits where the record holds no more.
struct StatRef {
    uint64_t inode, mode, uid, gid, mtime, ctime, atime, size, links, major, minor;
};

StatRef statRef(const std::string& path, bool follow)
{
    // The member order of StatRef follows this format. stat prints %f, %t and %T in hexadecimal
    // and the rest in decimal, so the reader must switch base around them: a plain 0644 file
    // prints 81a4, which is 0100644.
    std::string out = zqtRun(std::string("stat ") + (follow ? "-L " : "") +
                             "-c '%i %f %u %g %Y %Z %X %s %h %t %T' " + zqtQuote(path));
    std::istringstream in(out);
    // Zeroed first, so fields that cannot be read after a failed stat do not hold stray values.
    StatRef r{};
    in >> std::dec >> r.inode >> std::hex >> r.mode >> std::dec >> r.uid >> r.gid >> r.mtime >> r.ctime >>
        r.atime >> r.size >> r.links >> std::hex >> r.major >> r.minor;
    return r;
}

}   // namespace

TEST(FioAttrib, RecordsAgreeWithStat)
{
    TempDir dir;
    zqtWriteFile(dir.file("f"), "hello, world\n");
    ASSERT_EQ(mkdir(dir.file("d").c_str(), 0750), 0);
    ASSERT_EQ(symlink("f", dir.file("l").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("p").c_str(), 0640), 0);
    zqtWriteFile(dir.file("h1"), "linked");
    // The second name raises the link count of h1 to 2, which is what sets its row apart from the
    // others below.
    ASSERT_EQ(link(dir.file("h1").c_str(), dir.file("h2").c_str()), 0);
    // Times past 2038 are carried in 32 bits like every wire time.
    zqtRun("touch -d '2040-05-06 07:08:09' " + zqtQuote(dir.file("f")));

    struct Row {
        std::string name;
        int follow;
        int kind, sub;
        // Expected value of the 0x3C0 bits of objType. The common 0x240 is 0x200 plus 0x40; h1,
        // the one file with two names, has 0x100 as well.
        uint16_t marks;
    };
    // The link l appears twice: unfollowed it must be reported as a symlink, followed it must look
    // like its target f, a plain file.
    const Row rows[] = {
        {"f", 1, ATTR_KIND_FILE, ATTR_SUB_PLAIN, 0x240},
        {"d", 1, ATTR_KIND_DIR, ATTR_SUB_PLAIN, 0x240},
        {"l", 0, ATTR_KIND_FILE, ATTR_SUB_SYMLINK, 0x240},
        {"l", 1, ATTR_KIND_FILE, ATTR_SUB_PLAIN, 0x240},
        {"p", 1, ATTR_KIND_SPECIAL, ATTR_SUB_PLAIN, 0x240},
        {"h1", 1, ATTR_KIND_FILE, ATTR_SUB_PLAIN, 0x340},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name + (r.follow ? " followed" : " not followed"));
        std::string path = dir.file(r.name);
        PathSpec spec(path);
        Attrib a;
        ASSERT_EQ(fioGetAttrib(spec, &a, r.follow), RC_OK);
        // The follow flag has to match the one given to fioGetAttrib, or the row for the
        // unfollowed link would compare the link with its target's inode, mode and size.
        StatRef ref = statRef(path, r.follow);
        EXPECT_EQ(attrKind(a.objType), r.kind);
        EXPECT_EQ(attrSubtype(a.objType), r.sub);
        EXPECT_EQ(a.objType & 0x3C0, r.marks);
        EXPECT_EQ(a.inode, (uint32_t)ref.inode);
        EXPECT_EQ(a.mode, ref.mode);
        EXPECT_EQ((uint32_t)a.uid, ref.uid);
        EXPECT_EQ((uint32_t)a.gid, ref.gid);
        EXPECT_EQ((uint32_t)a.mtime, (uint32_t)ref.mtime);
        EXPECT_EQ((uint32_t)a.ctime, (uint32_t)ref.ctime);
        EXPECT_EQ((uint32_t)a.atime, (uint32_t)ref.atime);
        // A FIFO is recorded with size zero whatever stat says; for the other kinds the two packed
        // words must give the full 64-bit size.
        EXPECT_EQ(pkTo64(a.size), r.kind == ATTR_KIND_SPECIAL ? 0 : ref.size);
        EXPECT_EQ(a.platform, ATTR_PLATFORM);
        EXPECT_EQ(a.attrVersion, ATTR_VERSION);
        EXPECT_EQ(a.depKind, ATTR_DEP_KIND);
        // The flag goes with sizes above one byte, not with real holes: f with 13 bytes has it,
        // the FIFO with 0 does not, nor does the unfollowed link, whose size is 1, the length of
        // its target "f".
        EXPECT_EQ((a.flags & ATTR_FLAG_SPARSE) != 0, pkTo64(a.size) > 1);
    }
}

TEST(FioAttrib, MountRootsAndRefusedOrMissingPaths)
{
    MemPool pool = mpCreate(4);
    MountEntry* mounts = nullptr;
    ASSERT_EQ(fsGetMountEntries(&mounts, pool), RC_OK);
    ASSERT_TRUE(mounts);
    PathSpec root("/");
    // The subtype for a local root is checked with the mount list attached. The temporary
    // directory below gets the same list and still comes out plain, so the list alone does not
    // make a root.
    fmSetMountEntry(root, mounts);
    Attrib a;
    ASSERT_EQ(fioGetAttrib(root, &a, 1), RC_OK);
    EXPECT_EQ(attrKind(a.objType), ATTR_KIND_DIR);
    EXPECT_EQ(attrSubtype(a.objType), ATTR_SUB_LOCAL_ROOT);

    TempDir dir;   // an ordinary directory on a listed device
    PathSpec plain(dir.path());
    fmSetMountEntry(plain, mounts);
    ASSERT_EQ(fioGetAttrib(plain, &a, 1), RC_OK);
    EXPECT_EQ(attrSubtype(a.objType), ATTR_SUB_PLAIN);
    // The mount entries were allocated from this pool, and both specs were given them, so it goes
    // only after the last fioGetAttrib on root and plain.
    mpDestroy(pool);

    PathSpec proc("/proc/1");
    EXPECT_EQ(fioGetAttrib(proc, &a, 1), RC_ACCESS_DENIED);
    // The record still held the directory read above. A failed call must overwrite the type, so
    // that a caller who keeps the record cannot take it for the earlier object.
    EXPECT_EQ(a.objType, ATTR_TYPE_FAILED);
    PathSpec gone(dir.file("missing"));
    EXPECT_EQ(fioGetAttrib(gone, &a, 0), RC_FILE_NOT_FOUND);
    EXPECT_EQ(a.objType, ATTR_TYPE_FAILED);
}

TEST(FioAttrib, ComparisonRules)
{
    Attrib file{};
    file.objType = attrMakeType(ATTR_KIND_FILE, ATTR_SUB_PLAIN) | ATTR_MARKS_STD;
    file.size = pkFrom64(100);
    file.mode = S_IFREG | 0644;
    file.uid = 10;
    file.gid = 20;
    file.mtime = (int32_t)(uint32_t)2220000000u;   // 2040, cut to 32 bits on both sides
    file.ctime = 5;
    file.inode = 0x89ABCDEF;                        // the low word of a large inode number
    // Link and directory start as copies of the file record and differ only in type and mode, so a
    // different verdict for the same change comes from the kind of object.
    Attrib link = file;
    link.objType = attrMakeType(ATTR_KIND_FILE, ATTR_SUB_SYMLINK) | ATTR_MARKS_STD;
    link.mode = S_IFLNK | 0777;
    Attrib dir = file;
    dir.objType = attrMakeType(ATTR_KIND_DIR, ATTR_SUB_PLAIN) | ATTR_MARKS_STD;
    dir.mode = S_IFDIR | 0755;

    struct Row {
        const char* what;
        Attrib base;
        // Receives both records because the old-form rows mark the stored side, while the other
        // rows change the new one.
        void (*change)(Attrib& oldA, Attrib& newA);
        int expect;
    };
    // Changed size, mtime or ACL means a backup for a file; owner, group, mode or inode only an
    // update, and backup wins when both apply. Links ignore mtime. Directories ignore mtime and
    // size, but a new owner or mode calls for a backup. The high-word row turns 100 into
    // 4294967396 with the low word unchanged, which a 32-bit comparison would miss.
    const Row rows[] = {
        {"unchanged file", file, [](Attrib&, Attrib&) {}, ATTRIBS_EQUAL},
        {"ctime only", file, [](Attrib&, Attrib& n) { n.ctime++; }, ATTRIBS_EQUAL},
        {"atime only", file, [](Attrib&, Attrib& n) { n.atime++; }, ATTRIBS_EQUAL},
        {"size", file, [](Attrib&, Attrib& n) { n.size = pkFrom64(101); }, ATTRIBS_BACKUP},
        {"size high word", file, [](Attrib&, Attrib& n) { n.size.hi = 1; }, ATTRIBS_BACKUP},
        {"mtime", file, [](Attrib&, Attrib& n) { n.mtime++; }, ATTRIBS_BACKUP},
        {"acl size", file, [](Attrib&, Attrib& n) { n.aclSize = 4; }, ATTRIBS_BACKUP},
        {"acl checksum", file, [](Attrib&, Attrib& n) { n.aclChecksum = 4; }, ATTRIBS_BACKUP},
        {"owner", file, [](Attrib&, Attrib& n) { n.uid = 11; }, ATTRIBS_UPDATE},
        {"group", file, [](Attrib&, Attrib& n) { n.gid = 21; }, ATTRIBS_UPDATE},
        {"mode", file, [](Attrib&, Attrib& n) { n.mode = S_IFREG | 0600; }, ATTRIBS_UPDATE},
        {"inode", file, [](Attrib&, Attrib& n) { n.inode++; }, ATTRIBS_UPDATE},
        {"old form", file, [](Attrib& o, Attrib&) { o.flags |= ATTR_FLAG_OLD; }, ATTRIBS_UPDATE},
        {"size beats owner", file, [](Attrib&, Attrib& n) { n.uid = 1; n.size = pkFrom64(1); }, ATTRIBS_BACKUP},
        {"link mtime", link, [](Attrib&, Attrib& n) { n.mtime++; }, ATTRIBS_EQUAL},
        {"link mtime and owner", link, [](Attrib&, Attrib& n) { n.mtime++; n.uid = 3; }, ATTRIBS_UPDATE},
        {"link size", link, [](Attrib&, Attrib& n) { n.size = pkFrom64(3); }, ATTRIBS_BACKUP},
        {"dir unchanged", dir, [](Attrib&, Attrib&) {}, ATTRIBS_EQUAL},
        {"dir mtime and size", dir, [](Attrib&, Attrib& n) { n.mtime++; n.size = pkFrom64(9); }, ATTRIBS_EQUAL},
        {"dir owner", dir, [](Attrib&, Attrib& n) { n.uid = 1; }, ATTRIBS_BACKUP},
        {"dir mode", dir, [](Attrib&, Attrib& n) { n.mode = S_IFDIR | 0700; }, ATTRIBS_BACKUP},
        {"dir old form", dir, [](Attrib& o, Attrib&) { o.flags |= ATTR_FLAG_OLD; }, ATTRIBS_UPDATE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Fresh copies for each row keep one row's change out of the next.
        Attrib o = r.base, n = r.base;
        r.change(o, n);
        EXPECT_EQ(fioCmpAttribs(&o, &n), r.expect);
    }
}

TEST(FioAttrib, UnchangedFilePast2038ComparesEqualAfterTheWire)
{
    TempDir dir;
    zqtWriteFile(dir.file("f"), "data");
    zqtRun("touch -d '2045-01-01 00:00:00' " + zqtQuote(dir.file("f")));
    PathSpec spec(dir.file("f"));
    Attrib local;
    ASSERT_EQ(fioGetAttrib(spec, &local, 1), RC_OK);
    // The fifth byte, 77, equals the length of the dependent part that follows.
    unsigned char header[20] = {6, 6, 20, 0, 77, 12, 0, 1};
    unsigned char dep[ATTR_DEP_WIRE_LEN];
    ASSERT_EQ(transCliAttribDep(dep, &local), ATTR_DEP_WIRE_LEN);
    Attrib server{};
    // Type and size are set by hand, since the dependent part does not supply them here; a zero
    // size would compare as a changed file.
    server.objType = local.objType;
    server.size = local.size;
    ASSERT_EQ(transSrvAttribDep(header, &server, dep), RC_OK);
    EXPECT_EQ(fioCmpAttribs(&server, &local), ATTRIBS_EQUAL);
    nfDate d;
    fioAttrToNfdate(&local, &d, 1);
    // The year is stored high byte first: 7 * 256 + 253 = 2045. Read as a signed 32-bit time, the
    // same mtime would fall in 1908.
    EXPECT_EQ(d.b[0] * 256 + d.b[1], 2045);   // read as seconds after 1970, not wrapped
}

TEST(FioAttrib, DependentPartOnTheWire)
{
    Attrib a{};
    a.depKind = 2;
    a.inode = 0x01020304;
    a.mode = 0100644;
    a.uid = 1000;
    a.gid = 100;
    a.mtime = 0x11223344;
    a.ctime = 0x55667788;
    a.aclSize = 0;
    a.atime = 0x0A0B0C0D;
    a.kbSize = pkFrom64(0x100000005ULL);   // only the low word is sent
    a.platformWords[0] = 0xDEADBEEF;
    a.rdevMajor = 8;
    a.rdevMinor = 1;
    unsigned char w[ATTR_DEP_WIRE_LEN];
    ASSERT_EQ(transCliAttribDep(w, &a), 77);
    // Numbers go high byte first: mode 0100644 is 0x81A4 and uid 1000 is 0x3E8. The platform word
    // is the exception, with its lowest byte first. These 41 bytes run from depKind through the
    // first platform word.
    const unsigned char expectStart[] = {2, 1, 2, 3, 4, 0, 0, 0x81, 0xA4, 0, 0, 3, 0xE8, 0, 0, 0, 100,
                                         0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0, 0,
                                         0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 5, 0xEF, 0xBE, 0xAD, 0xDE};
    EXPECT_EQ(0, memcmp(w, expectStart, sizeof expectStart));
    EXPECT_EQ(w[72], 8);
    EXPECT_EQ(w[76], 1);

    unsigned char current[20] = {6, 6, 20, 0, 77, 12, 0, 1};
    // Starts zeroed, so the check that ATTR_FLAG_OLD is clear sees only what the call sets.
    Attrib back{};
    transSrvAttribDep(current, &back, w);
    EXPECT_EQ(back.inode, a.inode);
    EXPECT_EQ(back.mtime, a.mtime);
    EXPECT_EQ(pkTo64(back.kbSize), 5u);
    EXPECT_EQ(back.platformWords[0], 0xDEADBEEFu);
    EXPECT_EQ(back.rdevMajor, 8);
    EXPECT_EQ(back.flags & ATTR_FLAG_OLD, 0);

    // An older form: seven big-endian words, flagged for fresh attributes.
    unsigned char oldHeader[20] = {4, 4, 20, 0, 28, 12, 0, 1};
    // The second word, 0x41ED, is mode 040755, and the sixth is the ctime, 4. No depKind byte
    // leads this form, so the 2 expected below is filled in by the call.
    unsigned char words[28] = {0, 0, 0, 9, 0, 0, 0x41, 0xED, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0};
    Attrib old{};
    // Must be set before the call: the old form carries no size in kilobytes, so it is worked out
    // from here, rounded up. 1025 bytes give 2.
    old.size = pkFrom64(1025);
    transSrvAttribDep(oldHeader, &old, words);
    EXPECT_NE(old.flags & ATTR_FLAG_OLD, 0);
    EXPECT_EQ(old.depKind, 2);
    EXPECT_EQ(old.inode, 9u);
    EXPECT_EQ(old.mode, 040755u);
    EXPECT_EQ(old.ctime, 4);
    EXPECT_EQ(pkTo64(old.kbSize), 2u);

    unsigned char foreign[ATTR_DEP_WIRE_LEN];
    memset(foreign, 0xFF, sizeof foreign);
    EXPECT_EQ(psCrossClientCnvtAttribs(foreign), RC_CROSS_CLIENT_ATTRIBS);
    // Byte 0 is where the wire form keeps depKind, so the refused block no longer names a kind.
    EXPECT_EQ(foreign[0], 0);
}

TEST(FioAttrib, SizesAndNames)
{
    Attrib a{};
    a.objType = attrMakeType(ATTR_KIND_FILE, ATTR_SUB_PLAIN);
    a.size = pkFrom64(1);
    // One data byte plus ten of stream framing, the same ten the stream tests count. Empty files
    // and directories produce no stream and so add nothing.
    EXPECT_EQ(pkTo64(fioApproxSize(&a)), 11u);
    a.size = pkFrom64(0);
    EXPECT_EQ(pkTo64(fioApproxSize(&a)), 0u);
    a.objType = attrMakeType(ATTR_KIND_DIR, ATTR_SUB_PLAIN);
    a.size = pkFrom64(4096);
    EXPECT_EQ(pkTo64(fioApproxSize(&a)), 0u);
    // The largest file is this platform's: well past 2 GB.
    a.size = pkFrom64(0x80000000ULL);
    EXPECT_TRUE(fioIsFilesizeSupported(&a));
    a.size = pkFrom64(FIO_MAX_FILE_SIZE);
    EXPECT_TRUE(fioIsFilesizeSupported(&a));
    a.size = pkFrom64(FIO_MAX_FILE_SIZE + 1);
    EXPECT_FALSE(fioIsFilesizeSupported(&a));

    // Only inequality is checked here, as the sign for differing names is not fixed by this test.
    // The last argument 1 makes case count, 0 ignores it, and a null name sorts before any other.
    EXPECT_EQ(fioCmpObjectName("abc", "ABC", 1) != 0, true);
    EXPECT_EQ(fioCmpObjectName("abc", "ABC", 0), 0);
    EXPECT_EQ(fioCmpObjectName(nullptr, "x", 1), -1);
    EXPECT_EQ(fioCmpObjectName("x", nullptr, 1), 1);

    Attrib n1{}, n2{};
    n1.mtime = 10;
    n2.mtime = 5;
    EXPECT_EQ(fioCmpforNewer(&n1, &n2), 1);
    EXPECT_EQ(fioCmpforNewer(&n2, &n1), 0);
    // By mtime n2 is still older, 5 against 10, but its ctime of 20 lies beyond both times of n1,
    // and that makes it the newer one.
    n2.ctime = 20;
    EXPECT_EQ(fioCmpforNewer(&n2, &n1), 1);
}
