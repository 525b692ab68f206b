// The administrative client program zqvadmc: its process-wide state and
// the operations its modules share.
#pragma once
#include "admin/admparse.h"
#include "admin/admstream.h"
#include "session/loginhook.h"
#include "session/session.h"

#include <csignal>
#include <cstdio>

struct EditorObj;

enum : int { ADMC_BATCH = 0, ADMC_INTERACTIVE = 1, ADMC_CONSOLE = 2, ADMC_MOUNT = 3 };

struct AdmcState {
    int        mode = ADMC_INTERACTIVE;
    int        macrolevel = 0;
    int        redirectlevel = -1;
    int        fileopenrc = 0;
    bool       itemcommit = false;
    bool       fileout = false;
    bool       batchRedirectOutput = false;
    bool       justdoit = false;
    bool       echoall = false;
    bool       quietmode = false;
    bool       commadelim = false;
    bool       tabdelim = false;
    int        displayMode = 0;
    char       outfile[ADM_FILENAME_MAX + 1] = "";
    char       redirectfile[ADM_FILENAME_MAX + 1] = "";
    char       fullcmd[ADM_CMD_MAX] = "";
    char       lastcmd[ADM_CMD_MAX] = "";
    char       CommitCmd[30] = "";
    char       RollbackCmd[30] = "";
    Sess_o*    session = nullptr;
    int        maxrc = 0;
    int        macrorc = 0;
    FILE*      inmacro[ADM_MACRO_LEVELS] = {};
    char*      macrocmd[ADM_MACRO_LEVELS] = {};
    int        macroline[ADM_MACRO_LEVELS] = {};
    FILE*      outlist = nullptr;
    FILE*      redirectfileout = nullptr;
    EditorObj* editor = nullptr;
    bool       stdinRedirected = false;
    bool       inputEnded = false;   // end of standard input met in a dialogue
    AdmStream  stream{};
    char       identifier[33] = "";
    char       password[65] = "";
};
extern AdmcState admc;

// Set by the interrupt handler, which does nothing else.
extern volatile sig_atomic_t admcInterrupted;

// Output (zqvadmcout.cpp).
void OutText(const char* text, bool redirect);
void OutMsg(unsigned number, bool redirect, ...);
void DisplayErrorMessage(int rc);
[[noreturn]] void ExitClient(Sess_o* session, int rc);
[[noreturn]] void ExitClient2(Sess_o* session, int rc);
// Ends the program after an interrupt when one arrived.
void CheckInterrupt();
// The login hook: the administrator identifier and passwords asked on the
// terminal, the sign-on notices and summary.
int  admLoginHook(const loginRequest* request);
void RaiseMaxrc(int code);           // by magnitude, the signed code kept
void CloseRedirection(int level);    // closes one opened at level or deeper
int  OpenOutputFile(const char* path);
const char* MsgText(unsigned number, char* buf);   // the text of a message without inserts

// Command line and options (zqvadmcargs.cpp).
int  ProcessAllOptions(int argc, char** argv);
int  ParseCommandLine(int argc, char** argv);
void DisplayOptionErrMsg(int rc, unsigned lineNumber, const char* keyword, const char* lineText,
                         const char* fileName);
void DisplayProcessingOptions();

// Command loop (zqvadmcloop.cpp).
int  CommandModeProcessing(Sess_o* session);
int  ProcessCommand(Sess_o* session, char* text, int displayFlag);
int  ProcessMacro(const char* text);

// Server commands and sessions (zqvadmcsend.cpp).
int  SendCommandToServer(Sess_o* session, const char* text, int displayFlag, int confirmFlag);
int  ProcessCommandResponse(Sess_o* session);
int  EstablishServerSession(Sess_o* session);
void CloseServerSession(Sess_o* session);

// Platform hooks (zqvadmcplat.cpp).
int  InitializeEnvironment();
void SetBreakHandler();
[[noreturn]] void ExitProgram(int status);
void InitializeSessionValues(Sess_o* session);
void ConvertFileName(char* name);
