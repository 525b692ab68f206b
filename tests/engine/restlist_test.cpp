// The restore object and list against the loopback server seeded through
// the verbs: the object's defaults, the final preparation of a
// specification, the restart list, and the restore list for operands with
// SUBDIR, PRESERVEPATH 0 to 3, several versions, the filters, hard links,
// the server order and names from a hostile server.
#include "engine/rparchdel.h"
#include "engine/rpsuperseded.h"
#include "tests/engine/restfixture.h"

#include "runtime/dates.h"
#include "session/curestverbs.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <utime.h>

namespace {

using Names = std::vector<std::string>;

// Takes its argument by value, so the list is sorted in a copy. Results and expectations both pass
// through it, which keeps the comparisons free of the order in which the server sends objects.
Names sorted(Names v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Modification time in seconds shared by the seeded objects. Tests add or subtract small amounts
// from it to get a newer or an older copy.
constexpr int32_t kOld = 1600000000;

struct RestList : RestServer {
    // Builds the tree most of the list tests query: /u with d1 and d2, a.txt, b.dat and sub in d1,
    // c.txt in sub, e.txt in d2. After it a.txt has two versions, "old" at kOld and "new" at kOld
    // + 10.
    void seed()
    {
        const Attrib dir = restAttr(ATTR_KIND_DIR, 0, kOld);
        ASSERT_EQ(store({{"", "/u", dir, ""},
                         {"/u", "/d1", dir, ""},
                         {"/u", "/d2", dir, ""},
                         {"/u/d1", "/sub", dir, ""},
                         {"/u/d1", "/a.txt", restAttr(ATTR_KIND_FILE, 3, kOld), "old"},
                         {"/u/d1", "/b.dat", restAttr(ATTR_KIND_FILE, 1, kOld), "b"},
                         {"/u/d1/sub", "/c.txt", restAttr(ATTR_KIND_FILE, 1, kOld), "c"},
                         {"/u/d2", "/e.txt", restAttr(ATTR_KIND_FILE, 1, kOld), "e"}}),
                  0);
        // A second version of a.txt: the first becomes inactive.
        ASSERT_EQ(store({{"/u/d1", "/a.txt", restAttr(ATTR_KIND_FILE, 3, kOld + 10), "new"}}), 0);
    }
    // Runs one whole list build in its own Run and returns the sorted names. With rc the caller
    // gets the return code and judges it; without rc a nonzero code fails the test. The names are
    // returned in both cases. With withDest each name reads "source -> destination", otherwise it
    // is the source alone.
    Names build(const std::string& hl, const std::string& ll, const std::string* dest,
                const std::function<void(RestoreSpec&)>& tune = nullptr, int* rc = nullptr, bool withDest = true)
    {
        Run r;
        prepare(r, hl, ll, dest, RM_RESTORE, tune);
        int got = rpBuildRestList(r.obj, &r.spec);
        if (rc) *rc = got;
        else EXPECT_EQ(got, 0);
        return sorted(restListNames(r.obj, withDest));
    }
    std::string S(const std::string& rest) { return src.path() + rest; }
    std::string D(const std::string& rest) { return dst.path() + rest; }
};

TEST_F(RestList, TheObjectSizesItsBufferAndStartsItsMediaWaitModeFromTheSettings)
{
    // The first row alone has a prompt together with message mode 4, and it alone expects
    // ASK_AGAIN. The second row changes the message mode and the third the prompt, and either
    // change is enough for ASK_NO_MORE.
    struct Case {
        bool large;
        int  tapePrompt, msgMode;
        uint32_t buffer;
        int  mode;
    } cases[] = {
        {false, 1, 4, RM_BUFFER_SMALL, RC_MEDIA_WAIT_ASK_AGAIN},
        {true, 1, 0, RM_BUFFER_LARGE, RC_MEDIA_WAIT_ASK_NO_MORE},
        {false, 0, 4, RM_BUFFER_SMALL, RC_MEDIA_WAIT_ASK_NO_MORE},
    };
    for (const Case& c : cases) {
        // The session settings must stand before the object is made, as the checks read what the
        // constructor took from them.
        s->sessSetBool(s, SI_LARGE_BUFFERS, c.large);
        options(s)->tapePrompt = c.tapePrompt;
        options(s)->msgMode = c.msgMode;
        RestoreObj* o = new_RestoreObj(s, RM_RESTORE, nullptr, nullptr);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->bufferSize, c.buffer);
        EXPECT_EQ(o->mediaWaitMode, c.mode);
        // A new object has no memory pool yet. The tests below that call rpAdd on a zeroed
        // RestoreObj set this same value by hand first.
        EXPECT_EQ(o->pool, MEMPOOL_INVALID);
        EXPECT_EQ(o->versions, RM_ACTIVE_ONLY);
        delete_RestoreObj(o);
    }
}

TEST_F(RestList, TheFinalPreparationSetsVersionsFiltersDescriptionAndTheExistingTarget)
{
    // Each row changes at most one switch of the specification. latest must widen the query to
    // inactive versions and set inactive as well. An archive delete narrows to files by itself,
    // unless subdir is set, which brings the directories back.
    struct Case {
        const char* what;
        uint32_t op;
        std::function<void(RestoreSpec&)> tune;
        uint32_t versions, filter, inactive, filesOnly;
    } cases[] = {
        {"plain", RM_RESTORE, nullptr, RM_ACTIVE_ONLY, RM_OBJ_BOTH, 0, 0},
        {"latest", RM_RESTORE, [](RestoreSpec& p) { p.latest = 1; }, RM_ACTIVE_INACTIVE, RM_OBJ_BOTH, 1, 0},
        {"dirsonly", RM_RESTORE, [](RestoreSpec& p) { p.dirsOnly = 1; }, RM_ACTIVE_ONLY, RM_OBJ_DIRS, 0, 0},
        {"filesonly", RM_RESTORE, [](RestoreSpec& p) { p.filesOnly = 1; }, RM_ACTIVE_ONLY, RM_OBJ_FILES, 0, 1},
        {"archive delete", RM_ARCHDELETE, nullptr, RM_ACTIVE_ONLY, RM_OBJ_FILES, 0, 1},
        {"archive delete of a tree", RM_ARCHDELETE, [](RestoreSpec& p) { p.subdir = 1; }, RM_ACTIVE_ONLY,
         RM_OBJ_BOTH, 0, 0},
    };
    // Three levels that do not exist below the destination. The existing part must end at dst
    // itself: for a dst of "/tmp/abc" the length is 8, although the whole destination has 14
    // characters.
    const std::string missing = dst.path() + "/x/y/z";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run r;
        prepare(r, "/u", "/*", &missing, c.op, c.tune);
        EXPECT_EQ(r.obj->versions, c.versions);
        EXPECT_EQ(r.obj->objTypeFilter, c.filter);
        EXPECT_EQ(r.spec.inactive, c.inactive);
        EXPECT_EQ(r.spec.filesOnly, c.filesOnly);
        // No row sets a description, so this is the value the preparation leaves when none is
        // asked for.
        EXPECT_STREQ(r.spec.description, "*");
        EXPECT_EQ(r.spec.existingTargetLen, dst.path().size());
        EXPECT_NE(r.obj->dirTree, nullptr);
    }
}

// The order matters: the list is asked for while nothing is interrupted, then a no-query restore
// is started and cut short, and only then can the list hold its entry. The last part turns that
// entry back into a specification.
TEST_F(RestList, TheRestartListHoldsAnInterruptedNoQueryRestoreWithItsBlock)
{
    RestartList_t* list = new_RestartList();
    ASSERT_NE(list, nullptr);
    // With nothing to restart the call reports no match instead of an empty success, and the
    // journal must still show that the server was asked.
    EXPECT_EQ(rmGetRestartList(s, "", "", list), RC_ABORT_NO_MATCH);
    EXPECT_TRUE(journalHas("RestoreQry"));

    ASSERT_EQ(store({{"/u", "/f1", restAttr(ATTR_KIND_FILE, 1, kOld), "1"},
                     {"/u", "/f2", restAttr(ATTR_KIND_FILE, 1, kOld), "2"}}),
              0);
    // Restart block: preserve path 2, replace 3, subdir 1, the two texts, if-newer 1.
    std::string srcText = S("/u/*"), dstText = D("/");
    std::string block = {2, 3, 1};
    block += char(0);
    block += char(srcText.size() + 1);
    block += srcText + '\0';
    block += char(0);
    block += char(dstText.size() + 1);
    block += dstText + '\0';
    block += char(1);
    fileSpec_t* f = spec("/u", "/*");
    // The leading 5 is expected back below as the objTypeFilter of the restart entry.
    CuNqrOptions opts{{5, 2, 0, 0, 0, 0}, {0, 0}};
    ASSERT_EQ(cuNoQryRestore(s, f, "", "", &opts, 0, reinterpret_cast<const uint8_t*>(block.data()),
                             uint16_t(block.size()), nullptr),
              0);
    fmDeleteFileSpec(f);
    // Answering the first Confirm no ends the stream and keeps the restore.
    EXPECT_EQ(cuFlushServer(s), 0);

    ASSERT_EQ(rmGetRestartList(s, "", "", list), 0);
    ASSERT_EQ(list->GetNumEntries(list), 1u);
    // Indexes start at 0, so with one entry index 1 is already past the end and must give null.
    EXPECT_EQ(list->GetItemAt(list, 1), nullptr);
    const RestartEntry_t* e = list->GetItemAt(list, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->preservePath, 2);
    EXPECT_EQ(e->replaceSetting, 3);
    EXPECT_EQ(e->subdir, 1);
    EXPECT_EQ(e->ifNewer, 1);
    EXPECT_EQ(std::string(e->source), srcText);
    EXPECT_EQ(std::string(e->dest), dstText);
    EXPECT_EQ(e->objTypeFilter, 5);
    EXPECT_NE(e->restoreKey, 0u);

    // A specification rebuilt from it.
    RestoreObj* o = new_RestoreObj(s, RM_RESTORE, nullptr, nullptr);
    RestoreSpec sp{};
    ASSERT_EQ(rmInitDefaultSpec(s, &sp, nullptr, nullptr, RM_RESTORE), 0);
    // The entry is const, so the changed values go into a copy. The rebuilt specification must
    // then be files only with RM_STATE_REPLACE as its state, and the object must hold the matching
    // type filter.
    RestartEntry_t flat = *e;
    flat.preservePath = 0;
    flat.replaceSetting = 2;
    ASSERT_EQ(rmInitRestartObjs(o, &sp, &flat, nullptr), 0);
    EXPECT_EQ(sp.restart, 1u);
    EXPECT_EQ(sp.filesOnly, 1u);
    EXPECT_EQ(o->objTypeFilter, RM_OBJ_FILES);
    EXPECT_EQ(sp.replaceState, RM_STATE_REPLACE);
    EXPECT_EQ(o->mediaWaitMode, RC_MEDIA_WAIT_ASK_NO_MORE);
    ASSERT_NE(sp.source, nullptr);
    rmDestroyRestSpec(&sp);
    delete_RestoreObj(o);
    delete_RestartList(list);
}

TEST_F(RestList, AnOperandListsItsObjectsAndTheDirectoriesAbove)
{
    seed();
    Names plain = build("/u/d1", "/*", nullptr, nullptr, nullptr, false);
    EXPECT_EQ(plain, sorted({"/u", "/u/d1", "/u/d1/a.txt", "/u/d1/b.dat", "/u/d1/sub"}));
    Names deep = build("/u/d1", "/*", nullptr, [](RestoreSpec& p) { p.subdir = 1; }, nullptr, false);
    EXPECT_EQ(deep, sorted({"/u", "/u/d1", "/u/d1/a.txt", "/u/d1/b.dat", "/u/d1/sub", "/u/d1/sub/c.txt"}));
    // A pattern with SUBDIR: the directories of the matches come from the tree.
    Names txt = build("/u", "/*.txt", nullptr, [](RestoreSpec& p) { p.subdir = 1; }, nullptr, false);
    // b.dat does not match and is gone. The directory d2 matches no *.txt itself and is listed
    // only because e.txt lies in it.
    EXPECT_EQ(txt, sorted({"/u", "/u/d1", "/u/d1/a.txt", "/u/d1/sub", "/u/d1/sub/c.txt", "/u/d2", "/u/d2/e.txt"}));
    // filesOnly removes the matching directory sub and also the directories above the operand.
    Names files = build("/u/d1", "/*", nullptr, [](RestoreSpec& p) { p.filesOnly = 1; }, nullptr, false);
    EXPECT_EQ(files, sorted({"/u/d1/a.txt", "/u/d1/b.dat"}));
}

TEST_F(RestList, PreservePathPlacesEveryObjectUnderTheDestination)
{
    seed();
    const std::string d = dst.path();
    // The file /u/d1/sub/c.txt shows the four modes: NONE drops every directory and gives /c.txt,
    // SUBTREE starts at the last directory of the operand with /d1/sub/c.txt, COMPLETE keeps
    // /u/d1/sub/c.txt, and NOBASE keeps only what lies below the operand's directory, /sub/c.txt.
    // Directories with no place of their own under the destination are not listed.
    struct Case {
        uint32_t pp;
        Names    want;
    } cases[] = {
        {RM_PP_NONE, {"/u/d1/a.txt -> " + D("/a.txt"), "/u/d1/b.dat -> " + D("/b.dat"),
                      "/u/d1/sub/c.txt -> " + D("/c.txt")}},
        {RM_PP_SUBTREE, {"/u/d1 -> " + D("/d1"), "/u/d1/a.txt -> " + D("/d1/a.txt"), "/u/d1/b.dat -> " + D("/d1/b.dat"),
                         "/u/d1/sub -> " + D("/d1/sub"), "/u/d1/sub/c.txt -> " + D("/d1/sub/c.txt")}},
        {RM_PP_COMPLETE, {"/u -> " + D("/u"), "/u/d1 -> " + D("/u/d1"), "/u/d1/a.txt -> " + D("/u/d1/a.txt"),
                          "/u/d1/b.dat -> " + D("/u/d1/b.dat"), "/u/d1/sub -> " + D("/u/d1/sub"),
                          "/u/d1/sub/c.txt -> " + D("/u/d1/sub/c.txt")}},
        {RM_PP_NOBASE, {"/u/d1/a.txt -> " + D("/a.txt"), "/u/d1/b.dat -> " + D("/b.dat"), "/u/d1/sub -> " + D("/sub"),
                        "/u/d1/sub/c.txt -> " + D("/sub/c.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pp);
        Names got = build("/u/d1", "/*", &d, [&](RestoreSpec& p) {
            p.subdir = 1;
            p.preservePath = c.pp;
        });
        EXPECT_EQ(got, sorted(c.want));
    }
    // One file to a directory: PRESERVEPATH 2 alone keeps its path.
    EXPECT_EQ(build("/u/d1", "/b.dat", &d, [](RestoreSpec& p) { p.preservePath = RM_PP_SUBTREE; }),
              Names{"/u/d1/b.dat -> " + D("/b.dat")});
    // With SUBTREE the single file went straight to /b.dat, not to /d1/b.dat as in the table
    // above. COMPLETE makes no such exception and lists /u and /u/d1 along with the file.
    EXPECT_EQ(build("/u/d1", "/b.dat", &d, [](RestoreSpec& p) { p.preservePath = RM_PP_COMPLETE; }),
              sorted({"/u -> " + D("/u"), "/u/d1 -> " + D("/u/d1"), "/u/d1/b.dat -> " + D("/u/d1/b.dat")}));
}

TEST_F(RestList, InactiveVersionsAreListedAndTheNewestOfEachNameIsKept)
{
    seed();
    Run r;
    // The pattern matches a.txt alone, so the two entries expected below are its two versions.
    prepare(r, "/u/d1", "/a*", nullptr, RM_RESTORE, [](RestoreSpec& p) { p.inactive = 1; p.filesOnly = 1; });
    ASSERT_EQ(rpBuildRestList(r.obj, &r.spec), 0);
    ASSERT_EQ(r.obj->count, 2u);
    // The sort has to come first: rpMakeUnique keeps the first of equal names, so the newest
    // version must already stand in front. The losers are marked done and stay in the list.
    rpSortUnique(r.obj);
    rpMakeUnique(r.obj, 0);
    // Picks the survivor by its mark, not by its position. If neither entry or both were marked,
    // one of the two checks below would fail.
    const RestoreEntry* kept = r.obj->list[0]->done ? r.obj->list[1] : r.obj->list[0];
    const RestoreEntry* gone = kept == r.obj->list[0] ? r.obj->list[1] : r.obj->list[0];
    EXPECT_TRUE(gone->done);
    EXPECT_FALSE(kept->done);
    EXPECT_EQ(kept->attrib.mtime, kOld + 10);
    EXPECT_EQ(kept->active, 1u);
}

// An entry laid out in exactly the room it asks for: its names, its link
// slot only when it may be linked, every other field zero (the sanitizer
// build sees a byte written past the room).
TEST(RestEntry, TheNamesAndTheLinkSlotFitTheRoomAskedFor)
{
    // A null destLl means no separate local name. A destination name equal to ll, as in the
    // "/same" row, must not count as renamed.
    struct Case {
        const char* ll;
        const char* destLl;
        bool        linked;
        const char* wantDest;
        bool        renamed;
    } cases[] = {
        {"/f0001.dat", nullptr, false, "/f0001.dat", false},
        {"/same", "/same", false, "/same", false},
        {"/old", "/a longer local name", false, "/a longer local name", true},
        {"/link", nullptr, true, "/link", false},
        {"/link", "/elsewhere", true, "/elsewhere", true},
        {"", "/named", false, "/named", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ll) + " " + (c.destLl ? c.destLl : "-") + (c.linked ? " linked" : ""));
        const long room = rpEntryRoom(c.ll, c.destLl, c.linked);
        std::unique_ptr<char[]> mem(new char[size_t(room)]);
        // Fills the room with a nonzero pattern, so the zero fields checked below prove that
        // rpLayEntry cleared them and did not just find fresh memory.
        memset(mem.get(), 0xA5, size_t(room));
        RestoreEntry* e = rpLayEntry(mem.get(), c.ll, c.destLl, c.linked);
        // The link slot lies in front of the entry. With 8-byte pointers a linked entry starts at
        // byte 8 of its room, and one without a slot starts at byte 0.
        EXPECT_EQ(reinterpret_cast<char*>(e) - mem.get(), c.linked ? long(sizeof(RestoreEntry*)) : 0);
        EXPECT_STREQ(e->ll, c.ll);
        EXPECT_STREQ(rpDestLl(e), c.wantDest);
        EXPECT_EQ(bool(e->renamed), c.renamed);
        EXPECT_EQ(e->place, nullptr);
        EXPECT_EQ(e->versionId.hi | e->versionId.lo | e->restoreOrder[0] | e->restoreOrder[4] | e->attrib.sizeLo, 0u);
        EXPECT_FALSE(e->done || e->mountWait || e->active || e->restored || e->excluded);
        EXPECT_EQ(rpNextLink(e), nullptr);
        RestoreEntry* other = e;
        // The entry is linked to itself because any non-null pointer will do. Without a slot the
        // call must have no effect, and with one it must leave the name intact, which the last
        // check confirms.
        rpSetNextLink(e, other);
        EXPECT_EQ(rpNextLink(e), c.linked ? other : nullptr);
        EXPECT_STREQ(e->ll, c.ll);
    }
}

// Objects of another kind at one local name, or at a folder above one:
// the newer stays, whichever order the list holds them in.
TEST(Superseded, TheNewerKindAtANameOrAboveItStays)
{
    struct Obj {
        const char* hl;
        const char* ll;
        bool        dir;
        bool        active;
        uint8_t     day;
    };
    // done holds the expected mark of each object, in the order of objs. In the last row /u/xy
    // begins with the text /u/x but is not below it, so names must be compared by whole path
    // parts.
    struct Case {
        const char*      what;
        std::vector<Obj> objs;
        std::vector<int> done;
    } cases[] = {
        {"a folder after a file of its name", {{"/u", "/x", false, false, 1}, {"/u", "/x", true, true, 2}}, {1, 0}},
        {"a file after a folder of its name", {{"/u", "/x", true, false, 1}, {"/u", "/x", false, true, 2}}, {1, 0}},
        {"a file after the folder above", {{"/u/x", "/in", false, false, 1}, {"/u", "/x", false, true, 2}}, {1, 0}},
        {"a folder above after a file", {{"/u", "/x", false, false, 1}, {"/u/x", "/in", false, true, 2}}, {1, 0}},
        {"deeper below a later file", {{"/u/x/y", "/in", false, false, 1}, {"/u", "/x", false, true, 2}}, {1, 0}},
        {"names that do not meet", {{"/u", "/x", false, true, 1}, {"/u", "/y", true, true, 1}, {"/u/xy", "/in", false, true, 1}},
         {0, 0, 0}},
    };
    const Attrib shape{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sized once before the loop, since the entries keep pointers to these elements and
        // growing the vector would move them.
        std::vector<RestorePlace> places(c.objs.size());
        std::vector<std::vector<RestoreEntry*>> room(c.objs.size());
        std::vector<RestoreEntry*> list;
        for (size_t i = 0; i < c.objs.size(); ++i) {
            const Obj& o = c.objs[i];
            places[i] = RestorePlace{};
            places[i].hl = places[i].destHl = o.hl;
            places[i].destFs = "";
            places[i].shape = &shape;
            places[i].delimiter = '/';
            // Pointers serve as storage so that the entry is properly aligned. The division rounds
            // down and the extra one makes up for it: 100 bytes with 8-byte pointers give 12 + 1
            // slots, or 104 bytes.
            room[i].resize(size_t(rpEntryRoom(o.ll, nullptr, false)) / sizeof(RestoreEntry*) + 1);
            RestoreEntry* e = rpLayEntry(room[i].data(), o.ll, nullptr, false);
            e->place = &places[i];
            e->attrib.objType = uint16_t(o.dir ? ATTR_KIND_DIR : ATTR_KIND_FILE);
            e->active = o.active;
            // Only the day differs between objects, so it alone decides which one is newer.
            const nfDate d{{0x07, 0xE8, 1, o.day, 0, 0, 0}};
            e->insDate = d;
            list.push_back(e);
        }
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(reversed ? "reversed" : "in order");
            // The object works on a copy of the pointers. The marks are read back through list, so
            // the expected values fit the objects in both directions.
            std::vector<RestoreEntry*> order = list;
            if (reversed) std::reverse(order.begin(), order.end());
            // The entries are shared by both rounds, so the marks of the first must be cleared
            // before the second.
            for (RestoreEntry* e : order) e->done = 0;
            RestoreObj obj{};
            rCallBackData cb{};
            RestoreSpec spec{};
            obj.cbData = &cb;
            obj.list = order.data();
            obj.count = uint32_t(order.size());
            ASSERT_EQ(rpDropSuperseded(&obj, &spec), 0);
            std::vector<int> done;
            for (const RestoreEntry* e : list) done.push_back(e->done);
            EXPECT_EQ(done, c.done);
        }
    }
}

// Of equal names in the uniqueness order a retrieval (mode 1) keeps every
// archived copy of a file but each directory once; a restore of inactive
// versions (mode 0) keeps only the first (newest) of every name.
TEST(MakeUnique, RetrievalKeepsEveryFileCopyAndEachDirectoryOnce)
{
    RestorePlace place{};
    place.fsID = 1;
    place.hl = "/u";
    // Already in uniqueness order, with equal names side by side, because this test calls
    // rpMakeUnique without sorting first.
    const char* names[] = {"/d", "/d", "/f", "/f", "/f", "/g"};
    std::vector<std::vector<RestoreEntry*>> room(6);
    RestoreEntry* e[6];
    for (int i = 0; i < 6; ++i) {
        room[i].resize(size_t(rpEntryRoom(names[i], nullptr, false)) / sizeof(RestoreEntry*) + 1);
        e[i] = rpLayEntry(room[i].data(), names[i], nullptr, false);
        e[i]->place = &place;
        e[i]->attrib.objType = uint16_t(names[i][1] == 'd' ? ATTR_KIND_DIR : ATTR_KIND_FILE);
    }
    // In mode 1 only the second /d is marked and all three /f stay. In mode 0 the second and third
    // /f are marked as well. /g has no twin and stays in both.
    struct Case {
        int mode;
        std::vector<uint32_t> done;
    } cases[] = {
        {1, {0, 1, 0, 0, 0, 0}},
        {0, {0, 1, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RestoreEntry* list[6];
        for (int i = 0; i < 6; ++i) {
            e[i]->done = 0;
            list[i] = e[i];
        }
        RestoreObj obj{};
        obj.list = list;
        obj.count = 6;
        rpMakeUnique(&obj, c.mode);
        std::vector<uint32_t> done;
        for (const RestoreEntry* x : e) done.push_back(x->done);
        EXPECT_EQ(done, c.done);
    }
}

// The directory names of a list are looked up in the name table once per
// change of directory, not once per entry: the table's chains grow with
// the number of directories (paths that differ in a few digits share
// buckets), so a walk per entry made the cost per file grow with the tree.
TEST(RestNames, TheNameTableIsWalkedPerDirectoryNotPerFile)
{
    // The same 200 directories with ten times the files, 2000 against 20000 entries. If the
    // counters agree, the work depends on the directories alone.
    struct Case {
        int dirs, files;
    } cases[] = {{200, 10}, {200, 100}};
    uint32_t collisions[2], lookups[2];
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(cases[c].files);
        RestoreObj obj{};
        obj.pool = MEMPOOL_INVALID;
        for (int d = 0; d < cases[c].dirs; ++d) {
            char hl[64], dest[64], ll[32];
            snprintf(hl, sizeof hl, "/fs/tree/d%03d/sub", d);
            snprintf(dest, sizeof dest, "/to/tree/d%03d/sub", d);
            for (int f = 0; f < cases[c].files; ++f) {
                snprintf(ll, sizeof ll, "/f%04d", f);
                // Files are added directory by directory, so the directory changes only once per
                // 100 or 10 calls, as in a listing grouped by path.
                ASSERT_EQ(rpAdd(&obj, nullptr, 1, hl, ll, 0, 0, 0, "/fs", dest, nullptr, nullptr, nullptr), 0);
            }
        }
        ASSERT_EQ(obj.count, uint32_t(cases[c].dirs * cases[c].files));
        // Every entry names its own directory, one stored copy per name.
        std::set<const char*> stored;
        for (uint32_t i = 0; i < obj.count; ++i) {
            const RestoreEntry* e = obj.list[i];
            char hl[64];
            // Entries stand in the order they were added, so the index gives the directory: with
            // 10 files each, entry 25 belongs to d002.
            snprintf(hl, sizeof hl, "/fs/tree/d%03d/sub", int(i) / cases[c].files);
            ASSERT_STREQ(e->place->hl, hl);
            ASSERT_EQ(std::string(e->place->destHl), "/to" + std::string(hl + 3));
            ASSERT_STREQ(e->place->destFs, "/fs");
            // The set compares addresses, not text. 200 directories with a source and a
            // destination name each must give exactly 400 pointers, so equal names share one
            // stored copy.
            stored.insert(e->place->hl);
            stored.insert(e->place->destHl);
        }
        EXPECT_EQ(stored.size(), size_t(2 * cases[c].dirs));
        // The counters are taken before the list and its pool are destroyed below.
        collisions[c] = obj.names->collisions;
        lookups[c] = obj.names->lookups;
        rpDestroyRestList(&obj);
        rmDestroyMemPool(&obj);
    }
    EXPECT_GT(collisions[0], 0u);   // the chains are there to walk
    EXPECT_EQ(collisions[1], collisions[0]);
    EXPECT_EQ(lookups[1], lookups[0]);
}

// The list's slot array grows by a share of its size: a few copies of it
// for any number of entries, and never more than half of it unused.
TEST(RestSlots, TheArrayGrowsAFewTimesForAnyNumberOfEntries)
{
    for (uint32_t entries : {10000u, 100000u}) {
        SCOPED_TRACE(entries);
        RestoreObj obj{};
        obj.pool = MEMPOOL_INVALID;
        int growths = 0;
        uint32_t capacity = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            // Every entry has the same name, and rpAdd must still keep each one as an entry of its
            // own.
            ASSERT_EQ(rpAdd(&obj, nullptr, 1, "/fs/d", "/f", 0, 0, 0, "/fs", nullptr, nullptr, nullptr, nullptr), 0);
            if (obj.capacity != capacity) {
                // The step from zero to the first array is not counted as a growth.
                if (capacity) ++growths;
                capacity = obj.capacity;
            }
        }
        // Growing by half each time needs about 1.7 growths per doubling of the entries, which
        // fits the 2 allowed here. Growing by a fixed step would need a number in proportion to
        // the entries and fail.
        EXPECT_LE(growths, 2 * int(std::log2(entries / double(RM_LIST_STEP))) + 2);
        // For 100000 entries this allows 150000 slots plus one step.
        EXPECT_LE(obj.capacity, entries + entries / 2 + RM_LIST_STEP);
        for (uint32_t i = 0; i < entries; ++i) ASSERT_STREQ(obj.list[i]->ll, "/f");
        rpDestroyRestList(&obj);
        rmDestroyMemPool(&obj);
    }
}

TEST_F(RestList, TheServerOrderFollowsTheRestoreKeyNotTheNames)
{
    std::vector<RestObject> many;
    // Numbers from 100 to 139 all have three digits, so the text order of the names is also their
    // creation order.
    for (int i = 0; i < 40; ++i) many.push_back({"/m", "/f" + std::to_string(100 + i), restAttr(ATTR_KIND_FILE, 1, kOld), "x"});
    ASSERT_EQ(store(many), 0);
    Run r;
    prepare(r, "/m", "/*", nullptr, RM_RESTORE, [](RestoreSpec& p) { p.filesOnly = 1; });
    ASSERT_EQ(rpBuildRestList(r.obj, &r.spec), 0);
    ASSERT_EQ(r.obj->count, 40u);
    rpSortServer(r.obj);
    bool nameOrder = true;
    for (uint32_t i = 1; i < r.obj->count; ++i) {
        const RestoreEntry *a = r.obj->list[i - 1], *b = r.obj->list[i];
        // Tuples compare the first part and use the second only on a tie. Equal keys are allowed,
        // as several objects may share both.
        EXPECT_LE(std::make_tuple(a->restoreOrder[3], a->restoreOrder[4]),
                  std::make_tuple(b->restoreOrder[3], b->restoreOrder[4]));
        if (strcmp(a->ll, b->ll) > 0) nameOrder = false;
    }
    // Volumes drawn from 16 for 40 objects leave the names out of order.
    EXPECT_FALSE(nameOrder);
}

TEST_F(RestList, TheFiltersLeaveOutOldNewerAndKeptObjects)
{
    seed();
    const std::string d = dst.path();
    // Lists b.dat alone. SUBTREE places a single file directly at D("/b.dat"), the path where the
    // later steps put or remove the local copy. An empty result means that a filter left it out.
    auto one = [&](const std::function<void(RestoreSpec&)>& tune) {
        return build("/u/d1", "/b.dat", &d, [&](RestoreSpec& p) {
            p.preservePath = RM_PP_SUBTREE;
            tune(p);
        });
    };
    nfDate later, earlier;
    const zqDate_t l{2030, 1, 1, 0, 0, 0}, e{2020, 1, 1, 0, 0, 0};
    dateZqdateToNfdate(&l, &later);
    dateZqdateToNfdate(&e, &earlier);
    EXPECT_TRUE(one([&](RestoreSpec& p) { p.fromDateSet = 1; p.fromDate = later; }).empty());
    EXPECT_TRUE(one([&](RestoreSpec& p) { p.toDateSet = 1; p.toDate = earlier; }).empty());
    EXPECT_EQ(one([&](RestoreSpec& p) { p.fromDateSet = 1; p.fromDate = earlier; }).size(), 1u);

    // A local copy newer than the server's is kept with IFNEWER; an older one is replaced.
    zqtWriteFile(D("/b.dat"), "local");
    // The server's copy is dated kOld, so 100 seconds more makes the local file newer and, further
    // down, 100 less makes it older.
    utimbuf newer{kOld + 100, kOld + 100};
    ASSERT_EQ(utime(D("/b.dat").c_str(), &newer), 0);
    calls.calls.clear();
    EXPECT_TRUE(one([](RestoreSpec& p) { p.ifNewer = 1; }).empty());
    // Has to be fatal: the next line reads the last recorded call, which must exist.
    ASSERT_EQ(calls.count(RM_CB_EXISTS), 1);
    EXPECT_EQ(calls.calls.back(), std::make_pair(int(RM_CB_EXISTS), 0));
    utimbuf older{kOld - 100, kOld - 100};
    ASSERT_EQ(utime(D("/b.dat").c_str(), &older), 0);
    EXPECT_EQ(one([](RestoreSpec& p) { p.ifNewer = 1; }).size(), 1u);

    // Never replace: the existing file is left out; a missing one is listed.
    calls.calls.clear();
    EXPECT_TRUE(one([](RestoreSpec& p) { p.replaceSetting = RM_REPL_NEVER; }).empty());
    EXPECT_EQ(calls.count(RM_CB_EXISTS), 1);
    // With the local file gone there is nothing to protect, so the same setting lists the object.
    unlink(D("/b.dat").c_str());
    EXPECT_EQ(one([](RestoreSpec& p) { p.replaceSetting = RM_REPL_NEVER; }).size(), 1u);

    // A cancel from the question ends the build.
    zqtWriteFile(D("/b.dat"), "local");
    // Scripts the answer to the next question about an existing file. The build below passes rc,
    // since a nonzero code is the expected outcome there.
    calls.replies[RM_CB_EXISTS] = {RC_USER_ABORT};
    int rc = 0;
    build("/u/d1", "/b.dat", &d, [](RestoreSpec& p) { p.replaceSetting = RM_REPL_NEVER; }, &rc);
    EXPECT_EQ(rc, RC_USER_ABORT);
}

TEST_F(RestList, NamesOfOneHardLinkShareOneSlot)
{
    // Two names belong together only if both carry the mark and share the number. /three has the
    // mark but another number, and /plain has the number but no mark, so four objects take three
    // slots.
    const uint16_t linked = ATTR_MARK_LINKED;
    ASSERT_EQ(store({{"/h", "/one", restAttr(ATTR_KIND_FILE, 4, kOld, 777, linked), "same"},
                     {"/h", "/two", restAttr(ATTR_KIND_FILE, 4, kOld, 777, linked), "same"},
                     {"/h", "/three", restAttr(ATTR_KIND_FILE, 4, kOld, 778, linked), "diff"},
                     {"/h", "/plain", restAttr(ATTR_KIND_FILE, 4, kOld, 777), "none"}}),
              0);
    Run r;
    prepare(r, "/h", "/*", nullptr, RM_RESTORE, [](RestoreSpec& p) { p.filesOnly = 1; });
    ASSERT_EQ(rpBuildRestList(r.obj, &r.spec), 0);
    EXPECT_EQ(r.obj->count, 3u);
    EXPECT_EQ(r.obj->linkedNames, 1u);
    int chained = 0;
    for (uint32_t i = 0; i < r.obj->count; ++i)
        if (const RestoreEntry* n = rpNextLink(r.obj->list[i])) {
            ++chained;
            // Either name may head the chain, depending on which came first, so the pair is
            // compared as a set.
            EXPECT_EQ(std::set<std::string>({r.obj->list[i]->ll, n->ll}), std::set<std::string>({"/one", "/two"}));
        }
    EXPECT_EQ(chained, 1);
}

TEST_F(RestList, QueryProgressIsReportedEveryThousandResponses)
{
    std::vector<RestObject> many;
    for (int i = 0; i < 2500; ++i) many.push_back({"/p", "/f" + std::to_string(i), restAttr(ATTR_KIND_FILE, 0, kOld), ""});
    ASSERT_EQ(store(many), 0);
    Names got = build("/p", "/*", nullptr, [](RestoreSpec& p) { p.filesOnly = 1; });
    EXPECT_EQ(got.size(), 2500u);
    // Reports fall after 1000 and 2000 responses; the remaining 500 give none.
    EXPECT_EQ(calls.count(RM_CB_QUERY_PROGRESS), 2);
}

struct HostileList : RestList {
    std::string moreConfig() override { return "\n[faults 2]\ndotdot = yes\n"; }
};

TEST_F(HostileList, NamesThatLeaveTheDestinationAreRefused)
{
    // Seeding runs over the first session, so the stored names are ordinary and only the later
    // query sees altered ones.
    seed();
    // The second session of the server sends every path with "../../" behind it.
    Sess_o* h = signedOn();
    // build works through the member s, so the swap makes it use the second session. The swap
    // after it puts the fixture's own session back.
    std::swap(s, h);
    const std::string d = dst.path();
    Names got = build("/u/d1", "/*", &d, [](RestoreSpec& p) {
        p.subdir = 1;
        p.preservePath = RM_PP_COMPLETE;
    });
    std::swap(s, h);
    // The message is evaluated only when the check fails, when got has a first element to show.
    EXPECT_TRUE(got.empty()) << got.front();
    // Comes before the loop, which would pass without checking anything if no refusal had been
    // reported.
    EXPECT_GT(calls.count(RM_CB_FAILED), 0);
    for (auto& c : calls.calls)
        if (c.first == RM_CB_FAILED) {
            EXPECT_EQ(c.second, RC_UNSAFE_NAME);
        }
}

} // namespace

namespace {

// Counts its calls in the int that data must point to, and answers RC_CONTINUE so that the delete
// runs on to the end.
int countingStatus(int, void*, void* data)
{
    ++*static_cast<int*>(data);
    return RC_CONTINUE;
}

TEST_F(RestList, AnArchiveDeleteRemovesExactlyTheListedCopies)
{
    // Two copies in /a for the delete to remove and one in /b, outside the operand, that has to
    // survive.
    RestObject a{"/a", "/one", restAttr(ATTR_KIND_FILE, 1, kOld), "1", true};
    RestObject b{"/a", "/two", restAttr(ATTR_KIND_FILE, 1, kOld), "2", true};
    RestObject c{"/b", "/three", restAttr(ATTR_KIND_FILE, 1, kOld), "3", true};
    ASSERT_EQ(store({a, b, c}), 0);
    // Asks the server again with a new Run on each call, so it shows what is really stored and not
    // what the list of the delete holds.
    auto archived = [&](const std::string& hl) {
        Run r;
        prepare(r, hl, "/*", nullptr, RM_RETRIEVE, [](RestoreSpec& p) { p.filesOnly = 1; });
        EXPECT_EQ(rpBuildRestList(r.obj, &r.spec), 0);
        return restListNames(r.obj, false);
    };
    ASSERT_EQ(sorted(archived("/a")), sorted({"/a/one", "/a/two"}));
    Run r;
    // Without subdir an archive delete lists files only, so the count below is the two copies with
    // no directory among them.
    prepare(r, "/a", "/*", nullptr, RM_ARCHDELETE);
    ASSERT_EQ(rpBuildRestList(r.obj, &r.spec), 0);
    ASSERT_EQ(r.obj->count, 2u);
    int statuses = 0;
    ASSERT_EQ(rpDoArDel(r.obj, &r.spec, countingStatus, &statuses), 0);
    // The delete also empties its own list, so the same object holds nothing that could be deleted
    // twice.
    EXPECT_EQ(r.obj->count, 0u);
    EXPECT_GT(statuses, 0);
    EXPECT_TRUE(archived("/a").empty());
    EXPECT_EQ(archived("/b"), Names{"/b/three"});
}

} // namespace
