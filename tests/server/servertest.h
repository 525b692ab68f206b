// Shared pieces of the server tests: a base configuration and a fixture that
// starts the server and always stops it.
#pragma once
#include "scriptclient.h"
#include "tests/support/loopserver.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

// Gives the server tests a common configuration text and a fixture around one server. A test
// starts the server with this text, often extended by sections of its own, opens sessions through
// the scripted client and signs them off. The journal and the data directory show effects that the
// replies do not.
inline const char* kBaseConfig = R"(# two nodes, an administrator, one policy set and one option set
[server]
name = LOOPBACK1
type = ZQTEST
version = 3
release = 1
level = 2
sublevel = 1
date = 2024-03-05 10:20:30
functions = 3 5 6 9 12
registration = open
eventvector = 14000-14015

[node ALPHA]
password = secret1
policy = STANDARD
options = BASIC
compression = 1
maxtxnobjects = 64

[node BETA]
password = beta2
expired = yes
policy = STANDARD

[admin BOSS]
password = chief

[registration]
policy = STANDARD

[policy STANDARD]
domain = STANDARD
set = ACTIVE
default = MC_DEF
defaultnumber = 1
gracenumber = 99
value2070 = 30
value2080 = 60
activation = 2024-01-15 08:00:00

[class STANDARD MC_DEF]
number = 1
description = default class
technique = 3
[backup STANDARD MC_DEF]
name = STANDARD
number = 11
value4030 = 2
value4040 = 1
value4050 = 30
value4060 = 60
value4070 = 0
serialization = 2
mode = 2
destination = BACKUPPOOL
[archive STANDARD MC_DEF]
name = STANDARD
number = 12
value4030 = 365
value4080 = 7
serialization = 1
mode = 1
destination = ARCHIVEPOOL

[class STANDARD MC_ARCH]
number = 2
description = archive only
[archive STANDARD MC_ARCH]
name = LONG
number = 21
value4030 = 3650
value4080 = 9
destination = TAPEPOOL

[optionset BASIC]
option = 222 0 EXCLUDE.DIR /tmp/scratch
option = 55 1 YES
option = 120 0 some value with blanks
)";

class ServerTest : public ::testing::Test {
protected:
    void startWith(const std::string& config)
    {
        // A failed assertion returns from this helper alone, and the calling test goes on unless
        // it checks for that.
        ASSERT_TRUE(server.start(config)) << server.error();
    }
    // GoogleTest also runs this after a failed assertion in the test body, so no server outlives
    // its test.
    void TearDown() override { server.stop(); }
    // SignOff, and the server closes the connection.
    void signOff(tsc::Client& c)
    {
        c.send(tsc::Out(20, 4).done());
        EXPECT_TRUE(c.closedByPeer());
    }
    bool journalHas(const std::string& text) const { return server.journal().find(text) != std::string::npos; }
    // Files under the data directory's objects/ (the pack files).
    int dataFiles() const
    {
        std::string cmd = "find '" + server.dataDir() + "/objects' -type f | wc -l";
        FILE* p = popen(cmd.c_str(), "r");
        // The count stays -1 when the command cannot run or prints no number, which keeps a
        // failure apart from an empty directory.
        int n = -1;
        if (p) { if (fscanf(p, "%d", &n) != 1) n = -1; pclose(p); }
        return n;
    }
    // A new session of ALPHA, signed on.
    tsc::Client session()
    {
        tsc::Client s;
        // The ASSERT macros need a void function, so failures are recorded here and the client is
        // returned even when the sign-on failed.
        EXPECT_TRUE(s.connect(server.port()));
        EXPECT_TRUE(s.logon("ALPHA", "SECRET1"));
        return s;
    }

    LoopbackServer server;
};
