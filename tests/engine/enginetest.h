// Shared by the engine tests that run against the loopback server: a
// signed-on session of node ALPHA with the file space /home registered,
// and an attribute block of this platform.
#pragma once
#include "session/cufsauth.h"
#include "tests/support/signontest.h"

#include <string>

// A current-form block: the 20-byte header and 77 dependent bytes.
inline std::string engineAttrBlock(uint8_t objType, uint8_t seed)
{
    std::string b = hx("06 06 14 00 4d 0c 07 01 00 00 00 00 00 00 00 05 00 00 06 00");
    b[17] = char(objType);
    for (int i = 0; i < 77; ++i) b += char(seed + i);
    return b;
}

inline const uint8_t* engineBytes(const std::string& b) { return reinterpret_cast<const uint8_t*>(b.data()); }

struct EngineServer : Scenario {
    Sess_o* s = nullptr;
    uint32_t fsID = 0;
    void SetUp() override
    {
        Scenario::SetUp();
        start(scenarioConfig());
        s = alphaSession();
        ASSERT_EQ(Logon(s), 0);
        registerHome(s, &fsID);
    }
};
