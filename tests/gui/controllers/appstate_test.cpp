// The application state's permission questions, the date value's text and
// the status-bar composer, with a session object that is never connected.
#include "gui/controllers/appstate.h"
#include "gui/controllers/datetime.h"
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/statusbar.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "tests/support/sessiontest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests with a session start from a fresh, unconnected session object and a state set to that
// session's own node and owner. They change fields of the session directly and ask the state
// again, so its answers have to come from the session as it is at the moment of the question. The
// date test stands alone. The status-bar tests pass a Recorder as the controller and compare the
// text that is returned with the informs that arrive, in their order.
struct SessionFixture : ::testing::Test {
    std::unique_ptr<clientOptions> opts = sessionOptions();
    Sess_o* s = nullptr;
    DcgAppState state;
    void SetUp() override
    {
        s = new_SessionObject(opts.get());
        ASSERT_NE(s, nullptr);
        s->sessSetString(s, SI_NODE_NAME, "NODE1");
        s->sessSetString(s, SI_OWNER, "alice");
        state.cgSetCurrentSession(s);
        state.cgSetFromNodeOwner("NODE1", "alice");
    }
    void TearDown() override { delete_SessionObject(s); }
    // In the cases below 1 grants a permission and 2 refuses it. The third argument is separate,
    // so a session can hold both permissions and still not be signed on.
    void grant(int archive, int backup, bool signedOn = true)
    {
        s->sessSetUint8(s, SI_ARCHIVE_DELETE, archive);
        s->sessSetUint8(s, SI_BACKUP_DELETE, backup);
        s->sessSetUint8(s, SI_STATE, signedOn ? sSignedOn : sInit);
    }
};

using AppState = SessionFixture;

TEST_F(AppState, DeleteStateFollowsTheServersPermissionsForTheOwnNodeOnly)
{
    struct Case { int archive, backup; bool signedOn; const char* node; deleteState_t kind; bool want; };
    // For DS_EITHER one permission is enough: {2, 1} and {1, 2} give true and {2, 2} gives false.
    // {1, 1} fails without a sign-on or with a foreign node, and deleteState_t(4), a kind the
    // state does not know, is refused even with everything granted.
    const Case cases[] = {
        {1, 2, true, "NODE1", DS_ARCHIVE, true},  {2, 1, true, "NODE1", DS_ARCHIVE, false},
        {2, 1, true, "NODE1", DS_BACKUP, true},   {1, 2, true, "NODE1", DS_BACKUP, false},
        {2, 1, true, "NODE1", DS_EITHER, true},   {1, 2, true, "NODE1", DS_EITHER, true},
        {2, 2, true, "NODE1", DS_EITHER, false},  {1, 1, false, "NODE1", DS_EITHER, false},
        {1, 1, true, "OTHER", DS_ARCHIVE, false}, {1, 1, true, "NODE1", deleteState_t(4), false},
    };
    for (const Case& c : cases) {
        grant(c.archive, c.backup, c.signedOn);
        // Set again in each round, because the OTHER case would otherwise carry its node into the
        // case after it.
        state.cgSetFromNodeOwner(c.node, "alice");
        EXPECT_EQ(state.cgGetDeleteState(c.kind), c.want)
            << c.archive << c.backup << c.signedOn << c.node << c.kind;
    }
    state.cgSetFromNodeOwner("NODE1", "bob");
    // Node, sign-on and both permissions are all in order here, so only the owner can make the
    // answer false.
    grant(1, 1);
    EXPECT_FALSE(state.cgGetDeleteState(DS_EITHER)) << "another owner's data";
}

TEST_F(AppState, NamesAreCopiesAndNullMeansEmpty)
{
    std::string node = "N2";
    state.cgSetFromNodeOwner(node.c_str(), nullptr);
    // Changing the caller's buffer after the call shows that the state kept a copy and not the
    // pointer.
    node[0] = 'X';
    // The buffers start with text so that a getter which left the empty owner unwritten would fail
    // the comparison.
    char n[SESS_NAME_LEN] = "junk", o[SESS_NAME_LEN] = "junk";
    state.cgGetFromNodeOwner(n, o);
    EXPECT_STREQ(n, "N2");
    EXPECT_STREQ(o, "");
}

TEST_F(AppState, RestartableNeedsAnInitialisedSessionAndTheServerFunction)
{
    uint8_t map[SESS_FUNC_MAP_LEN] = {};
    s->sessCopyFuncMap(s, map);
    s->sessSetUint8(s, SI_STATE, sSignedOn);
    EXPECT_FALSE(state.cgGetRestartableState());
    // Sixteen bits are set at once, so the test does not depend on which bit stands for the
    // function.
    map[0] = 0xff;
    map[1] = 0xff;
    s->sessCopyFuncMap(s, map);
    EXPECT_TRUE(state.cgGetRestartableState());
    // The function map still allows a restart, so the session's state alone turns the answer to
    // false.
    s->sessSetUint8(s, SI_STATE, sUninit);
    EXPECT_FALSE(state.cgGetRestartableState());
    DcgAppState empty;
    EXPECT_FALSE(empty.cgGetRestartableState());
    EXPECT_FALSE(empty.cgGetDeleteState(DS_EITHER));
}

TEST(DateTime, ASecondSetReplacesTheText)
{
    DcgDateTime d;
    EXPECT_EQ(d.cgGetDateTimeString(), nullptr);
    d.cgSetDateTime({2024, 3, 5, 10, 20, 30});
    // Copied into a string at once, so the comparison does not need the returned pointer to
    // outlive the second set.
    std::string first = d.cgGetDateTimeString();
    d.cgSetDateTime({2025, 11, 28, 23, 4, 5});
    std::string second = d.cgGetDateTimeString();
    EXPECT_NE(first, second);
    EXPECT_NE(second.find("23:04:05"), std::string::npos) << second;
    EXPECT_NE(second.find(' '), std::string::npos);
    EXPECT_EQ(d.cgGetDateTime().year, 2025);
}

// A controller that keeps the informs it is sent.
struct Recorder : DcgBaseController {
    std::vector<std::pair<int, std::string>> got;
    int cgListenToInforms(cgInformCode_t code, void* data) override
    {
        // The code decides what data points to: a C string for the status text, an int for every
        // other code. An inform without data would be a null dereference here.
        if (code == INFORM_STATUS_TEXT) got.push_back({code, static_cast<const char*>(data)});
        else got.push_back({code, std::to_string(*static_cast<int*>(data))});
        return 0;
    }
};

TEST(StatusBar, LoadCallbackChangesTheLineEveryFifthEntryAndEndsReady)
{
    Recorder r;
    fakeReset();
    // Of the thirteen calls only counts 5 and 10 send a line; 0 is a multiple of five too but
    // sends nothing.
    for (int count = 0; count <= 12; count++)
        EXPECT_EQ(DcgStatusBar::cgLoadTreeCallback("/home/u", count, &r), 0);
    ASSERT_EQ(r.got.size(), 2u);
    EXPECT_NE(r.got[0].second.find("/home/u"), std::string::npos);
    EXPECT_NE(r.got[0].second.find('5'), std::string::npos);
    EXPECT_NE(r.got[1].second.find("10"), std::string::npos);
    // A count of -1 marks the end of the load.
    DcgStatusBar::cgLoadTreeCallback("/home/u", -1, &r);
    ASSERT_EQ(r.got.size(), 3u);
    EXPECT_EQ(r.got[2].second, nlmessage(MSG_GUI_STATUS_READY));
    auto cursor = fakeCallsOf("cursor");
    ASSERT_EQ(cursor.size(), 3u);
    EXPECT_EQ(cursor[2].type, 0);
}

struct Tree : DcgStatusSource {
    std::string fs, dir, name;
    bool filtered = false;
    void cgStatusFilespacePath(void*, char* f, size_t fsz, char* p, size_t psz) override
    {
        snprintf(f, fsz, "%s", fs.c_str());
        snprintf(p, psz, "%s", dir.c_str());
    }
    const char* cgStatusNodeName(void*) override { return name.c_str(); }
    bool cgStatusNodeFiltered(void*) override { return filtered; }
};

TEST(StatusBar, OpenedTextShowsTheNodesPathAndTheFilteredFlag)
{
    struct Case { const char* fs; const char* dir; const char* shown; };
    const Case cases[] = {
        {"", "", "MACHINE"},            // no file space: the node's own name
        {"/", "/etc/x", "/etc/x"},      // the root file space: the path alone
        {"/", "", "/"},                 // the root file space itself
        {"/home", "/u/d", "/home/u/d"},
    };
    for (const Case& c : cases) {
        Tree t;
        // The flag follows the directory part, so the four cases cover both values: off for the
        // first and third, on for the others.
        t.fs = c.fs, t.dir = c.dir, t.name = "MACHINE", t.filtered = c.dir[0] != 0;
        Recorder r;
        MessageSpec_t spec{0, nullptr, &t, nullptr, 0};
        const char* text = DcgStatusBar::cgCustomMessage(&r, STATUS_OPENED, &spec);
        EXPECT_STREQ(text, nlmessage(MSG_GUI_STATUS_OPENED, c.shown));
        ASSERT_EQ(r.got.size(), 2u);
        // The filtered flag has to arrive before the second inform, 3603.
        EXPECT_EQ(r.got[0], std::make_pair(3610, std::string(t.filtered ? "1" : "0")));
        EXPECT_EQ(r.got[1].first, 3603);
    }
}

TEST(StatusBar, LongPathsAreShortenedAndMissingDetailsSendNothing)
{
    Recorder r;
    std::string longPath = "/top";
    // The path grows to 4 + 10 * 11 + 10 * 12 = 234 characters, far over the 60 allowed, and its
    // last part must survive the cut.
    for (int i = 0; i < 20; i++) longPath += "/directory" + std::to_string(i);
    MessageSpec_t spec{0, longPath.c_str(), nullptr, nullptr, 0};
    std::string text = DcgStatusBar::cgCustomMessage(&r, STATUS_DISPLAY, &spec);
    EXPECT_LE(text.size(), 60u);
    EXPECT_NE(text.find("..."), std::string::npos);
    EXPECT_NE(text.find("directory19"), std::string::npos);
    r.got.clear();
    EXPECT_STREQ(DcgStatusBar::cgCustomMessage(&r, STATUS_LOADING, nullptr), "");
    EXPECT_TRUE(r.got.empty());
    // Without a controller there is nobody to inform, yet the text is still returned.
    EXPECT_STREQ(DcgStatusBar::cgCustomMessage((DcgBaseController*)nullptr, STATUS_READY, nullptr),
                 nlmessage(MSG_GUI_STATUS_READY));
}

}   // namespace
