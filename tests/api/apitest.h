// Small helpers the interface's tests share.
#pragma once
#include "api/include/zqvapitypes.h"
#include "tests/support/testsupport.h"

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
