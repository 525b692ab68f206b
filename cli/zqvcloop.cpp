// Start-up, command loop and dispatch of zqvc.
#include "cli/zqvcloop.h"
#include "cli/clbackup.h"
#include "cli/cldelfs.h"
#include "cli/clhelp.h"
#include "cli/clquery.h"
#include "cli/clrestart.h"
#include "cli/cldelarch.h"
#include "cli/clqueryre.h"
#include "cli/clrestore.h"
#include "cli/clretrieve.h"
#include "cli/clschedcmd.h"
#include "cli/clstats.h"
#include "cli/clschedquery.h"
#include "cli/zqvcset.h"
#include "cli/clerror.h"
#include "cli/cltestmounts.h"
#include "console/clplatform.h"
#include "console/clprompt.h"
#include "console/clterm.h"
#include "cli/zqvccmdtab.h"
#include "cli/zqvcparse.h"
#include "jur/pskeyhit.h"
#include "jur/psdelay.h"
#include "jur/psidentity.h"
#include "jur/psprivilege.h"
#include "jur/pssignal.h"
#include "engine/clientinit.h"
#include "messages/msgnames.h"
#include "runtime/filesubsys.h"
#include "runtime/instrument.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/msgout.h"
#include "runtime/options/opterror.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_token.h"
#include "runtime/trace.h"
#include "session/sesscontrol.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <unistd.h>

// Runs the program from start-up to exit around the one control block zqvcCB. zqcmain calls
// zqcInit, which reads the options, parses the first command and creates the session, and then
// zqcLoop, which hands the parsed command to DoFunc and parses the next line while loop mode or a
// macro file lasts. SCHEDULE goes to ZqcSchedule instead, and scheduled command text enters
// through schCallBack, which uses the same parser and DoFunc. A first signal only sets zqvcSignal;
// checkSignal, called between steps, then ends the program through clcSignalCleanUp, while
// ordinary ends use ZqcNormalCleanUp.
zqvcCB_t zqvcCB;
volatile sig_atomic_t zqvcSignal = 0;

namespace {

optError* optErr = nullptr;
int schedulerCall = 0;   // inside schCallBack

// Start-up failures before the message repository is open.
[[noreturn]] void critical(int line)
{
    std::fprintf(stderr, "CRITICAL ERROR: unable to allocate memory for Oryx initialization.\n");
    std::fprintf(stderr, "                file (%s), line (%d)\n", "zqc", line);
    zqvFreeMemoryList();
    clUtExit(-1);
}

[[noreturn]] void optionFailure()
{
    // Reported before the clean-up, which deletes optErr and closes the messages.
    ReportOptionError(optErr->rc, (int)optErr->lineNumber, optErr->keyword, optErr->line, optErr->file);
    ZqcNormalCleanUp(&zqvcCB);
    clUtExit(-1);
}

bool stdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

// Filled by the first clcParseCmdLine call in zqcInit and read through preValue; the row with the
// null keyword ends the search.
clPreScanRow clcLocalOptions[] = {
    { "OPTFILE", "", 0, 7 },  { "USELARGEBUFFERS", "", 0, 6 }, { "LARGECOMMBUFFERS", "", 0, 8 },
    { "TRACEMAX", "", 0, 6 }, { "TRACEFILE", "", 0, 7 },       { "CLUSTERNODE", "", 0, 7 },
    { "NODENAME", "", 0, 3 }, { nullptr, "", 0, 0 },
};

char* preValue(const char* name)
{
    for (clPreScanRow* e = clcLocalOptions; e->keyword; e++)
        if (std::strcmp(e->keyword, name) == 0) return e->found ? e->value : nullptr;
    return nullptr;
}

// One pre-scanned option through the option object, as from the command line.
int storePreScanned(optionObject* obj, const char* keyword, char* value)
{
    char kw[32];
    std::snprintf(kw, sizeof kw, "%s", keyword);
    return obj->optValidateOption(obj, value, kw, 0, 1, SRC_APPL);
}

void traceOperands(zqvcCB_t* cb)
{
    if (!Trace[TR_GENERAL]) return;
    trPrint("\nCommand line operands are:\n");
    // Operands that clcOperandIsSecret marks are masked, so their text stays out of the trace.
    for (int i = 0; i < cb->operandCount; i++)
        trPrint("\toperand[%d] is '%s'\n", i, clcOperandIsSecret(i) ? "****" : cb->operands[i]);
}

// The end of the program when the parse stopped because a signal came.
void checkSignal()
{
    // Does not return once a signal is recorded, because clcSignalCleanUp ends the process;
    // callers go on only when there was none.
    if (zqvcSignal) clcSignalCleanUp();
}

}  // namespace

void InitZqvcCB(zqvcCB_t* cb)
{
    // Zero is the default for fields not set below. This wipes argc and argv too, so they have to
    // be stored after the call.
    std::memset(cb, 0, sizeof *cb);
    cb->verbose = 1;
    cb->progressSetting = 8;
    cb->canPrintInCleanUp = clUtCanPrintInCleanUp();
    cb->preservePath = 1;
    cb->input = stdin;
    cb->traceStatusMode = 'g';
    cb->sleepCallback = clcSleepCallbackFunc;
    cb->sleepCallbackData = cb;
    cb->stdoutRedirected = clUtIsStdoutRedirected();
    clUtGetScreenSize(&cb->screenRows, &cb->screenColumns);
    cb->interactive = stdinIsTerminal();
}

Sess_o* GetSessionAddress() { return zqvcCB.session; }

// The low 16 bits are kept as a signed value, so 65535 becomes -1. The parent process sees just
// the low byte, and a failure must not look like success there: 256 has a low byte of 0 and is
// turned into -1, seen as 255.
int clcExitStatus(int rc)
{
    int status = (int)(int16_t)(uint16_t)(rc & 0xFFFF);
    if (rc != 0 && (status & 0xFF) == 0) status = -1;   // the system would report 0
    return status;
}

// Works inside a signal handler, so the first signal is only recorded; checkSignal does the rest
// later, where memory and streams may be used. sig must be nonzero, since 0 stands for no signal.
void CleanUp(int sig)
{
    if (zqvcSignal) {
        // A second signal while the first is handled: end now.
        psEmergencyRestore();
        // _exit skips the atexit functions and the flushing of streams, which must not run inside
        // a handler.
        _exit(255);
    }
    zqvcSignal = sig;
}

void clcSignalCleanUp()
{
    zqvcCB_t* cb = &zqvcCB;
    clUtCleanUp();   // the clean-up runs whole
    if (!cb->cleanedUp) {
        if (cb->messagesReady && cb->canPrintInCleanUp) {
            nlfprintf(stderr, MSG_PROGRAM_INTERRUPTED_SESSION_ENDED);
            TRACE(TR_GENERAL, "CleanUp: Process Interrupted!!  Severing connection. (break) \n");
        }
        if (cb->session && cb->session->sessIsSignedOn(cb->session)) cb->session->sessClose(cb->session);
        // What the interrupted command did so far (printed only: the session is closed).
        if (cb->commandActive && cb->messagesReady && cb->canPrintInCleanUp)
            clsReportStats(&zqvcStats, nullptr, cb->command);
        EndEditor(cb->editor);
        cb->editor = nullptr;
        if (cb->session) {
            cb->session->sessTerminate(cb->session);
            delete_SessionObject(cb->session);
            cb->session = nullptr;
        }
        if (cb->operands) {
            clcFreeOperands();
            zqvFree(cb->operands, __FILE__, __LINE__);
            cb->operands = nullptr;
        }
        psCleanUpatExit();
        optDeleteProcessObject();
        mpDestroyAll();
        zqvFreeMemoryList();
        cb->cleanedUp = 1;
    }
    clUtExit(-1);
}

void ZqcNormalCleanUp(zqvcCB_t* cb)
{
    // Turns a second call into a no-op, so failure paths and the normal end can both come here.
    if (cb->cleanedUp) return;
    EndEditor(cb->editor);
    cb->editor = nullptr;
    // The session is still null when zqcInit stops before creating it. Otherwise the order is
    // close, terminate, delete, and a session that is not signed on skips the close.
    if (cb->session) {
        if (cb->session->sessIsSignedOn(cb->session)) cb->session->sessClose(cb->session);
        cb->session->sessTerminate(cb->session);
        delete_SessionObject(cb->session);
        cb->session = nullptr;
    }
    for (int i = cb->macroDepth - 1; i >= 0; i--) {
        if (cb->macroFiles[i]) std::fclose(cb->macroFiles[i]);
        cb->macroFiles[i] = nullptr;
    }
    cb->macroDepth = 0;
    if (cb->operands) {
        clcFreeOperands();
        zqvFree(cb->operands, __FILE__, __LINE__);
        cb->operands = nullptr;
    }
    if (optErr) delete_optError(optErr);
    optErr = nullptr;
    FileSubsystemTerm();
    psCleanUpatExit();
    optDeleteProcessObject();
    trClose();
    delete_TraceObject();
    // Cleared before nlterm, so that code testing messagesReady prints nothing once the messages
    // are gone.
    cb->messagesReady = 0;
    nlterm();
    clUtCleanUp();
    zqClientCleanUp();
    cb->cleanedUp = 1;
}

// Returns 0 or ends the program. The command line is parsed twice: first a pre-scan for the few
// options needed before the options files are read, then in full after the user options file. The
// system file and the user check follow, and the session comes last, so it is built from the
// finished options.
int zqcInit(int argc, char** argv, const zqClientHooks* hooks)
{
    zqvcCB_t* cb = &zqvcCB;
    cb->argc = argc;
    cb->argv = argv;
    if (zqProgramInit(hooks) == RC_NO_MEMORY) critical(__LINE__);
    NlsGlobalObject* nlsObj = getNlsGlobalObjectHandle();
    if (!nlsObj || !nlsObj->nlsInfoP) critical(__LINE__);
    optErr = new_optError();
    if (!optErr) critical(__LINE__);
    if (new_TraceObject() == RC_NO_MEMORY) critical(__LINE__);
    clUtPreInitialize(argc, argv, CleanUp);
    psSetStopFlag(&zqvcSignal);

    clTestMountTable();
    FileSubsystemInit();
    InitZqvcCB(cb);
    // Stored again because InitZqvcCB cleared the whole block.
    cb->argc = argc;
    cb->argv = argv;

    optionObject* obj = optNewProcessObject(ctCLBackup);   // the process's object
    if (!obj) critical(__LINE__);
    obj->optEnvVarInit(obj);
    clientOptions* o = obj->optGetOptionP(obj);

    // Messages are opened with the language known so far, since errors in the command line and the
    // options file need them. They are opened again after the user file, which may have changed
    // the language.
    if (nlinit(o->language, 10, o->error_log) != 0) {
        ZqcNormalCleanUp(cb);
        clUtExit(11);
    }
    cb->messagesReady = 1;
    trReset();

    // The options the command line gives before any options file is read.
    int rc = clcParseCmdLine(argc, argv, clcLocalOptions);
    if (rc != 0) {
        ZqcNormalCleanUp(cb);
        clUtExit(clcExitStatus(rc));
    }
    int largeBuffers = UT_TOGGLE_NONE;
    // LARGECOMMBUFFERS wins when both are given. The toggle is parsed from a copy, which leaves
    // the table row as it was.
    char* lb = preValue("LARGECOMMBUFFERS") ? preValue("LARGECOMMBUFFERS") : preValue("USELARGEBUFFERS");
    if (lb) {
        char copy[CL_VALUE_LEN];
        std::snprintf(copy, sizeof copy, "%s", lb);
        largeBuffers = utilParseToggle(copy, 1, 0);
    }
    // Trace options are stored before the first options file is read, so that tracing can already
    // cover the reading. A refused value does not stop start-up here.
    for (const char* kw : { "TRACEMAX", "TRACEFILE" }) {
        char* v = preValue(kw);
        if (!v) continue;
        if (storePreScanned(obj, kw, v) != 0) trReset();
        else if (std::strcmp(kw, "TRACEFILE") == 0)
            std::snprintf(o->traceFileName, sizeof o->traceFileName, "%.*s",
                          (int)sizeof o->traceFileName - 1, v);
    }
    char userFile[OPT_LONGPATH_LEN] = "";
    bool named = false;
    if (char* v = preValue("OPTFILE")) {
        std::snprintf(o->optFileName, sizeof o->optFileName, "%s", v);
        std::snprintf(userFile, sizeof userFile, "%s", v);
        named = true;
    }
    if (char* v = preValue("CLUSTERNODE")) {
        if (storePreScanned(obj, "CLUSTERNODE", v) != 0) trReset();
        else obj->optSetPreparsedClusterNode(obj);
    }
    if (char* v = preValue("NODENAME")) {
        if (storePreScanned(obj, "NODENAME", v) != 0) trReset();
        else obj->optSetPreparsedNodename(obj);
    }

    rc = obj->optProcessOptions(obj, OPT_FILE_USER, userFile, SRC_FILE, optErr);
    // With OPTFILE named and a terminal present, the user is told, the name is cleared and the
    // options are processed once more; without a terminal the run ends. A failure without OPTFILE,
    // or in the second attempt, ends in optionFailure.
    if (rc != 0 && named) {
        nlfprintf(stderr, MSG_OPTIONS_FILE_COULD_NOT_OPENED_1838, userFile);
        if (!cb->interactive) {
            // An unattended run must not go on with other options than it named.
            nlfprintf(stderr, MSG_OPTIONS_FILE_NAMED_OPTFILE_CANNOT_OPENED);
            ZqcNormalCleanUp(cb);
            clUtExit(-1);
        }
        nlfprintf(stderr, MSG_DEFAULT_USER_OPTIONS_FILE);
        std::fputs("\n\n", stderr);
        userFile[0] = '\0';
        o->optFileName[0] = '\0';
        rc = obj->optProcessOptions(obj, OPT_FILE_USER, userFile, SRC_FILE, optErr);
    }
    if (rc != 0) optionFailure();

    // Applied after the user file, so that the value from the command line replaces the one in the
    // file.
    if (largeBuffers != UT_TOGGLE_NONE) o->LargeCommBufSize = largeBuffers;
    // Off while the messages are reopened, and it stays off for the clean-up if nlinit fails.
    cb->messagesReady = 0;
    if (nlinit(o->language, 50, o->error_log) != 0) {
        ZqcNormalCleanUp(cb);
        clUtExit(13);
    }
    cb->messagesReady = 1;

    nlprintf(MSG_BACKUP_ARCHIVE_COMMAND_LINE, 3, 1, 0, 8, "");
    if (StartEditor(&cb->editor, clUtUseFget()) != 0) {
        nlfprintf(stderr, MSG_NOT_ENOUGH_MEMORY_GO);
        std::fputc('\n', stderr);
        ZqcNormalCleanUp(cb);
        clUtExit(11);
    }
    clUtPostInitialize();

    rc = clcParseCmdLine(argc, argv, nullptr);
    if (rc != 0) {
        clUtExitingNotification();
        // A parse stopped by a signal ends here; the lines below serve ordinary parse errors.
        checkSignal();
        ZqcNormalCleanUp(cb);
        clUtExit(clcExitStatus(rc));
    }
    // Decided only now because the choice needs cb->command, which the full parse fills.
    if (cb->command != CMD_SCHEDULE) pkInstallSignalHandler(SIGHUP, CleanUp);
    else pkInstallSignalHandler(SIGHUP, SIG_IGN);   // a scheduler outlives the log-in session

    char sysFile[OPT_LONGPATH_LEN] = "";
    rc = obj->optProcessOptions(obj, OPT_FILE_SYSTEM, sysFile, SRC_FILE, optErr);
    if (rc != 0) optionFailure();
    if (obj->optCheckUser(obj) != RC_OPT_USER_ALLOWED) {
        nlfprintf(stderr, MSG_NOT_ALLOWED_USE_PROGRAM);
        ZqcNormalCleanUp(cb);
        clUtExit(-1);
    }
    cb->session = new_SessionObject(o);
    if (!cb->session) {
        nlfprintf(stderr, MSG_NOT_ENOUGH_MEMORY_GO);
        std::fputc('\n', stderr);
        ZqcNormalCleanUp(cb);
        clUtExit(11);
    }
    char owner[PS_ID_NAME_LEN] = "";
    psGetOwner(owner);
    cb->session->sessSetString(cb->session, SI_OWNER, std::strcmp(owner, "root") == 0 ? "" : owner);
    // The server's file-space table arrives with file access; none yet.
    cb->corrTable = nullptr;
    if (cb->command != CMD_LOOP) cb->session->sessSetBool(cb->session, SI_NO_AUTH_RETRY, bTrue);
    return 0;
}

void LoopCleanUp()
{
    zqvcCB_t* cb = &zqvcCB;
    Sess_o* s = cb->session;
    cb->description[0] = '\0';
    // Makes the session's own node and owner the source again, so that FROMNODE or FROMOWNER of
    // one command does not carry over to the next. The texts are copied first because they come
    // from the session that is about to be changed.
    if (s) {
        char node[65], owner[65];
        std::snprintf(node, sizeof node, "%s", s->sessGetString(s, SI_NODE_NAME));
        std::snprintf(owner, sizeof owner, "%s", s->sessGetString(s, SI_OWNER));
        s->sessSetString(s, SI_FROM_NODE, node);
        s->sessSetString(s, SI_FROM_OWNER, owner);
    }
    cb->noMoreScrollPrompts = 0;
    // Releases the operands but keeps the array for the next parse; the two clean-ups free the
    // array as well.
    if (cb->operands) clcFreeOperands();
    if (Trace[TR_INSTR]) trInstrReset();
}

// Only opens the file and makes it the current input; its lines run later, as clcParseCmdLine
// reads them. The refusals return before the control block is changed.
int ZqcMacro()
{
    zqvcCB_t* cb = &zqvcCB;
    // Ten open files fill slots 0 to 9; an eleventh would be stored past the end of macroFiles.
    if (cb->macroDepth >= ZQVC_MACRO_DEPTH) {
        nlfprintf(stderr, MSG_MACRO_FILES_NOT_NESTED);
        return -1;
    }
    if (cb->operandCount < 1 || !cb->operands[0]) {
        nlprintf(MSG_COMMAND_NEEDS_FILE_NAME);
        return -1;
    }
    // The e closes the descriptor on exec, so programs started later do not inherit the macro
    // file.
    FILE* f = std::fopen(cb->operands[0], "re");
    if (!f) {
        nlprintf(MSG_MACRO_FILE_COULD_NOT_OPENED, cb->operands[0]);
        return -1;
    }
    cb->macroFiles[cb->macroDepth++] = f;
    cb->input = f;
    return 0;
}

int DoFunc(zqvcCB_t* cb)
{
    if (Trace[TR_INSTR_CLIENT] || Trace[TR_INSTR_CLIENT_DETAIL]) trPrintInstr(0);
    // Asked once, so the start and finish messages stay paired even if the answer changes while
    // the command runs.
    bool schedMsgs = schedRunMessagesOn(cb);
    if (schedMsgs) schedRunMessage(cb, MSG_SCHEDULED_RUN_STARTED);
    // While this is set, clcSignalCleanUp prints the statistics gathered so far. The reset that
    // follows keeps the numbers of an earlier command out of them.
    cb->commandActive = 1;
    clsResetStats(&zqvcStats);
    int rc = 0;
    switch (cb->command) {
    case CMD_QUIT: cb->loopMode = 0; break;
    case CMD_ESCAPE:
        nlprintf(MSG_ESCAPE_KEY_LEAVES_COMMAND);
        if (CheckResp(MSG_ESCAPE_KEY_LEAVES_COMMAND) == 1) cb->loopMode = 0;
        nlprintf(MSG_NEWLINE_11326);
        break;
    case CMD_LOOP: cb->loopMode = 1; break;
    case CMD_MACRO: rc = ZqcMacro(); break;
    case CMD_HELP: rc = Help(1); break;
    case CMD_SET: rc = ZqcSetTop(cb); break;
    case CMD_INCREMENTAL: rc = ZqcIncrBack(cb->session); break;
    case CMD_SELECTIVE: rc = ZqcSelBack(cb->session); break;
    case CMD_ARCHIVE: rc = ZqcArchive(cb->session); break;
    case CMD_RESTORE: rc = ZqcRestore(cb->session); break;
    case CMD_RETRIEVE: rc = ZqcRetrieve(cb->session); break;
    case CMD_QUERY: rc = cb->subcommand == SUB_RESTORE ? QueryRE() : ZqcQueryTop(); break;
    case CMD_DELETE: rc = ZqcDeleteTop(cb); break;
    case CMD_CANCEL: rc = ZqcCancelTop(cb); break;
    case CMD_RESTART: rc = ZqcRestartTop(cb); break;
    // Codes without a case, such as CMD_NONE, do nothing and leave rc at 0.
    default: break;
    }
    // A signal stopped the command: its partial statistics are printed by
    // the clean-up, never sent.
    checkSignal();
    if (schedMsgs) schedRunMessage(cb, MSG_SCHEDULED_RUN_STARTED_FINISHED);
    // These are the five commands clsReportStats handles. The messages around the report appear
    // even when the report prints nothing because the counters are zero.
    bool stats = cb->command == CMD_INCREMENTAL || cb->command == CMD_SELECTIVE || cb->command == CMD_ARCHIVE ||
                 cb->command == CMD_RESTORE || cb->command == CMD_RETRIEVE;
    if (schedMsgs && stats) schedRunMessage(cb, MSG_STATISTICS_SCHEDULED_RUN_STARTED);
    clsReportStats(&zqvcStats, cb->session, cb->command);
    if (schedMsgs && stats) schedRunMessage(cb, MSG_END_STATISTICS_SCHEDULED_RUN);
    cb->commandActive = 0;
    return (int)(int16_t)(uint16_t)(rc & 0xFFFF);
}

// The first command was parsed by zqcInit, so a round runs its command before it parses the next.
// The exit status is that of the last command run; earlier failures do not show in it.
int zqcLoop(int argc, char** argv)
{
    zqvcCB_t* cb = &zqvcCB;
    int result = 0;
    do {
        checkSignal();
        if (!cb->fromNode[0]) {
            clientOptions* o = optGetThreadOptionP();
            if (o) std::snprintf(cb->fromNode, sizeof cb->fromNode, "%s", o->machineName);
        }
        traceOperands(cb);
        clientOptions* o = optGetThreadOptionP();
        if (o && o->tcpDebug) nlprintf(MSG_TCP_IP_DEBUGGING);
        if (cb->command == CMD_SCHEDULE) result = ZqcSchedule(cb);
        else result = DoFunc(cb);
        if (Trace[TR_INSTR_CLIENT]) trPrintInstr(5);
        if (Trace[TR_INSTR_CLIENT_DETAIL] && cb->command != CMD_LOOP && cb->command != CMD_QUIT &&
            cb->command != CMD_SCHEDULE)
            trPrintInstrDetail(19);
        checkSignal();
        if (cb->loopMode || cb->macroDepth > 0) {
            // Has to precede the parse, which stores the next command's operands and options in
            // the fields cleared here.
            LoopCleanUp();
            // Empty lines and refused lines are read again.
            while (clcParseCmdLine(argc, argv, nullptr) != 0) checkSignal();
            checkSignal();
        } else {
            break;
        }
    } while (true);
    clUtExitingNotification();
    ZqcNormalCleanUp(cb);
    return clcExitStatus(result);
}

// Runs one scheduled command and, if it opens macro files, their lines too, then returns the last
// result. Loop mode is off meanwhile and restored at the end, so LOOP or QUIT inside a schedule
// does not change the caller's mode.
int schCallBack(const char* commandText)
{
    zqvcCB_t* cb = &zqvcCB;
    TRACE(TR_GENERAL, "Arrived at zqc callback, cmd = %s\n", commandText);
    int depthBefore = cb->macroDepth;
    schedulerCall = 1;
    clcSetSchedulerLine(commandText);
    int saved = cb->loopMode;
    cb->loopMode = 0;
    int rc = clcParseCmdLine(0, nullptr, nullptr);
    // Withdrawn before macro lines are parsed, so that the parser does not take the schedule's
    // text again.
    clcSetSchedulerLine(nullptr);
    if (rc == 0) {
        if (!cb->fromNode[0] && cb->session)
            std::snprintf(cb->fromNode, sizeof cb->fromNode, "%s", cb->session->sessGetString(cb->session, SI_NODE_NAME));
        rc = DoFunc(cb);
    }
    LoopCleanUp();
    // Goes on after 0 and after 4, the code for a command that reached its end with objects
    // failed; other codes stop the macro. With depthBefore 0, a MACRO command raises the depth to
    // 1, and the loop runs until the end of the file brings it back to 0.
    while ((rc == 0 || rc == 4) && cb->macroDepth > depthBefore) {
        int p = clcParseCmdLine(0, nullptr, nullptr);
        if (p == 1) continue;
        if (p != 0) { rc = p; break; }
        if (cb->command == CMD_NONE) continue;   // a macro file ended
        rc = DoFunc(cb);
        LoopCleanUp();
    }
    // Macro files a schedule opened never outlive its call: the next
    // schedule's command is its own text, not a stale macro line.
    while (cb->macroDepth > depthBefore) {
        std::fclose(cb->macroFiles[cb->macroDepth - 1]);
        cb->macroFiles[--cb->macroDepth] = nullptr;
    }
    // Input returns to the macro that was open before the call, or to standard input.
    cb->input = cb->macroDepth > 0 ? cb->macroFiles[cb->macroDepth - 1] : stdin;
    cb->loopMode = saved;
    schedulerCall = 0;
    return rc;
}

int clcSleepCallbackFunc(int phase, zqTimer_t* timer, void* controlBlock)
{
    zqvcCB_t* cb = (zqvcCB_t*)controlBlock;
    if (phase < 0 || phase > 5) return RC_CONTINUE;
    // A signal to end the program ends a sleep; the command loop cleans up.
    if (phase == 1 && zqvcSignal) return RC_USER_ABORT;
    if (phase == 5) {
        psSuspendCPU(1);
        return RC_CONTINUE;
    }
    // With redirected output or verbose off, phases 0 to 3 end here and phase 4 still reaches the
    // switch. The signal test stands above this, so it works in such runs too.
    if (cb->stdoutRedirected || !cb->verbose) {
        if (phase <= 3) return RC_CONTINUE;
    }
    switch (phase) {
    case ZQ_SLEEP_BEGIN: nlprintf(MSG_WAITING_NEXT_SCHEDULE_PRESS); break;
    case ZQ_SLEEP_POLL: {
        char key;
        if (psKeyhit(&key) && (key == 'q' || key == 'Q')) return RC_USER_ABORT;
        return RC_CONTINUE;
    }
    case ZQ_SLEEP_POLLED: {
        uint32_t h, m, s;
        zqFormatTime(zqTimeRemaining(timer), &h, &m, &s);
        char text[NL_MSGBUF_LEN];
        int n = nlsprintf(text, MSG_TIME_LEFT, (int)h, (int)m, (int)s);
        std::fputs(text, stdout);
        // Backspaces move the cursor to the start of the text, so the next countdown overwrites
        // it: 20 characters need 20 backspaces.
        for (int i = 0; i < n; i++) std::fputc('\b', stdout);
        break;
    }
    case ZQ_SLEEP_STOPPED: nlprintf(MSG_NEWLINE_11347); break;
    default: break;
    }
    // Text without a newline would otherwise wait in the buffer of a line-buffered terminal.
    std::fflush(stdout);
    return RC_CONTINUE;
}

int zqcmain(int argc, char** argv, const zqClientHooks* hooks)
{
    int rc = zqcInit(argc, argv, hooks);
    if (rc != 0) return rc;
    return zqcLoop(argc, argv);
}
