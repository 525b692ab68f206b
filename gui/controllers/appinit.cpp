// The start-up sequence, the option steps and the exit sequence.
#include "gui/controllers/appinit.h"
#include "gui/controllers/appstate.h"
#include "gui/controllers/help.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/soup.h"
#include "gui/controllers/tracectl.h"
#include "gui/controllers/winseam.h"
#include "jur/psinit.h"
#include "jur/psprivilege.h"
#include "jur/psidentity.h"
#include "messages/msgnames.h"
#include "runtime/filesubsys.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/msgrepo.h"
#include "runtime/retcodes.h"
#include "runtime/sysinfo.h"
#include "runtime/trace.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optobject.h"
#include "runtime/options/opttypes.h"
#include "session/sesscontrol.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

// Brings the client from process start to a signed-on session and takes it down again.
// cgInitializeApplication sets up state, handlers and the start-up box, lets cgInitializeOptions
// build the option object, then creates the session and checks it. cgInitializeOptions reads the
// command line twice, around the user options file, and savedPassword carries the password from
// one pass to the next. Failures in the option steps end the process, while a failed session check
// is returned to the caller. The objects made on the way are kept in gSoup, where
// cgPrepareToExitApplication finds them and releases them once.
cgSoup_t gSoup;
short    is_Opt_File_Specified;
char     User_Opt_File_Path[OPT_LONGPATH_LEN];

namespace {

constexpr int MSG_MODE_VERBOSE = 4;

// The command line's password between the two passes: argv no longer holds it.
char savedPassword[APP_ARG_LEN];
bool passwordSaved;
bool exitDone;

// The match is case-sensitive, so callers pass a keyword already in capitals. With full "PASSWORD"
// and least 3, "PASS" matches, "PA" is too short and "PASSWORDS" is too long.
bool abbrev(const char* word, const char* full, size_t least)
{
    size_t n = std::strlen(word);
    return n >= least && n <= std::strlen(full) && std::strncmp(word, full, n) == 0;
}

// The argument as it may be shown: a password's value never is.
std::string shown(const char* arg, bool password)
{
    if (!password) return arg;
    const char* eq = std::strchr(arg, '=');
    // The text up to and including '=' is kept, so "-PASSWORD=abc" is shown as
    // "-PASSWORD=********"; the fixed mask does not give away the length.
    return eq ? std::string(arg, size_t(eq - arg + 1)) + "********" : arg;
}

int refuse(const char* arg, bool password, int rc)
{
    nlfprintf(stderr, MSG_GUI_ARGUMENT_NOT_VALID, shown(arg, password).c_str());
    return rc;
}

optionObject* options() { return optGetThreadOptionObjectP(); }
clientOptions* record() { return options() ? optGetOptionP(options()) : nullptr; }

// The option-error exit.
[[noreturn]] void optionFailure(optError* err, const char* file)
{
    // A file name already recorded in err is kept; the caller's name only fills an empty one, so
    // that the report can name a file.
    if (!err->file[0]) std::snprintf(err->file, sizeof err->file, "%s", file);
    DcgAppInitAndCleanup::cgReportOptionError(err);
    int rc = err->rc;
    ciExitApplication(rc);
}

}   // namespace

int DcgAppInitAndCleanup::cgDropPrivileges(char** argv)
{
    return psInitialization(argv);
}

int DcgAppInitAndCleanup::cgParseCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        char work[APP_ARG_LEN];
        size_t len = std::strlen(arg);
        const char* eq = std::strchr(arg, '=');
        size_t kwLen = eq ? size_t(eq - arg) : len;
        char keyword[APP_ARG_LEN] = "";
        for (size_t k = 0; k < kwLen && k + 1 < sizeof keyword; k++)
            keyword[k] = char(std::toupper((unsigned char)arg[k]));
        // This is decided before the length check, so that even an overlong password argument is
        // masked when it is refused.
        bool password = abbrev(keyword[0] == '-' ? keyword + 1 : keyword, "PASSWORD", 3);
        // Beyond this point an argument has at most 79 characters, so the copies into work and kw
        // cannot be cut short.
        if (len >= APP_ARG_LEN) return refuse(arg, password, RC_INVALID_OPTION);

        std::snprintf(work, sizeof work, "%s", eq ? eq + 1 : "");
        if (password && passwordSaved && !work[0]) {
            // The second pass: argv was wiped by the first.
            std::snprintf(work, sizeof work, "%s", savedPassword);
        }
        TRACE(TR_GENERAL, "Argument %d is: '%s'", i, keyword);
        if (work[0]) TRACE(TR_GENERAL, "   value: %s\n", password ? "********" : work);
        else TRACE(TR_GENERAL, "\n");

        if (keyword[0] != '-') return refuse(arg, password, RC_INVALID_OPTION);
        const char* name = keyword + 1;
        // This is acted on here and never reaches the option object; "-NOT" is the shortest form
        // accepted.
        if (abbrev(name, "NOTRACE", 3)) {
            trReset();
            continue;
        }
        if (password) {
            // For "-PASSWORD=abc" the first pass saves "abc" and then zeroes it in argv, leaving
            // "-PASSWORD=". The second pass therefore finds an empty value, has already filled
            // work from savedPassword above, and erases the saved copy here. Saving must come
            // before the wipe.
            if (eq && !passwordSaved) {
                std::snprintf(savedPassword, sizeof savedPassword, "%s", eq + 1);
                passwordSaved = true;
                std::memset(argv[i] + (eq - arg) + 1, 0, std::strlen(eq + 1));
            } else if (passwordSaved) {
                explicit_bzero(savedPassword, sizeof savedPassword);
                passwordSaved = false;
            }
        }

        optionObject* obj = options();
        char kw[APP_ARG_LEN];
        std::snprintf(kw, sizeof kw, "%s", name);
        int rc = obj ? obj->optValidateOption(obj, work, kw, 0, 1, SRC_APPL) : RC_INVALID_OPTION;
        // work may hold the password. Unlike a plain memset before the end of a buffer's use,
        // explicit_bzero is not optimised away.
        explicit_bzero(work, sizeof work);
        if (rc == RC_OPTFILE_OR_TCA_FORK) {
            is_Opt_File_Specified = 1;
            // The path is taken from the argument again because work has just been erased.
            std::snprintf(User_Opt_File_Path, sizeof User_Opt_File_Path, "%s", eq ? eq + 1 : "");
            rc = 0;
        }
        if (rc == RC_OPT_NODENAME_IS_HOST) rc = 0;
        if (rc != 0) return refuse(arg, password, rc);

        // obj cannot be null here, since a missing object gave RC_INVALID_OPTION and returned
        // above. A keyword beginning with NOD is refused even when validation accepted it.
        if (std::strncmp(name, "CLUSTER", 7) == 0) obj->optSetPreparsedClusterNode(obj);
        else if (std::strncmp(name, "NOD", 3) == 0) return refuse(arg, false, RC_INVALID_OPTION);
    }
    return 0;
}

void DcgAppInitAndCleanup::cgReportOptionError(optError* err)
{
    DCursor::ciSpinCursor(0);
    int rc = err->rc;
    unsigned msg = DpsRCMap::ciMap(rc);
    // Cases that break show their box and still go on to ciDoPreferencesError below; those that
    // return end with the box alone.
    switch (rc) {
    case RC_OPT_FILE_NOT_FOUND: msgAlertBoxNLS(MB_WARNING, msg, err->file); break;
    case RC_OPT_CLUSTER_NAME: msgAlertBoxNLS(MB_WARNING, msg, err->file); break;
    case RC_OPT_CLUSTER_NOT_RUNNING: msgAlertBoxNLS(MB_WARNING, msg); return;
    case RC_OPT_IE_FILE_NOT_FOUND: msgAlertBoxNLS(MB_WARNING, msg, err->file); return;
    default: break;
    }
    // The options messages take the keyword, the file, the line number and the line.
    std::string text = nlmessage(msg, err->keyword, err->file, int(err->lineNumber), err->line);
    char number[16];
    std::snprintf(number, sizeof number, "%u", unsigned(err->lineNumber));
    DPreferencesError::ciDoPreferencesError(err->file, err->keyword, err->line, text.c_str(), number);
}

void DcgAppInitAndCleanup::cgAbend(int rc, const char* insert)
{
    // Without the repository there is no text to show.
    if (rc != RC_NLS_CANT_OPEN_REPOSITORY && rc != RC_NLS_BAD_HEADER && rc != RC_NLS_BAD_CONTROL_RECORD)
        cgAlertRC(MB_WARNING, rc, insert);
    ciExitApplication(rc);
}

// The steps depend on their order. The first command line pass must precede the user options file
// because it may name that file; the second hands the same arguments to the option object again
// once the file has been read. cgAbend and optionFailure do not return, so each step can rely on
// the ones before it.
int DcgAppInitAndCleanup::cgInitializeOptions(cliType_t type, const char* optionsFile, int argc, char** argv)
{
    optionObject* obj = optNewProcessObject(type);
    if (!obj) cgAbend(RC_NO_MEMORY);
    int rc = obj->optEnvVarInit(obj);
    if (rc != 0) cgAbend(rc);
    rc = new_TraceObject();
    if (rc != 0) cgAbend(rc);
    // The controller must exist before the next line, which registers its pointer with the
    // callback.
    gSoup.trace = new DcgTraceController(gSoup.application);
    trInstallConsoleCallback(DcgTraceController::cgTraceCallbackInterface, gSoup.trace);
    trReset();
    clientOptions* o = optGetOptionP(obj);
    rc = nlinit(o->language, 10, o->error_log);
    if (rc != 0) cgAbend(rc);

    optError* err = new_optError();
    if (!err) cgAbend(RC_NO_MEMORY);
    char file[OPT_LONGPATH_LEN];
    std::snprintf(file, sizeof file, "%s", optionsFile ? optionsFile : "");
    rc = cgParseCommandLine(argc, argv);
    if (rc != 0) cgAbend(rc);
    // A file named on the command line replaces the caller's optionsFile and is also recorded in
    // the options.
    if (is_Opt_File_Specified) {
        std::snprintf(file, sizeof file, "%s", User_Opt_File_Path);
        std::snprintf(o->optFileName, sizeof o->optFileName, "%s", User_Opt_File_Path);
    }
    if (obj->optProcessOptions(obj, OPT_FILE_USER, file, SRC_FILE, err) != 0) optionFailure(err, file);
    zqGetSystemInfo();
    rc = nlinit(o->language, 30, o->error_log);
    if (rc != 0) cgAbend(rc);
    rc = cgParseCommandLine(argc, argv);
    if (rc != 0) cgAbend(rc);
    char none[OPT_LONGPATH_LEN] = "";
    if (obj->optProcessOptions(obj, OPT_FILE_SYSTEM, none, SRC_FILE, err) != 0) optionFailure(err, none);
    delete_optError(err);
    if (obj->optCheckUser(obj) != RC_OPT_USER_ALLOWED) cgAbend(RC_OPT_USER_REFUSED);
    return 0;
}

int DcgAppInitAndCleanup::cgInitializeApplication(int argc, char** argv, const char* optionsFile)
{
    // Arms the exit sequence again, which otherwise returns at once after its first run.
    exitDone = false;
    gSoup.appState = new DcgAppState;
    zqvSetNoMemHandler(cgNoMemAlertHandler);
    zqvSetAbortHandler(cgNoMemAbortHandler);
    // Severities 0 to 3 go to the information box and 4 upwards to the alert box.
    for (int sev = 0; sev < NL_HOOK_COUNT; sev++) nlsGlobalObject.hooks[sev] = sev <= 3 ? msgInfoString : msgAlertString;

    DAboutDialog* box = DAboutDialog::ciDoAboutBox(false);
    SwitchProcess(nullptr);
    // The texts up to the option step are literals because nlinit has not yet run; afterwards
    // nlmessage can supply them.
    box->ciSetStatusLine("Starting Up...");
    DCursor::ciSpinCursor(1);
    FileSubsystemInit();
    DpsAppInitAndCleanup::ciPreInitialize();

    box->ciSetStatusLine("Reading Options...");
    DCursor::ciSpinCursor(1);
    cgInitializeOptions(ctGUIBackup, optionsFile, argc, argv);
    clientOptions* o = record();
    o->msgMode = MSG_MODE_VERBOSE;
    DpsAppInitAndCleanup::ciPostInitialize();

    box->ciSetStatusLine(nlmessage(MSG_GUI_SIGNING_ON));
    DCursor::ciSpinCursor(1);
    Sess_o* s = new_SessionObject(o);
    if (!s) {
        DCursor::ciSpinCursor(0);
        msgAlertBoxNLS(MB_WARNING, MSG_NOT_ENOUGH_MEMORY_GO);
        delete box;
        ciExitApplication(-1);
    }
    s->sessSetUint8(s, SI_SESSION_TYPE, ST_BACKUP_CLIENT);
    char owner[PS_ID_NAME_LEN] = "";
    psGetOwner(owner);
    // The owner "root" is stored as an empty name; any other owner is stored as it is.
    s->sessSetString(s, SI_OWNER, std::strcmp(owner, "root") == 0 ? "" : owner);
    // The session is handed over before the check, so the exit sequence can close and delete it
    // even if the sign-on fails.
    gSoup.appState->cgSetCurrentSession(s);

    int rc = CheckSession(s, 1);
    if (rc != 0) cgAlertRC(MB_WARNING, rc);
    // This also runs after a failed check. Work starts on the session's own node and owner, which
    // cgGetDeleteState requires before it grants a delete.
    gSoup.appState->cgSetFromNodeOwner(s->sessGetString(s, SI_NODE_NAME), s->sessGetString(s, SI_OWNER));
    delete box;
    DCursor::ciSpinCursor(0);
    return rc;
}

// Codes 1 to 254 pass unchanged; 0, negative and larger ones become 255. Passed on directly, 256
// would reach the shell as 0, since an exit status keeps only its low eight bits.
int DcgAppInitAndCleanup::cgSignOnExitStatus(int rc)
{
    // A start that never signed on must not look like a normal end.
    return rc > 0 && rc < 255 ? rc : 255;
}

int DcgAppInitAndCleanup::cgPrepareToExitApplication()
{
    if (exitDone) return 0;
    // Set before the work starts, so a call made during the sequence returns at once instead of
    // releasing things twice.
    exitDone = true;
    if (gSoup.help) gSoup.help->cgQuitHelp();
    if (gSoup.appState) {
        if (Sess_o* s = gSoup.appState->cgGetCurrentSession()) {
            // The session is closed only if it is signed on or open, but it is terminated and
            // deleted in either case. This must happen before appState goes, because the state's
            // destructor does not delete the session.
            if (s->sessIsSignedOn(s) || s->sessIsOpened(s)) s->sessClose(s);
            s->sessTerminate(s);
            delete_SessionObject(s);
            gSoup.appState->cgSetCurrentSession(nullptr);
        }
    }
    FileSubsystemTerm();
    psCleanUpatExit();
    delete_TraceObject();
    delete gSoup.appState;
    gSoup.appState = nullptr;
    // The callback was installed with gSoup.trace as its data, so it is removed before that object
    // is deleted.
    trInstallConsoleCallback(nullptr, nullptr);
    delete gSoup.trace;
    gSoup.trace = nullptr;
    return 0;
}

int DcgAppInitAndCleanup::cgNoMemAlertHandler()
{
    int button = msgAlertBoxString(MB_QUESTION,
                                   "Memory is running low (allocation failure).  Do you wish to abort the program?");
    return button == MB_BUTTON_FIRST ? 2 : 1;
}

void DcgAppInitAndCleanup::cgNoMemAbortHandler()
{
    ciExitApplication(RC_NO_MEMORY);
}

int DpsAppInitAndCleanup::ciPreInitialize()
{
    gSoup.help = DNoCdeHelp::ciCreateHelp("%s/zqvhelp", "");
    return 0;
}

int DpsAppInitAndCleanup::ciPostInitialize()
{
    if (gSoup.help) gSoup.help->cgReInitialize();
    return 0;
}
