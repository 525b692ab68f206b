// The server's backup and archive trees against the loopback server seeded
// through the verbs: the trees equal the seed, each expansion sends the
// queries it should and no more (counted in the server's journal), a
// session lost in the middle of a reading leaves no duplicate behind, and
// the status text of an opened node reads the tree.
#include "gui/controllers/filterengine.h"
#include "gui/controllers/rtrvtree.h"
#include "gui/controllers/servertree.h"
#include "gui/controllers/statusbar.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"
#include "session/cufsauth.h"
#include "session/cutxn.h"
#include "session/sesscontrol.h"
#include "tests/support/signontest.h"
#include "tests/support/verbspec.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One seeded object: backup (b) or archive (a), directory or file.
struct Obj {
    char        repo;
    uint8_t     type;
    const char* fs;
    const char* hl;
    const char* ll;
    const char* desc;    // archives
    uint8_t     seed;
    bool        expire;  // backup: deactivated after its insert
};

// Session 1 seeds the first versions, session 2 the second ones, a day
// apart on the server's clock; the trees run on the later sessions.
const std::vector<Obj> kFirst = {
    {'b', 2, "/home", "", "/u", nullptr, 1, false},
    {'b', 2, "/home", "/u", "/d1", nullptr, 2, false},
    {'b', 2, "/home", "/u", "/gone", nullptr, 3, true},
    {'b', 1, "/home", "/u", "/a.txt", nullptr, 4, false},
    {'b', 1, "/home", "/u/d1", "/f", nullptr, 5, false},
    {'b', 2, "/data", "", "/x", nullptr, 6, false},
    {'a', 2, "/home", "", "/u", "photos", 12, false},
    {'a', 1, "/home", "/u", "/a.txt", "tax", 7, false},
    {'a', 1, "/home", "/u/d1", "/f", "tax", 8, false},
    {'a', 1, "/home", "/u", "/a.txt", "photos", 9, false},
    {'a', 2, "/home", "/u", "/empty", "photos", 10, false},
    {'a', 1, "/data", "/x", "/y", "photos", 11, false},
};
const std::vector<Obj> kSecond = {
    {'b', 2, "/home", "/u", "/d1", nullptr, 20, false},
    {'b', 1, "/home", "/u", "/a.txt", nullptr, 21, false},
};

struct ServerTree : Scenario {
    std::map<std::string, uint32_t> fsIDs;

    // The seeding sessions' clocks are a day apart; faults go to the first session.
    static std::string config(const std::string& functions, const std::string& faults = "")
    {
        std::string c = scenarioConfig("functions = " + functions + "\n");
        c.replace(c.find("date = 2024-03-05 10:20:30\n"), 27, "");
        c.replace(c.find("functions = 3 5 6 9 12\n"), 23, "");
        return c + "\n[faults 1]\ndate = 2024-03-01 10:00:00\n" + faults +
               "\n[faults 2]\ndate = 2024-03-02 10:00:00\n";
    }
    Sess_o* signedOn()
    {
        Sess_o* s = alphaSession();
        EXPECT_EQ(CheckSession(s, 1), 0);
        return s;
    }
    void seed(const std::vector<Obj>& objs, bool registerSpaces)
    {
        Sess_o* s = signedOn();
        for (const char* fs : {"/home", "/data"}) {
            if (registerSpaces) {
                ASSERT_EQ(cuFSAdd(s, fs, "EXT4", nullptr, 0, '/', 0, 0, 1000, 0, 0), 0);
            }
            ASSERT_EQ(cuFSQry(s, "", fs), 0);
            uint32_t id = 0;
            ASSERT_EQ(cuGetFSQryResp(s, nullptr, &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
            while (cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 0) {
            }
            fsIDs[fs] = id;
        }
        int outcome = -1;
        ASSERT_EQ(cuBeginTxn(s), 0);
        for (const Obj& o : objs) {
            Spec sp(o.hl, o.ll, fsIDs[o.fs]);
            std::string a = zqtAttrBlock(o.type, o.seed);
            if (o.repo == 'b') {
                ASSERT_EQ(cuBackIns(s, sp.p, o.type, 1, 11, "", zqtBytes(a), uint16_t(a.size()), 0, 0, 2), 0);
            } else {
                ASSERT_EQ(cuArchIns(s, sp.p, o.type, 1, 12, "", o.desc, zqtBytes(a), uint16_t(a.size()), 0, 0, 2), 0);
            }
        }
        ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
        ASSERT_EQ(outcome, 0);
        ASSERT_EQ(cuBeginTxn(s), 0);
        for (const Obj& o : objs)
            if (o.expire) {
                Spec sp(o.hl, o.ll, fsIDs[o.fs]);
                ASSERT_EQ(cuBackDel(s, sp.p, o.type, 11), 0);
            }
        ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
        end(s);
    }
    void SetUp() override
    {
        Scenario::SetUp();
        start(config(functions()));
        seed(kFirst, true);
        seed(kSecond, false);
    }
    virtual std::string functions() { return "3 5 6 9 12"; }
    size_t queries(const char* verb) { return zqtCount(server.journal(), std::string(" IN ") + verb); }
};

// " @D": the day of March the node's version was inserted; nothing for
// directories made only from an archived object's path.
std::string inserted(DcgBaseTree& t, cgLink_t l)
{
    auto* f = static_cast<DcgFsNode*>(t.cgGetDataItem(l));
    return f->sattr ? " @" + std::to_string(f->sattr->insDate.b[NFD_DAY]) : "";
}

// The tree below link, one line per node in tree order: the type letter,
// the path, and for files and directories the seed byte of the version.
void listTree(DcgBaseTree& t, cgLink_t link, const std::string& path, std::vector<std::string>& out)
{
    static const char kType[] = "?VDFLRNMX";
    for (cgLink_t c = t.cgGetChild(link); c; c = t.cgGetSibling(c)) {
        std::string p = path + (t.cgGetNodeType(c) == NODE_DESCRIPTION ? "[" + std::string(t.cgGetNodeName(c)) + "]"
                                                                        : t.cgGetNodeName(c));
        std::string line = std::string(1, kType[t.cgGetNodeType(c)]) + " " + p;
        if (t.cgGetNodeType(c) == NODE_DIRECTORY) line += inserted(t, c);
        out.push_back(line);
        listTree(t, c, p, out);
    }
    for (cgLink_t f = t.cgGetPet(link); f; f = t.cgGetSibling(f))
        out.push_back(std::string("F ") + path + t.cgGetNodeName(f) + inserted(t, f));
}

std::vector<std::string> listTree(DcgBaseTree& t, cgLink_t link)
{
    std::vector<std::string> out;
    listTree(t, link, "", out);
    return out;
}

cgLink_t childNamed(DcgBaseTree& t, cgLink_t link, const std::string& name)
{
    for (cgLink_t c = t.cgGetChild(link); c; c = t.cgGetSibling(c))
        if (name == t.cgGetNodeName(c)) return c;
    return nullptr;
}

// A tree of the given kind on a signed-on session, with its machine node.
template <class Tree>
struct Built {
    Tree     t;
    cgLink_t machine;
    Built(cliFuncState_t op, Sess_o* s) : t(op, s), machine(t.cgInsChild(nullptr, t.cgCreateMachineNode("ALPHA", SEL_NONE))) {}
    cgLink_t at(const std::vector<std::string>& names)
    {
        cgLink_t l = machine;
        for (const auto& n : names) l = l ? childNamed(t, l, n) : nullptr;
        return l;
    }
};

TEST_F(ServerTree, ActiveVersionsEqualTheSeedAndEachExpansionAsksOnlyForItsOwnEntries)
{
    Built<DcgServerFileSystemTree> b(FUNC_RESTORE, signedOn());
    size_t fsq = queries("179 FSQry");
    ASSERT_EQ(b.t.cgLoadNode(b.machine, 0, 0), 0);
    EXPECT_EQ(queries("179 FSQry"), fsq + 1);
    EXPECT_EQ(listTree(b.t, b.machine), (std::vector<std::string>{"V /data", "V /home"}));

    // Each directory: one query for its subdirectories, one for its files.
    size_t before = queries("71 BackQry");
    for (auto path : std::vector<std::vector<std::string>>{{"/home"}, {"/home", "/u"}, {"/home", "/u", "/d1"}}) {
        cgLink_t l = b.at(path);
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(b.t.cgLoadNode(l, 0, 0), 0);
        before += 2;
        EXPECT_EQ(queries("71 BackQry"), before) << path.back();
        ASSERT_EQ(b.t.cgLoadNode(l, 0, 0), 0);   // read once
        EXPECT_EQ(queries("71 BackQry"), before) << path.back();
    }
    // The deactivated directory is left out; each object shows its active version.
    EXPECT_EQ(listTree(b.t, b.at({"/home"})),
              (std::vector<std::string>{"D /u @1", "D /u/d1 @2", "F /u/d1/f @1", "F /u/a.txt @2"}));
    // An empty directory is read without error and loses its expander.
    cgLink_t d1 = b.at({"/home", "/u", "/d1"});
    EXPECT_FALSE(b.t.cgIsCollapsable(d1) && b.t.cgGetChild(d1));
}

TEST_F(ServerTree, AllVersionsKeepOneDirectoryAtItsLatestAndEveryFileVersion)
{
    Built<DcgServerFileSystemTree> b(FUNC_RESTORE, signedOn());
    serverTreeQueryAttr_t q{};
    q.selector = SRV_VERSIONS_ALL;
    b.t.cgSetQueryAttributes(q);
    ASSERT_EQ(b.t.cgLoadNode(b.machine, 0, 0), 0);
    ASSERT_EQ(b.t.cgLoadNode(b.at({"/home"}), 0, 0), 0);
    ASSERT_EQ(b.t.cgLoadNode(b.at({"/home", "/u"}), 0, 0), 0);
    EXPECT_EQ(listTree(b.t, b.at({"/home", "/u"})),
              (std::vector<std::string>{"D /d1 @2", "D /gone @1", "F /a.txt @1", "F /a.txt @2"}));
}

TEST_F(ServerTree, ArchivesByDescriptionWhenTheServerOffersDescriptionQueries)
{
    Built<DcgServerRtrvFileSystemTree> b(FUNC_RETRIEVE, signedOn());
    ASSERT_TRUE(b.t.cgHasDescriptionView());
    size_t descq = queries("69 ArchDescQry"), archq = queries("70 ArchQry");
    ASSERT_EQ(b.t.cgLoadNode(b.machine, 0, 0), 0);
    EXPECT_EQ(queries("69 ArchDescQry"), descq + 1);
    EXPECT_EQ(listTree(b.t, b.machine), (std::vector<std::string>{"X [tax]", "X [photos]"}));

    // A description's file spaces: each file space is asked once.
    ASSERT_EQ(b.t.cgLoadNode(b.at({"photos"}), 0, 0), 0);
    ASSERT_EQ(b.t.cgLoadNode(b.at({"tax"}), 0, 0), 0);
    EXPECT_EQ(queries("70 ArchQry"), archq + 4);
    EXPECT_EQ(listTree(b.t, b.machine),
              (std::vector<std::string>{"X [tax]", "V [tax]/home", "X [photos]", "V [photos]/data", "V [photos]/home"}));

    // A file space below a description: its whole tree of that description in one query.
    for (auto path : std::vector<std::vector<std::string>>{{"photos", "/home"}, {"photos", "/data"}, {"tax", "/home"}})
        ASSERT_EQ(b.t.cgLoadNode(b.at(path), 0, 0), 0);
    EXPECT_EQ(queries("70 ArchQry"), archq + 7);
    ASSERT_EQ(b.t.cgLoadNode(b.at({"tax", "/home", "/u"}), 0, 0), 0);
    ASSERT_EQ(b.t.cgLoadNode(b.at({"tax", "/home", "/u", "/d1"}), 0, 0), 0);
    EXPECT_EQ(queries("70 ArchQry"), archq + 7);
    EXPECT_EQ(listTree(b.t, b.machine),
              (std::vector<std::string>{"X [tax]", "V [tax]/home", "D [tax]/home/u", "D [tax]/home/u/d1",
                                        "F [tax]/home/u/d1/f @1", "F [tax]/home/u/a.txt @1", "X [photos]",
                                        "V [photos]/data", "D [photos]/data/x", "F [photos]/data/x/y @1",
                                        "V [photos]/home", "D [photos]/home/u", "F [photos]/home/u/a.txt @1"}));
    char desc[RTRV_DESC_LEN];
    b.t.cgGetDescription(b.at({"tax", "/home", "/u", "/d1"}), desc, nullptr);
    EXPECT_STREQ(desc, "tax");
    b.t.cgGetDescription(b.machine, desc, nullptr);
    EXPECT_STREQ(desc, "*");
}

// Another node's data: a volume's whole directory tree comes from one walk,
// and its directories then ask for their files only.
TEST_F(ServerTree, AnotherNodesDataIsWalkedOncePerFileSpace)
{
    Sess_o* s = signedOn();
    s->sessSetString(s, SI_FROM_NODE, "ALPHA");
    s->sessSetString(s, SI_NODE_NAME, "VIEWER");   // the shown node is not the session's own
    Built<DcgServerFileSystemTree> b(FUNC_RESTORE, s);
    ASSERT_EQ(b.t.cgLoadNode(b.machine, 0, 0), 0);
    size_t before = queries("71 BackQry");
    ASSERT_EQ(b.t.cgLoadNode(b.at({"/home"}), 0, 0), 0);
    size_t walked = queries("71 BackQry");
    EXPECT_GT(walked, before + 1);   // the walk's queries and the file query
    // Another node's directories are known from the paths of its files.
    EXPECT_EQ(listTree(b.t, b.at({"/home"})), (std::vector<std::string>{"D /u", "D /u/d1"}));
    for (auto path : std::vector<std::vector<std::string>>{{"/home", "/u"}, {"/home", "/u", "/d1"}}) {
        ASSERT_EQ(b.t.cgLoadNode(b.at(path), 0, 0), 0);
        EXPECT_EQ(queries("71 BackQry"), ++walked) << path.back();
    }
    EXPECT_EQ(listTree(b.t, b.at({"/home"})),
              (std::vector<std::string>{"D /u", "D /u/d1", "F /u/d1/f @1", "F /u/a.txt @2"}));
}

// The "opened" status text reads the tree: a directory's file space and
// path, the machine's own name, and whether a filter hides part of a node.
TEST_F(ServerTree, TheOpenedStatusTextShowsTheNodeAndItsFilter)
{
    Built<DcgServerFileSystemTree> b(FUNC_RESTORE, signedOn());
    ASSERT_EQ(b.t.cgLoadNode(b.machine, 0, 0), 0);
    ASSERT_EQ(b.t.cgLoadNode(b.at({"/home"}), 0, 0), 0);
    cgLink_t u = b.at({"/home", "/u"});
    ASSERT_NE(u, nullptr);
    char out[STATUS_TEXT_LEN];
    EXPECT_STREQ(DcgStatusBar::cgMessageAfterOpen(&b.t, u, out), nlmessage(MSG_GUI_STATUS_OPENED, "/home/u"));
    EXPECT_NE(std::string(out).find("/home/u"), std::string::npos) << out;
    EXPECT_STREQ(DcgStatusBar::cgMessageAfterOpen(&b.t, b.machine, out), nlmessage(MSG_GUI_STATUS_OPENED, "ALPHA"));

    ASSERT_EQ(b.t.cgLoadNode(u, 0, 0), 0);
    EXPECT_FALSE(b.t.cgStatusNodeFiltered(u));
    DcgFilterEngine* f = b.t.cgGetFilterEngine();
    f->cgSetStartNode(u);
    f->cgSetFileMask("*.txt", FLT_NAME_PATTERN);
    ASSERT_EQ(f->cgDoFilter(u), RC_OK);
    EXPECT_TRUE(b.t.cgStatusNodeFiltered(u));
    EXPECT_FALSE(b.t.cgStatusNodeFiltered(b.machine));
}

// A load callback that stops a listing half-way: the node stays unread, the
// rest of the answers are read off, so that the session's next query and a
// second expansion see exactly what the server holds.
TEST_F(ServerTree, AListingStoppedByTheCallbackKeepsTheSessionInStep)
{
    Built<DcgServerFileSystemTree> b(FUNC_RESTORE, signedOn());
    serverTreeQueryAttr_t q{};
    q.selector = SRV_VERSIONS_ALL;
    b.t.cgSetQueryAttributes(q);
    ASSERT_EQ(b.t.cgLoadNode(b.machine, 0, 0), 0);
    ASSERT_EQ(b.t.cgLoadNode(b.at({"/home"}), 0, 0), 0);
    cgLink_t u = b.at({"/home", "/u"});
    size_t sessions = zqtCount(server.journal(), "OPEN session");
    for (int stopAt : {1, 3}) {   // in the directories, in the files
        SCOPED_TRACE(stopAt);
        int calls = 0;
        struct Stop { int at; int* calls; } stop{stopAt, &calls};
        b.t.cgRegisterCallback([](const char*, int count, void* d) -> int {
            auto* s = static_cast<Stop*>(d);
            ++*s->calls;
            return count == s->at ? RC_USER_ABORT : RC_OK;
        }, &stop);
        EXPECT_EQ(b.t.cgLoadNode(u, 0, 0), RC_USER_ABORT);
        EXPECT_GT(calls, 0);
        EXPECT_EQ(b.t.cgGetChild(u), nullptr);
        EXPECT_EQ(b.t.cgGetPet(u), nullptr);
        b.t.cgRegisterCallback(nullptr, nullptr);
    }
    ASSERT_EQ(b.t.cgLoadNode(u, 0, 0), 0);
    EXPECT_EQ(listTree(b.t, u), (std::vector<std::string>{"D /d1 @2", "D /gone @1", "F /a.txt @1", "F /a.txt @2"}));
    EXPECT_EQ(zqtCount(server.journal(), "OPEN session"), sessions);   // no sign-on again
}

// Below a description the archive tree can also read directory by
// directory: archived directories and files of that description only.
TEST_F(ServerTree, ArchivesCanBeReadDirectoryByDirectoryBelowADescription)
{
    Built<DcgServerRtrvFileSystemTree> b(FUNC_RETRIEVE, signedOn());
    ASSERT_EQ(b.t.cgLoadNode(b.machine, 0, 0), 0);
    ASSERT_EQ(b.t.cgLoadNode(b.at({"photos"}), 0, 0), 0);
    cgLink_t home = b.at({"photos", "/home"});
    ASSERT_NE(home, nullptr);
    size_t archq = queries("70 ArchQry");
    ASSERT_EQ(b.t.cgGetFileEntries(home, 3), 0);
    cgLink_t u = b.at({"photos", "/home", "/u"});
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(b.t.cgGetFileEntries(u, 3), 0);
    EXPECT_EQ(queries("70 ArchQry"), archq + 4);
    EXPECT_EQ(listTree(b.t, home), (std::vector<std::string>{"D /u @1", "D /u/empty @1", "F /u/a.txt @1"}));
}

struct NoDescriptionQueries : ServerTree {
    std::string functions() override { return "3 5 9 12"; }
};

TEST_F(NoDescriptionQueries, AFileSpaceIsReadWholeOnceAndItsDirectoriesAskNothing)
{
    Built<DcgServerRtrvFileSystemTree> b(FUNC_RETRIEVE, signedOn());
    ASSERT_FALSE(b.t.cgHasDescriptionView());
    ASSERT_EQ(b.t.cgLoadNode(b.machine, 0, 0), 0);
    EXPECT_EQ(listTree(b.t, b.machine), (std::vector<std::string>{"V /data", "V /home"}));
    size_t archq = queries("70 ArchQry");
    ASSERT_EQ(b.t.cgLoadNode(b.at({"/home"}), 0, 0), 0);
    EXPECT_EQ(queries("70 ArchQry"), archq + 1);
    // Two archives of one file under their two descriptions; the archived
    // directory with nothing below it does not appear.
    EXPECT_EQ(listTree(b.t, b.at({"/home"})),
              (std::vector<std::string>{"X [photos]", "D [photos]/u", "F [photos]/u/a.txt @1", "X [tax]",
                                        "D [tax]/u", "D [tax]/u/d1", "F [tax]/u/d1/f @1", "F [tax]/u/a.txt @1"}));
    for (auto path : std::vector<std::vector<std::string>>{{"/home", "tax", "/u"}, {"/home", "tax", "/u", "/d1"}})
        ASSERT_EQ(b.t.cgLoadNode(b.at(path), 0, 0), 0);
    EXPECT_EQ(queries("70 ArchQry"), archq + 1);
}

// A session lost while a node is read: the node stays unread with its
// expander, and reading it again gives every entry once.
TEST_F(ServerTree, AReadingCutByALostSessionLeavesNoDuplicateAndCanBeRetried)
{
    // Where the tree's verbs fall among its session's, on a server without
    // faults: the machine's file-space query, the file query of /home
    // (after its directory query was answered).
    Sess_o* probe = signedOn();
    {
        Built<DcgServerFileSystemTree> b(FUNC_RESTORE, probe);
        ASSERT_EQ(b.t.cgLoadNode(b.machine, 0, 0), 0);
        ASSERT_EQ(b.t.cgLoadNode(b.at({"/home"}), 0, 0), 0);
    }
    end(probe);
    std::vector<std::string> verbs;
    std::istringstream j(server.journal());
    for (std::string line; std::getline(j, line);)
        if (line.rfind("S3 IN ", 0) == 0) verbs.push_back(line.substr(6, line.find(' ', 10) - 6));
    auto nth = [&](const std::string& verb, int n) {
        for (size_t i = 0; i < verbs.size(); ++i)
            if (verbs[i] == verb && --n == 0) return i + 1;
        ADD_FAILURE() << verb << " not sent";
        return size_t(0);
    };

    struct Case {
        const char* what;
        size_t      closeAfter;   // the verb of the tree's session the server drops it at
        std::vector<std::string> node;
    };
    const Case cases[] = {
        {"machine", nth("179 FSQry", 1), {}},
        {"volume", nth("71 BackQry", 2), {"/home"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(server.restart(config(functions(), "closeafter = " + std::to_string(c.closeAfter) + "\n")));
        Built<DcgServerFileSystemTree> b(FUNC_RESTORE, signedOn());
        if (!c.node.empty()) {
            ASSERT_EQ(b.t.cgLoadNode(b.machine, 0, 0), 0);
        }
        cgLink_t l = c.node.empty() ? b.machine : b.at(c.node);
        ASSERT_NE(l, nullptr);
        EXPECT_NE(b.t.cgLoadNode(l, 0, 0), 0);
        EXPECT_FALSE(b.t.cgIsNodeLoaded(l));
        EXPECT_TRUE(b.t.cgIsCollapsable(l));
        EXPECT_EQ(b.t.cgGetChild(l), nullptr);
        EXPECT_EQ(b.t.cgGetPet(l), nullptr);

        ASSERT_EQ(b.t.cgLoadNode(l, 0, 0), 0);   // signs on again
        std::vector<std::string> want = c.node.empty() ? std::vector<std::string>{"V /data", "V /home"}
                                                       : std::vector<std::string>{"D /u @1"};
        EXPECT_EQ(listTree(b.t, l), want);
    }
}

} // namespace
