// The control block of zqvc: the one record of the program's state (loop
// and macro state, the session, the parsed command and its operands and
// command-line-only options, screen size), and the codes of its commands.
#pragma once
#include "console/cleditor.h"
#include "runtime/dates.h"
#include "runtime/timers.h"
#include "session/session.h"

#include <csignal>
#include <cstdint>
#include <cstdio>

// Command codes of the command table; 98 is a line that starts with ESC,
// 0 the empty result after a finished macro file.
enum : int {
    CMD_NONE = 0, CMD_ARCHIVE = 1, CMD_HELP = 2, CMD_INCREMENTAL = 3, CMD_RESTORE = 4,
    CMD_RETRIEVE = 5, CMD_SELECTIVE = 6, CMD_QUERY = 7, CMD_LOOP = 9, CMD_DELETE = 10,
    CMD_SET = 11, CMD_SCHEDULE = 12, CMD_MACRO = 24, CMD_CANCEL = 32, CMD_RESTART = 33,
    CMD_ESCAPE = 98, CMD_QUIT = 99,
};

constexpr int ZQVC_LINE_LEN     = 2048;   // command line with its zero byte
constexpr int ZQVC_TOKEN_LEN    = 1280;   // token with its zero byte
constexpr int ZQVC_VALUE_LEN    = 1279;   // option value with its zero byte
constexpr int ZQVC_MACRO_DEPTH  = 10;
constexpr int ZQVC_OPERAND_STEP = 20;
constexpr int ZQVC_DESC_KEPT    = 254;

struct SchedObj;

struct zqvcCB_t {
    void*       corrTable;          // server file-space table; none in this build yet
    int32_t     loopMode;
    int32_t     noMoreScrollPrompts;
    int32_t     verbose;
    int32_t     commandActive;
    int32_t     backupRunFlag;
    int32_t     messagesReady;
    Sess_o*     session;
    int32_t     command;
    int32_t     subcommand;
    int32_t     progressSetting;
    EditorObj*  editor;
    int32_t     cleanedUp;
    int32_t     canPrintInCleanUp;
    int16_t     preservePath;
    char**      operands;
    char        description[256];
    int32_t     operandCount;
    int32_t     operandCapacity;
    FILE*       macroFiles[ZQVC_MACRO_DEPTH];
    FILE*       input;
    int32_t     macroDepth;
    char        commandLine[ZQVC_LINE_LEN];
    nfDate      fromDate, toDate, pitDate;
    char        fromNode[65];
    char        fromOwner[65];
    int32_t     inactive, dirsOnly, filesOnly, latest, pick;
    int32_t     restartRestore;
    int32_t     detail;
    char        traceStatusMode;
    int32_t     fromDateGiven, toDateGiven, pitDateGiven;
    int32_t     ifNewer, deleteFiles, incrByDate, volInformation, noPrompt;
    SchedObj*   scheduler;
    zqSleepCallback_t sleepCallback;
    void*       sleepCallbackData;
    int32_t     stdoutRedirected;
    int32_t     screenRows, screenColumns;

    // Beyond the record: where parsing stands.
    int32_t     fullParseDone;      // the first full parse ran (the persistent block is saved)
    int32_t     lineFromArgs;       // commandLine holds the program's arguments
    int32_t     interactive;        // standard input is a terminal
    int32_t     argc;
    char**      argv;
};

extern zqvcCB_t zqvcCB;

// The signal that asked the program to end (0: none). The handler only
// sets it; the command loop, the editor and the prompts see it and the
// clean-up runs outside the handler.
extern volatile sig_atomic_t zqvcSignal;

void    InitZqvcCB(zqvcCB_t* cb);
Sess_o* GetSessionAddress();
