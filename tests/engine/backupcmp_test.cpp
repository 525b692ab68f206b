// The decisions of the backup drivers on real temporary trees, watched in
// place of the transaction list: the incremental merge against a server
// tree (back up, attribute update, rebind, expiry of files and of whole
// subtrees), an entry without attributes, frequency and absolute mode,
// the by-date test, the path limit, the selective and archive kinds, and
// the merge against versions seeded on the loopback server.
#include "engine/highlev.h"
#include "runtime/mempool.h"
#include "session/cubackverbs.h"
#include "session/cutxn.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "tests/engine/bkfixture.h"
#include "tests/engine/enginetest.h"

#include <algorithm>
#include <filesystem>
#include <sys/time.h>
#include <utime.h>

namespace {

using Items = std::vector<BkItem>;

struct Decide : BackupFixture {
    BackupObj* obj = nullptr;
    fileSpec_t* op = nullptr;
    baSpec bs{};
    void SetUp() override
    {
        BackupFixture::SetUp();
        if (HasFatalFailure()) return;
        obj = recorded();
        ASSERT_NE(obj, nullptr);
        obj->today = s->sessGetDate(s, SI_SERVER_DATE);
    }
    void TearDown() override
    {
        if (obj) {
            if (obj->tree) dtDestroy(obj->tree);
            obj->tree = nullptr;
            baDeleteBackupObj(obj);
        }
        if (op) fmDeleteFileSpec(op);
        BackupFixture::TearDown();
    }
    // The whole file space, the server's versions in the tree already.
    void wholeSpace(int operation = BA_OP_INCR)
    {
        op = operand();
        baInitDefaultSpec(&bs, op, operation);
        bs.wildcards = bs.subdir = bs.wholeFS = 1;
        bs.srvListMode = BA_LIST_WHOLE;
        ASSERT_EQ(baSetPattern(obj, "/*"), 0);
    }
    // The incremental walk of the file space in a list mode, on a new tree.
    void walkIn(uint8_t mode)
    {
        items.clear();
        bs.srvListMode = mode;
        obj->tree = dtCreate(fsID, tree.fs().c_str());
        EXPECT_EQ(PrivIncrFileSpace(obj, &bs, op, nullptr), 0);
        dtDestroy(obj->tree);
        obj->tree = nullptr;
    }
    void serverFile(const std::string& hl, const std::string& name, const Attrib& a)
    {
        ASSERT_EQ(dtInsFile(obj->tree, hl.c_str(), name.c_str(), &a), 0);
    }
    void serverDir(const std::string& path, const Attrib& a)
    {
        ServerAttrib sa{};
        ASSERT_EQ(dtInsDir(obj->tree, path.c_str(), &a, reinterpret_cast<const uint8_t*>(&sa)), 0);
    }
};

// The merge of one whole file space: every kind of decision at once, in
// the order the walk makes them.
TEST_F(Decide, IncrementalMergesTheLocalWalkWithTheServerTree)
{
    for (const char* f : {"/same", "/edited", "/owner", "/mode", "/new", "/reclass"}) tree.file(f, "data");
    tree.link("same", "/link");
    tree.fifo("/fifo");
    tree.socket("/sock");
    tree.mkdirs("/dir");
    tree.file("/dir/f", "x");
    tree.mkdirs("/newdir");
    tree.file("/newdir/x", "y");
    wholeSpace();
    obj->tree = dtCreate(fsID, tree.fs().c_str());
    const Attrib dirA = serverCopy(localAttr("", "/dir")), fileA = serverCopy(localAttr("", "/same"));

    serverDir("/dir", dirA);
    serverFile("/dir", "f", serverCopy(localAttr("/dir", "/f")));
    serverFile("", "same", fileA);
    Attrib e = serverCopy(localAttr("", "/edited"));
    e.mtime -= 10;
    serverFile("", "edited", e);
    Attrib o = serverCopy(localAttr("", "/owner"));
    o.uid += 1;
    serverFile("", "owner", o);
    Attrib m = serverCopy(localAttr("", "/mode"));
    m.mode ^= 044;
    serverFile("", "mode", m);
    Attrib r = serverCopy(localAttr("", "/reclass"));
    r.mcNum = 2;
    serverFile("", "reclass", r);
    serverFile("", "gone", fileA);
    serverDir("/olddir", dirA);
    serverFile("/olddir", "a", fileA);
    serverDir("/olddir/sub", dirA);
    serverFile("/olddir/sub", "b", fileA);

    ASSERT_EQ(PrivIncrFileSpace(obj, &bs, op, nullptr), 0);
    const Items want = {
        {TL_KIND_BACK_DIR, "/newdir"},
        // Below a directory gone locally first, each subdirectory after its own objects.
        {TL_KIND_BACK_EXPIRE, "/olddir/a"},
        {TL_KIND_BACK_EXPIRE, "/olddir/sub/b"},
        {TL_KIND_BACK_EXPIRE, "/olddir/sub"},
        {TL_KIND_BACK_EXPIRE, "/olddir"},
        {TL_KIND_BACK_FILE, "/edited"},
        {TL_KIND_BACK_FILE, "/fifo"},
        {TL_KIND_BACK_EXPIRE, "/gone"},
        {TL_KIND_BACK_LINK, "/link"},
        {TL_KIND_BACK_UPDATTR, "/mode"},
        {TL_KIND_BACK_FILE, "/new"},
        {TL_KIND_BACK_UPDATTR, "/owner"},
        {TL_KIND_BACK_REBIND, "/reclass"},
        {TL_KIND_BACK_FILE, "/newdir/x"},
    };
    EXPECT_EQ(items, want);
    const auto rebind = std::find_if(items.begin(), items.end(), [](const BkItem& i) { return i.kind == 8; });
    ASSERT_NE(rebind, items.end());
    EXPECT_EQ(rebind->mc, 1u);   // to the class the object binds to now
    // Every local object was examined, the socket too (reported as left out).
    EXPECT_GE(std::count(statusCodes.begin(), statusCodes.end(), TL_STATUS_EXAMINING), 12);
}

// A directory gone locally under an operand's pattern: below it only the
// objects whose names match the pattern expire, each by its own name, and
// the directory itself only when its own name matches.
TEST_F(Decide, AGoneDirectoryExpiresOnlyWhatThePatternMatches)
{
    wholeSpace();
    bs.wholeFS = 0;
    ASSERT_EQ(baSetPattern(obj, "/*.c"), 0);
    obj->tree = dtCreate(fsID, tree.fs().c_str());
    tree.file("/model", "x");
    tree.mkdirs("/modeldir");
    const Attrib fileA = serverCopy(localAttr("", "/model")), dirA = serverCopy(localAttr("", "/modeldir"));
    serverDir("/olddir", dirA);
    serverFile("/olddir", "a.c", fileA);
    serverFile("/olddir", "b.txt", fileA);
    serverDir("/olddir/sub", dirA);
    serverFile("/olddir/sub", "c.c", fileA);
    serverFile("/olddir/sub", "d.txt", fileA);
    serverDir("/gone.c", dirA);
    serverFile("/gone.c", "e.txt", fileA);
    struct Case {
        const char* dir;
        Items want;
    } cases[] = {
        {"olddir", {{TL_KIND_BACK_EXPIRE, "/olddir/a.c"}, {TL_KIND_BACK_EXPIRE, "/olddir/sub/c.c"}}},
        {"gone.c", {{TL_KIND_BACK_EXPIRE, "/gone.c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        items.clear();
        fileSpec_t* level = operand("", "");
        int advance = -1;
        EXPECT_EQ(CompareIncr(obj, &bs, level, c.dir, &dirA, nullptr, &advance), 0);
        EXPECT_EQ(advance, BA_ADV_SERVER);
        EXPECT_EQ(items, c.want);
        fmDeleteFileSpec(level);
    }
}

// An entry whose status call failed (a time-out, a vanished or refused
// object) is present without attributes: it is neither sent nor expired,
// nor is anything below it.
TEST_F(Decide, AnEntryWithoutAttributesExpiresNothing)
{
    tree.file("/f", "x");
    tree.mkdirs("/d");
    wholeSpace();
    obj->tree = dtCreate(fsID, tree.fs().c_str());
    const Attrib fileA = serverCopy(localAttr("", "/f")), dirA = serverCopy(localAttr("", "/d"));
    serverFile("", "f", fileA);
    serverDir("/d", dirA);
    serverFile("/d", "inner", fileA);
    struct Case {
        const char* name;
        const Attrib* srv;
    } cases[] = {{"f", &fileA}, {"d", &dirA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fioDirEntry e{};
        e.flags = DE_STAT_FAILED;
        e.attr.objType = ATTR_TYPE_FAILED;
        snprintf(e.name, sizeof e.name, "/%s", c.name);
        fileSpec_t* level = operand("", "");
        int advance = -1;
        EXPECT_EQ(CompareIncr(obj, &bs, level, c.name, c.srv, &e, &advance), 0);
        EXPECT_EQ(advance, BA_ADV_BOTH);
        // Alone on the local side it is not sent either.
        EXPECT_EQ(CompareIncr(obj, &bs, level, nullptr, nullptr, &e, &advance), 0);
        EXPECT_EQ(advance, BA_ADV_LOCAL);
        fmDeleteFileSpec(level);
    }
    EXPECT_EQ(items, Items{});
}

// Frequency, absolute mode and a class without a backup group, decided
// against the server's date and the copy's insert date.
TEST_F(Decide, FrequencyAndModeDecideWhatGoesOut)
{
    tree.file("/f", "x");
    wholeSpace();
    pmBackCG freq7{}, absolute{};
    freq7.number = 11;
    freq7.v4030 = 7;
    freq7.mode = 1;
    absolute.number = 11;
    absolute.mode = 2;
    pmMgmtClass cFreq7{}, cAbs{}, cNoBack{};
    cFreq7.backCG = &freq7;
    cFreq7.number = cAbs.number = 1;
    cAbs.backCG = &absolute;
    cNoBack.number = 2;
    const Attrib local = localAttr("", "/f");
    struct Case {
        const char*        what;
        pmMgmtClass*       mc;
        uint32_t           days;
        int                change;   // 0 none, 1 data, 2 owner
        Items              want;
    } cases[] = {
        {"changed 3 days after, frequency 7", &cFreq7, 3, 1, {}},
        // The frequency's boundary: on its day the copy may go.
        {"changed 6 days after, frequency 7", &cFreq7, 6, 1, {}},
        {"changed 7 days after, frequency 7", &cFreq7, 7, 1, {{TL_KIND_BACK_FILE, "/f"}}},
        {"owner changed 7 days after, frequency 7", &cFreq7, 7, 2, {{TL_KIND_BACK_UPDATTR, "/f"}}},
        {"owner changed 3 days after, frequency 7", &cFreq7, 3, 2, {}},
        {"changed 10 days after, frequency 7", &cFreq7, 10, 1, {{TL_KIND_BACK_FILE, "/f"}}},
        {"owner changed 10 days after", &cFreq7, 10, 2, {{TL_KIND_BACK_UPDATTR, "/f"}}},
        {"unchanged, modified mode", &cFreq7, 10, 0, {}},
        {"unchanged, absolute mode", &cAbs, 0, 0, {{TL_KIND_BACK_FILE, "/f"}}},
        {"class without backup group", &cNoBack, 10, 0, {{TL_KIND_BACK_REBIND, "/f"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        items.clear();
        fioDirEntry e{};
        e.attr = local;
        e.attr.mcP = c.mc;
        e.attr.mcNum = c.mc->number;
        snprintf(e.name, sizeof e.name, "/f");
        Attrib srv = serverCopy(local, c.days);
        srv.mcNum = c.mc == &cNoBack ? 2 : 1;
        if (c.change == 1) srv.mtime -= 5;
        if (c.change == 2) srv.uid += 1;
        fileSpec_t* level = operand("", "");
        int advance = -1;
        EXPECT_EQ(CompareIncr(obj, &bs, level, "f", &srv, &e, &advance), 0);
        EXPECT_EQ(items, c.want);
        fmDeleteFileSpec(level);
    }
}

void setTimes(const std::string& path, time_t t)
{
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(lutimes(path.c_str(), tv), 0) << path;
}

// By date: only what was modified after the date (one modified at the date
// itself is not); a changed status time (chmod) alone sends nothing, and
// directories follow their own times.
TEST_F(Decide, ByDateSendsWhatWasModifiedAfterTheDate)
{
    const time_t before = 1577836800;   // 2020-01-01
    const time_t after = 1893456000;    // 2030-01-01
    tree.file("/old", "o");
    tree.file("/chmodded", "c");
    tree.file("/new", "n");
    tree.file("/atdate", "a");
    tree.file("/justafter", "j");
    tree.mkdirs("/d");
    tree.file("/d/n", "n");
    tree.file("/d/o", "o");
    for (const char* f : {"/old", "/chmodded", "/d/o"}) setTimes(tree.at(f), before);
    for (const char* f : {"/new", "/d/n"}) setTimes(tree.at(f), after);
    ASSERT_EQ(chmod(tree.at("/chmodded").c_str(), 0600), 0);
    setTimes(tree.at("/d"), before);
    wholeSpace(BA_OP_INCR_BY_DATE);
    nfDate date;
    struct tm tm{};
    tm.tm_year = 125;   // 2025-01-01 00:00:00, local time as the dates are
    tm.tm_mday = 1;
    dateConvert(&tm, &date);
    tm.tm_isdst = -1;
    const time_t at = mktime(&tm);
    setTimes(tree.at("/atdate"), at);
    setTimes(tree.at("/justafter"), at + 1);
    ASSERT_EQ(PrivIncrFileSpace(obj, &bs, op, &date), 0);
    EXPECT_EQ(items, (Items{{TL_KIND_BACK_FILE, "/justafter"}, {TL_KIND_BACK_FILE, "/new"}, {TL_KIND_BACK_FILE, "/d/n"}}));
}

// A directory deeper than the server's path limit is reported and its
// subtree left out; the rest of the operand goes on. Per directory the
// walk reads the next directory while the server answers, the one too
// deep to be read among them.
TEST_F(Decide, APathBeyondTheLimitSkipsOnlyItsSubtree)
{
    std::string deep = "/deep";
    for (char c : std::string("abcdef")) deep += "/" + std::string(200, c);
    tree.mkdirs(deep);
    tree.file(deep + "/f", "lost");
    tree.mkdirs("/ok");
    tree.file("/ok/f", "kept");
    wholeSpace();
    for (uint8_t mode : {BA_LIST_WHOLE, BA_LIST_PER_DIR}) {
        SCOPED_TRACE(mode);
        walkIn(mode);
        EXPECT_NE(std::find(items.begin(), items.end(), BkItem{TL_KIND_BACK_FILE, "/ok/f"}), items.end());
        for (const BkItem& i : items) {
            EXPECT_LE(i.name.rfind('/'), (size_t)BA_PATH_MAX) << i.name.size();
            EXPECT_NE(i.name, deep + "/f");
        }
    }
}

// A tree as deep as the server's names allow (500 levels of one-letter
// directories) is walked to its bottom in both list modes: a level the
// walk is below holds none of the process's few pools.
TEST_F(Decide, ATreeAsDeepAsTheNamesAllowIsWalkedToItsBottom)
{
    std::string deep;
    for (int i = 0; i < 500; ++i) deep += "/d";
    tree.mkdirs(deep);
    tree.file(deep + "/f", "bottom");
    wholeSpace();
    for (uint8_t mode : {BA_LIST_WHOLE, BA_LIST_PER_DIR}) {
        SCOPED_TRACE(mode);
        walkIn(mode);
        ASSERT_EQ(items.size(), 501u);
        EXPECT_EQ(items.back(), (BkItem{TL_KIND_BACK_FILE, deep + "/f"}));
    }
}

// A tree of several levels and the decisions of its first incremental,
// in the walk's order: each directory's subdirectories, then its files,
// then each subdirectory in turn; the walk climbs back over levels with
// nothing left.
Items branchingTree(const BkTree& tree)
{
    tree.mkdirs("/a/b/c/empty");
    tree.mkdirs("/a/d");
    tree.mkdirs("/e");
    for (const char* f : {"/a/f1", "/a/b/f2", "/a/b/c/f3", "/a/d/f4", "/e/f5", "/f6"}) tree.file(f, f);
    return {
        {TL_KIND_BACK_DIR, "/a"},         {TL_KIND_BACK_DIR, "/e"},     {TL_KIND_BACK_FILE, "/f6"},
        {TL_KIND_BACK_DIR, "/a/b"},       {TL_KIND_BACK_DIR, "/a/d"},   {TL_KIND_BACK_FILE, "/a/f1"},
        {TL_KIND_BACK_DIR, "/a/b/c"},     {TL_KIND_BACK_FILE, "/a/b/f2"}, {TL_KIND_BACK_DIR, "/a/b/c/empty"},
        {TL_KIND_BACK_FILE, "/a/b/c/f3"}, {TL_KIND_BACK_FILE, "/a/d/f4"}, {TL_KIND_BACK_FILE, "/e/f5"},
    };
}

// The same decisions whether the server's versions come per directory
// (each directory's lists read while the server answers the one before)
// or for the whole file space.
TEST_F(Decide, TheWalkVisitsEachDirectoryOnceInOrderInEitherMode)
{
    const Items want = branchingTree(tree);
    wholeSpace();
    for (uint8_t mode : {BA_LIST_WHOLE, BA_LIST_PER_DIR}) {
        SCOPED_TRACE(mode);
        walkIn(mode);
        EXPECT_EQ(items, want);
    }
}

// The order the walk decides in, read from the disk by the test: each
// directory's subdirectories, then its other objects, then each
// subdirectory in turn; a link to a directory is a link, not entered.
void walkOrder(const std::string& top, const std::string& rel, Items& want)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(top + rel)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    auto isDir = [&](const std::string& n) { return std::filesystem::symlink_status(top + rel + "/" + n).type() ==
                                                    std::filesystem::file_type::directory; };
    for (const std::string& n : names)
        if (isDir(n)) want.push_back({TL_KIND_BACK_DIR, rel + "/" + n});
    for (const std::string& n : names)
        if (!isDir(n))
            want.push_back({std::filesystem::is_symlink(std::filesystem::symlink_status(top + rel + "/" + n))
                                ? TL_KIND_BACK_LINK
                                : TL_KIND_BACK_FILE,
                            rel + "/" + n});
    for (const std::string& n : names)
        if (isDir(n)) walkOrder(top, rel + "/" + n, want);
}

// More directories than the walk reads ahead, while the whole tree's
// directories or the whole file space's versions are asked for, and
// while each directory's files are: every object is decided once, in the
// walk's order, from the operand's own directory or the file space's.
TEST_F(Decide, DirectoriesReadAheadOfTheWalkAreDecidedInItsOrder)
{
    for (int i = 0; i < 90; ++i) {
        char d[16];
        snprintf(d, sizeof d, "/w/d%02d", i);
        tree.mkdirs(d);
        tree.file(std::string(d) + "/f", d);
    }
    tree.mkdirs("/w/d07/deep/er");
    tree.file("/w/d07/deep/er/f", "deep");
    tree.mkdirs("/w/d20/empty");
    tree.link("d01", "/w/ln");
    tree.file("/w/top", "top");
    struct Case {
        const char* what;
        const char* hl;
        uint8_t     mode;
    } cases[] = {{"whole file space, per directory", "", BA_LIST_PER_DIR},
                 {"whole file space at once", "", BA_LIST_WHOLE},
                 {"a path below the file space", "/w", BA_LIST_PER_DIR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        items.clear();
        Items want;
        if (!c.hl[0]) want.push_back({TL_KIND_BACK_DIR, "/w"});
        walkOrder(tree.fs(), "/w", want);
        fileSpec_t* f = operand(c.hl, "/*");
        baSpec b;
        baInitDefaultSpec(&b, f, BA_OP_INCR);
        b.wildcards = b.subdir = 1;
        b.wholeFS = !c.hl[0];
        b.srvListMode = c.mode;
        ASSERT_EQ(baIncremental(obj, &b), 0);
        fmDeleteFileSpec(f);
        EXPECT_EQ(items, want);
    }
}

// With the process's pools nearly all taken and given back one at a
// time, each walk either ends for want of memory or decides every object
// in order: what was read ahead gives way wherever the walk needs a pool.
TEST_F(Decide, WithFewPoolsLeftAWalkFailsCleanlyOrDecidesEverything)
{
    const Items want = branchingTree(tree);
    wholeSpace();
    bs.srvListMode = BA_LIST_PER_DIR;
    std::vector<MemPool> held;
    for (MemPool p; (p = mpCreate(1)) != MEMPOOL_INVALID;) held.push_back(p);
    int rc = RC_NO_MEMORY;
    while (rc != 0 && !held.empty()) {
        mpDestroy(held.back());
        held.pop_back();
        items.clear();
        obj->tree = dtCreate(fsID, tree.fs().c_str());
        if (!obj->tree) continue;
        rc = PrivIncrFileSpace(obj, &bs, op, nullptr);
        dtDestroy(obj->tree);
        obj->tree = nullptr;
        EXPECT_TRUE(rc == 0 || rc == RC_NO_MEMORY) << rc;
    }
    for (MemPool p : held) mpDestroy(p);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(items, want);
}

// The fixture's session sends 14 verbs before the walk; per directory the
// walk sends BeginTxn and BackQry, so verb 22 is the query of /a/b/c, sent
// while the next directory's lists are read.
struct DecideDropped : Decide {
    std::string config() override { return scenarioConfig() + "\n[faults 1]\ncloseafter = 22\n"; }
};

// A connection lost while the server answers one directory: the walk
// reconnects, asks again and makes every decision once, in order, with
// the lists it read ahead.
TEST_F(DecideDropped, ALostAnswerPerDirectoryIsAskedAgainAfterTheReconnect)
{
    const Items want = branchingTree(tree);
    options(s)->commRestartDuration = 1;
    options(s)->commRestartInterval = 0;
    wholeSpace();
    walkIn(BA_LIST_PER_DIR);
    EXPECT_EQ(items, want);
    const std::string j = server.journal();
    EXPECT_NE(j.find("S1 SWITCH closeafter 22"), std::string::npos) << j;
    EXPECT_NE(j.find("S2 IN"), std::string::npos);
}

// The session's connection lost at the n-th query of a directory's files:
// its send fails, as a send does once the server's end is gone.
int (*gRealSend)(Sess_o*, uint8_t*) = nullptr;
int gQueriesLeft = 0;
int cutAtQuery(Sess_o* s, uint8_t* verb)
{
    if (verbGetCode(verb) != VB_BackQry || --gQueriesLeft != 0) return gRealSend(s, verb);
    shutdown(s->sessGetCommt(s)->sk.fd, SHUT_RDWR);
    return RC_TCPIP_FAILURE;
}

// Whichever query finds the connection gone, one asked for the directory
// being entered or one asked ahead for a later one, the walk reconnects
// and makes every decision once, in order.
TEST_F(Decide, AConnectionLostAtAnyQueryIsReopenedAndTheWalkGoesOn)
{
    const Items want = branchingTree(tree);
    options(s)->commRestartDuration = 1;
    options(s)->commRestartInterval = 0;
    wholeSpace();
    gRealSend = s->sessSendVerb;
    s->sessSendVerb = cutAtQuery;
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        gQueriesLeft = n;
        const uint32_t before = s->sessGetUint32(s, SI_RECONNECTS);
        walkIn(BA_LIST_PER_DIR);
        EXPECT_EQ(items, want);
        EXPECT_EQ(s->sessGetUint32(s, SI_RECONNECTS), before + 1);
    }
    s->sessSendVerb = gRealSend;
}

// The base directory of an operand is decided by itself first; whether or
// not it was found, the operand goes on below it.
TEST_F(Decide, TheBaseStepIsFollowedByTheWalkBelowIt)
{
    tree.mkdirs("/p/q");
    tree.file("/p/a", "a");
    tree.file("/p/q/b", "b");
    fileSpec_t* f = operand("/p", "/*");
    baSpec b;
    baInitDefaultSpec(&b, f, BA_OP_INCR);
    b.doBase = b.wildcards = b.subdir = 1;
    ASSERT_EQ(baIncremental(obj, &b), 0);
    fmDeleteFileSpec(f);
    EXPECT_EQ(items, (Items{{TL_KIND_BACK_DIR, "/p"}, {TL_KIND_BACK_DIR, "/p/q"}, {TL_KIND_BACK_FILE, "/p/a"},
                            {TL_KIND_BACK_FILE, "/p/q/b"}}));
}

// A server that went away while the tree is read ends the operand with
// the communication failure; nothing is decided on half a tree.
TEST_F(Decide, ALostServerWhileTheTreeIsReadFailsTheOperand)
{
    tree.file("/f", "x");
    server.stop();
    fileSpec_t* f = operand();
    baSpec b;
    baInitDefaultSpec(&b, f, BA_OP_INCR);
    b.wildcards = b.subdir = b.wholeFS = 1;
    EXPECT_LT(baIncremental(obj, &b), 0);
    fmDeleteFileSpec(f);
    EXPECT_EQ(items, Items{});
}

struct SelCase {
    const char* what;
    int         operation;
    int         deleteFiles;
    Items       want;
};

// Selective backup and archive send every matching object by its kind; a
// socket is reported and left out, and the operation goes on.
TEST_F(Decide, SelectiveAndArchiveChooseTheItemKinds)
{
    tree.mkdirs("/s/dir");
    tree.file("/s/file", "x");
    tree.link("file", "/s/link");
    tree.fifo("/s/fifo");
    tree.socket("/s/sock");
    const SelCase cases[] = {
        {"selective", BA_OP_SELECTIVE, 0,
         {{TL_KIND_BACK_DIR, "/s/dir"}, {TL_KIND_BACK_FILE, "/s/fifo"}, {TL_KIND_BACK_FILE, "/s/file"},
          {TL_KIND_BACK_LINK, "/s/link"}}},
        {"archive", BA_OP_ARCHIVE, 0,
         {{TL_KIND_ARCH_DIR, "/s/dir"}, {TL_KIND_ARCH_FILE, "/s/fifo"}, {TL_KIND_ARCH_FILE, "/s/file"},
          {TL_KIND_ARCH_LINK, "/s/link"}}},
        {"archive, delete files", BA_OP_ARCHIVE, 1,
         {{TL_KIND_ARCH_DIR, "/s/dir"}, {TL_KIND_ARCH_FILE_DEL, "/s/fifo"}, {TL_KIND_ARCH_FILE_DEL, "/s/file"},
          {TL_KIND_ARCH_LINK_DEL, "/s/link"}}},
    };
    for (const SelCase& c : cases) {
        SCOPED_TRACE(c.what);
        items.clear();
        fileSpec_t* f = operand("/s", "/*");
        baSpec b;
        baInitDefaultSpec(&b, f, c.operation);
        b.wildcards = 1;
        b.deleteFiles = c.deleteFiles;
        b.description = "yearly";
        EXPECT_EQ(baSelective(obj, &b), 0);
        EXPECT_EQ(items, c.want);
        EXPECT_EQ(b.matched, 1);
        fmDeleteFileSpec(f);
    }
}

TEST_F(Decide, AnArchiveDescriptionWithWildcardsIsRefusedBeforeAnythingIsSent)
{
    tree.file("/f", "x");
    for (const char* d : {"tax *", "tax ?"}) {
        SCOPED_TRACE(d);
        fileSpec_t* f = operand("", "/f");
        baSpec b;
        baInitDefaultSpec(&b, f, BA_OP_ARCHIVE);
        b.description = d;
        EXPECT_EQ(baSelective(obj, &b), BA_DESC_WILDCARD);
        fmDeleteFileSpec(f);
    }
    EXPECT_EQ(items, Items{});
    EXPECT_EQ(statusCodes, std::vector<int>{});
}

// Against versions seeded on the server: the tree read per directory or
// for the whole file space at once, and for an operand below the file
// space, gives the same decisions; a directory gone locally is expired
// with everything below it, itself last.
TEST_F(Decide, IncrementalAgainstSeededServerVersions)
{
    tree.mkdirs("/p");
    tree.file("/p/keep", "k");
    tree.file("/p/fresh", "f");
    const std::string dirB = engineAttrBlock(2, 0x30), fileB = engineAttrBlock(1, 0x30);
    struct Obj {
        const char* hl;
        const char* ll;
        uint8_t type;
    } seeded[] = {{"", "/p", 2},           {"/p", "/keep", 1},        {"/p", "/olddir", 2},
                  {"/p/olddir", "/a", 1}, {"/p/olddir", "/sub", 2}, {"/p/olddir/sub", "/b", 1}};
    ASSERT_EQ(cuBeginTxn(s), 0);
    for (const Obj& o : seeded) {
        fileSpec_t* f = operand(o.hl, o.ll);
        const std::string& b = o.type == 2 ? dirB : fileB;
        ASSERT_EQ(cuBackIns(s, f, o.type, 1, 11, "", engineBytes(b), uint16_t(b.size()), 0, 0, 2), 0);
        fmDeleteFileSpec(f);
    }
    int outcome = -1;
    ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
    ASSERT_EQ(outcome, 0);

    struct Case {
        const char* what;
        const char* hl;
        int         whole;
        uint8_t     mode;
    } cases[] = {{"whole file space, per directory", "", 1, BA_LIST_PER_DIR},
                 {"whole file space at once", "", 1, BA_LIST_WHOLE},
                 {"a path below the file space", "/p", 0, BA_LIST_PER_DIR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        items.clear();
        fileSpec_t* f = operand(c.hl, "/*");
        baSpec b;
        baInitDefaultSpec(&b, f, BA_OP_INCR);
        b.wildcards = b.subdir = 1;
        b.wholeFS = c.whole;
        b.srvListMode = c.mode;
        ASSERT_EQ(baIncremental(obj, &b), 0);
        fmDeleteFileSpec(f);
        Items expired, sent;
        for (const BkItem& i : items) (i.kind == TL_KIND_BACK_EXPIRE ? expired : sent).push_back(i);
        // The seeded blocks are no local object's: /p and /p/keep go again.
        Items want = {{TL_KIND_BACK_FILE, "/p/fresh"}, {TL_KIND_BACK_FILE, "/p/keep"}};
        if (c.whole) want.insert(want.begin(), {TL_KIND_BACK_DIR, "/p"});
        EXPECT_EQ(sent, want);
        ASSERT_EQ(expired.size(), 4u);
        EXPECT_EQ(expired.back().name, "/p/olddir");
        Items below(expired.begin(), expired.end() - 1);
        std::sort(below.begin(), below.end(), [](const BkItem& x, const BkItem& y) { return x.name < y.name; });
        EXPECT_EQ(below, (Items{{5, "/p/olddir/a"}, {5, "/p/olddir/sub"}, {5, "/p/olddir/sub/b"}}));
        EXPECT_EQ(obj->tree, nullptr);   // gone with the operand
    }
}

} // namespace
