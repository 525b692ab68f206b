// The shared libraries as their users get them: the build installed into a
// fresh prefix with `cmake --install`, outside C programs compiled from the
// installed headers and pkg-config alone and run against that prefix, each
// step bounded in time; and what the tests read from such programs and
// from the installed shared objects.
#pragma once
#include "tests/support/childrun.h"
#include "tests/support/loopserver.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Installs the components of the build (none named: all of it) into
// prefix; the result of the first that failed, else of the last.
ZqtChildResult zqtInstallBuild(const std::string& prefix, const std::vector<std::string>& components,
                               int seconds = 60);

// "name value" lines into a map (the first value of a name wins).
std::map<std::string, std::string> zqtNameValues(const std::string& text);

// The libraries readelf -d output names as needed.
std::vector<std::string> zqtNeededLibraries(const std::string& readelf);
// Whether lib is one of the system's or the compiler's own libraries (the
// dynamic loader among them, named for thread-local storage).
bool zqtSystemLibrary(const std::string& lib);

// A fixture with the components installed into a fresh prefix, the
// installation folder prefix/oryx, a log folder for the programs and a
// loopback server for them.
class ZqtInstalledLibs : public ::testing::Test {
protected:
    TempDir top;
    std::string prefix = top.file("prefix");
    std::string oryx = prefix + "/oryx";
    std::string logDir = top.file("log");
    LoopbackServer server;

    // Installs the components and makes the log folder; call from SetUp.
    void installComponents(const std::vector<std::string>& components);
    // Runs a shell command line with the prefix's pkg-config files.
    ZqtChildResult sh(const std::string& command, int seconds = 60) const;
    // Builds a C source with the pkg-config packages the way a user would;
    // the program's path (a failed build fails the test).
    std::string build(const std::string& source, const std::string& name, const std::string& packages) const;
    // Starts the server with config and writes the system options file
    // that names it; false (see server.error()) when it did not start.
    bool startServer(const std::string& config);
    // Runs a built program with the installation, the log folder and the
    // prefix's libraries.
    ZqtChildResult run(const std::vector<std::string>& argv) const;
    // What the shared object exports (nm -D) is these calls and no more.
    void expectExportsExactly(const std::string& library, const std::set<std::string>& calls) const;
};
