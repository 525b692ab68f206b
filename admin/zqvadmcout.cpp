// Output routing of zqvadmc: the terminal, the output file and the file of
// the current redirection; the return-code messages; the program's exit.
#include "admin/admrcmsg.h"
#include "admin/zqvadmc.h"
#include "console/cleditor.h"
#include "jur/psprivilege.h"
#include "messages/msgnames.h"
#include "runtime/msgform.h"
#include "runtime/msgout.h"
#include "runtime/msgrepo.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Holds the program state shared by the command line, the loop and the exit path, and routes text
// by it. OutMsg() formats a numbered message and hands it to OutText(), which picks the
// redirection file, or else the terminal and the output file. CloseRedirection() and
// OpenOutputFile() change that routing. ExitClient() and ExitClient2() release what the state
// still holds before the program ends.
AdmcState admc;
volatile sig_atomic_t admcInterrupted = 0;

constexpr size_t OUTMSG_MAX = 1552;

void OutText(const char* text, bool redirect)
{
    // Redirected text goes to that file alone, neither to the terminal nor to the output file.
    // Callers pass false for messages that must not land there.
    if (redirect && admc.redirectlevel >= 0 && !admc.batchRedirectOutput && admc.redirectfileout) {
        fputs(text, admc.redirectfileout);
        return;
    }
    // Quiet mode silences the terminal, and so does a batch run with an output file.
    if (!admc.quietmode && !(admc.mode == ADMC_BATCH && admc.fileout)) {
        fputs(text, stdout);
        fflush(stdout);
    }
    if (admc.fileout && admc.outlist) fputs(text, admc.outlist);
}

void OutMsg(unsigned number, bool redirect, ...)
{
    char buf[NL_MSGBUF_LEN];
    va_list args;
    va_start(args, redirect);
    nlvsprintf(buf, number, args);
    va_end(args);
    buf[OUTMSG_MAX - 1] = '\0';
    OutText(buf, redirect);
}

const char* MsgText(unsigned number, char* buf)
{
    nlsprintf(buf, number);
    return buf;
}

void DisplayErrorMessage(int rc)
{
    unsigned msg = admRcMessage(rc);
    if (msg) OutMsg(msg, false);
}

void RaiseMaxrc(int code)
{
    // Compares absolute values but stores the code with its sign: after 4, a -8 becomes -8.
    if (std::abs(code) > std::abs(admc.maxrc)) admc.maxrc = code;
}

void CloseRedirection(int level)
{
    // A redirection opened below the given level is kept: with redirectlevel 0 and level 1,
    // nothing is closed.
    if (admc.redirectlevel < 0 || admc.redirectlevel < level) return;
    if (!admc.batchRedirectOutput && admc.redirectfileout) {
        fclose(admc.redirectfileout);
        admc.redirectfileout = nullptr;
    }
    admc.redirectlevel = -1;
}

int OpenOutputFile(const char* path)
{
    admc.outlist = fopen(path, "w");
    if (!admc.outlist) {
        // Cleared before the message, or OutText() would hold it back from the terminal in a batch
        // run.
        admc.fileout = false;
        OutMsg(MSG_OUTPUT_FILE_COULD_NOT_OPENED, false, path);
        return 8;
    }
    setvbuf(admc.outlist, nullptr, _IONBF, 0);
    return 0;
}

static void admcCloseAll(Sess_o* session)
{
    if (admc.editor) {
        EndEditor(admc.editor);
        admc.editor = nullptr;
    }
    if (session) {
        CloseServerSession(session);
        delete_SessionObject(session);
        admc.session = nullptr;
    }
    psCleanUpatExit();
}

void ExitClient(Sess_o* session, int rc)
{
    admcCloseAll(session);
    OutText("\n", false);
    OutMsg(MSG_HIGHEST_RETURN_CODE, false, rc);
    OutText("\n", false);
    // Closed after the last message, so the output file also receives the highest return code.
    if (admc.outlist) fclose(admc.outlist);
    admc.outlist = nullptr;
    admc.fileout = false;
    nlterm();
    ExitProgram(rc);
}

void ExitClient2(Sess_o* session, int rc)
{
    admcCloseAll(session);
    if (admc.outlist) fclose(admc.outlist);
    admc.outlist = nullptr;
    ExitProgram(rc);
}

// A break merely sets the flag; the program leaves at the points that call this, not in the middle
// of other work.
void CheckInterrupt()
{
    if (!admcInterrupted) return;
    OutText("\n", false);
    OutMsg(MSG_PROGRAM_INTERRUPTED, false);
    ExitClient(admc.session, admc.maxrc);
}
