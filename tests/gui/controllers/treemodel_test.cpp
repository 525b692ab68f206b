// The tree model: insertion order of the link store, the selection states
// new nodes start with, how a selection spreads down and up, a reading
// that fails, and the busy flag.
#include "gui/controllers/fstree.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A tree whose readers are scripted by the test.
class ScriptTree : public DcgFileSystemTree {
public:
    ScriptTree() : DcgFileSystemTree(FUNC_RESTORE) {}
    std::function<int(cgLink_t, int)> reader = [](cgLink_t, int) { return RC_OK; };
    int cgGetNodeEntries(cgLink_t l, int mode) override { return reader(l, mode); }
};

struct Tree : ::testing::Test {
    int nls = nlsInit();
    ScriptTree t;
    std::map<std::string, cgLink_t> at;   // by name

    cgLink_t add(cgLink_t parent, uint8_t type, const std::string& name)
    {
        zqSelState_t st = parent ? t.cgGetSelectionState(parent) : SEL_NONE;
        DcgBaseNode* n = type == NODE_VOLUME ? t.cgCreateVolNode(name.c_str(), st)
                       : type == NODE_FILE   ? t.cgCreateFileNode(name.c_str(), nullptr, nullptr, st)
                                             : t.cgCreateDirNode(name.c_str(), nullptr, nullptr, 1, st);
        EXPECT_NE(n, nullptr);
        cgLink_t l = type == NODE_FILE ? t.cgInsPet(parent, n) : t.cgInsChild(parent, n);
        at[name] = l;
        return l;
    }
    // /v with /d1 (files f1 f2, subdirectory /d2 with file f3) and /e (file g).
    void build()
    {
        cgLink_t v = add(nullptr, NODE_VOLUME, "/v");
        cgLink_t e = add(v, NODE_DIRECTORY, "/e");
        add(e, NODE_FILE, "g");
        cgLink_t d1 = add(v, NODE_DIRECTORY, "/d1");
        cgLink_t d2 = add(d1, NODE_DIRECTORY, "/d2");
        add(d2, NODE_FILE, "f3");
        add(d1, NODE_FILE, "f2");
        add(d1, NODE_FILE, "f1");
    }
    std::string states()
    {
        std::string s;
        for (const char* n : {"/v", "/d1", "f1", "f2", "/d2", "f3", "/e", "g"})
            s += std::to_string(t.cgGetSelectionState(at[n]));
        return s;
    }
    std::vector<std::string> names(cgLink_t first)
    {
        std::vector<std::string> out;
        for (cgLink_t l = first; l; l = t.cgGetSibling(l)) out.push_back(t.cgGetNodeName(l));
        return out;
    }
};

} // namespace

TEST_F(Tree, InsertionOrderAndLevels)
{
    cgLink_t v = add(nullptr, NODE_VOLUME, "/v");
    for (const char* n : {"/a", "/b", "/c"}) add(v, NODE_DIRECTORY, n);
    EXPECT_EQ(names(t.cgGetChild(v)), (std::vector<std::string>{"/c", "/b", "/a"}));

    cgLink_t w = add(nullptr, NODE_VOLUME, "/w");
    cgLink_t prev = nullptr;
    for (const char* n : {"/a", "/b", "/c"}) {
        DcgBaseNode* node = t.cgCreateDirNode(n, nullptr, nullptr, 1, SEL_NONE);
        prev = prev ? t.cgInsSibling(prev, node) : t.cgInsChild(w, node);
    }
    EXPECT_EQ(names(t.cgGetChild(w)), (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_EQ(names(t.cgGetRoot()), (std::vector<std::string>{"/w", "/v"}));
    EXPECT_EQ(t.cgGetNestingLevel(w), 1);
    EXPECT_EQ(t.cgGetNestingLevel(prev), 2);
    EXPECT_EQ(t.cgGetParent(prev), w);
    cgLink_t pet = add(prev, NODE_FILE, "x");
    EXPECT_EQ(t.cgGetNestingLevel(pet), 3);
    EXPECT_EQ(t.cgGetChild(prev), nullptr);   // pets are not children
    EXPECT_EQ(t.cgCreateDirNode("/", nullptr, nullptr, 1, SEL_NONE), nullptr);
}

TEST_F(Tree, NewNodesTakeTheStateOfTheirParent)
{
    struct { zqSelState_t parent, child; } cases[] = {
        {SEL_NONE, SEL_NONE}, {SEL_PARTIAL, SEL_NONE}, {SEL_CHILDREN, SEL_NONE}, {SEL_FULL, SEL_FULL},
    };
    for (const auto& c : cases) {
        cgLink_t v = add(nullptr, NODE_VOLUME, "/v" + std::to_string(c.parent));
        t.cgSetSelectionState(v, c.parent, 0);
        EXPECT_EQ(t.cgGetSelectionState(add(v, NODE_DIRECTORY, "/d" + std::to_string(c.parent))), c.child);
        EXPECT_EQ(t.cgGetSelectionState(add(v, NODE_FILE, "f" + std::to_string(c.parent))), c.child);
    }
}

// States in the order /v /d1 f1 f2 /d2 f3 /e g after each step.
TEST_F(Tree, SelectionSpreadsDownAndUp)
{
    build();
    struct Step { const char* node; zqSelState_t state; int propagate; const char* want; } steps[] = {
        {"f1", SEL_FULL, 1, "11300000"},       // one file of two: its directory is partial
        {"f2", SEL_FULL, 1, "11330000"},       // /d2 still unselected
        {"f3", SEL_FULL, 1, "12332300"},       // the last one: /d1 holds only selected nodes
        {"/e", SEL_FULL, 1, "22332333"},
        {"/d1", SEL_FULL, 1, "23333333"},      // the user's own selection stays full
        {"/d1", SEL_NONE, 1, "10000033"},
        {"/v", SEL_FULL, 1, "33333333"},
        {"/d2", SEL_PARTIAL, 1, "11333333"},   // only the ancestors change
        {"/e", SEL_PARTIAL, 0, "11333313"},    // stored in the node alone
    };
    for (const auto& s : steps) {
        t.cgSetSelectionState(at[s.node], s.state, s.propagate);
        EXPECT_EQ(states(), s.want) << s.node << " -> " << s.state;
    }
}

TEST_F(Tree, HiddenNodesKeepTheirStates)
{
    build();
    t.cgSetSelectionState(at["/v"], SEL_FULL, 1);
    t.cgSetVisibility(at["f2"], false);
    t.cgSetVisibility(at["/d2"], false);
    t.cgSetSelectionState(at["/d1"], SEL_NONE, 1);
    EXPECT_EQ(states(), "10033333");
    // A hidden node that a find marked is still reached.
    t.cgSetMatch(at["f2"], true);
    t.cgSetSelectionState(at["/d1"], SEL_FULL, 1);
    t.cgSetSelectionState(at["/d1"], SEL_NONE, 1);
    EXPECT_EQ(states(), "10003333");
}

TEST_F(Tree, AFailedReadingLeavesNoNodesBehind)
{
    cgLink_t v = add(nullptr, NODE_VOLUME, "/v");
    add(v, NODE_DIRECTORY, "/old");
    int calls = 0;
    t.reader = [&](cgLink_t l, int mode) {
        calls++;
        EXPECT_EQ(mode, 3);
        cgLink_t d = t.cgInsChild(l, t.cgCreateDirNode("/new", nullptr, nullptr, 1, SEL_NONE));
        t.cgInsChild(d, t.cgCreateDirNode("/deeper", nullptr, nullptr, 1, SEL_NONE));
        t.cgInsPet(l, t.cgCreateFileNode("f", nullptr, nullptr, SEL_NONE));
        return calls == 1 ? RC_TCPIP_FAILURE : RC_OK;   // the session goes away half-way
    };
    EXPECT_EQ(t.cgLoadNode(v, 0, 0), RC_TCPIP_FAILURE);
    EXPECT_EQ(names(t.cgGetChild(v)), (std::vector<std::string>{"/old"}));
    EXPECT_EQ(t.cgGetPet(v), nullptr);
    EXPECT_FALSE(t.cgIsNodeLoaded(v));
    EXPECT_TRUE(t.cgIsCollapsable(v));   // it can be expanded again
    EXPECT_EQ(t.cgLoadNode(v, 0, 0), RC_OK);
    EXPECT_EQ(names(t.cgGetChild(v)), (std::vector<std::string>{"/new", "/old"}));
    EXPECT_EQ(names(t.cgGetPet(v)), (std::vector<std::string>{"f"}));
    EXPECT_TRUE(t.cgIsNodeLoaded(v));
    EXPECT_EQ(t.cgLoadNode(v, 0, 0), RC_OK);   // loaded: not read again
    EXPECT_EQ(calls, 2);
}

TEST_F(Tree, AnEmptyNodeLosesItsExpanderAndTheBusyFlagRefusesASecondHolder)
{
    cgLink_t v = add(nullptr, NODE_VOLUME, "/v");
    EXPECT_TRUE(t.cgIsCollapsable(v));
    EXPECT_EQ(t.cgLoadNode(v, 0, 0), RC_OK);
    EXPECT_FALSE(t.cgIsCollapsable(v));
    EXPECT_EQ(t.cgObtainMutex(), 1);
    EXPECT_EQ(t.cgObtainMutex(), 0);
    t.cgReleaseMutex();
    EXPECT_EQ(t.cgObtainMutex(), 1);
}

TEST_F(Tree, PathsAndTheSelectionWalk)
{
    build();
    char fs[FST_FS_MAX + 1], path[FST_PATH_MAX + 1], name[FST_QUALIFIED_MAX + 1];
    ASSERT_EQ(t.cgGetFilespacePath(at["f3"], 0, fs, path, name, nullptr), RC_OK);
    EXPECT_STREQ(fs, "/v");
    EXPECT_STREQ(path, "/d1/d2");
    EXPECT_STREQ(name, "f3");
    int added = -1;
    EXPECT_EQ(t.cgAddMissingDirs(at["/v"], "/d1/d2", &added, 1), at["/d2"]);
    EXPECT_EQ(added, 0);
    cgLink_t x = t.cgAddMissingDirs(at["/v"], "/d1/x/y", &added, 1);
    EXPECT_EQ(added, 1);
    ASSERT_EQ(t.cgGetFilespacePath(x, 0, fs, path, nullptr, nullptr), RC_OK);
    EXPECT_STREQ(path, "/d1/x/y");
    EXPECT_TRUE(t.cgIsNodeLoaded(x));

    // Unfiltered, a fully selected directory is one unit; files before subdirectories.
    t.cgSetSelectionState(at["f2"], SEL_FULL, 1);
    t.cgSetSelectionState(at["/d2"], SEL_FULL, 1);
    t.cgSetSelectionState(at["/e"], SEL_FULL, 1);
    std::vector<std::string> units;
    cgLink_t l = nullptr;
    while (t.cgGetNextSelection(&l, 0)) units.push_back(t.cgGetNodeName(l));
    EXPECT_EQ(units, (std::vector<std::string>{"f2", "/d2", "/e"}));
}
