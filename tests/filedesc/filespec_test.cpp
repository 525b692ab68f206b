// File specification: the full name, full path and network name builders,
// which setter clears which cache, copies, and the name operations.
#include "filedesc/filespec.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Owns one specification from fmNewFileSpec to fmDeleteFileSpec, so a test that leaves early
// through an ASSERT still frees it. The conversion operator lets it be passed straight to the fm
// functions. It must not be copied, because both copies would delete the same pointer.
struct SpecPtr {
    fileSpec_t* s;
    SpecPtr(const char* fs, const char* hl, const char* ll) : s(fmNewFileSpec(fs, hl, ll)) {}
    ~SpecPtr() { fmDeleteFileSpec(s); }
    fileSpec_t* operator->() { return s; }
    operator fileSpec_t*() { return s; }
};

// Constructing a std::string from a null pointer is undefined, so a missing name becomes readable
// text that fails the comparison normally.
std::string str(const char* t) { return t ? t : "<none>"; }

}   // namespace

TEST(FileSpec, NamesFromTheirParts)
{
    struct Row {
        const char *fs, *hl, *ll;
        char drive;
        uint16_t tsa;
        const char *server, *fullName, *fullPath, *ntwName;
        int rootAfterName;
    };
    const Row rows[] = {
        {"/", "/usr", "/x", 0, 9, "", "/usr/x", "/usr", "\\/usr/x", 0},
        {"/", "", "", 0, 9, "", "/", "/", "\\/", 1},
        {"/", "", "/x", 0, 9, "", "/x", "/", "\\//x", 0},
        {"/home", "/u", "/f", 0, 9, "", "/home/u/f", "/home/u", "\\/home/u/f", 0},
        {"/home", "", "", 0, 9, "", "/home", "/home", "\\/home", 1},
        {"/c", "/dir", "/f.txt", 'c', 9, "", "C:/dir/f.txt", "C:/dir", "\\C:/dir/f.txt", 0},
        {"VOL", "/dir", "/f", 0, 0, "srv", "VOL/dir/f", "srv\\VOL/dir", "srv\\VOL/dir/f", 0},
        {"VOL", "/dir", "/f", 0, 6, "srv", "VOL/dir/f", "srv\\DIRECTORY:/dir", "srv\\VOL/dir/f", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.fs) + r.hl + r.ll);
        SpecPtr s(r.fs, r.hl, r.ll);
        ASSERT_TRUE(s.s);
        if (r.drive) {
            fmSetDriveLetter(s, r.drive);
            fmSetFsIsLocal(s, 1);
        }
        fmSetTsaType(s, r.tsa);
        fmSetNTWServer(s, r.server);
        EXPECT_EQ(str(fmGetFullName(s)), r.fullName);
        if (!r.drive) {
            EXPECT_EQ(fmJoinFullName(r.fs, r.hl, r.ll, '/'), r.fullName);
        }
        EXPECT_EQ(s->fnIsRoot, r.rootAfterName);
        EXPECT_EQ(str(fmGetFullPath(s)), r.fullPath);
        EXPECT_EQ(str(fmGetNTWFullName(s)), r.ntwName);
    }
}

// The name joined without a spec is the spec's own, whatever the delimiter.
TEST(FileSpec, JoinedNameIsTheSpecsName)
{
    struct Row {
        const char *fs, *hl, *ll;
        char delimiter;
    };
    const Row rows[] = {
        {"\\", "\\dir", "\\f", '\\'}, {"\\", "", "\\f", '\\'}, {"\\", "", "", '\\'}, {"/", "\\dir", "\\f", '\\'},
        {"D:", "\\dir", "\\f", '\\'}, {"/", "/a", "/b", '\0'},         {"", "", "", '/'},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.fs) + r.hl + r.ll);
        SpecPtr s(r.fs, r.hl, r.ll);
        ASSERT_TRUE(s.s);
        fmSetDirDelimiter(s, r.delimiter);
        EXPECT_EQ(fmJoinFullName(r.fs, r.hl, r.ll, r.delimiter), str(fmGetFullName(s)));
    }
}

TEST(FileSpec, EachSetterClearsItsCaches)
{
    // Separate bits, so one row can name several caches; 0 means that the setter leaves all three
    // valid.
    enum { NAME = 1, PATH = 2, NTW = 4 };
    struct Row {
        const char* what;
        // A plain function pointer: the lambdas in the table convert to it only because they
        // capture nothing.
        int (*set)(fileSpec_t*);
        int cleared;
    };
    // A file name is no part of the full path, so setting it keeps PATH, yet the counted variant
    // clears all three. The alternate setters clear nothing, while appending to an alternate part
    // clears the same caches as appending to the matching main part.
    const Row rows[] = {
        {"file space", [](fileSpec_t* s) { return fmSetFileSpace(s, "/x"); }, NAME | PATH | NTW},
        {"path", [](fileSpec_t* s) { return fmSetPathName(s, "/p"); }, NAME | PATH | NTW},
        {"file name", [](fileSpec_t* s) { return fmSetFileName(s, "/n"); }, NAME | NTW},
        {"counted path", [](fileSpec_t* s) { return fmzSetPathName(s, "/pqr", 2); }, NAME | PATH | NTW},
        {"counted name", [](fileSpec_t* s) { return fmzSetFileName(s, "/nm", 2); }, NAME | PATH | NTW},
        {"volume", [](fileSpec_t* s) { return fmSetVolume(s, "v"); }, NTW},
        {"server", [](fileSpec_t* s) { return fmSetNTWServer(s, "srv"); }, NTW},
        {"agent", [](fileSpec_t* s) { return fmSetNTWAgent(s, "a"); }, NTW},
        {"aggregate", [](fileSpec_t* s) { return fmSetAggrName(s, "g"); }, 0},
        {"alternate path", [](fileSpec_t* s) { return fmSetAltPathName(s, "/a"); }, 0},
        {"alternate file", [](fileSpec_t* s) { return fmSetAltFileName(s, "/b"); }, 0},
        {"new path", [](fileSpec_t* s) { return fmSetNewPathName(s, "/c"); }, 0},
        {"new file", [](fileSpec_t* s) { return fmSetNewFileName(s, "/d"); }, 0},
        {"dir delimiter", [](fileSpec_t* s) { return fmSetDirDelimiter(s, '/'); }, NAME | PATH | NTW},
        {"srv delimiter", [](fileSpec_t* s) { return fmSetSrvDelimiter(s, '\\'); }, NAME | PATH | NTW},
        {"vol delimiter", [](fileSpec_t* s) { return fmSetVolDelimiter(s, ":"); }, NAME | PATH | NTW},
        {"fsID", [](fileSpec_t* s) { return fmSetfsID(s, 7); }, 0},
        {"drive", [](fileSpec_t* s) { return fmSetDriveLetter(s, 'd'); }, 0},
        {"concat fs", [](fileSpec_t* s) { return fmConCat(s, "x", FM_PART_FS); }, NAME | PATH | NTW},
        {"concat hl", [](fileSpec_t* s) { return fmConCat(s, "/x", FM_PART_HL); }, NAME | PATH | NTW},
        {"concat ll", [](fileSpec_t* s) { return fmConCat(s, "x", FM_PART_LL); }, NAME | NTW},
        {"concat alt path", [](fileSpec_t* s) { return fmConCat(s, "x", FM_PART_ALTPATH); }, NAME | PATH | NTW},
        {"concat alt file", [](fileSpec_t* s) { return fmConCat(s, "x", FM_PART_ALTFILE); }, NAME | NTW},
        {"concat part 3", [](fileSpec_t* s) { return fmConCat(s, "x", 3); }, NAME | NTW},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row gets a fresh specification, so flags cleared by one setter cannot hide what the
        // next one does.
        SpecPtr s("/home", "/u", "/f");
        // All three caches have to be valid before the setter runs; otherwise a 0 afterwards would
        // not show that the setter cleared it.
        fmGetFullName(s);
        fmGetFullPath(s);
        fmGetNTWFullName(s);
        ASSERT_EQ(r.set(s), RC_OK);
        // For "file name" the mask is 1 | 4 = 5. Since 5 & 2 is 0, the path flag must still be 1
        // while the other two are 0.
        EXPECT_EQ(s->fullNameValid, (r.cleared & NAME) ? 0 : 1);
        EXPECT_EQ(s->fullPathValid, (r.cleared & PATH) ? 0 : 1);
        EXPECT_EQ(s->ntwFullNameValid, (r.cleared & NTW) ? 0 : 1);
    }
}

TEST(FileSpec, CachesFollowTheirComponents)
{
    SpecPtr s("/home", "/u", "/f");
    EXPECT_STREQ(fmGetFullPath(s), "/home/u");
    fmSetFileName(s, "/g");
    EXPECT_STREQ(fmGetFullPath(s), "/home/u");   // the path cache stays
    EXPECT_STREQ(fmGetFullName(s), "/home/u/g");
    fmSetPathName(s, "/v");
    EXPECT_STREQ(fmGetFullPath(s), "/home/v");
    // Appending turns the path "/v" into "/v/w", and the next full name is rebuilt as "/home" +
    // "/v/w" + "/g".
    EXPECT_EQ(fmConCat(s, "/w", FM_PART_HL), RC_OK);
    EXPECT_STREQ(fmGetFullName(s), "/home/v/w/g");
    EXPECT_EQ(fmConCat(s, "/zz", 3), RC_OK);     // no such part: nothing appended
    EXPECT_STREQ(fmGetFullName(s), "/home/v/w/g");
}

TEST(FileSpec, CopiesAreIndependentAndKeepOnlyCurrentCaches)
{
    SpecPtr s("/home", "/u", "/f");
    fmSetDriveLetter(s, 'q');
    fmSetAltFileName(s, "/alt");
    // Only the full name is built before copying, so the source has one current cache to carry
    // over and one that the copy must leave null.
    fmGetFullName(s);
    fileSpec_t* c = fmCopyFileSpec(s);
    ASSERT_TRUE(c);
    EXPECT_NE(c->pool, s->pool);
    EXPECT_EQ(c->driveLetter, 'Q');
    EXPECT_STREQ(c->altFile, "/alt");
    EXPECT_EQ(c->fullNameValid, 1);
    EXPECT_STREQ(c->fullName, "/home/u/f");
    // Equal text at a different address: the copy has its own string, which is why the later
    // change to the source cannot reach it.
    EXPECT_NE(c->fullName, s->fullName);
    EXPECT_EQ(c->fullPathValid, 0);
    EXPECT_EQ(c->fullPath, nullptr);
    fmSetPathName(s, "/other");
    EXPECT_STREQ(fmGetFullName(c), "/home/u/f");
    fmDeleteFileSpec(c);

    // This copy lives in the caller's pool and goes away with mpDestroy, so it is not handed to
    // fmDeleteFileSpec. The copies from fmCopyFileSpec and fmFileSpecDup are deleted one by one.
    MemPool pool = mpCreate(4);
    fileSpec_t* m = fmMPCopyFileSpec(pool, s);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->pool, pool);
    EXPECT_STREQ(fmGetFullName(m), "/home/other/f");
    EXPECT_EQ(fmMPCopyFileSpec(MEMPOOL_INVALID, s), nullptr);
    EXPECT_EQ(fmCopyFileSpec(nullptr), nullptr);
    mpDestroy(pool);

    fileSpec_t* d = fmFileSpecDup(s);
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->hl, "/other");
    fmDeleteFileSpec(d);
}

TEST(FileSpec, DelimiterStyles)
{
    SpecPtr local("/", "/a", "/b");
    // RC_OK is also the answer when the call changes nothing, so callers can't tell from it
    // whether the style was taken.
    EXPECT_EQ(fmSetDelimiters(local, FM_NS_NDS), RC_OK);
    EXPECT_EQ(local->dirDelimiter, '/');   // a local specification keeps its style
    EXPECT_EQ(local->ndsOrder, 0);

    SpecPtr nds("", ".a.b", ".c");
    // The type has to leave local before the delimiters are set, or the call would keep the old
    // style as it did above.
    fmSetTsaType(nds, 0);
    fmSetDelimiters(nds, FM_NS_NDS);
    EXPECT_EQ(nds->dirDelimiter, '.');
    EXPECT_STREQ(nds->volDelimiter, ".");
    EXPECT_EQ(nds->ndsOrder, 1);

    // Both ':' and '\' become '/', and the pair at the start of the file name collapses into a
    // single '/'.
    SpecPtr mac("", "\\dir:sub", ":\\file");
    fmSetTsaType(mac, 0);
    fmSetNameSpace(mac, 1);
    fmSetDelimiters(mac, 0);
    EXPECT_STREQ(mac->hl, "/dir/sub");
    EXPECT_STREQ(mac->ll, "/file");
    EXPECT_STREQ(mac->volDelimiter, ":");
}

TEST(FileSpec, NameOperations)
{
    // The reversal works in place and needs a writable array. The components a, b, c change order
    // while the leading dot stays in front; text without a dot is left as it is.
    char text[] = ".a.b.c";
    EXPECT_EQ(fmNDSReverse(text), RC_OK);
    EXPECT_STREQ(text, ".c.b.a");
    char plain[] = "abc";
    fmNDSReverse(plain);
    EXPECT_STREQ(plain, "abc");

    // The split falls at the last delimiter, which moves along with the file name. The steps below
    // build on this state: the swap later puts "/usr/local" into altPath.
    SpecPtr s("/", "/usr/local/bin", "");
    EXPECT_EQ(fmMoveHLtoLL(s), RC_OK);
    EXPECT_STREQ(s->hl, "/usr/local");
    EXPECT_STREQ(s->ll, "/bin");

    fmSetAltPathName(s, "/alt");
    fmSetAltFileName(s, "/name");
    EXPECT_EQ(fmSwapAltName(s), RC_OK);
    EXPECT_STREQ(fmGetFullName(s), "/alt/name");
    EXPECT_STREQ(s->altPath, "/usr/local");

    fmUpperCaseFullName(s);
    EXPECT_STREQ(fmGetFullName(s), "/ALT/NAME");

    EXPECT_EQ(fmCountDelimiters("/a/b/c", '/'), 3);
    // The count is the number of delimiters to skip, so 1 starts at the second one. Asking for
    // more than there are gives an empty string, not null.
    EXPECT_STREQ(fmDirectoryAtCount("/a/b/c", 1, '/'), "/b/c");
    EXPECT_STREQ(fmDirectoryAtCount("/a", 3, '/'), "");
    char buf[] = "a:b:c";
    // The length limits the change to indexes 0 to 2, so the colon at index 1 is replaced and the
    // one at index 3 stays.
    fmConvertCharacter(buf, 3, ':', '/');
    EXPECT_STREQ(buf, "a/b:c");
}

TEST(FileSpec, VolumeSpecification)
{
    volSpec_t* v = fmNewVolSpec("/data");
    ASSERT_TRUE(v);
    EXPECT_STREQ(v->fs, "/data");
    EXPECT_EQ(v->tsaType, FM_TSA_LOCAL);
    EXPECT_EQ(fmSetVolDelimiters(v, FM_NS_NDS), RC_OK);
    EXPECT_EQ(v->dirDelimiter, '/');   // type 9 keeps its delimiters
    // As with file specifications, the type must change first; the same delimiter call was ignored
    // while the type was local.
    fmSetVolTsaType(v, 0);
    fmSetVolDelimiters(v, FM_NS_NDS);
    EXPECT_EQ(v->dirDelimiter, '.');
    EXPECT_EQ(v->ndsOrder, 1);
    fmSetVolDriveLetter(v, 'e');
    EXPECT_EQ(v->driveLetter, 'E');
    fmDeleteVolSpec(v);
}
