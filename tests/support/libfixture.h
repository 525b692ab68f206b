// The loopback server and the libraries' installation folder for the tests
// that call the interface or the X/Open layer in this process.
#pragma once
#include "tests/support/loopserver.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

// The installation folder in dir for a server on port: the built message
// repository linked in, a system options file with extra lines, and the
// environment that names them. False when the repository cannot be linked.
bool zqtLibraryInstallation(const TempDir& dir, int port, const std::string& extra = "");

// A fixture with a folder and a loopback server, stopped after the test.
class ZqtLibraryServer : public ::testing::Test {
protected:
    TempDir dir;
    LoopbackServer server;

    // The server with config, then the installation folder in dir for it
    // (systemExtra: lines of its system options file).
    void startServer(const std::string& config, const std::string& systemExtra = "");
};
