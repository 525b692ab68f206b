// File-space delete against the loopback server: one question per selected
// file space, a yes deletes exactly that one, a no stops the rest, and the
// server's file spaces (read with sqlite3) are those expected afterwards.
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/fsdelctl.h"
#include "gui/controllers/servertree.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "session/cufsauth.h"
#include "tests/support/catalogquery.h"
#include "tests/support/childrun.h"
#include "tests/support/privtest.h"
#include "tests/support/signontest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

std::vector<unsigned> boxes()
{
    std::vector<unsigned> m;
    for (const FakeCall& c : fakeCalls())
        if (c.op == "msgAlertBoxNLS" || c.op == "msgAlertBoxString") m.push_back(c.msg);
    return m;
}

class FilespaceDelete : public Scenario {
protected:
    Sess_o* signOn()
    {
        Sess_o* x = alphaSession();
        EXPECT_EQ(Logon(x), 0);
        return x;
    }
    void startWith(const std::string& faults = "")
    {
        start(scenarioConfig("", faults));
        Sess_o* s = signOn();
        for (const char* fs : {"/a", "/b", "/c"})
            ASSERT_EQ(cuFSAdd(s, fs, "EXT4", nullptr, 0, '/', 0, 0, 1000, 0, 0), 0) << fs;
        fakeReset();
    }
    std::string serverFileSpaces()
    {
        return zqtCatalogRows(server.dataDir(), "select name from filespaces where node = 'ALPHA' order by name");
    }
    // Runs the function as the application controller does: 3600, the
    // dialog with the scripted selection, the questions' answers.
    void run(Sess_o* s, const char* pick, std::vector<int> answers)
    {
        fakeAnswer("fsdelete.dialog", 0, pick);
        for (int a : answers) fakeAnswer("msgAlertBoxString", a);
        DcgFilespaceDeleteController c(nullptr, nullptr, nullptr, s);
        EXPECT_EQ(c.cgListenToInforms(3600, nullptr), 0);
    }
};

TEST_F(FilespaceDelete, YesDeletesOneAndNoStopsTheRest)
{
    startWith();
    Sess_o* s = signOn();
    size_t before = server.journal().size();
    // The machine is selected, so every file space is; none can be opened.
    run(s, "*", {MB_BUTTON_FIRST, MB_BUTTON_SECOND});
    std::vector<FakeCall> dialog = fakeCallsOf("fsdelete.dialog");
    ASSERT_EQ(dialog.size(), 1u);
    // The questions follow the tree's order, whatever it is.
    std::vector<std::string> shown;
    std::stringstream list(dialog[0].text);
    for (std::string n; std::getline(list, n, ',');) shown.push_back(n);
    std::vector<std::string> sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<std::string>{"/a", "/b", "/c"}));
    std::vector<FakeCall> questions = fakeCallsOf("msgAlertBoxString");
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_NE(questions[0].text.find(shown[0]), std::string::npos) << questions[0].text;
    EXPECT_NE(questions[1].text.find(shown[1]), std::string::npos) << questions[1].text;
    EXPECT_EQ(boxes(), (std::vector<unsigned>{0, MSG_GUI_FILESPACE_DELETED, 0, MSG_GUI_FILESPACE_DELETE_STOPPED}));
    EXPECT_EQ(zqtCount(server.journal().substr(before), " IN 178 FSDel"), 1u);
    sorted.erase(std::find(sorted.begin(), sorted.end(), shown[0]));
    EXPECT_EQ(serverFileSpaces(), sorted[0] + "\n" + sorted[1] + "\n") << "the first asked is gone, the others stay";
}

TEST_F(FilespaceDelete, OnlyTheSelectedFileSpacesAreAskedAbout)
{
    startWith();
    Sess_o* s = signOn();
    run(s, "/a,/c", {MB_BUTTON_FIRST, MB_BUTTON_FIRST});
    std::vector<FakeCall> questions = fakeCallsOf("msgAlertBoxString");
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text.find("/b"), std::string::npos) << questions[0].text;
    EXPECT_EQ(questions[1].text.find("/b"), std::string::npos) << questions[1].text;
    EXPECT_EQ(serverFileSpaces(), "/b\n");

    // Delete with nothing selected sends nothing.
    fakeReset();
    size_t before = server.journal().size();
    run(s, "", {});
    EXPECT_EQ(boxes(), (std::vector<unsigned>{MSG_GUI_FILESPACE_NONE_SELECTED}));
    EXPECT_EQ(zqtCount(server.journal().substr(before), " IN 178 FSDel"), 0u);
    EXPECT_EQ(serverFileSpaces(), "/b\n");
}

TEST_F(FilespaceDelete, ARefusedDeleteIsShownAndTheNextIsStillAsked)
{
    startWith("\n[faults 2]\nabort = 27\n");
    Sess_o* s = signOn();   // every transaction of the second session is refused
    run(s, "/a,/b", {MB_BUTTON_FIRST, MB_BUTTON_FIRST});
    EXPECT_EQ(boxes(), (std::vector<unsigned>{0, MSG_GUI_FILESPACE_DELETE_REFUSED, 0, MSG_GUI_FILESPACE_DELETE_REFUSED}));
    EXPECT_EQ(serverFileSpaces(), "/a\n/b\n/c\n");
}

// A file space without an id from the server's table is never sent: the
// delete verb would name no file space.
TEST_F(FilespaceDelete, AFileSpaceWithoutAnIdIsNotSent)
{
    startWith();
    Sess_o* s = signOn();
    size_t before = server.journal().size();
    run(s, "0/a,/b", {MB_BUTTON_FIRST, MB_BUTTON_FIRST});
    std::vector<unsigned> shown;
    for (const FakeCall& c : fakeCallsOf("msgAlertBoxNLS")) shown.push_back(c.msg);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<unsigned>{MSG_GUI_FS_UNKNOWN, MSG_GUI_FILESPACE_DELETED}));
    EXPECT_EQ(zqtCount(server.journal().substr(before), " IN 178 FSDel"), 1u);
    EXPECT_EQ(serverFileSpaces(), "/a\n/c\n");
}

TEST_F(FilespaceDelete, AFailedSessionCheckOpensNoDialog)
{
    startWith();
    Sess_o* s = alphaSession();
    server.stop();
    fakeReset();
    DcgFilespaceDeleteController c(nullptr, nullptr, nullptr, s);
    EXPECT_EQ(c.cgListenToInforms(3600, nullptr), 0);
    EXPECT_TRUE(fakeCallsOf("fsdelete.dialog").empty());
    EXPECT_EQ(fakeCallsOf("msgAlertBoxNLS").size(), 1u);
    EXPECT_EQ(c.cgGetTree(), nullptr);
}

// A user who is neither authorized nor names the node in an options file of
// their own is told so at Delete, and nothing is sent.
TEST_F(FilespaceDelete, AUserWithoutAuthorityDeletesNothing)
{
    ZQT_REQUIRE_TEST_USERS("a file-space delete by an ordinary user");
    startWith();
    ZqtUserDir dir;
    std::string prog = dir.copyIn(zqtSelfPath(), "fsdelete_test", 0755);
    ASSERT_FALSE(prog.empty());
    // The build may lie below a folder the test user cannot enter.
    std::string repository = dir.copyIn(ZQ_BINARY_DIR "/zqcameng.txt", "zqcameng.txt", 0644);
    ASSERT_FALSE(repository.empty());
    ZqtChild c;
    c.user = ZQT_RUN_USER;
    c.dir = dir.path();
    c.env = {"ZQT_SERVER_PORT=" + std::to_string(server.port()), "ZQT_REPOSITORY=" + repository};
    size_t before = server.journal().size();
    zqtRunChildTest(prog, "FilespaceDeleteChild.NotAuthorized", c);
    std::string journal = server.journal().substr(before);
    EXPECT_NE(journal.find(" IN 179 FSQry"), std::string::npos) << "the child signed on and read the file spaces";
    EXPECT_EQ(zqtCount(journal, " IN 178 FSDel"), 0u) << journal;
    EXPECT_EQ(serverFileSpaces(), "/a\n/b\n/c\n");
}

TEST(FilespaceDeleteChild, NotAuthorized)
{
    ASSERT_NE(getuid(), 0u);
    const char* port = getenv("ZQT_SERVER_PORT");
    ASSERT_NE(port, nullptr);
    TempDir pw;
    auto o = sessionOptions(atoi(port));
    snprintf(o->machineName, sizeof o->machineName, "ALPHA");
    snprintf(o->zq_pw, sizeof o->zq_pw, "%s", pw.path().c_str());
    snprintf(o->serverName, sizeof o->serverName, "LOOPBACK");
    snprintf(o->language, sizeof o->language, "AMENG");
    snprintf(o->curVerifier, OPT_NAME_LEN, "secret1");
    optStubSetRecord(o.get());
    Sess_o* s = new_SessionObject(o.get());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(Logon(s), 0);
    fakeReset();
    fakeAnswer("fsdelete.dialog", 0, "*");
    {
        DcgFilespaceDeleteController c(nullptr, nullptr, nullptr, s);
        c.cgListenToInforms(3600, nullptr);
    }
    EXPECT_EQ(fakeCallsOf("fsdelete.dialog").size(), 1u);
    EXPECT_EQ(boxes(), std::vector<unsigned>{MSG_GUI_FILESPACE_DELETE_NOT_AUTHORIZED});
    s->sessClose(s);
    delete_SessionObject(s);
}

}   // namespace
