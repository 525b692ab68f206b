// A program of the build run as its own process, the way a user or a
// scheduler starts it: exactly the environment given, standard input from
// a file, standard output and error apart into files; every wait bounded.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

struct ZqtProgram {
    std::string path;
    std::vector<std::string> args;   // after the program's own name
    std::vector<std::string> env;    // the whole environment, "NAME=value"
    std::string in = "/dev/null";    // standard input: this file
    std::string out, err;            // standard output and error: these files
    bool detach = false;             // a session of its own: no controlling terminal
    int uid = -1, gid = -1;          // these ids (and no further groups), when set
};

struct ZqtProgramResult {
    int status;   // exit status, -signal, or -99 when the run was killed for taking too long
    std::string out, err;
};

// Starts the program with no signal blocked, whatever the test's threads
// block; its process id, not waited for.
pid_t zqtStartProgram(const ZqtProgram& p);

// Waits at most seconds for the started program, killing it then; its
// status and what its output and error files hold.
ZqtProgramResult zqtWaitProgram(pid_t pid, double seconds, const std::string& out, const std::string& err);
