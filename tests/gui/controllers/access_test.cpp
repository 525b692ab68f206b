// The access-rule list against the loopback server: rules added, changed
// and deleted leave the server's rule table (read with sqlite3) as
// expected, refused rules say why, and a definition or withdrawal the
// server refuses is shown and kept for the next write.
#include "gui/controllers/appstate.h"
#include "gui/controllers/authctl.h"
#include "gui/controllers/authentry.h"
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/soup.h"
#include "messages/msgnames.h"
#include "session/cubackverbs.h"
#include "session/cufsauth.h"
#include "session/cutxn.h"
#include "tests/support/catalogquery.h"
#include "tests/support/signontest.h"
#include "tests/support/verbspec.h"

#include <gtest/gtest.h>

namespace {

// An attribute block of this platform: the 20-byte header and 77 bytes.
std::string attrBlock()
{
    std::string b = hx("06 06 14 00 4d 0c 07 01 00 00 00 00 00 00 00 05 00 00 06 00");
    for (int i = 0; i < 77; ++i) b += char(0x20 + i);
    return b;
}

class AccessRules : public Scenario {
protected:
    Sess_o* s = nullptr;
    uint32_t fsID = 0;

    void startWith(const std::string& faults)
    {
        start(scenarioConfig("", faults));
        s = signOn();
        registerHome(s, &fsID);
        std::string attr = attrBlock();
        Spec file("/u", "/a.txt", fsID);
        int outcome = -1;
        ASSERT_EQ(cuBeginTxn(s), 0);
        ASSERT_EQ(cuBackIns(s, file.p, 1, 1, 11, "", reinterpret_cast<const uint8_t*>(attr.data()),
                            uint16_t(attr.size()), 0, 0, 2), 0);
        ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
        ASSERT_EQ(outcome, 0);
        gSoup.appState = new DcgAppState;
        gSoup.appState->cgSetCurrentSession(s);
        fakeReset();
    }
    Sess_o* signOn()
    {
        Sess_o* x = alphaSession();
        EXPECT_EQ(Logon(x), 0);
        return x;
    }
    void TearDown() override
    {
        delete gSoup.appState;
        gSoup.appState = nullptr;
        Scenario::TearDown();
    }
    // The server's rules of node ALPHA, one "type|node|owner|fsid|path|name" line each.
    std::string serverRules()
    {
        return zqtCatalogRows(server.dataDir(), "select type, tonode, owner, fsid, path, name from authrules "
                                                "where node = 'ALPHA' order by id");
    }
    static DcgAuthorisationAccessEntry* rule(int type, const char* node, const char* user, const char* path,
                                             const char* name)
    {
        auto* e = new DcgAuthorisationAccessEntry;
        e->type = type;
        e->cgSetNode(node);
        e->cgSetUser(user);
        e->cgSetPath(path);
        e->cgSetFileName(name);
        return e;
    }
    static std::vector<unsigned> boxes()
    {
        std::vector<unsigned> m;
        for (const FakeCall& c : fakeCallsOf("msgAlertBoxNLS")) m.push_back(c.msg);
        return m;
    }
    std::string fs() const { return std::to_string(fsID); }
};

TEST_F(AccessRules, AddedChangedAndDeletedRulesLeaveTheServersTable)
{
    startWith("");
    {
        DcgAuthorisationAccess list(s);
        ASSERT_EQ(list.cgReadEntries(), 0);
        EXPECT_EQ(list.cgGetEntryCount(), 0);
        struct { DcgAuthorisationAccessEntry* e; int added; unsigned box; } adds[] = {
            // Empty user, path and name: every user, every file space.
            {rule(AUTH_BACKUP, "BETA", "", "", ""), 1, 0},
            {rule(AUTH_BACKUP, "GAMMA", cgAnyUserText(), "/home/u", "*"), 1, 0},
            {rule(AUTH_BACKUP, "GAMMA", cgAnyUserText(), "/home/u", "*"), 0, MSG_GUI_ACCESS_DUPLICATE},
            {rule(AUTH_ARCHIVE, "GAMMA", cgAnyUserText(), "/home/u", "*"), 0, MSG_GUI_ACCESS_ARCHIVE_NO_MATCH},
            {rule(AUTH_BACKUP, "DELTA", "bob", "/home/u", "none.txt"), 0, MSG_GUI_ACCESS_BACKUP_NO_MATCH},
            {rule(AUTH_BACKUP, "", "bob", "/home/u", "*"), 0, MSG_GUI_ACCESS_NO_NODE},
        };
        for (auto& a : adds) {
            fakeReset();
            EXPECT_EQ(list.cgAddEntry(a.e, 1), a.added) << a.box;
            EXPECT_EQ(boxes(), a.box ? std::vector<unsigned>{a.box} : std::vector<unsigned>{});
        }
        EXPECT_STREQ(list.cgGetEntry(0)->user, "*");
        EXPECT_STREQ(list.cgGetEntry(0)->path, "*");
        EXPECT_EQ(DcgAuthorisationAccess::MakeFileString(list.cgGetEntry(0)), "*");
        EXPECT_EQ(DcgAuthorisationAccess::MakeFileString(list.cgGetEntry(1)), "/home/u/*");
        fakeReset();
        ASSERT_EQ(list.cgWriteEntries(), 0);
        EXPECT_TRUE(boxes().empty());
    }
    // The any-user text went out as an empty owner: every user of GAMMA.
    EXPECT_EQ(serverRules(), "11|BETA|*|0|*/|*\n11|GAMMA||" + fs() + "|/u/|*\n");

    size_t before = server.journal().size();
    {
        DcgAuthorisationAccess list(s);
        ASSERT_EQ(list.cgReadEntries(), 0);
        ASSERT_EQ(list.cgGetEntryCount(), 2);
        DcgAuthorisationAccessEntry* all = list.cgGetEntry(0);
        DcgAuthorisationAccessEntry* gamma = list.cgGetEntry(1);
        EXPECT_STREQ(all->path, "*");
        EXPECT_EQ(DcgAuthorisationAccess::MakeFileString(all), "*");
        EXPECT_STREQ(gamma->user, cgAnyUserText());
        EXPECT_STREQ(gamma->path, "/home/u");
        EXPECT_EQ(gamma->onServer, 1);
        ASSERT_EQ(list.cgChangeEntry(1, rule(AUTH_BACKUP, "GAMMA", "carol", "/home/u", "a.txt")), 1);
        ASSERT_EQ(list.cgDeleteEntry(0), 0);
        EXPECT_EQ(list.cgGetEntryCount(), 1);
        EXPECT_EQ(list.cgGetDeletedCount(), 2);
        fakeReset();
        ASSERT_EQ(list.cgWriteEntries(), 0);
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(list.cgGetDeletedCount(), 0);
        // A rule made and deleted before a write sends nothing.
        ASSERT_EQ(list.cgAddEntry(rule(AUTH_BACKUP, "EPSILON", "", "", ""), 1), 1);
        ASSERT_EQ(list.cgDeleteEntry(1), 0);
        EXPECT_EQ(list.cgGetDeletedCount(), 0);
    }
    EXPECT_EQ(serverRules(), "11|GAMMA|carol|" + fs() + "|/u/|a.txt\n");
    // The new definition reached the server before the old rule went.
    std::string journal = server.journal().substr(before);
    size_t def = journal.find(" IN 193 "), del = journal.find(" IN 3 ");
    ASSERT_NE(def, std::string::npos) << journal;
    ASSERT_NE(del, std::string::npos) << journal;
    EXPECT_LT(def, del);
    EXPECT_EQ(zqtCount(journal, " IN 193 "), 1u);
    EXPECT_EQ(zqtCount(journal, " IN 3 "), 2u);
}

// The server refuses the first withdrawal: it is shown, the rule keeps its
// grant on the server, and the next write withdraws it.
TEST_F(AccessRules, ARefusedWithdrawalIsShownAndTheRuleKept)
{
    // The second session's transactions: the read (file spaces, rules), the
    // check of the changed rule (file spaces, objects), then the write: the
    // file spaces twice, the definition, and the first withdrawal (8th).
    startWith("\n[faults 2]\nabort = 4\naborttxn = 8\n");
    {
        DcgAuthorisationAccess list(s);
        ASSERT_EQ(list.cgAddEntry(rule(AUTH_BACKUP, "BETA", "", "", ""), 1), 1);
        ASSERT_EQ(list.cgAddEntry(rule(AUTH_BACKUP, "GAMMA", "dave", "/home/u", "*"), 1), 1);
        ASSERT_EQ(list.cgWriteEntries(), 0);
    }
    const std::string both = "11|BETA|*|0|*/|*\n11|GAMMA|dave|" + fs() + "|/u/|*\n";
    ASSERT_EQ(serverRules(), both);

    Sess_o* second = signOn();
    gSoup.appState->cgSetCurrentSession(second);
    DcgAuthorisationAccess list(second);
    ASSERT_EQ(list.cgReadEntries(), 0);
    ASSERT_EQ(list.cgGetEntryCount(), 2);
    ASSERT_EQ(list.cgDeleteEntry(0), 0);   // BETA: withdrawn in the aborted transaction
    ASSERT_EQ(list.cgChangeEntry(0, rule(AUTH_BACKUP, "GAMMA", "erin", "/home/u", "*")), 1);
    fakeReset();
    EXPECT_EQ(list.cgWriteEntries(), 4);
    std::vector<FakeCall> shown = fakeCallsOf("msgAlertBoxNLS");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].msg, unsigned(MSG_GUI_ACCESS_NOT_WITHDRAWN));
    EXPECT_NE(shown[0].text.find("BETA"), std::string::npos) << shown[0].text;
    EXPECT_EQ(list.cgGetDeletedCount(), 1);
    EXPECT_EQ(serverRules(), "11|BETA|*|0|*/|*\n11|GAMMA|erin|" + fs() + "|/u/|*\n");

    fakeReset();
    EXPECT_EQ(list.cgWriteEntries(), 0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(list.cgGetDeletedCount(), 0);
    EXPECT_EQ(serverRules(), "11|GAMMA|erin|" + fs() + "|/u/|*\n");
}

// A definition the server refuses is shown and kept unwritten; the
// withdrawals still go, so that no revocation waits on another rule.
TEST_F(AccessRules, ARefusedDefinitionIsShownAndWrittenByTheNextWrite)
{
    // The second session's 7th transaction is the definition (see above).
    startWith("\n[faults 2]\nabort = 4\naborttxn = 7\n");
    {
        DcgAuthorisationAccess list(s);
        ASSERT_EQ(list.cgAddEntry(rule(AUTH_BACKUP, "BETA", "", "", ""), 1), 1);
        ASSERT_EQ(list.cgWriteEntries(), 0);
    }
    Sess_o* second = signOn();
    DcgAuthorisationAccess list(second);
    ASSERT_EQ(list.cgReadEntries(), 0);
    ASSERT_EQ(list.cgDeleteEntry(0), 0);
    ASSERT_EQ(list.cgAddEntry(rule(AUTH_BACKUP, "GAMMA", "dave", "/home/u", "*"), 1), 1);
    fakeReset();
    EXPECT_EQ(list.cgWriteEntries(), 4);
    EXPECT_EQ(boxes(), std::vector<unsigned>{unsigned(MSG_GUI_ACCESS_NOT_WRITTEN)});
    EXPECT_EQ(list.cgGetEntry(0)->onServer, 0);
    EXPECT_EQ(serverRules(), "");
    fakeReset();
    EXPECT_EQ(list.cgWriteEntries(), 0);
    EXPECT_EQ(list.cgGetEntry(0)->onServer, 1);
    EXPECT_EQ(serverRules(), "11|GAMMA|dave|" + fs() + "|/u/|*\n");
}

TEST(AccessRuleText, FileOperandsOfRules)
{
    struct { const char* path; const char* name; const char* operand; } cases[] = {
        {"*", "*", "*"},          {"", "", "*"},           {"/home/u", "*", "/home/u/*"},
        {"*", "a.c", "*/a.c"},    {"/home/u", "", "/home/u/*"}, {"/home/u", "/x", "/home/u/x"},
    };
    for (const auto& c : cases) {
        DcgAuthorisationAccessEntry e;
        e.path = strdup(c.path);
        e.fileName = strdup(c.name);
        EXPECT_EQ(DcgAuthorisationAccess::MakeFileString(&e), c.operand) << c.path << " " << c.name;
    }
    // The any-user text can never be a user name.
    EXPECT_NE(std::string(cgAnyUserText()).find(' '), std::string::npos) << cgAnyUserText();
}

TEST(AccessRulesController, OpensRaisesClosesAndSetsTheUser)
{
    fakeReset();
    DcgAppState state;
    gSoup.appState = &state;
    state.cgSetFromNodeOwner("ALPHA", "ann");
    {
        DcgAuthorisationController c(nullptr, nullptr, nullptr);
        EXPECT_EQ(c.cgListenToInforms(3800, nullptr), 0);
        EXPECT_EQ(c.cgListenToInforms(3800, nullptr), 0);
        EXPECT_EQ(c.cgListenToInforms(3801, nullptr), 0);
        EXPECT_EQ(c.cgGetWindow(), nullptr);
        EXPECT_EQ(c.cgListenToInforms(3800, nullptr), 0);
        fakeAnswer("setuser", 0, "OMEGA/zed");
        EXPECT_EQ(c.cgListenToInforms(3802, nullptr), 0);
        fakeAnswer("setuser", RC_USER_ABORT, "X/y");
        EXPECT_EQ(c.cgListenToInforms(3802, nullptr), 0);
        EXPECT_EQ(c.cgListenToInforms(9999, nullptr), 0);
    }   // the open window goes with the controller
    std::vector<std::string> ops;
    for (const FakeCall& f : fakeCalls()) ops.push_back(f.op);
    EXPECT_EQ(ops, (std::vector<std::string>{"access.create", "access.controller", "access.front", "access.delete",
                                             "access.create", "access.controller", "setuser", "setuser",
                                             "access.delete"}));
    EXPECT_EQ(fakeCallsOf("setuser")[0].text, "ALPHA/ann");
    char node[SESS_NAME_LEN], owner[SESS_NAME_LEN];
    state.cgGetFromNodeOwner(node, owner);
    EXPECT_STREQ(node, "OMEGA");   // a cancelled dialog changes nothing
    EXPECT_STREQ(owner, "zed");
    gSoup.appState = nullptr;
}

}   // namespace
