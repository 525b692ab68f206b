// The client correlation table: filled from the local file-space list,
// found by id, name and access name, walked by kind, with duplicate names
// flagged; and the drive type it gives the attributes of objects.
#include "fileaccess/corrtab.h"
#include "fileaccess/fioattrlocal.h"
#include "runtime/memheap.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "tests/support/fatest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

// Builds the description of a file space as the table takes it in. The drive type is derived from
// the two flags with removable tested first: remote 0 and removable 1 give FS_DRIVE_REMOVABLE,
// remote 1 alone gives FS_DRIVE_NETWORK, neither gives FS_DRIVE_LOCAL.
fsInfo_t info(const char* name, int remote = 0, int removable = 0)
{
    fsInfo_t i{};
    snprintf(i.fsName, sizeof i.fsName, "%s", name);
    snprintf(i.typeName, sizeof i.typeName, "EXT4");
    i.dirDelimiter = '/';
    i.namingFlag1 = i.namingFlag2 = 1;
    i.Remote = remote;
    i.Removable = removable;
    i.driveType = removable ? FS_DRIVE_REMOVABLE : remote ? FS_DRIVE_NETWORK : FS_DRIVE_LOCAL;
    return i;
}

// Each test gets a table of its own, so entries and duplicate marks never carry over from one test
// to the next.
struct Table : ::testing::Test {
    CorrCTable* t = new_CorrCTable();
    void TearDown() override { delete_CorrCTable(t); }
    // Adds a file space whose name and access name may differ: the name travels in the fsInfo_t,
    // the access name in the file specification. The id handed back is the entry's address, which
    // is why it can be cast to the entry.
    corrCEntry* add(const char* name, const char* access, int remote = 0, int removable = 0)
    {
        fileSpec_t* s = fmNewFileSpec(access, "", "");
        fsInfo_t i = info(name, remote, removable);
        corrCID_t id = 0;
        EXPECT_EQ(AddCorrItem(t, s, &i, &id), 0);
        // Adding also leaves the id in the specification itself.
        EXPECT_EQ(s->corrEntry, reinterpret_cast<void*>(id));
        fmDeleteFileSpec(s);
        return reinterpret_cast<corrCEntry*>(id);
    }
};

} // namespace

TEST_F(Table, FilledFromTheLocalFileSpaces)
{
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->ctGetTable(t, FS_CLASS_ANY), 0);
    // A multiset, so that a name listed twice counts twice and the size can be compared with the
    // number of entries.
    std::multiset<std::string> want;
    // A null list leaves want empty. Otherwise the array ends with a null pointer, and each name
    // is freed as well as the array.
    if (char** names = GetFSList(FS_CLASS_ANY)) {
        for (char** n = names; *n; ++n) {
            want.insert(*n);
            zqvFree(*n, __FILE__, __LINE__);
        }
        zqvFree(names, __FILE__, __LINE__);
    }
    std::multiset<std::string> got;
    // Null starts the walk and the previous entry continues it; 7 is 1 + 2 + 4, local, remote and
    // removable together.
    for (corrCEntry* e = t->ctGetNextItem(t, nullptr, 7); e; e = t->ctGetNextItem(t, e, 7))
        got.insert(t->ctGetFilespaceName(t, e));
    EXPECT_EQ(got, want);
    EXPECT_EQ(t->ctGetNumEntries(t), (uint32_t)want.size());

    // A file space already in the table keeps its id; "/" is always there.
    fileSpec_t* s = fmNewFileSpec("/", "", "");
    corrCID_t id = 0, again = 0;
    ASSERT_EQ(t->ctCheckAddFileSpace(t, s, &id), 0);
    ASSERT_EQ(t->ctCheckAddFileSpace(t, s, &again), 0);
    EXPECT_EQ(id, again);
    // An id of 0 makes the lookup go by name; both ways must reach the same entry.
    EXPECT_EQ(t->ctFindItem(t, id, nullptr, nullptr), t->ctFindItem(t, 0, "/", nullptr));
    fmDeleteFileSpec(s);

    // Emptied, the table fills again.
    ASSERT_EQ(t->ctRemTable(t), 0);
    EXPECT_EQ(t->ctGetNumEntries(t), 0u);
    // The id still holds the address of an entry from before the table was emptied.
    EXPECT_EQ(t->ctFindItem(t, id, nullptr, nullptr), nullptr);   // an empty table, even with an id
    ASSERT_EQ(t->ctGetTable(t, FS_CLASS_ANY), 0);
    EXPECT_EQ(t->ctGetNumEntries(t), (uint32_t)want.size());
}

TEST_F(Table, FoundByIdNameOrAccessName)
{
    corrCEntry* a = add("/home", "/home");
    corrCEntry* b = add("/data", "/srv/data");
    EXPECT_EQ(t->ctGetcorrCID(t, a), reinterpret_cast<corrCID_t>(a));
    EXPECT_EQ(t->ctFindItem(t, t->ctGetcorrCID(t, b), nullptr, nullptr), b);
    EXPECT_EQ(t->ctFindItem(t, 0, "/data", nullptr), b);
    // Names are compared with regard to case.
    EXPECT_EQ(t->ctFindItem(t, 0, "/Data", nullptr), nullptr);
    EXPECT_EQ(t->ctFindItem(t, 0, nullptr, "/srv/data"), b);
    EXPECT_EQ(t->ctFindItem(t, 0, nullptr, nullptr), nullptr);
    EXPECT_STREQ(t->ctGetFilespaceAccess(t, b), "/srv/data");
    EXPECT_STREQ(t->ctGetFilespaceType(t, a), "EXT4");
    EXPECT_EQ(t->ctGetAssociatedFsID(t, a), 0u);
    ASSERT_EQ(t->ctSetAssociatedFsID(t, a, 42), 0);
    EXPECT_EQ(t->ctGetAssociatedFsID(t, a), 42u);
    EXPECT_EQ(t->ctIsClusterDisk(t, a), 0);
    // Room for the letter, the colon and one more byte; the letter itself is left unchecked.
    char drive[3];
    ASSERT_EQ(t->ctGetDriveLetter(t, a, drive), 0);
    EXPECT_EQ(drive[1], ':');
}

TEST_F(Table, SameNameWithOtherAccessNamesAreDuplicates)
{
    corrCEntry* a = add("/x", "/mnt/one");
    corrCEntry* other = add("/y", "/mnt/three");
    EXPECT_EQ(a->duplicate, 0);
    // The second /x also changes the entry added before it: a goes from 0 to 1, while /y stays at
    // 0.
    corrCEntry* b = add("/x", "/mnt/two");
    EXPECT_EQ(a->duplicate, 1);
    EXPECT_EQ(b->duplicate, 1);
    EXPECT_EQ(other->duplicate, 0);
    // The same name under the same access name is the same file space.
    corrCEntry* c = add("/z", "/mnt/z");
    corrCEntry* d = add("/z", "/mnt/z");
    EXPECT_EQ(c->duplicate, 0);
    EXPECT_EQ(d->duplicate, 0);
}

TEST_F(Table, WalkedByKind)
{
    corrCEntry* local = add("/l", "/l");
    corrCEntry* remote = add("/r", "/r", 1);
    corrCEntry* removable = add("/m", "/m", 0, 1);
    // Joins the names in the order of the walk, so one string checks both the selection and the
    // order.
    auto walk = [&](int kinds) {
        std::string s;
        for (corrCEntry* e = t->ctGetNextItem(t, nullptr, kinds); e; e = t->ctGetNextItem(t, e, kinds))
            s += t->ctGetFilespaceName(t, e);
        return s;
    };
    // The kinds are bits: 1 local, 2 remote, 4 removable. For example 6 is 2 + 4 and gives "/r/m";
    // 0 selects nothing.
    struct { int kinds; const char* want; } cases[] = {
        {1, "/l"}, {2, "/r"}, {4, "/m"}, {3, "/l/r"}, {6, "/r/m"}, {7, "/l/r/m"}, {0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(walk(c.kinds), c.want) << c.kinds;
    (void)local; (void)remote; (void)removable;

    // On a cluster node only local cluster disks count, and only bit 0.
    clientOptions* rec = static_cast<clientOptions*>(calloc(1, sizeof(clientOptions)));
    rec->bClusterNode = 1;
    optStubSetRecord(rec);
    EXPECT_EQ(walk(6), "");
    EXPECT_EQ(walk(7), "");   // no cluster disks on this platform
    // The record is taken out of the options before it is freed, so later option lookups don't
    // reach freed memory.
    optStubSetRecord(nullptr);
    free(rec);
}

TEST_F(Table, AttributesCarryTheDriveTypeOfTheCorrelationEntry)
{
    TempDir tmp;
    zqtWriteFile(tmp.file("f"), "x");
    PathSpec s(tmp.file("f"));
    Attrib a;
    ASSERT_EQ(fioGetAttrib(s, &a, 0), 0);
    // Without a correlation entry in the specification the type stays 0.
    EXPECT_EQ(a.fsType, 0);
    corrCEntry* net = add("/net", "/net", 1);
    // The file stays where it is and only the entry changes, so the type seen next must come from
    // the entry and not from the file system holding the file.
    fmSetCorrEntry(s, net);
    ASSERT_EQ(fioGetAttrib(s, &a, 0), 0);
    EXPECT_EQ(a.fsType, FS_DRIVE_NETWORK);
    corrCEntry* cd = add("/cd", "/cd", 0, 1);
    fmSetCorrEntry(s, cd);
    ASSERT_EQ(fioGetAttrib(s, &a, 0), 0);
    EXPECT_EQ(a.fsType, FS_DRIVE_REMOVABLE);
}
