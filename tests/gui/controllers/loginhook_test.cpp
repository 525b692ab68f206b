// The login hook against the fake dialogs and boxes: which request opens
// which dialog or box, what the dialog's answer gives, and every request
// ends with a display flush.
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/loginhook.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "tests/support/sessiontest.h"

#include <gtest/gtest.h>

namespace {

// Sends login requests through gsLoginCallback and reads from the fake windows what was opened. A
// round starts with fakeReset, so the recorded calls belong to one request, and fakeAnswer fixes
// beforehand what a dialog will return. shown reduces the record to call names, adding a colon and
// the number where a call carries a message. It leaves out SwitchProcess, the display flush, which
// two of the tests count on their own.
std::vector<std::string> shown()
{
    std::vector<std::string> ops;
    for (const FakeCall& c : fakeCalls())
        if (c.op != "SwitchProcess") ops.push_back(c.op + (c.msg ? ":" + std::to_string(c.msg) : ""));
    return ops;
}

TEST(LoginHook, LoginAsksOnlyWhenItMust)
{
    struct Case { const char* node; bool prompt; const char* password; int answer; std::vector<std::string> want; int rc; };
    // The dialog is expected when the password is empty and either a prompt is wanted or the node
    // name is missing. A known password keeps it closed even without a node name, as the third
    // case shows.
    const Case cases[] = {
        {"ALPHA", false, "", 0, {}, 0},                           // a node and no password wanted
        {"ALPHA", true, "known", 0, {}, 0},                       // the password is there already
        {"", false, "known", 0, {}, 0},
        {"ALPHA", true, "", 0, {"DoLoginDialog"}, 0},
        {"", false, "", RC_USER_ABORT, {"DoLoginDialog"}, RC_USER_ABORT},
    };
    for (const Case& c : cases) {
        fakeReset();
        // The answer is prepared even where no dialog is expected; one opened by mistake would
        // then appear in shown.
        fakeAnswer("DoLoginDialog", c.answer, "typed");
        // The buffers have one byte more than the size given in the request, which leaves room for
        // the terminating null.
        char node[LOGIN_NODE_SIZE + 1], password[LOGIN_PASSWORD_SIZE + 1];
        snprintf(node, sizeof node, "%s", c.node);
        snprintf(password, sizeof password, "%s", c.password);
        loginLogin l{node, LOGIN_NODE_SIZE, password, LOGIN_PASSWORD_SIZE, c.prompt, nullptr};
        loginRequest r{LoginKind::Login, &l, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(gsLoginCallback(&r), c.rc) << c.node << c.prompt << c.password;
        EXPECT_EQ(shown(), c.want) << c.node << c.prompt << c.password;
        EXPECT_EQ(fakeCallsOf("SwitchProcess").size(), 1u);
        // The typed password is checked after a successful dialog; an aborted one is judged by its
        // return code alone.
        if (!c.want.empty() && c.rc == 0) {
            EXPECT_STREQ(password, "typed");
        }
    }
}

TEST(LoginHook, EachRequestGoesToItsDialog)
{
    char node[LOGIN_NODE_SIZE + 1] = "ALPHA", pw[LOGIN_PASSWORD_SIZE + 1] = "", fresh[LOGIN_PASSWORD_SIZE + 1] = "";
    char contact[LOGIN_CONTACT_SIZE + 1] = "";
    loginPassword p{node, pw, LOGIN_PASSWORD_SIZE, nullptr};
    loginNewPassword np{node, pw, fresh, LOGIN_PASSWORD_SIZE};
    loginRegister reg{node, pw, LOGIN_PASSWORD_SIZE, contact, LOGIN_CONTACT_SIZE};
    loginConnInfo info{"SRV", "T", "1", "d", "yes", "no", "ALPHA", "u", "", ""};
    loginSuccess ok{};
    struct Case { loginRequest r; const char* dialog; };
    // Each request fills the one pointer that belongs to its kind. Expired and NewPassword share
    // the same record, so the dialog has to be chosen by the kind and not by which pointer is set.
    // The last two entries open nothing: a success report and a kind number without a dialog.
    const Case cases[] = {
        {{LoginKind::Expired, nullptr, nullptr, &np, nullptr, nullptr, nullptr, nullptr}, "DoPasswordExpDialog"},
        {{LoginKind::Password, nullptr, &p, nullptr, nullptr, nullptr, nullptr, nullptr}, "DoPassword"},
        {{LoginKind::NewPassword, nullptr, nullptr, &np, nullptr, nullptr, nullptr, nullptr}, "DoNewPassword"},
        {{LoginKind::Register, nullptr, nullptr, nullptr, &reg, nullptr, nullptr, nullptr}, "DoOpenRegDialog"},
        {{LoginKind::ConnInfo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &info}, "DoConnectionInfo"},
        {{LoginKind::Success, nullptr, nullptr, nullptr, nullptr, nullptr, &ok, nullptr}, nullptr},
        {{LoginKind(9), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, nullptr},
    };
    for (const Case& c : cases) {
        // Both answers are tried to show that the dialog's result is passed through and not
        // replaced by a fixed value.
        for (int answer : {0, int(RC_USER_ABORT)}) {
            fakeReset();
            if (c.dialog) fakeAnswer(c.dialog, answer);
            // The connection information merely reports, so its answer is dropped: even with
            // RC_USER_ABORT from the dialog the callback returns 0.
            bool reportOnly = !c.dialog || std::string(c.dialog) == "DoConnectionInfo";
            EXPECT_EQ(gsLoginCallback(&c.r), reportOnly ? 0 : answer) << int(c.r.kind);
            EXPECT_EQ(shown(), c.dialog ? std::vector<std::string>{c.dialog} : std::vector<std::string>{})
                << int(c.r.kind);
            // The flush is expected exactly once, also for the requests that open no dialog.
            EXPECT_EQ(fakeCallsOf("SwitchProcess").size(), 1u);
        }
    }
}

TEST(LoginHook, MessageKindsAndTheirBoxes)
{
    // A null op marks a kind that shows no box. A msg of 0 goes with the boxes that receive
    // finished text in place of a message number.
    struct Case { int kind; const char* op; int type; unsigned msg; };
    const Case cases[] = {
        {1, "msgAlertBoxNLS", MB_WARNING, MSG_GUI_REGISTRATION_NOT_ALLOWED},
        {2, "msgAlertBoxNLS", MB_WARNING, MSG_GUI_REGISTRATION_FAILED},
        {4, "msgAlertBoxNLS", MB_WARNING, MSG_GUI_PASSWORD_CHANGE_FAILED},
        {5, "msgAlertBoxNLS", MB_INFO, MSG_GUI_PASSWORD_CHANGED},
        {8, "msgAlertBoxString", MB_INFO, 0},
        {9, "msgAlertBoxString", MB_INFO, 0},
        {13, "msgAlertBoxNLS", MB_WARNING, MSG_GUI_PASSWORD_CHANGE_REFUSED},
        {14, "msgAlertBoxString", MB_INFO, 0},
        {3, nullptr, 0, 0}, {6, nullptr, 0, 0}, {7, nullptr, 0, 0}, {10, nullptr, 0, 0}, {12, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        fakeReset();
        loginMessage m{"ALPHA", LoginMessageKind(c.kind), "/etc/zq/pw"};
        loginRequest r{LoginKind::Message, nullptr, nullptr, nullptr, nullptr, &m, nullptr, nullptr};
        EXPECT_EQ(gsLoginCallback(&r), 0);
        // For a kind without a box the name is a mere stand-by, as the branch below checks shown
        // and skips the rest.
        auto boxes = fakeCallsOf(c.op ? c.op : "msgAlertBoxNLS");
        if (!c.op) {
            EXPECT_EQ(shown().size(), 0u) << c.kind;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.kind;
        EXPECT_EQ(boxes[0].type, c.type) << c.kind;
        EXPECT_EQ(boxes[0].msg, c.msg) << c.kind;
    }
    fakeReset();
    loginMessage m{"ALPHA", LMSG_FILE_NOT_WRITTEN, "/etc/zq/pw"};
    loginRequest r{LoginKind::Message, nullptr, nullptr, nullptr, nullptr, &m, nullptr, nullptr};
    gsLoginCallback(&r);
    // The expected text is built with nlmessage from the same message and path, so the check does
    // not depend on the wording of the message.
    EXPECT_EQ(fakeCallsOf("msgAlertBoxString")[0].text,
              nlmessage(MSG_PASSWORD_FILE_FOLDER_COULD_NOT_WRITTEN, "/etc/zq/pw"));
}

}   // namespace
