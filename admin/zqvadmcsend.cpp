// zqvadmc's server side: one command sent after a ping, the answer read
// and shown, the session opened, closed and opened again after a failure.
#include "admin/admresp.h"
#include "admin/admverb.h"
#include "admin/zqvadmc.h"
#include "console/clplatform.h"
#include "messages/msgnames.h"
#include "runtime/msgform.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "session/cusignon.h"
#include "session/sesscontrol.h"

#include <cctype>
#include <cstring>

namespace {

// Carries one administrator command to the server and its answer back to the screen.
// SendCommandToServer pings first, opens the session again if the ping fails, sends the text and
// leaves the answer to ProcessCommandResponse, which passes the two callbacks here to the response
// processor for output and page prompts. The shared admc record holds the stream, the last command
// and the highest return code. SendCommandToServer gives -1 when the session could not be opened
// again, and also after a halt command.
void writeOut(void*, const char* text, bool redirect) { OutText(text, redirect); }

int askPage(void*)
{
    // With either stream redirected no prompt is shown, and no line of piped input is eaten as an
    // answer.
    if (clUtIsStdinRedirected() || clUtIsStdoutRedirected()) return -1;
    OutMsg(MSG_MORE_PRESS_ENTER_GO, false);
    fflush(stdout);
    char answer[20];
    if (!fgets(answer, sizeof answer, stdin)) {
        CheckInterrupt();
        return 1;
    }
    // The buffer takes 19 characters; the rest of a longer reply would otherwise be read as the
    // next input.
    if (!strchr(answer, '\n')) {
        int c;
        while ((c = getchar()) != EOF && c != '\n') {}
    }
    return answer[0] == 'c' || answer[0] == 'C' ? 1 : 0;
}

}   // namespace

int EstablishServerSession(Sess_o* s)
{
    s->sessSetUint8(s, SI_SIGNON_KIND, SIGNON_KIND_ADMIN);
    uint8_t type = admc.mode == ADMC_CONSOLE ? ST_ADMIN_CONSOLE : admc.mode == ADMC_MOUNT ? ST_ADMIN_MOUNT : ST_ADMIN;
    s->sessSetUint8(s, SI_SESSION_TYPE, type);
    InitializeSessionValues(s);
    admStreamInit(&admc.stream, admSessNextVerb, s);
    int rc = CheckSession(s, 0);
    if (rc != RC_OK) DisplayErrorMessage(rc);
    return rc;
}

void CloseServerSession(Sess_o* s)
{
    s->sessClose(s);
    s->sessTerminate(s);
    admStreamInit(&admc.stream, admSessNextVerb, s);
}

int ProcessCommandResponse(Sess_o* s)
{
    AdmRespConfig cfg{};
    int rows = 0, cols = 0;
    clUtGetScreenSize(&rows, &cols);
    bool live = admc.mode == ADMC_CONSOLE || admc.mode == ADMC_MOUNT;
    cfg.rows = live ? 0 : rows;
    cfg.columns = cols;
    cfg.redirected = admc.redirectlevel >= 0;
    cfg.paging = !admc.quietmode && !(admc.mode == ADMC_BATCH && admc.fileout);
    cfg.commaDelim = admc.commadelim;
    cfg.tabDelim = admc.tabdelim;
    cfg.displayMode = admc.displayMode;
    cfg.codeSet = s->sessGetUint8(s, SI_SERVER_CODEPAGE);
    AdmOutput out{writeOut, askPage, nullptr};
    admc.stream.ctx = s;
    // Cleared before each answer, since the test below would take an old error for a new one and
    // close a working session.
    admc.stream.recvError = 0;
    int rc = admProcessResponse(&admc.stream, &cfg, &out);
    CheckInterrupt();
    // Without a receive error the code belongs to the command alone, and the session stays open.
    if (admc.stream.recvError == 0) return rc;

    rc = admc.stream.recvError;
    RaiseMaxrc(rc);
    DisplayErrorMessage(rc);
    OutMsg(MSG_COMMAND_ENDED_RETURN_CODE, false, rc);
    OutMsg(MSG_SESSION_SERVER_CLOSED, false);
    CloseServerSession(s);
    if (admc.mode != ADMC_INTERACTIVE) ExitClient(s, admc.maxrc);
    return EstablishServerSession(s) == RC_OK ? rc : -1;
}

int SendCommandToServer(Sess_o* s, const char* text, int displayFlag, int confirmFlag)
{
    int rc = cuPing(s);
    CheckInterrupt();
    if (rc != RC_OK) {
        CloseServerSession(s);
        if (EstablishServerSession(s) != RC_OK) {
            RaiseMaxrc(rc);
            OutMsg(MSG_SESSION_SERVER_LOST_COULD_NOT_STARTED, false);
            return -1;
        }
    }
    char cmd[ADM_CMD_MAX];
    snprintf(cmd, sizeof cmd, "%s", text);
    size_t n = strlen(cmd);
    while (n > 0 && cmd[n - 1] == ' ') cmd[--n] = '\0';
    if (n == 0) return 0;
    const char* lead = cmd;
    while (*lead == ' ') ++lead;
    // "=" repeats the last command and is not stored itself, so it can be given again. Leading
    // blanks are skipped for this comparison only.
    if (strcmp(lead, "=") == 0) {
        if (!admc.lastcmd[0]) return 0;
        snprintf(cmd, sizeof cmd, "%s", admc.lastcmd);
    } else {
        snprintf(admc.lastcmd, sizeof admc.lastcmd, "%s", cmd);
    }
    if (admc.echoall || (displayFlag && (admc.mode == ADMC_BATCH || admc.macrolevel > 0)))
        OutMsg(MSG_8000, true, cmd);

    // Inside a macro the command goes out with commit 0 unless itemcommit is set; at macrolevel 0
    // it is 1.
    uint8_t commit = admc.macrolevel == 0 || admc.itemcommit ? 1 : 0;
    rc = cuAdmCmd(s, cmd, commit, (uint8_t)confirmFlag);
    CheckInterrupt();
    if (rc != RC_OK) {
        // Without displayFlag the caller gets the bare code: no message, no change to maxrc, and
        // the session is not reopened.
        if (!displayFlag) return rc;
        RaiseMaxrc(rc);
        DisplayErrorMessage(rc);
        CloseServerSession(s);
        return EstablishServerSession(s) == RC_OK ? rc : -1;
    }
    char verb[ADM_VERB_MAX + 1], t[NL_MSGBUF_LEN];
    admGetAToken(verb, cmd, 1, sizeof verb);
    // The word for halt comes from the message catalogue. Its answer is not read unless
    // confirmFlag is set.
    if (admMatchVerb(verb, MsgText(MSG_HALT, t), 4) && !confirmFlag) return -1;
    return ProcessCommandResponse(s);
}
