// Small helpers the interface's tests share.
#pragma once
#include "api/include/zqvapi.h"
#include "tests/support/libfixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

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
class ZqtApiSession : public ZqtLibraryServer {
protected:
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
        ASSERT_TRUE(zqtLibraryInstallation(dir, server.port(), systemExtra));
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
