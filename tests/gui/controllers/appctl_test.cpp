// The controller chain as a table: each inform code against what the fake
// windows and fake function controllers were asked to do, with a session
// signed on to the loopback server.
#include "gui/controllers/appctl.h"
#include "gui/controllers/appstate.h"
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/help.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "tests/support/signontest.h"

#include <gtest/gtest.h>

namespace {

using Ops = std::vector<std::string>;

class Chain : public Scenario {
protected:
    Sess_o* s = nullptr;
    size_t mark = 0;
    void SetUp() override
    {
        Scenario::SetUp();
        start(scenarioConfig());
        s = session(0);
        ZqtLogin::passwords = {"secret1"};
        ASSERT_EQ(Logon(s), 0);
        gSoup.appState = new DcgAppState;
        gSoup.appState->cgSetCurrentSession(s);
        gSoup.appState->cgSetFromNodeOwner(s->sessGetString(s, SI_NODE_NAME), s->sessGetString(s, SI_OWNER));
        gSoup.help = DNoCdeHelp::ciCreateHelp("%s/zqvhelp", nullptr);
        fakeReset();
    }
    void TearDown() override
    {
        delete gSoup.appState;
        gSoup.appState = nullptr;
        delete gSoup.help;
        gSoup.help = nullptr;
        Scenario::TearDown();
    }
    // What the windows and function controllers did since the last call.
    Ops since()
    {
        Ops out;
        for (size_t i = mark; i < fakeCalls().size(); i++) {
            const FakeCall& c = fakeCalls()[i];
            if (c.op == "SwitchProcess" || c.op == "cursor") continue;
            out.push_back(c.op + (c.msg ? ":" + std::to_string(c.msg) : ""));
        }
        mark = fakeCalls().size();
        return out;
    }
};

TEST_F(Chain, InformCodesReachTheirHandlers)
{
    DcgApplicationController app(nullptr);
    struct Step { cgInformCode_t code; const char* script; int answer; Ops want; bool retire; };
    const Step steps[] = {
        {3000, nullptr, 0, {"hub.create"}, false},
        {3002, nullptr, 0, {"func1.create", "func1:3200", "hub.hide"}, false},
        {3002, nullptr, 0, {"func1:3200", "hub.hide"}, false},   // open already: raised
        {3003, nullptr, 0, {"hub.show", "func1.delete"}, true},
        {3006, "func2", 1, {"func2.create", "func2:3400"}, false},   // the archive tree failed: hub stays
        {3007, nullptr, 0, {"hub.show", "func2.delete"}, true},
        {3004, nullptr, 0, {"func3.create", "func3:3600", "hub.hide"}, false},
        {3005, nullptr, 0, {"hub.show", "func3.delete"}, true},
        {3008, nullptr, 0, {"func4.create", "func4:3600", "hub.hide"}, false},
        {3009, nullptr, 0, {"hub.show", "func4.delete"}, true},
        {4000, "func3", -1, {"func3.create", "hub.hide", "func3:4000", "hub.show"}, false},
        {3005, nullptr, 0, {"hub.show", "func3.delete"}, true},
        {3022, nullptr, 0, {"func1.create", "hub.hide", "func1:3208"}, false},
        {3003, nullptr, 0, {"hub.show", "func1.delete"}, true},
        {3016, nullptr, 0, {"func8.create", "func8:3600", "func8.delete"}, false},
        {3014, nullptr, 0, {"func6.create", "func6:3800"}, false},
        {3015, nullptr, 0, {"func6.delete"}, true},
        {3018, nullptr, 0, {"func7.create", "func7:3600"}, false},
        {3019, nullptr, 0, {"func7.delete"}, true},
        {3012, nullptr, 0, {"func5.create", "func5:3600", "hub.hide"}, false},
        {3013, nullptr, 0, {"hub.show", "func5.delete"}, true},
        {3010, nullptr, 0, {"help.gettingStarted"}, false},
        {3999, nullptr, 0, {}, false},
    };
    for (const Step& st : steps) {
        if (st.script) fakeAnswer(st.script, st.answer);
        EXPECT_EQ(app.cgListenToInforms(st.code, nullptr), 0) << st.code;
        if (st.retire) app.cgDeleteRetired();
        EXPECT_EQ(since(), st.want) << st.code;
        EXPECT_FALSE(app.cgIsBusy());
    }
    // The hub passes what it does not handle up, without its data.
    DcgHubController* hub = app.cgGetHubController();
    ASSERT_NE(hub, nullptr);
    hub->cgListenToInforms(3101, nullptr);
    EXPECT_EQ(since(), (Ops{"hub.hide", "hub.create"}));
    hub->cgListenToInforms(3100, nullptr);
    EXPECT_EQ(since(), (Ops{"smallhub.hide", "hub.show"}));
    int flag = 1;
    hub->cgListenToInforms(3002, &flag);
    EXPECT_EQ(since(), (Ops{"func1.create", "func1:3200", "hub.hide"}));
}

TEST_F(Chain, GuardedCodesAreDroppedWhileBusyAndClosingIsDeferred)
{
    DcgApplicationController app(nullptr);
    app.cgListenToInforms(3000, nullptr);
    since();
    // While the backup function opens (a modal moment), its window asks for restore: dropped.
    fakeAnswer("func1", 3004);
    app.cgListenToInforms(3002, nullptr);
    EXPECT_EQ(since(), (Ops{"func1.create", "func1:3200", "func1.after:3200", "hub.hide"}));
    EXPECT_EQ(app.cgGetFunction(FC_RESTORE), nullptr);
    // A controller closes from inside its own handler and goes on running.
    fakeAnswer("func1", 3003);
    app.cgGetFunction(FC_BACKUP)->cgListenToInforms(3205, nullptr);
    EXPECT_EQ(since(), (Ops{"func1:3205", "hub.show", "func1.after:3205"}));
    EXPECT_EQ(app.cgGetFunction(FC_BACKUP), nullptr);
    app.cgDeleteRetired();
    EXPECT_EQ(since(), (Ops{"func1.delete"}));
    // One that closes while it opens (its window could not be made) keeps the hub.
    fakeAnswer("func5", 3013);
    app.cgListenToInforms(3012, nullptr);
    EXPECT_EQ(since(), (Ops{"func5.create", "func5:3600", "hub.show", "func5.after:3600"}));
    EXPECT_EQ(app.cgGetFunction(FC_ARCHIVE_DELETE), nullptr);
}

TEST_F(Chain, TheNodeWorkedOnAndThePermissionsDecideWhatOpens)
{
    DcgApplicationController app(nullptr);
    app.cgListenToInforms(3000, nullptr);
    since();
    // The server does not let the node delete archive copies.
    s->sessSetUint8(s, SI_ARCHIVE_DELETE, 2);
    app.cgListenToInforms(3012, nullptr);
    EXPECT_EQ(since(), (Ops{"msgAlertBoxNLS:" + std::to_string(MSG_GUI_ARCHIVE_DELETE_NOT_PERMITTED)}));
    EXPECT_EQ(app.cgGetFunction(FC_ARCHIVE_DELETE), nullptr);

    gSoup.appState->cgSetFromNodeOwner("BETA", "");
    // Restore may work on another node's data: no question, the session takes the node.
    app.cgListenToInforms(3004, nullptr);
    EXPECT_EQ(since(), (Ops{"func3.create", "func3:3600", "hub.hide"}));
    EXPECT_STREQ(s->sessGetString(s, SI_FROM_NODE), "BETA");
    // Backup may not: the user declines to go back to the own node, and nothing opens.
    fakeAnswer("msgAlertBoxNLS", MB_BUTTON_SECOND);
    app.cgListenToInforms(3002, nullptr);
    EXPECT_EQ(since(), (Ops{"msgAlertBoxNLS:" + std::to_string(MSG_GUI_WORK_ON_OWN_NODE)}));
    EXPECT_EQ(app.cgGetFunction(FC_BACKUP), nullptr);
    // Agreeing works on the own node from then on.
    app.cgListenToInforms(3002, nullptr);
    EXPECT_EQ(since(), (Ops{"msgAlertBoxNLS:" + std::to_string(MSG_GUI_WORK_ON_OWN_NODE), "func1.create",
                            "func1:3200", "hub.hide"}));
    char node[SESS_NAME_LEN], owner[SESS_NAME_LEN];
    gSoup.appState->cgGetFromNodeOwner(node, owner);
    EXPECT_STREQ(node, s->sessGetString(s, SI_NODE_NAME));
    EXPECT_STREQ(s->sessGetString(s, SI_FROM_NODE), s->sessGetString(s, SI_NODE_NAME));
}

TEST_F(Chain, AFailedSessionCheckIsShownAndOpensNothing)
{
    DcgApplicationController app(nullptr);
    app.cgListenToInforms(3000, nullptr);
    since();
    end(s);
    server.stop();
    Sess_o* dead = session(0);
    gSoup.appState->cgSetCurrentSession(dead);
    ZqtLogin::passwords = {"secret1"};
    int rc = app.cgListenToInforms(3002, nullptr);
    EXPECT_NE(rc, 0);
    Ops ops = since();
    ASSERT_EQ(ops.size(), 1u) << ops.size();
    EXPECT_EQ(ops[0], "msgAlertBoxNLS:" + std::to_string(DpsRCMap::ciMap(rc)));
    EXPECT_FALSE(app.cgIsBusy());
    // Codes that open without the check still work.
    EXPECT_EQ(app.cgListenToInforms(3014, nullptr), 0);
    EXPECT_EQ(since(), (Ops{"func6.create", "func6:3800"}));
}

}   // namespace
