// What the layer's tests share: the server's configuration, a fixture with
// the server and a session, and descriptors built field by field.
#pragma once
#include "openbsa/include/zqvbsa.h"
#include "tests/support/libfixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

const char* const kBsaServerConfig = R"([server]
maxtxnobjects = 40

[node BSANODE]
password = bsapw
policy = P

[node EXPNODE]
password = oldpw
expired = yes
policy = P

[policy P]
domain = D
set = S
default = STD
defaultnumber = 1

[class P STD]
number = 1

[backup P STD]
name = BG
number = 11
destination = DISKPOOL

[archive P STD]
name = AG
number = 12
destination = DISKPOOL
)";

inline BSAObjectOwner zqtOwner(const char* node, const char* app)
{
    BSAObjectOwner o;
    std::memset(&o, 0, sizeof o);
    std::snprintf(o.bsaObjectOwner, sizeof o.bsaObjectOwner, "%s", node);
    std::snprintf(o.appObjectOwner, sizeof o.appObjectOwner, "%s", app);
    return o;
}

// A descriptor of a file object to create.
inline ObjectDescriptor zqtObject(const char* node, const char* space, const char* path, uint32_t copyType,
                                  uint32_t sizeLo)
{
    ObjectDescriptor d;
    std::memset(&d, 0, sizeof d);
    d.version = 1;
    d.owner = zqtOwner(node, "");
    std::snprintf(d.objectSpaceName, sizeof d.objectSpaceName, "%s", space);
    std::snprintf(d.pathName, sizeof d.pathName, "%s", path);
    d.copyType = copyType;
    d.size = {0, sizeLo};
    std::snprintf(d.resourceType, sizeof d.resourceType, "%s", "TESTDB");
    d.objectType = BSA_OBJ_FILE;
    return d;
}

// A query of every object of a space.
inline QueryDescriptor zqtQuery(const char* node, const char* space, const char* path, uint32_t copyType)
{
    QueryDescriptor q;
    std::memset(&q, 0, sizeof q);
    q.owner = zqtOwner(node, "");
    std::snprintf(q.objectSpaceName, sizeof q.objectSpaceName, "%s", space);
    std::snprintf(q.pathName, sizeof q.pathName, "%s", path);
    q.copyType = copyType;
    q.createTimeUpperBound.tm_year = 0xFFFF;
    q.expireTimeUpperBound.tm_year = 0xFFFF;
    q.objectType = BSA_OBJ_ANY;
    q.status = BSA_STATUS_ANY;
    return q;
}

inline BsaDataBlock zqtBlock(std::string& bytes)
{
    BsaDataBlock b;
    b.bufferLen = uint16_t(bytes.size());
    b.numBytes = 0;
    b.bufferPtr = bytes.data();
    return b;
}

// A fixture with the loopback server, the library's installation for it
// and a session of the layer, ended after the test.
class ZqtBsaSession : public ZqtLibraryServer {
protected:
    BSAHandle h = 0;

    // The server with the layer's configuration and faults, the
    // installation with system: lines of the system options file.
    void start(const std::string& faults = "", const std::string& system = "")
    {
        startServer(std::string(kBsaServerConfig) + faults, system);
    }
    // A session of BSANODE.
    void signOn()
    {
        BSAObjectOwner owner = zqtOwner("BSANODE", "");
        ASSERT_EQ(BSAInit(&h, "bsapw", &owner, nullptr), 0);
    }
    void TearDown() override { EXPECT_EQ(BSATerminate(h), 0); }
};
