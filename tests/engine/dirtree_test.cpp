// The in-memory directory tree: sorted inserts whatever the input order,
// attributes kept or replaced, the pre-order iteration with its depth and
// last-sibling flag (also deeper than its first stack), the missing
// directory check, the walk order and the file look-up.
#include "engine/dirtree.h"
#include "runtime/retcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds small directory trees, reads them back through the tree's own iterations and compares
// complete lists with the expected order. The iterations keep their position between calls:
// dtStrtExam selects the directory that dtGetNext then lists, and dtGetSubDir starts a pass when
// given a tree and continues it when given null. The helpers below run such a pass to its end and
// copy the names into vectors. The name comparison mode is shared by the trees, so the test that
// changes it also sets it back.
struct Tree {
    DirTree* t = dtCreate(7, "test");
    ~Tree() { dtDestroy(t); }
    operator DirTree*() { return t; }
};

// The inode serves as a mark: a test reads it back to see which insert's attributes the tree kept.
Attrib attrOf(uint32_t inode)
{
    Attrib a{};
    a.inode = inode;
    return a;
}

std::vector<std::string> filesOf(DirTree* t, const char* path)
{
    std::vector<std::string> out;
    // The marker keeps a path that is not in the tree apart from a directory that exists but holds
    // no files, which gives an empty list.
    if (!dtStrtExam(t, path)) return {"(missing)"};
    while (const char* n = dtGetNext(t, DT_NEXT_FILE, nullptr)) out.push_back(n);
    return out;
}

std::vector<std::string> dirsOf(DirTree* t, const char* path)
{
    std::vector<std::string> out;
    if (!dtStrtExam(t, path)) return {"(missing)"};
    while (const char* n = dtGetNext(t, DT_NEXT_DIR, nullptr)) out.push_back(n);
    return out;
}

struct SubDir {
    std::string path, name;
    int depth, last;
    bool operator==(const SubDir&) const = default;
};

// Only the first call names the tree; the null calls go on with the same pass, so no other pass
// may be started inside this loop.
std::vector<SubDir> allSubDirs(DirTree* t)
{
    std::vector<SubDir> out;
    const char *p, *n;
    int d, l;
    int rc = dtGetSubDir(t, &p, &n, nullptr, nullptr, &d, &l);
    while (rc == 0) {
        out.push_back({p, n, d, l});
        rc = dtGetSubDir(nullptr, &p, &n, nullptr, nullptr, &d, &l);
    }
    // The loop stops on any nonzero result; this check tells the normal end from a failure.
    EXPECT_EQ(rc, RC_NO_MORE_DATA);
    return out;
}

// Fills the record with the tag, then clears the date field and sets two of its bytes. Two such
// records therefore differ in date only by dateByte, while the tag outside the date shows which
// record was kept.
std::vector<uint8_t> srvRecord(uint8_t dateByte, uint8_t tag)
{
    std::vector<uint8_t> r(DT_SRV_ATTR_LEN, tag);
    for (int i = 0; i < DT_SRV_DATE_LEN; ++i) r[DT_SRV_DATE_OFF + i] = 0;
    r[DT_SRV_DATE_OFF] = 0x07;
    r[DT_SRV_DATE_OFF + 6] = dateByte;
    return r;
}

TEST(DirTree, FilesStaySortedInAnyInsertOrderAndRepeatsReplace)
{
    // The orders cover appending, inserting before the first entry each time, and filling a gap,
    // as when b and c arrive after a and d.
    const std::vector<std::vector<std::string>> orders = {
        {"a", "b", "c", "d"}, {"d", "c", "b", "a"}, {"b", "a", "c", "d"}, {"c", "a", "d", "b"}, {"a", "d", "b", "c"}};
    for (const auto& order : orders) {
        Tree t;
        for (size_t i = 0; i < order.size(); ++i)
            {
                Attrib a = attrOf((uint32_t)i);
                ASSERT_EQ(dtInsFile(t, "/x/y", order[i].c_str(), &a), 0);
            }
        EXPECT_EQ(filesOf(t, "/x/y"), (std::vector<std::string>{"a", "b", "c", "d"})) << order[0] << order[1];
        // 99 is not among the inodes 0 to 3 used above, so finding it proves a replacement; the
        // count of 4 rules out a second "a".
        Attrib again = attrOf(99), got{};
        ASSERT_EQ(dtInsFile(t, "/x/y", "a", &again), 0);
        EXPECT_EQ(filesOf(t, "/x/y").size(), 4u);
        // The look-up remembers where it last stopped, so it is reset before the first search in a
        // tree.
        dtInitFindFile(t);
        ASSERT_EQ(dtFindFile(t, "/x/y", "a", &got, 1), 1);
        EXPECT_EQ(got.inode, 99u);
        // The directories on the way exist, without attributes.
        EXPECT_EQ(dirsOf(t, "/x"), (std::vector<std::string>{"y"}));
    }
}

TEST(DirTree, UnsortedInputGivesTheSameTreeAsSortedInput)
{
    // f * 7 % 5 runs through 0, 2, 4, 1, 3, so the file names arrive unsorted even in round 0,
    // which skips the shuffle. In all there are 12 * 6 * 5 = 360 files.
    std::vector<std::pair<std::string, std::string>> objs;   // path, name
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 6; ++b)
            for (int f = 0; f < 5; ++f)
                objs.push_back({"/d" + std::to_string(a) + "/s" + std::to_string(b), "f" + std::to_string(f * 7 % 5)});
    std::map<std::string, std::set<std::string>> want;
    for (auto& [p, n] : objs) want[p].insert(n);

    // The fixed seed repeats the same shuffles on each run, so a failure can be reproduced.
    std::mt19937 rng(17);
    for (int round = 0; round < 4; ++round) {
        Tree t;
        if (round) std::shuffle(objs.begin(), objs.end(), rng);
        for (auto& [p, n] : objs) {
            Attrib a = attrOf(1);
            ASSERT_EQ(dtInsFile(t, p.c_str(), n.c_str(), &a), 0);
        }
        for (auto& [p, names] : want)
            EXPECT_EQ(filesOf(t, p.c_str()), std::vector<std::string>(names.begin(), names.end())) << p;
        std::vector<std::string> top = dirsOf(t, nullptr);
        // The order is by character, not by number: d10 and d11 stand between d1 and d2.
        std::vector<std::string> sortedTop = top;
        std::sort(sortedTop.begin(), sortedTop.end());
        EXPECT_EQ(top, sortedTop);
        EXPECT_EQ(top.size(), 12u);
        // The count includes the directory it starts from: 1 root, 12 top directories and 72 below
        // them make 85.
        EXPECT_EQ(dtCountSubDirs(dtRoot(t)), 1 + 12 + 12 * 6);
    }
}

TEST(DirTree, GetSubDirIsPreOrderWithDepthAndLastSibling)
{
    Tree t;
    Attrib a = attrOf(5);
    // /b goes in first and /a/g before /a, so the expected order cannot come from the insert
    // order, and /a is made on the way before it is inserted itself.
    ASSERT_EQ(dtInsDir(t, "/b", &a, nullptr), 0);
    ASSERT_EQ(dtInsDir(t, "/a/g", &a, nullptr), 0);
    ASSERT_EQ(dtInsDir(t, "/a", &a, nullptr), 0);
    // The root has an empty path and name at depth 0. "a" is not the last sibling because "b"
    // follows, and g is reported between them because a subtree is finished before the next
    // sibling.
    std::vector<SubDir> want = {{"", "", 0, 1}, {"", "a", 1, 0}, {"/a", "g", 2, 1}, {"", "b", 1, 1}};
    EXPECT_EQ(allSubDirs(t), want);
    // A second start begins again at the root; going on after the end stays at the end.
    EXPECT_EQ(allSubDirs(t), want);
    EXPECT_EQ(dtGetSubDir(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), RC_NO_MORE_DATA);
}

TEST(DirTree, GetSubDirServesTreesDeeperThanItsFirstStack)
{
    Tree t;
    const int levels = 1500;   // beyond 512 slots and 1280 path bytes
    std::string path;
    for (int i = 0; i < levels; ++i) path += "/n" + std::to_string(i % 10);
    path += "/leaf";
    Attrib a = attrOf(3);
    ASSERT_EQ(dtInsFile(t, path.c_str(), "f", &a), 0);
    ASSERT_EQ(dtInsDir(t, "/n0/side", &a, nullptr), 0);
    std::vector<SubDir> all = allSubDirs(t);
    // 1500 levels plus the root, "leaf" and "side" make 1503 entries.
    ASSERT_EQ(all.size(), (size_t)levels + 3);
    // The root is entry 0 and each level adds one entry, so "leaf" is at index 1501 with depth
    // 1501. "side" comes last, because the whole chain below its sibling n1 is served first.
    EXPECT_EQ(all[levels + 1].depth, levels + 1);
    EXPECT_EQ(all[levels + 1].name, "leaf");
    EXPECT_EQ(all[levels + 1].path, path.substr(0, path.rfind('/')));
    EXPECT_EQ(all.back().name, "side");
    EXPECT_EQ(all.back().depth, 2);
    EXPECT_EQ(all.back().last, 1);
    EXPECT_EQ(all[2].last, 0);   // /n0/n1 has the later sibling /n0/side
}

TEST(DirTree, GetSubDirGivesAttributesOnlyOfKnownDirectories)
{
    Tree t;
    Attrib a = attrOf(42);
    std::vector<uint8_t> rec = srvRecord(1, 0xAB);
    ASSERT_EQ(dtInsDir(t, "/k/u", &a, rec.data()), 0);   // /k made on the way, not known
    const char *p, *n;
    const uint8_t* s;
    Attrib got;
    int d, l;
    ASSERT_EQ(dtGetSubDir(t, &p, &n, &got, &s, &d, &l), 0);   // root
    ASSERT_EQ(dtGetSubDir(nullptr, &p, &n, &got, &s, &d, &l), 0);
    EXPECT_STREQ(n, "k");
    // The test never clears got, so the zero inode for a directory that is not known has to come
    // from the call itself.
    EXPECT_EQ(got.inode, 0u);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(dtGetSubDir(nullptr, &p, &n, &got, &s, &d, &l), 0);
    EXPECT_STREQ(n, "u");
    EXPECT_EQ(got.inode, 42u);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(0, memcmp(s, rec.data(), DT_SRV_ATTR_LEN));
}

TEST(DirTree, FindMissingDir)
{
    Tree t;
    Attrib a = attrOf(1);
    ASSERT_EQ(dtInsDir(t, "/a", &a, nullptr), 0);
    ASSERT_EQ(dtInsDir(t, "/a/x/y", &a, nullptr), 0);   // /a/x itself is not known
    // The result is the topmost directory that is not known: /a/b/c gives /a/b although c is
    // missing too. /a/x/y is known itself but still fails, because its parent /a/x was only made
    // on the way.
    struct Case {
        const char* path;
        int rc;
        const char* out;
    } cases[] = {
        {"/a", 0, ""},
        {"/a/b/c", DT_DIR_MISSING, "/a/b"},
        {"/q", DT_DIR_MISSING, "/q"},
        {"/a/x/y", DT_DIR_MISSING, "/a/x"},
        {"/a/x", DT_DIR_MISSING, "/a/x"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(dtFindMissingDir(t, c.path, out, sizeof out), c.rc) << c.path;
        EXPECT_STREQ(out, c.out) << c.path;
    }
    // Inserting /a/x makes the existing entry known and keeps y below it, so the same path now
    // passes.
    ASSERT_EQ(dtInsDir(t, "/a/x", &a, nullptr), 0);
    char out[64];
    EXPECT_EQ(dtFindMissingDir(t, "/a/x/y", out, sizeof out), 0);
    // Four bytes hold three characters and the terminator, so "/a/longname" is cut to "/a/"; the
    // return code does not change.
    char tiny[4];
    EXPECT_EQ(dtFindMissingDir(t, "/a/longname/z", tiny, sizeof tiny), DT_DIR_MISSING);
    EXPECT_STREQ(tiny, "/a/");   // cut to the buffer, never past it
}

TEST(DirTree, InsDirKeepsKnownAttributesAndTheNewerServerRecord)
{
    Tree t;
    Attrib first = attrOf(1), second = attrOf(2);
    // The three dates are 4, 5 and 6 in their last varied byte, and the tags show which record the
    // tree holds.
    std::vector<uint8_t> mid = srvRecord(5, 0x11), older = srvRecord(4, 0x22), newer = srvRecord(6, 0x33);
    EXPECT_EQ(dtInsDir(t, "/d", &first, mid.data()), 0);
    EXPECT_EQ(dtInsDir(t, "/d", &second, older.data()), 0);
    // A repeat without a server record returns 1; the repeat with an older record returned 0 even
    // though that record was not kept.
    EXPECT_EQ(dtInsDir(t, "/d", &second, nullptr), 1);
    const uint8_t* s;
    Attrib got;
    const char *p, *n;
    int d, l;
    // The first call always yields the root, so it takes a second one to reach /d.
    ASSERT_EQ(dtGetSubDir(t, &p, &n, &got, &s, &d, &l), 0);
    ASSERT_EQ(dtGetSubDir(nullptr, &p, &n, &got, &s, &d, &l), 0);
    EXPECT_EQ(got.inode, 1u);
    EXPECT_EQ(s[0], 0x11);
    EXPECT_EQ(dtInsDir(t, "/d", &second, newer.data()), 0);
    ASSERT_EQ(dtGetSubDir(t, &p, &n, &got, &s, &d, &l), 0);
    ASSERT_EQ(dtGetSubDir(nullptr, &p, &n, &got, &s, &d, &l), 0);
    // The newer server record replaces the old one, but the local attributes stay those of the
    // first insert.
    EXPECT_EQ(got.inode, 1u);
    EXPECT_EQ(s[0], 0x33);
}

TEST(DirTree, CaseInsensitiveModeJoinsNames)
{
    EXPECT_EQ(dtSetCompare(DT_CASE_INSENSITIVE), DT_CASE_SENSITIVE);
    {
        // The inner block destroys this tree before the mode changes back, so that names ordered
        // under one comparison are not searched under another.
        Tree t;
        Attrib a = attrOf(1);
        ASSERT_EQ(dtInsFile(t, "/Dir", "F", &a), 0);
        ASSERT_EQ(dtInsFile(t, "/dir", "f", &a), 0);
        ASSERT_EQ(dtInsFile(t, "/DIR", "g", &a), 0);
        EXPECT_EQ(dirsOf(t, nullptr).size(), 1u);
        // "f" replaced "F", so the three inserts leave two files.
        EXPECT_EQ(filesOf(t, "/dIr").size(), 2u);
    }
    EXPECT_EQ(dtSetCompare(9), DT_CASE_INSENSITIVE);   // refused, unchanged
    EXPECT_EQ(dtSetCompare(DT_CASE_SENSITIVE), DT_CASE_INSENSITIVE);
    Tree t;
    Attrib a = attrOf(1);
    ASSERT_EQ(dtInsFile(t, "/Dir", "f", &a), 0);
    ASSERT_EQ(dtInsFile(t, "/dir", "f", &a), 0);
    // Case-sensitive order puts upper case first, so "Dir" comes before "dir".
    EXPECT_EQ(dirsOf(t, nullptr), (std::vector<std::string>{"Dir", "dir"}));
}

// stopAfter 0 means no limit.
struct Seen {
    std::vector<std::string> names;
    size_t stopAfter = 0;
};

int collect(void* data, fileSpec_t* spec, const Attrib*)
{
    Seen* s = (Seen*)data;
    s->names.push_back(std::string(spec->hl) + spec->ll);
    // Any nonzero value would end the walk; 77 is easy to recognise when dtWalk passes it back.
    return s->stopAfter && s->names.size() >= s->stopAfter ? 77 : 0;
}

TEST(DirTree, WalkGivesFilesFirstAndEachDirectoryAfterItsSubtree)
{
    Tree t;
    Attrib a = attrOf(1);
    ASSERT_EQ(dtInsDir(t, "/top", &a, nullptr), 0);
    ASSERT_EQ(dtInsDir(t, "/top/s1", &a, nullptr), 0);
    ASSERT_EQ(dtInsFile(t, "/top/s1", "f2", &a), 0);
    ASSERT_EQ(dtInsFile(t, "/top/s2/deep", "f3", &a), 0);   // s2 and deep not known
    ASSERT_EQ(dtInsFile(t, "/top", "f1", &a), 0);
    ASSERT_EQ(dtInsFile(t, "/other", "g", &a), 0);

    // The walk starts at /top, so /other/g is not visited.
    fileSpec_t* spec = fmNewFileSpec("/fs", "", "/top");
    ASSERT_NE(spec, nullptr);
    Seen all;
    EXPECT_EQ(dtWalk(t, spec, collect, &all), 0);
    // f1 comes before the subdirectories, and s1 follows its own file f2. s2 and deep are passed
    // through but not reported, because they are not known, and the starting directory /top is not
    // reported either.
    EXPECT_EQ(all.names, (std::vector<std::string>{"/top/f1", "/top/s1/f2", "/top/s1", "/top/s2/deep/f3"}));
    Seen some;
    some.stopAfter = 2;
    EXPECT_EQ(dtWalk(t, spec, collect, &some), 77);
    EXPECT_EQ(some.names.size(), 2u);
    fmDeleteFileSpec(spec);
}

TEST(DirTree, FindFileResumesAfterTheLastFoundAndRestartsForEarlierNames)
{
    Tree t;
    Attrib a;
    for (uint32_t i = 0; i < 10; ++i) {
        a = attrOf(i);
        std::string n = "f" + std::to_string(i);
        ASSERT_EQ(dtInsFile(t, "/d", n.c_str(), &a), 0);
    }
    dtInitFindFile(t);
    // Steps forward, repeats f5, goes back to f1, forward to f9 and back to f0, so both resuming
    // and restarting are used; each inode equals the digit in the name.
    const char* order[] = {"f2", "f5", "f5", "f1", "f9", "f0"};
    for (const char* n : order) {
        Attrib got{};
        ASSERT_EQ(dtFindFile(t, "/d", n, &got, 1), 1) << n;
        EXPECT_EQ(got.inode, (uint32_t)(n[1] - '0'));
    }
    // f55 would sort between f5 and f6, so the search has to give up at a later name instead of
    // accepting a neighbour.
    EXPECT_EQ(dtFindFile(t, "/d", "f55", &a, 1), 0);
    EXPECT_EQ(dtFindFile(t, "/e", "f1", &a, 1), 0);
    EXPECT_EQ(dtStrtExam(t, "/nope"), 0);
    EXPECT_EQ(dtGetNext(t, 3, &a), nullptr);
}

} // namespace
