// Independent references for the runtime tests: run a command or a Python
// script (the system's /usr/bin/python3, which has zlib and crcmod) and take
// its standard output.
#pragma once
#include "tests/support/testsupport.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

constexpr const char* ZQT_PYTHON = "/usr/bin/python3";

inline bool zqtHaveProgram(const char* path) { return access(path, X_OK) == 0; }

// Standard output of a shell command; *status gets its exit status.
inline std::string zqtRun(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// Runs a Python script with the given input on standard input.
inline std::string zqtPython(const std::string& script, const std::string& input = "",
                             int* status = nullptr)
{
    TempDir dir;
    zqtWriteFile(dir.file("ref.py"), script);
    zqtWriteFile(dir.file("in.txt"), input);
    return zqtRun(std::string(ZQT_PYTHON) + " " + dir.file("ref.py") + " < " + dir.file("in.txt"),
                  status);
}
