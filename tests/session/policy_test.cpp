// The policy set built from item runs written by hand from their layout:
// look-ups by name and number, the special classes, the sorted class list;
// malformed runs (lengths of 0, below the item header, past the enclosing
// run, numbers of the wrong width) stop the walk with 136; two groups of a
// kind give 181, no default class 183. Then management-class binding over
// include-exclude lists compiled by the pattern module.
#include "session/mcbind.h"
#include "session/policy.h"
#include "runtime/retcodes.h"
#include "runtime/memheap.h"
#include "runtime/wildpat.h"
#include "tests/support/signontest.h"

#include <clocale>
#include <vector>

namespace {

// Builds policy sets from item runs put together byte by byte, then binds files and directories to
// their management classes. The small builders nest: items make up copy groups, groups go into
// classes, and classes follow the header items in one flat run. build() hands such a run to
// psqBuildSet, and Policy or the Binding fixture keeps the resulting set in a policy object for
// look-ups. The binding tests add include-exclude lists, whose entries point at classes of that
// set, so the set has to exist before a list is made.
std::string be16(unsigned v) { return std::string{char(v >> 8), char(v)}; }
std::string be32(unsigned v) { return be16(v >> 16) + be16(v & 0xFFFF); }
// The length field counts its own four header bytes: item(4090, "\x01") becomes 00 05 0f fa 01,
// five bytes for a value of one.
std::string item(unsigned id, const std::string& value) { return be16(unsigned(value.size() + 4)) + be16(id) + value; }

// One shape serves both kinds of group. backupGroup writes v4070 and mode, archiveGroup writes
// v4080 and ignores the other two.
struct Group { unsigned number; unsigned v4070; unsigned v4080; unsigned mode; };

std::string backupGroup(const Group& g)
{
    return item(4010, "STANDARD") + item(4020, be32(g.number)) + item(4030, be16(2)) + item(4040, be16(1)) +
           item(4050, be16(30)) + item(4060, be16(60)) + item(4070, be16(g.v4070)) + item(4090, "\x01") +
           item(4100, std::string(1, char(g.mode))) + item(4110, "DISKPOOL");
}

std::string archiveGroup(const Group& g)
{
    return item(4010, "STANDARD") + item(4020, be32(g.number)) + item(4030, be16(1)) + item(4080, be16(g.v4080)) +
           item(4090, "\x02") + item(4100, "\x01") + item(4110, "ARCHPOOL");
}

// A null group is left out of the class altogether, which is how the tests make classes with just
// one kind of copy group.
std::string mgmtClass(const std::string& name, unsigned number, const Group* backup, const Group* archive)
{
    std::string v = item(3010, name) + item(3020, be32(number)) + item(3030, name + " class") + item(3040, "\x02") +
                    item(3050, be16(5)) + item(3060, "\x01") + item(3070, "more");
    if (backup) v += item(4000, backupGroup(*backup));
    if (archive) v += item(4001, archiveGroup(*archive));
    return item(3000, v);
}

// These items stand at the top level of the run, not inside an enclosing item, so classes are
// simply appended. The date is given with an explicit length of 7 because it contains zero bytes,
// at which a plain literal would be cut.
std::string header(const std::string& defaultName)
{
    return item(2010, "STANDARD") + item(2020, "ACTIVE") + item(2030, std::string("\x07\xe8\x01\x0f\x08\x00\x00", 7)) +
           item(2040, defaultName) + item(2050, be32(2)) + item(2060, be32(99)) + item(2070, be16(30)) +
           item(2080, be16(60));
}

// No two groups share a number, so a copy group number in an assertion shows both the class and
// the kind that was picked: 11 and 21 belong to A, 12 and 22 to B.
const Group kA{11, 30, 5, 1}, kB{12, 10, 9, 2}, kArchA{21, 0, 5, 1}, kArchB{22, 0, 9, 1};

std::string twoClasses() { return header("B") + mgmtClass("A", 1, &kA, &kArchA) + mgmtClass("B", 2, &kB, &kArchB); }

int build(const std::string& run, pmPolicyHdr** set)
{
    return psqBuildSet(reinterpret_cast<const uint8_t*>(run.data()), uint32_t(run.size()), 21, set);
}

// A policy object holding a set built here.
struct Policy {
    // Must stay declared before p: members are initialised in this order, and new_PolicyObject
    // receives the address of opts.
    clientOptions opts{};
    PolicyObject* p = new_PolicyObject(&opts);
    explicit Policy(const std::string& run)
    {
        EXPECT_EQ(build(run, &p->priv->own), 0);
    }
    ~Policy() { delete_PolicyObject(p); }
};

} // namespace

TEST(PolicySet, ClassesByNameAndNumber)
{
    Policy pol(twoClasses());
    PolicyObject* p = pol.p;
    pmPolicyHdr* h = p->psqGetPolHdr(p, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->domain, "STANDARD");
    EXPECT_STREQ(h->policySet, "ACTIVE");
    EXPECT_EQ(h->defaultNumber, 2u);
    EXPECT_EQ(h->graceNumber, 99u);
    EXPECT_EQ(h->v2070, 30);
    // The activation date was written as 07 e8 01 0f and so on, so index 3 is the day, 0x0f or 15.
    EXPECT_EQ(h->activation.b[3], 15);
    EXPECT_EQ(h->classCount, 2);
    EXPECT_EQ(h->longestName, 1);
    EXPECT_TRUE(h->backupSeen && h->archiveSeen);

    // The default class has an entry of its own, called DEFAULT, that carries B's number and
    // shares B's copy group. An empty or null name leads to this same entry.
    pmMgmtClass* def = p->psqGetMC(p, "DEFAULT", 0);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->name, "DEFAULT");
    EXPECT_EQ(def->number, 2u);
    EXPECT_EQ(def->backCG, p->psqGetMC(p, "B", 0)->backCG);
    EXPECT_EQ(p->psqGetMC(p, "", 0), def);
    EXPECT_EQ(p->psqGetMC(p, nullptr, 0), def);
    // An unknown name gives null, but an unknown number below gives a placeholder class. Callers
    // must therefore check look-ups by name, while one by number yields a name to show.
    EXPECT_EQ(p->psqGetMC(p, "C", 0), nullptr);
    pmMgmtClass* a = p->psqGetMC(p, "A", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->number, 1u);
    EXPECT_STREQ(a->description, "A class");
    EXPECT_EQ(a->technique, 2);
    EXPECT_EQ(a->flag3060, 1u);
    ASSERT_NE(a->backCG, nullptr);
    EXPECT_EQ(a->backCG->number, 11u);
    EXPECT_EQ(a->backCG->v4070, 30);
    EXPECT_STREQ(a->backCG->destination, "DISKPOOL");
    ASSERT_NE(a->archCG, nullptr);
    EXPECT_EQ(a->archCG->v4080, 5);
    EXPECT_EQ(a->archCG->serialization, 2);

    // Number 2 belongs to both B and DEFAULT, and the look-up by number returns the DEFAULT entry.
    EXPECT_EQ(p->psqGetMC_N(p, 2, 0), def);
    EXPECT_EQ(p->psqGetMC_N(p, 1, 0), a);
    // 99 is no class in the run but the grace number from the header, so it gets the special class
    // instead of the unknown one.
    EXPECT_STREQ(p->psqGetMC_N(p, 99, 0)->name, "<Grace Period>");
    EXPECT_EQ(p->psqGetMC_N(p, 99, 0)->number, 99u);
    EXPECT_STREQ(p->psqGetMCName(p, 99, 0), "<Grace Period>");
    EXPECT_STREQ(p->psqGetMC_N(p, 12345, 0)->name, "<Unknown>");
    EXPECT_STREQ(p->psqGetMCName(p, 12345, 0), "<Unknown>");
    EXPECT_EQ(p->psqGetMC(p, "A", 1), a);   // no other set: the own one
}

TEST(PolicySet, ClassListIsSortedAndEnded)
{
    // Fixes the collation order, so that the expected order does not depend on the locale of the
    // machine.
    setlocale(LC_COLLATE, "C");
    // The classes arrive as b, then a, so a list that merely kept the order of the run would fail.
    Policy pol(header("b") + mgmtClass("b", 1, &kA, nullptr) + mgmtClass("a", 2, nullptr, &kArchA));
    char** list = pol.p->psqGetMCList(pol.p, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "a");
    EXPECT_STREQ(list[1], "b");
    EXPECT_EQ(list[2], nullptr);
    // The caller releases the list with a single call; the names in it are not freed one by one.
    ZQ_FREE(list);
}

TEST(PolicySet, UnknownItemsAreSkippedAtEveryLevel)
{
    // An unknown id is planted at each depth, 2999 beside the header items, 3999 in the class and
    // 4999 in the group. Known items after the first two must still be read.
    std::string cls = item(3000, item(3010, "A") + item(3999, "zz") + item(4000, backupGroup(kA) + item(4999, "q")));
    pmPolicyHdr* set = nullptr;
    ASSERT_EQ(build(header("A") + item(2999, "whatever") + cls, &set), 0);
    ASSERT_NE(set->defaultClass, nullptr);
    EXPECT_EQ(set->defaultClass->backCG->number, 11u);
    // This set was never given to a policy object, so the test has to drop it itself.
    psqDropSet(&set);
}

TEST(PolicySet, MalformedRunsStopTheWalk)
{
    const std::string good = twoClasses();
    std::string len0 = good, len3 = good, overlong = good;
    // The first two bytes of the run are the length of its first item, so these edits hit the
    // outermost level.
    len0[0] = len0[1] = 0;
    len3[0] = 0;
    len3[1] = 3;
    // The first item is 12 bytes long, 00 0c. With 7f in front it claims 32524, far more than the
    // run holds.
    overlong[0] = char(0x7f);
    std::string cls = mgmtClass("B", 2, &kB, nullptr);
    std::string innerLen0 = cls;
    // Offset 4 skips the class item's own header, whose length stays correct, so the error shows
    // only when the walk goes inside the class.
    innerLen0[4] = innerLen0[5] = 0;              // the class's first item
    std::string groupPast = item(3000, item(3010, "B") + item(4000, backupGroup(kB)));
    // The group item's header starts four bytes before its body, so minus 3 is the low length
    // byte. It changes the length from 76 to 255, past the end of the class that holds it.
    groupPast[groupPast.size() - backupGroup(kB).size() - 3] = char(0xff);   // the group item runs past its class
    // Each case breaks one thing. The cut header leaves two bytes where an item needs four, and
    // the wrong-width numbers and dates are well-formed items whose value has the wrong size. An
    // empty run is no layout error: it fails for want of a default class.
    struct Case { const char* what; std::string run; int rc; } cases[] = {
        {"length 0", len0, RC_INVALID_VERB},
        {"below the header", len3, RC_INVALID_VERB},
        {"past the end", overlong, RC_INVALID_VERB},
        {"a header cut short", good + be16(8), RC_INVALID_VERB},
        {"class item of length 0", header("B") + innerLen0, RC_INVALID_VERB},
        {"group past its class", header("B") + groupPast, RC_INVALID_VERB},
        {"number of 2 bytes", item(2050, be16(2)) + twoClasses(), RC_INVALID_VERB},
        {"date of 6 bytes", item(2030, std::string("\x07\xe8\x01\x0f\x08\x00", 6)) + twoClasses(), RC_INVALID_VERB},
        {"class number of 3 bytes", header("A") + item(3000, item(3010, "A") + item(3020, std::string("\0\0\1", 3))), RC_INVALID_VERB},
        {"two backup groups", header("A") + item(3000, item(3010, "A") + item(4000, backupGroup(kA)) +
                                                          item(4000, backupGroup(kA))), RC_POLICY_TWO_GROUPS},
        {"two archive groups", header("A") + item(3000, item(3010, "A") + item(4001, archiveGroup(kArchA)) +
                                                           item(4001, archiveGroup(kArchA))), RC_POLICY_TWO_GROUPS},
        {"no default class", header("C") + mgmtClass("A", 1, &kA, nullptr), RC_POLICY_NO_DEFAULT},
        {"nothing at all", "", RC_POLICY_NO_DEFAULT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as a non-null dummy, so the check below proves that a failed build sets the
        // pointer to null and doesn't just leave it alone.
        pmPolicyHdr* set = reinterpret_cast<pmPolicyHdr*>(1);
        // Exactly the run's bytes, so that the sanitizer sees any read past it.
        std::vector<uint8_t> bytes(c.run.begin(), c.run.end());
        EXPECT_EQ(psqBuildSet(bytes.data(), uint32_t(bytes.size()), 21, &set), c.rc);
        EXPECT_EQ(set, nullptr);
    }
}

// ---- Binding ----

namespace {

// A null mcName stands for a statement without a class, as the excludes here have.
struct Statement { int mode; int func; const char* pattern; const char* mcName; };

struct Binding : ::testing::Test {
    clientOptions opts{};
    PolicyObject* p = nullptr;
    std::vector<OptInclExcl*> entries;
    mxCharSet chars{};
    OptInclExcl* dfsList = nullptr;

    void SetUp() override
    {
        // The special characters must be set before entry() compiles a pattern with them.
        mxSetSpecialChars(MX_PLATFORM_LOCAL, &chars);
        p = new_PolicyObject(&opts);
        ASSERT_EQ(build(twoClasses(), &p->priv->own), 0);
        // Registers the address of dfsList, not its value. A test can therefore fill the list
        // later and the policy object will see it.
        p->psqSetOptInclExcl(p, PSQ_DFSINCLEXCL, &dfsList);
    }
    void TearDown() override
    {
        // The fixture owns the entries and their pattern buffers. mcName is not freed because it
        // points at a string literal, and the class behind mcP belongs to the policy set.
        for (OptInclExcl* e : entries) {
            delete[] e->pattern;
            delete e;
        }
        delete_PolicyObject(p);
    }
    OptInclExcl* entry(const Statement& st)
    {
        OptInclExcl* e = new OptInclExcl{};
        e->mode = st.mode;
        e->func = st.func;
        e->mcName = const_cast<char*>(st.mcName);
        e->pattern = new uint8_t[1024];
        size_t used = 0;
        EXPECT_EQ(mxCompile(st.pattern, e->pattern, 1024, &used, &chars), 0) << st.pattern;
        // The class is looked up once, here, so the entry keeps a pointer into the set and must
        // not be used after the set is gone.
        e->mcP = st.mcName ? p->psqGetMC(p, st.mcName, 0) : nullptr;
        entries.push_back(e);
        return e;
    }
    // The list in the order given: the first statement is the head.
    OptInclExcl* list(std::initializer_list<Statement> sts)
    {
        OptInclExcl* head = nullptr;
        // tail holds the address of the link to fill next, first head itself and then the last
        // entry's next, so entries are appended in order without a special case for the first. An
        // empty list gives null.
        OptInclExcl** tail = &head;
        for (const auto& st : sts) {
            *tail = entry(st);
            tail = &(*tail)->next;
        }
        return head;
    }
};

Attrib fileAttrib(uint8_t fsType = 0)
{
    Attrib a{};
    a.fsType = fsType;
    // The binding state lies in the low three bits; the five set here let a test notice when
    // binding touches the others.
    a.flags = 0xF8;   // bits outside the binding state stay
    return a;
}

} // namespace

TEST_F(Binding, IncludeExcludeDecisionsAsATable)
{
    // Matching runs from the head and stops at the first statement that applies to the operation.
    // /data/tmp/x is excluded for op 0 by the first entry; for op 3 that entry is passed over and
    // the include below binds it to A.
    opts.fileInExList = list({
        {IE_EXCLUDE, IE_FUNC_ALL, "/data/tmp/*", nullptr},
        {IE_INCLUDE, IE_FUNC_ALL, "/data/.../*", "A"},
        {IE_EXCLUDE, IE_FUNC_BACKUP, "/home/.../*.o", nullptr},
        {IE_EXCLUDE, IE_FUNC_SPACEMGMT, "/home/.../*.big", nullptr},
        {IE_EXCLUDE, IE_FUNC_SPACEMGMT_IMPL, "/home/.../*.imp", nullptr},
        {IE_EXCLUDE, IE_FUNC_ALL, "/data/old/*", nullptr},   // below the include: never reached for /data
    });
    pmMgmtClass* def = p->psqGetMC(p, nullptr, 0);
    pmMgmtClass* a = p->psqGetMC(p, "A", 0);
    // The operation selects which kinds of exclude count: the backup one holds for ops 0 and 1,
    // the two space-management ones for op 7. A name that no applicable statement matches gets the
    // default class, and an excluded one gets no class.
    struct Case { const char* name; int op; int state; pmMgmtClass* cls; } cases[] = {
        {"/etc/passwd", 0, BIND_DEFAULT, def},
        {"/data/tmp/x", 0, BIND_EXCLUDED, nullptr},
        {"/data/tmp/x", 3, BIND_INCLUDED, a},        // archive passes excludes over
        {"/data/old/y", 0, BIND_INCLUDED, a},        // the statement nearer the head decides
        {"/data/a/b/c", 1, BIND_INCLUDED, a},
        {"/home/u/m.o", 0, BIND_EXCLUDED, nullptr},
        {"/home/u/m.o", 1, BIND_EXCLUDED, nullptr},
        {"/home/u/m.o", 2, BIND_DEFAULT, def},
        {"/home/u/m.o", 3, BIND_DEFAULT, def},
        {"/home/u/m.o", 7, BIND_DEFAULT, def},
        {"/home/u/f.big", 7, BIND_EXCLUDED, nullptr},
        {"/home/u/f.big", 0, BIND_DEFAULT, def},
        {"/home/u/f.imp", 7, BIND_SPACEMGMT_EXCLUDED, nullptr},
        {"/home/u/f.imp", 0, BIND_DEFAULT, def},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(c.op));
        // The dummy makes sure that an excluded name really has its class set to null, not left
        // untouched.
        pmMgmtClass* got = reinterpret_cast<pmMgmtClass*>(1);
        EXPECT_EQ(IncludeObj(p, c.name, &got, c.op, 0), c.state);
        EXPECT_EQ(got, c.cls);
    }
}

TEST_F(Binding, FileBindingSetsNumbersAndTheState)
{
    opts.fileInExList = list({
        {IE_EXCLUDE, IE_FUNC_ALL, "/x/*", nullptr},
        {IE_INCLUDE, IE_FUNC_ALL, "/a/*", "A"},
    });
    // The copy group follows the operation: A gives 11 for op 0 and 21 for op 3, and op 7 gives
    // the class with group 0. For /x/f under op 4 the state says excluded, yet the default class
    // and group 22 are bound and pbIsConsideredExcluded answers no.
    struct Case { const char* name; int op; int state; unsigned mc; unsigned cg; bool excluded; } cases[] = {
        {"/a/f", 0, BIND_INCLUDED, 1, 11, false},
        {"/b/f", 0, BIND_DEFAULT, 2, 12, false},
        {"/x/f", 0, BIND_EXCLUDED, 0, 0, true},
        {"/a/f", 3, BIND_INCLUDED, 1, 21, false},
        {"/b/f", 4, BIND_DEFAULT, 2, 22, false},
        {"/x/f", 4, BIND_EXCLUDED, 2, 22, false},    // archive binds excluded files too
        {"/a/f", 7, BIND_INCLUDED, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(c.op));
        Attrib at = fileAttrib();
        EXPECT_EQ(pbFileBind(p, c.name, &at, c.op), c.state);
        EXPECT_EQ(pbBindState(&at), c.state);
        EXPECT_EQ(at.flags & 0xF8, 0xF8);
        EXPECT_EQ(at.mcNum, c.mc);
        EXPECT_EQ(at.cgNum, c.cg);
        EXPECT_EQ(pbIsConsideredExcluded(&at, c.op), c.excluded ? 1 : 0);
    }
    // A null attribute is allowed and counts as not excluded.
    EXPECT_EQ(pbIsConsideredExcluded(nullptr, 0), 0);
}

TEST_F(Binding, ArchiveOverrideBindsEveryFile)
{
    opts.fileInExList = list({{IE_EXCLUDE, IE_FUNC_ALL, "/x/*", nullptr}, {IE_INCLUDE, IE_FUNC_ALL, "/a/*", "B"}});
    // With op 3 this class wins over the include as well as the exclude: /a/f would otherwise go
    // to B and get group 22, but must come out as 1 and 21.
    opts.archMC.mcP = p->psqGetMC(p, "A", 0);
    for (const char* name : {"/x/f", "/a/f", "/z/f"}) {
        SCOPED_TRACE(name);
        Attrib at = fileAttrib();
        pbFileBind(p, name, &at, 3);
        EXPECT_EQ(at.mcP, opts.archMC.mcP);
        EXPECT_EQ(at.mcNum, 1u);
        EXPECT_EQ(at.cgNum, 21u);
    }
}

TEST_F(Binding, DfsFileSpacesUseTheirOwnList)
{
    opts.fileInExList = list({{IE_EXCLUDE, IE_FUNC_ALL, "/dfs/*", nullptr}});
    // The two lists give opposite verdicts for the same name, so the result shows which one was
    // consulted. FSTYPE_DFS selects this list, type 0 the one in opts.
    dfsList = list({{IE_INCLUDE, IE_FUNC_ALL, "/dfs/*", "A"}});
    pmMgmtClass* c = nullptr;
    EXPECT_EQ(IncludeObj(p, "/dfs/f", &c, 0, FSTYPE_DFS), BIND_INCLUDED);
    EXPECT_EQ(c, p->psqGetMC(p, "A", 0));
    EXPECT_EQ(IncludeObj(p, "/dfs/f", &c, 0, 0), BIND_EXCLUDED);
}

TEST_F(Binding, DirectoriesTakeTheDirectoryClasses)
{
    // Backup and archive get different classes, A and B, so the numbers below show which option
    // was used: 1 and 11 for op 0, 2 and 22 for op 3.
    opts.dirMC.mcP = p->psqGetMC(p, "A", 0);
    opts.dirArchMC.mcP = p->psqGetMC(p, "B", 0);
    // The same attribute is bound three times in a row, so each call has to replace the numbers of
    // the one before.
    Attrib at = fileAttrib();
    EXPECT_EQ(pbDirBind(p, &at, 0), BIND_DEFAULT);
    EXPECT_EQ(at.mcNum, 1u);
    EXPECT_EQ(at.cgNum, 11u);
    EXPECT_EQ(pbDirBindWithName(p, "/any", &at, 3), BIND_DEFAULT);
    EXPECT_EQ(at.mcNum, 2u);
    EXPECT_EQ(at.cgNum, 22u);
    opts.dirMC.mcP = nullptr;   // no class with a backup group: excluded
    EXPECT_EQ(pbDirBind(p, &at, 1), BIND_EXCLUDED);
    // The numbers left by the archive binding, 2 and 22, must be cleared when a directory turns
    // out to be excluded.
    EXPECT_EQ(at.mcNum, 0u);
    EXPECT_EQ(at.cgNum, 0u);
    EXPECT_EQ(pbIsConsideredExcluded(&at, 1), 1);
}
