// High-level queries against the loopback server seeded through the verbs:
// one object's newest version under the date limit, the server
// subdirectory walk (the fast backup way and the slow archive way), and
// the archive descriptions with their uniqueness.
#include "engine/highlev.h"
#include "runtime/dates.h"
#include "runtime/mempool.h"
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"
#include "session/cutxn.h"
#include "tests/engine/enginetest.h"
#include "tests/support/verbspec.h"

#include <set>

namespace {

// Seeds one small tree per test and checks the high-level queries against it. SetUp commits backup
// versions of /u, /u/d1, /u/d1/e, /u/d2 and the file /u/d1/f, then archive copies in a second
// transaction, and each test reads that state back through its own query. The date limit is shared
// state outside the session, so a test that sets it affects later queries until hlResettoDate
// runs. Expected lists and counts follow directly from the seeded objects, so adding one to SetUp
// changes them.
struct HighLevel : EngineServer {
    void SetUp() override
    {
        EngineServer::SetUp();
        // A fatal assertion in the base SetUp leaves only that function; without this check the
        // inserts would run with a session that may be null or not signed on.
        if (HasFatalFailure()) return;
        // The type byte inside each block matches the type argument of the inserts below: 2 for
        // directories, 1 for files.
        const std::string dir = engineAttrBlock(2, 0x30), file = engineAttrBlock(1, 0x30);
        Spec u("", "/u", fsID), d1("/u", "/d1", fsID), e("/u/d1", "/e", fsID), d2("/u", "/d2", fsID),
            f("/u/d1", "/f", fsID), g("/u/d2", "/g", fsID);
        // Starts at a value that is not success, so a commit that returns 0 without setting the
        // outcome is noticed.
        int outcome = -1;
        ASSERT_EQ(cuBeginTxn(s), 0);
        for (Spec* d : {&u, &d1, &e, &d2})
            ASSERT_EQ(cuBackIns(s, d->p, 2, 1, 11, "", engineBytes(dir), uint16_t(dir.size()), 0, 0, 2), 0);
        ASSERT_EQ(cuBackIns(s, f.p, 1, 1, 11, "", engineBytes(file), uint16_t(file.size()), 0, 0, 2), 0);
        ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
        ASSERT_EQ(outcome, 0);
        ASSERT_EQ(cuBeginTxn(s), 0);
        // The same description on two objects gives the uniqueness test a duplicate to fold.
        ASSERT_EQ(cuArchIns(s, f.p, 1, 1, 12, "", "tax 2024", engineBytes(file), uint16_t(file.size()), 0, 0, 2), 0);
        ASSERT_EQ(cuArchIns(s, g.p, 1, 1, 12, "", "tax 2024", engineBytes(file), uint16_t(file.size()), 0, 0, 2), 0);
        ASSERT_EQ(cuArchIns(s, g.p, 1, 1, 12, "", "photos", engineBytes(file), uint16_t(file.size()), 0, 0, 2), 0);
        // The only archived directory, so the archive walk has just its path, /u/d1, to build
        // from.
        ASSERT_EQ(cuArchIns(s, e.p, 2, 1, 12, "", "photos", engineBytes(dir), uint16_t(dir.size()), 0, 0, 2), 0);
        ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
        ASSERT_EQ(outcome, 0);
    }
    // The walk test ends with the limit still set; this reset keeps it from hiding every version
    // in the next test.
    void TearDown() override { hlResettoDate(); }
};

struct Dir {
    std::string path, name;
    int depth;
    bool known;
    bool operator==(const Dir&) const = default;
};

// Copies each entry out before the next call reuses d, and hands back the code that ended the loop
// so callers can tell a finished walk from an error.
std::vector<Dir> walk(Sess_o* s, int repo, uint32_t fsID, const char* path, int* count, int* end)
{
    std::vector<Dir> out;
    hlSubDir d;
    int rc = hlGetFirstServSubDir(s, repo, fsID, 255, path, &d, count, "", "", nullptr);
    while (rc == 0) {
        out.push_back({d.path, d.name, d.depth, d.srvAttr != nullptr});
        rc = hlGetNextServSubDir(&d);
    }
    *end = rc;
    return out;
}

TEST_F(HighLevel, OneObjectIsFoundUnlessInsertedAfterTheDateLimit)
{
    Spec d1("/u", "/d1", fsID);
    Attrib a;
    ServerAttrib sa;
    ASSERT_EQ(hlQryOneObj(s, HL_REPO_BACKUP, d1.p, 1, "", "", 0, &a, &sa, nullptr), 0);
    EXPECT_NE(sa.objId.hi | sa.objId.lo, 0u);
    EXPECT_EQ(sa.objType, 2);
    EXPECT_STREQ(d1.p->hl, "/u");
    EXPECT_STREQ(d1.p->ll, "/d1");

    nfDate never;
    dateSetMinusInfinite(&never);
    hlSettoDate(&never);
    // A miss also returns 0; only the object id tells. sa still holds the id found above, so the
    // zero below shows that the query cleared it.
    ASSERT_EQ(hlQryOneObj(s, HL_REPO_BACKUP, d1.p, 1, "", "", 0, &a, &sa, nullptr), 0);
    EXPECT_EQ(sa.objId.hi | sa.objId.lo, 0u);
    // Without this the next lookup would come back empty because of the limit, whatever the name.
    hlResettoDate();

    Spec none("/u", "/nothere", fsID);
    ASSERT_EQ(hlQryOneObj(s, HL_REPO_BACKUP, none.p, 1, "", "", 0, &a, &sa, nullptr), 0);
    EXPECT_EQ(sa.objId.hi | sa.objId.lo, 0u);
    EXPECT_EQ(hlQryOneObj(s, 3, none.p, 1, "", "", 0, &a, &sa, nullptr), 0);   // no repository: not asked
}

TEST_F(HighLevel, ServerWalkListsTheDirectoriesBelowThePath)
{
    int count = 0, end = 0;
    std::vector<Dir> got = walk(s, HL_REPO_BACKUP, fsID, "/u", &count, &end);
    EXPECT_EQ(end, RC_NO_MORE_DATA);
    // Parents come before children, so e precedes d2. The root and u, the starting path itself,
    // carry no server attributes, and the file f is left out.
    std::vector<Dir> want = {{"", "", 0, false}, {"", "u", 1, false}, {"/u", "d1", 2, true},
                             {"/u/d1", "e", 3, true}, {"/u", "d2", 2, true}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(hlGetNextServSubDir(nullptr), RC_NO_MORE_DATA);   // the walk has ended

    // From the file-space root (an empty path) the walk goes down every level.
    got = walk(s, HL_REPO_BACKUP, fsID, "", &count, &end);
    EXPECT_EQ(end, RC_NO_MORE_DATA);
    want = {{"", "", 0, false}, {"", "u", 1, true}, {"/u", "d1", 2, true}, {"/u/d1", "e", 3, true},
            {"/u", "d2", 2, true}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(count, 5);

    // The archive's directories come from the archived directories' paths.
    got = walk(s, HL_REPO_ARCHIVE, fsID, "/u", &count, &end);
    EXPECT_EQ(end, RC_NO_MORE_DATA);
    // e contributes its parent path but is not listed itself, and d2 is absent because only a file
    // was archived there.
    want = {{"", "", 0, false}, {"", "u", 1, false}, {"/u", "d1", 2, false}};
    EXPECT_EQ(got, want);

    nfDate never;
    dateSetMinusInfinite(&never);
    hlSettoDate(&never);
    got = walk(s, HL_REPO_BACKUP, fsID, "/u", &count, &end);
    EXPECT_EQ(got.size(), 1u);   // only the root: every version is later
}

TEST_F(HighLevel, DescriptionsAreListedOnceAndUniquenessFollowsThem)
{
    MemPool pool = mpCreate(4);
    LinkedList_t* list = new_LinkedList(nullptr);
    ASSERT_EQ(hlQryUniqueArchDescr(s, list, pool, fsID, "", "", 1), 0);
    // A multiset keeps repeats, so "tax 2024" listed twice would fail the comparison where a set
    // would hide it.
    std::multiset<std::string> descs;
    for (ListItem_t* i = llGetNextItem(list, nullptr); i; i = llGetNextItem(list, i))
        descs.insert(static_cast<hlDescRecord*>(llGetData(list, i))->description);
    EXPECT_EQ(descs, (std::multiset<std::string>{"photos", "tax 2024"}));
    delete_LinkedList(list);
    mpDestroy(pool);

    struct Case {
        const char* description;
        int unique;
    } cases[] = {{"tax 2024", 0}, {"photos", 0}, {"tax 2025", 1}, {"tax", 1}};
    for (const Case& c : cases) {
        int unique = -1;
        EXPECT_EQ(hlIsDescriptionUnique(s, "", "", fsID, c.description, &unique), 0) << c.description;
        EXPECT_EQ(unique, c.unique) << "'" << c.description << "'";
    }
}

} // namespace
