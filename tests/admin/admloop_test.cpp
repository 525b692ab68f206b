// zqvadmc's command loop in process, over a session whose send and receive
// slots are a scripted server: the command texts it sends (macros with %n,
// comments, continuation and joined quotes), commit and roll-back,
// redirection files, "=", the no-answer command and the confirmation
// dialogue at end of input.
#include "admin/admverb.h"
#include "admin/zqvadmc.h"
#include "runtime/bigendian.h"
#include "session/verbframe.h"
#include "tests/admin/admstreams.h"
#include "tests/support/sessiontest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The scripted server: every AdmCmd is answered with a text record naming
// the command and an end record: 11 for a text beginning "fail", 1 (asks
// to confirm) for one beginning "confirm", else 0.
struct Script {
    std::vector<std::string> texts;
    std::vector<int> commitFlags;
    std::string reply;
} script;

int scriptSend(Sess_o*, uint8_t* verb)
{
    uint32_t code = verbGetCode(verb);
    RespBytes r;
    if (code == VB_ADMCMD) {
        std::string text((const char*)verb + ADMCMD_FIXED, GetTwo(verb + 6));
        script.texts.push_back(text);
        script.commitFlags.push_back(verb[8]);
        int rc = text.rfind("fail", 0) == 0 ? 11 : text.rfind("confirm", 0) == 0 ? 1 : 0;
        // A text beginning "ctl" is answered with control bytes in it.
        r.text("answer to " + text + (text.rfind("ctl", 0) == 0 ? "\x1b]0;x\x07" "b" : "") + "~").end(rc);
        std::string v(4, '\0');
        SetTwo(&v[0], (uint16_t)(4 + r.b.size()));
        v[2] = (char)VB_ADMCMD_RESP;
        v[3] = (char)0xA5;
        script.reply = v + r.b;
    } else {
        script.reply = std::string((const char*)verb, verbGetLength(verb));   // the ping comes back
    }
    return 0;
}

int scriptRecv(Sess_o*, uint8_t* buf)
{
    memcpy(buf, script.reply.data(), script.reply.size());
    return 0;
}

class AdmLoop : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<clientOptions> opts = sessionOptions();
    Sess_o* s = nullptr;

    void SetUp() override
    {
        admTestMessages();
        script = Script{};
        s = new_SessionObject(opts.get());
        ASSERT_NE(s, nullptr);
        s->sessSendVerb = scriptSend;
        s->sessRecvVerb = scriptRecv;
        admc = AdmcState{};
        admc.session = s;
        snprintf(admc.CommitCmd, sizeof admc.CommitCmd, "COMMIT");
        snprintf(admc.RollbackCmd, sizeof admc.RollbackCmd, "ROLLBACK");
        admStreamInit(&admc.stream, admSessNextVerb, s);
    }
    void TearDown() override
    {
        if (admc.editor) admc.editor = nullptr;
        delete_SessionObject(s);
    }
    // Runs the loop with standard input from the text; what it wrote.
    std::string runLoop(const std::string& input)
    {
        zqtWriteFile(dir.file("stdin"), input);
        EXPECT_NE(freopen(dir.file("stdin").c_str(), "r", stdin), nullptr);
        fflush(stdout);
        int saved = dup(1);
        int out = open(dir.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        close(out);
        CommandModeProcessing(s);
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        return zqtReadFile(dir.file("stdout"));
    }
    std::string file(const std::string& name) { return dir.file(name); }
};

TEST_F(AdmLoop, MacroSendsSubstitutedTextsAndCommitsTwiceAtItsEnd)
{
    zqtWriteFile(file("m.mac"),
                 "/* set-up */define node %1 desc='first' -\n"
                 "   'second'\n"
                 "query node '%1' %2 /* the second value */\n"
                 "update node %1 -\n"
                 "\n"
                 "query status\n");
    std::string out = runLoop("macro " + file("m.mac") + " ALPHA\nquit\n");
    std::vector<std::string> want = {
        "define node ALPHA desc='firstsecond'",
        "query node '%1'",                      // quoted: literal; %2: nothing
        "update node ALPHA",                    // the empty line ended the continuation
        "query status",
        "COMMIT", "COMMIT",                     // silently, then as the next command
    };
    EXPECT_EQ(script.texts, want) << out;
    EXPECT_EQ(script.commitFlags, (std::vector<int>{0, 0, 0, 0, 1, 1}));
    EXPECT_NE(out.find("answer to query status"), std::string::npos);
}

TEST_F(AdmLoop, FailingMacroCommandRollsBackAndAbandonsTheMacros)
{
    zqtWriteFile(file("inner.mac"), "query a\nfail now\nquery b\n");
    zqtWriteFile(file("outer.mac"), "macro " + file("inner.mac") + "\nquery c\n");
    std::string out = runLoop("macro " + file("outer.mac") + "\nquery d\n");
    EXPECT_EQ(script.texts, (std::vector<std::string>{"query a", "fail now", "ROLLBACK", "query d"})) << out;
    EXPECT_NE(out.find("QEL8001I"), std::string::npos);
    EXPECT_NE(out.find("QEL8029I"), std::string::npos);
    EXPECT_EQ(admc.maxrc, 11);
    EXPECT_EQ(admc.macrolevel, 0);
}

TEST_F(AdmLoop, MacroEndingInAContinuationDropsThePendingText)
{
    zqtWriteFile(file("cut.mac"), "query x\nupdate node y -\n");
    std::string out = runLoop("macro " + file("cut.mac") + "\n");
    EXPECT_NE(out.find("QEL8024E"), std::string::npos) << out;
    EXPECT_EQ(script.texts, (std::vector<std::string>{"query x"})) << "no commit after the cut command";
}

// A server's text reaches the terminal with its control bytes escaped;
// a redirection file gets the text as it came.
TEST_F(AdmLoop, ControlBytesOfTheServersTextAreShownEscaped)
{
    std::string f = file("raw.txt");
    std::string out = runLoop("ctl a\nctl c > " + f + "\n");
    EXPECT_NE(out.find("answer to ctl a\\033]0;x\\007b"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(zqtReadFile(f), "answer to ctl c\x1b]0;x\x07" "b\n");
}

TEST_F(AdmLoop, RedirectionWritesAppendsAndTheEscapeIsSent)
{
    std::string f = file("out.txt");
    runLoop("query x > " + f + "\nquery y >> " + f + "\nquery z \\> " + file("none") + "\n");
    EXPECT_EQ(zqtReadFile(f), "answer to query x\nanswer to query y\n");
    EXPECT_NE(access(file("none").c_str(), F_OK), 0);
    ASSERT_EQ(script.texts.size(), 3u);
    EXPECT_EQ(script.texts[2], "query z > " + file("none"));
    EXPECT_EQ(admc.redirectlevel, -1);
}

TEST_F(AdmLoop, EqualsResendsAndTheNoAnswerCommandEndsTheLoop)
{
    // NOCONFIRM: the server is offered no confirmation, so the no-answer
    // command gets none read (input that is not a terminal offers one, to answer no).
    admc.justdoit = true;
    runLoop("=\nquery one\n=\nhalt\nquery never\n");
    EXPECT_EQ(script.texts, (std::vector<std::string>{"query one", "query one", "halt"}));
}

TEST_F(AdmLoop, ConfirmationAtEndOfInputAnswersNo)
{
    // A terminal is needed to be offered the question; when the server asks
    // all the same and input ends, the answer is no and the loop ends.
    std::string out = runLoop("confirm delete\n");
    EXPECT_EQ(script.texts, (std::vector<std::string>{"confirm delete"})) << out;
    EXPECT_NE(out.find("The server asks"), std::string::npos);
    size_t first = out.find("The server asks");
    EXPECT_EQ(out.find("The server asks", first + 1), std::string::npos) << "asked once";
}

TEST_F(AdmLoop, OverlongLinesAndOpenQuotesAreDropped)
{
    std::string out = runLoop(std::string(300, 'q') + "\nquery 'open\nquery fine\n");
    EXPECT_NE(out.find("QEL8026E"), std::string::npos) << out;
    EXPECT_EQ(script.texts, (std::vector<std::string>{"query fine"}));
}

TEST_F(AdmLoop, ConsoleModeShowsStreamedMessagesUntilTheEndRecord)
{
    RespBytes r;
    r.console(7, "SRV", "QEW0001I Server started.").console(8, "SRV", "Disk pool full.").end(0);
    std::string v(4, '\0');
    SetTwo(&v[0], (uint16_t)(4 + r.b.size()));
    v[2] = (char)VB_ADMCMD_RESP;
    v[3] = (char)0xA5;
    script.reply = v + r.b;
    admc.mode = ADMC_CONSOLE;
    fflush(stdout);
    int saved = dup(1);
    int out = open(dir.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    close(out);
    int rc = ProcessCommandResponse(s);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(rc, 0);
    std::string text = zqtReadFile(dir.file("stdout"));
    EXPECT_NE(text.find("QEW0001I (Number: 7, Name: SRV)  Server started.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("         (Number: 8, Name: SRV) Disk pool full.\n"), std::string::npos) << text;
    EXPECT_TRUE(script.texts.empty()) << "nothing is sent";
}

}   // namespace
