// Small helpers the interface's tests share.
#pragma once
#include "api/include/zqvapi.h"
#include "tests/support/loopserver.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <cstdlib>
#include <string>
#include <unistd.h>

// How often what stands in text.
inline size_t zqtCount(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The library's installation directory in dir for a server on port: the
// message repository, a system options file (with extra lines) and the
// environment that names them. False when the repository cannot be linked.
inline bool zqtApiInstallation(const TempDir& dir, int port, const std::string& extra = "")
{
    unlink(dir.file("zqcameng.txt").c_str());
    if (symlink((std::string(ZQ_BINARY_DIR) + "/zqcameng.txt").c_str(), dir.file("zqcameng.txt").c_str()) != 0)
        return false;
    zqtWriteFile(dir.file("zqv.sys"), "SERVERNAME loop\n COMMMETHOD TCPIP\n TCPSERVERADDRESS 127.0.0.1\n TCPPORT " +
                                          std::to_string(port) + "\n" + extra);
    setenv("ZQVI_DIR", dir.path().c_str(), 1);
    setenv("ZQVI_LOG", dir.path().c_str(), 1);
    unsetenv("ZQVI_CONFIG");
    return true;
}

// An object name of the interface, the rest of the record zero.
inline ApiObjectName zqtApiName(const char* fs, const char* hl, const char* ll, uint8_t type = ZQV_OBJ_FILE)
{
    ApiObjectName n;
    std::memset(&n, 0, sizeof n);
    std::snprintf(n.fs, sizeof n.fs, "%s", fs);
    std::snprintf(n.hl, sizeof n.hl, "%s", hl);
    std::snprintf(n.ll, sizeof n.ll, "%s", ll);
    n.objType = type;
    return n;
}

// A fixture with the loopback server, the library's installation for it
// and a session of the interface, ended after the test.
class ZqtApiSession : public ::testing::Test {
protected:
    TempDir dir;
    LoopbackServer server;
    zqvHandle h = 0;

    // The server with config, then a session of node (password "pw").
    void startSession(const std::string& config, const char* node, const std::string& systemExtra = "")
    {
        ASSERT_TRUE(server.startOnClientPort(config)) << server.error();
        signOn(node, systemExtra);
    }
    // A new session of node, the previous one ended; systemExtra: lines of
    // the system options file.
    void signOn(const char* node, const std::string& systemExtra = "")
    {
        if (h) {
            ASSERT_EQ(zqvTerminate(h), 0);
            h = 0;
        }
        ASSERT_TRUE(zqtApiInstallation(dir, server.port(), systemExtra));
        const ApiVersionRecord v = {3, 1, 8};
        ASSERT_EQ(zqvInit(&h, &v, node, nullptr, "pw", nullptr, nullptr, nullptr), 0);
    }
    void TearDown() override
    {
        if (h) {
            EXPECT_EQ(zqvTerminate(h), 0);
        }
    }
};
