// Start-up and exit of the graphical client: command line, options,
// option errors, the sign-on at start, the exit sequence and the handlers
// for a memory shortage.
#pragma once
#include "runtime/options/opterror.h"
#include "runtime/options/optrecord.h"

constexpr int APP_ARG_LEN = 80;   // an argument of this length or more is refused

// The options file the command line named.
extern short is_Opt_File_Specified;
extern char  User_Opt_File_Path[OPT_LONGPATH_LEN];

class DcgAppInitAndCleanup {
public:
    // The program's first step: the platform start, which also gives up
    // the rights of a set-user-id installation before anything else runs.
    static int  cgDropPrivileges(char** argv);
    // 0 when the program may run, else the code of the failed sign-on;
    // every other failure ends the process.
    static int  cgInitializeApplication(int argc, char** argv, const char* optionsFile);
    // 0, or ends the process.
    static int  cgInitializeOptions(cliType_t type, const char* optionsFile, int argc, char** argv);
    // 0, RC_INVALID_OPTION for an argument it does not accept, or the code
    // of a refused option. A PASSWORD value is wiped from argv on the
    // first pass and kept only in memory for the second.
    static int  cgParseCommandLine(int argc, char** argv);
    static void cgReportOptionError(optError* error);
    // Shows the message of rc and ends the process with rc.
    [[noreturn]] static void cgAbend(int rc, const char* insert = "");
    // The exit sequence; runs once, 0.
    static int  cgPrepareToExitApplication();
    // The exit status of a start-up whose sign-on failed or was cancelled.
    static int  cgSignOnExitStatus(int rc);

    static int  cgNoMemAlertHandler();
    static void cgNoMemAbortHandler();
};

// The platform's hooks of the start-up: the help object.
class DpsAppInitAndCleanup {
public:
    static int ciPreInitialize();
    static int ciPostInitialize();
};
