// Policy information against the loopback server: the header texts and
// the lines of fixture classes, with and without copy groups, the
// no-limit text, and the window's opening and closing.
#include "gui/controllers/appctl.h"
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/policyctl.h"
#include "tests/support/signontest.h"

#include <gtest/gtest.h>

namespace {

const char* const policyConfig = R"(
[server]
name = LOOPBACK1
date = 2024-03-05 10:20:30
[node ALPHA]
password = secret1
policy = GUIPOL
[policy GUIPOL]
domain = OFFICE
set = WEEKDAYS
default = MC_DEF
defaultnumber = 1
activation = 2024-01-15 08:00:00
[class GUIPOL MC_DEF]
number = 1
description = kept a week
[backup GUIPOL MC_DEF]
name = STANDARD
number = 11
value4030 = 0
value4040 = 2
value4050 = 1
value4060 = 30
value4070 = 60
serialization = 1
mode = 1
destination = BACKUPPOOL
[archive GUIPOL MC_DEF]
name = YEARLY
number = 12
value4080 = 10000
serialization = 2
mode = 2
destination = ARCHIVEPOOL
[class GUIPOL AAA]
number = 2
description = no archive copies
[backup GUIPOL AAA]
name = FOREVER
number = 21
value4030 = 10000
value4040 = 10000
value4050 = 10000
value4060 = 1234
value4070 = 10000
serialization = 3
mode = 2
destination = TAPEPOOL
[class GUIPOL ZZZ]
number = 3
)";

// The supervisor's side: the codes the controller sends up.
struct Supervisor : DcgBaseController {
    std::vector<cgInformCode_t> got;
    int cgListenToInforms(cgInformCode_t code, void*) override
    {
        got.push_back(code);
        return 0;
    }
};

using Lines = std::vector<std::string>;

Lines shown(const DcgMgmtClassController& c)
{
    Lines out;
    for (const auto& l : c.cgGetLines()) out.push_back(l.first + ": " + l.second);
    return out;
}

class PolicyInfo : public Scenario {};

TEST_F(PolicyInfo, HeaderAndClassLinesOfTheFixturePolicy)
{
    start(policyConfig);
    Sess_o* s = alphaSession();
    fakeReset();
    Supervisor sup;
    DcgMgmtClassController c(&sup, nullptr, nullptr, s);
    ASSERT_EQ(c.cgListenToInforms(INF_FUNCTION_OPEN, nullptr), 0);   // signs on, fetches the policy
    ASSERT_NE(c.cgGetWindow(), nullptr);
    EXPECT_EQ(fakeCallsOf("policy.init").size(), 1u);
    EXPECT_EQ(c.cgGetServerText(), "Policy of server LOOPBACK1");
    EXPECT_EQ(c.cgGetDomain(), "OFFICE");
    EXPECT_EQ(c.cgGetPolicySet(), "WEEKDAYS");
    EXPECT_EQ(c.cgGetDefaultClass(), "MC_DEF");
    EXPECT_NE(c.cgGetActivationText().find("08:00:00"), std::string::npos) << c.cgGetActivationText();
    EXPECT_NE(c.cgGetActivationText().find("2024"), std::string::npos) << c.cgGetActivationText();
    // The names come sorted; the window starts at the default class.
    EXPECT_EQ(c.cgGetClassNames(), (Lines{"AAA", "MC_DEF", "ZZZ"}));
    EXPECT_EQ(c.cgGetDefaultIndex(), 1);
    EXPECT_EQ(shown(c), (Lines{
        "Management class: MC_DEF",
        "Description: kept a week",
        "Copy group:  ",
        "Copy group name: STANDARD",
        "Copy type: Backup",
        "Copy frequency: 0 day(s)",
        "Versions while the file exists: 2 version(s)",
        "Versions after the file is deleted: 1 version(s)",
        "Keep extra versions: 30 day(s)",
        "Keep the only version: 60 day(s)",
        "Copy serialization: Static",
        "Copy mode: Modified",
        "Copy destination: BACKUPPOOL",
        "Copy group:  ",
        "Copy group name: YEARLY",
        "Copy type: Archive",
        "Kept from: Creation",
        "Keep each copy: No limit",
        "Copy serialization: Shared static",
        "Copy mode: Absolute",
        "Copy destination: ARCHIVEPOOL",
    }));

    // Without an archive copy group only the backup lines follow; the
    // frequency shows its number even at 10000, the others the no-limit text.
    ASSERT_EQ(c.cgGetMgmtClassInfo(0), 0);
    EXPECT_EQ(shown(c), (Lines{
        "Management class: AAA",
        "Description: no archive copies",
        "Copy group:  ",
        "Copy group name: FOREVER",
        "Copy type: Backup",
        "Copy frequency: 10,000 day(s)",
        "Versions while the file exists: No limit",
        "Versions after the file is deleted: No limit",
        "Keep extra versions: 1,234 day(s)",
        "Keep the only version: No limit",
        "Copy serialization: Shared dynamic",
        "Copy mode: Absolute",
        "Copy destination: TAPEPOOL",
    }));
    // A class without copy groups, and an index past the names.
    ASSERT_EQ(c.cgGetMgmtClassInfo(2), 0);
    EXPECT_EQ(shown(c), (Lines{"Management class: ZZZ", "Description:  "}));
    ASSERT_EQ(c.cgGetMgmtClassInfo(3), 0);
    EXPECT_TRUE(c.cgGetLines().empty());

    // Opening again shows the window; Close destroys it and tells the supervisor.
    ASSERT_EQ(c.cgListenToInforms(INF_FUNCTION_OPEN, nullptr), 0);
    EXPECT_EQ(fakeCallsOf("policy.show").size(), 1u);
    ASSERT_EQ(c.cgListenToInforms(INF_POLICY_CLOSE, nullptr), 0);
    EXPECT_EQ(c.cgGetWindow(), nullptr);
    EXPECT_EQ(fakeCallsOf("policy.destroy").size(), 1u);
    EXPECT_EQ(sup.got, (std::vector<cgInformCode_t>{INF_CLOSE_POLICY}));
}

TEST_F(PolicyInfo, AFailedSessionCheckIsShownAndOpensNoWindow)
{
    start(policyConfig);
    Sess_o* s = session(0);
    snprintf(options(s)->curVerifier, OPT_NAME_LEN, "wrong");
    server.stop();
    fakeReset();
    DcgMgmtClassController c(nullptr, nullptr, nullptr, s);
    EXPECT_NE(c.cgListenToInforms(INF_FUNCTION_OPEN, nullptr), 0);
    EXPECT_EQ(c.cgGetWindow(), nullptr);
    EXPECT_TRUE(fakeCallsOf("policy.create").empty());
    EXPECT_EQ(fakeCallsOf("msgAlertBoxNLS").size(), 1u);
}

}   // namespace
