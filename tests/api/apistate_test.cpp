// The call-sequence state machine over every state and event, the anchor's
// life, the date conversions and zqvInit's node and owner checks.
#include "api/apianchor.h"
#include "api/apidate.h"
#include "api/apiinit.h"
#include "api/apistate.h"
#include "engine/clientinit.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttypes.h"
#include "runtime/retcodes.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <utility>

namespace {

// The table as the interface documents it: per state "event>next" pairs.
const char* const kDocumented[] = {
    "9: 3>11 21>1 17>9 18>9 6>9 22>9 5>9 4>10 1>2 2>6 23>9 26>9 28>9 29>9 30>9 31>9",
    "10: 3>12 21>1 17>10 18>10 6>10 22>10 5>10 4>10 1>3 2>7 23>10 26>10 28>10 29>10 30>10 31>10",
    "11: 4>12 12>9 7>11 21>1 23>11 24>9",
    "12: 4>12 7>12 20>8 25>12 12>10 24>10 21>1 23>12",
    "8: 19>8 11>12 24>9 21>1 23>8",
    "2: 15>4 8>9 21>1 23>2",
    "3: 15>5 8>10 21>1 23>3",
    "4: 13>4 9>2 8>9 21>1 23>4",
    "5: 13>5 9>3 8>10 21>1 23>5",
    "6: 14>6 10>9 21>1 23>6",
    "7: 14>7 10>10 21>1 23>7",
    "13: 5>9 21>1",
};

// Turns the text table into a map from (state, event) to next state. The row "9: 3>11 ..." gives
// the entry {9, 3} with the value 11. Reading the number and the colon apart lets the rest of the
// row be split at blanks.
std::map<std::pair<int, int>, int> documented()
{
    std::map<std::pair<int, int>, int> m;
    for (const char* line : kDocumented) {
        std::istringstream in(line);
        int state;
        char colon;
        in >> state >> colon;
        std::string pair;
        while (in >> pair) {
            size_t gt = pair.find('>');
            // A pair listed twice would overwrite the first entry without notice; the size check
            // in the table test would then come out below 79.
            m[{state, std::stoi(pair.substr(0, gt))}] = std::stoi(pair.substr(gt + 1));
        }
    }
    return m;
}

// Gives each test a fresh anchor on an initialised client engine. A new anchor has handle 1, is in
// state 9 and has nothing pending.
class StateMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine is initialised before the anchor is created, and TearDown undoes the two in
        // reverse order.
        ASSERT_EQ(zqClientInit(zqtHooks()), 0);
        zqvHandle h = 0;
        ASSERT_EQ(anCreateAnchor(&h), 0);
        ASSERT_EQ(h, 1u);
        anchor = globalAnchor;
    }
    void TearDown() override
    {
        // A test may have deleted the anchor itself, as AnchorsAreFoundByHandleOnly does, so it is
        // deleted here only if it still exists.
        if (globalAnchor) anDeleteAnchor(1);
        zqClientCleanUp();
    }
    ApiAnchor* anchor = nullptr;
};

TEST_F(StateMachine, EveryStateAndEventFollowsTheTable)
{
    const auto table = documented();
    // Guards the parsing: a lost or doubled pair would otherwise only move a combination to the
    // refused side.
    ASSERT_EQ(table.size(), 79u);
    int accepted = 0;
    // Tries 13 times 31, that is 403 combinations: the 79 in the table must be accepted and the
    // other 324 refused.
    for (int state = 1; state <= 13; ++state) {
        for (int event = 1; event <= 31; ++event) {
            // Both fields are set anew each time, because an accepted event has moved them on.
            anchor->state->state = uint16_t(state);
            anchor->state->pending = 0;
            int rc = anRunStateMachine(anchor, uint16_t(event));
            auto it = table.find({state, event});
            if (it != table.end()) {
                ++accepted;
                EXPECT_EQ(rc, 0) << "state " << state << " event " << event;
                EXPECT_EQ(anchor->state->pending, it->second) << "state " << state << " event " << event;
                // An accepted event takes two steps. From state 9, event 4 first sets pending to
                // 10 while the state is still 9; finishing then makes the state 10 and clears
                // pending.
                EXPECT_EQ(anFinishStateMachine(anchor), 0);
                EXPECT_EQ(anchor->state->state, it->second);
                EXPECT_EQ(anchor->state->pending, 0);
            } else {
                EXPECT_EQ(rc, RC_BAD_CALL_SEQUENCE) << "state " << state << " event " << event;
                EXPECT_EQ(anchor->state->pending, 0) << "a refused call sets nothing pending";
                EXPECT_EQ(anchor->state->state, state) << "a refused call leaves the state";
            }
        }
    }
    EXPECT_EQ(accepted, 79);
}

TEST_F(StateMachine, FinishNeedsAPendingStateAndAnAnchor)
{
    // Nothing has been run on the new anchor yet, so there is no pending state to move to.
    EXPECT_EQ(anFinishStateMachine(anchor), RC_TCA_EXEC_OR_NOT_PENDING);
    EXPECT_EQ(anFinishStateMachine(nullptr), RC_INVALID_KEYWORD);
    EXPECT_EQ(anRunStateMachine(nullptr, EV_LOG_EVENT), RC_INVALID_KEYWORD);
    // A refused call after an accepted one leaves the earlier pending state.
    ASSERT_EQ(anRunStateMachine(anchor, EV_BEGIN_TXN), 0);
    EXPECT_EQ(anRunStateMachine(anchor, EV_SEND_OBJ), RC_BAD_CALL_SEQUENCE);
    // Still the state of a new anchor: running an event only sets pending, and the move itself is
    // left to anFinishStateMachine, which is not called here.
    EXPECT_EQ(anchor->state->state, 9);
}

TEST_F(StateMachine, AnchorsAreFoundByHandleOnly)
{
    // 7 is a value no call here hands out, so it shows whether the refused creation wrote to the
    // handle.
    zqvHandle h = 7;
    EXPECT_EQ(anCreateAnchor(&h), RC_BAD_CALL_SEQUENCE) << "one session per process";
    EXPECT_EQ(h, 7u);
    ApiAnchor* found = nullptr;
    EXPECT_EQ(anFindAnchor(1, &found), 0);
    EXPECT_EQ(found, anchor);
    EXPECT_EQ(anFindAnchor(2, &found), RC_UNKNOWN_HANDLE);
    EXPECT_EQ(anFindAnchor(0, &found), RC_UNKNOWN_HANDLE);
    anchor->magic = 0x12345678;
    EXPECT_EQ(anFindAnchor(1, &found), RC_UNKNOWN_HANDLE) << "a damaged anchor is not used";
    // The mark is put back so that the deletion below can find the anchor again.
    anchor->magic = AN_ANCHOR_MAGIC;
    EXPECT_EQ(anDeleteAnchor(1), 0);
    EXPECT_EQ(globalAnchor, nullptr);
    EXPECT_EQ(anFindAnchor(1, &found), RC_UNKNOWN_HANDLE) << "the old handle is gone with its session";
    EXPECT_EQ(anDeleteAnchor(1), RC_UNKNOWN_HANDLE);
}

TEST(ApiDate, ConvertsBothWaysWithTheYearBigEndian)
{
    // The first two bytes are the year, high byte first: 0x07 * 256 + 0xE9 = 1792 + 233 = 2025.
    // The other five bytes are taken over as they are.
    const nfDate wire = {{0x07, 0xE9, 12, 31, 23, 59, 58}};
    ZqvDate d{};
    Date2ZqvDate(&d, &wire);
    EXPECT_EQ(d.year, 2025);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 31);
    EXPECT_EQ(d.hour, 23);
    EXPECT_EQ(d.minute, 59);
    EXPECT_EQ(d.second, 58);
    nfDate back{};
    ZqvDate2Date(&back, &d);
    // Comparing all bytes with the original shows that the way back puts the year in the same
    // order.
    EXPECT_EQ(0, memcmp(back.b, wire.b, sizeof wire.b));
}

} // namespace

namespace {

// zqvInit's node and owner checks against PASSWORDACCESS.
class NodeNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(zqClientInit(zqtHooks()), 0);
        obj = optNewProcessObject(ctCLAPI);
        ASSERT_NE(obj, nullptr);
        zqvHandle h = 0;
        ASSERT_EQ(anCreateAnchor(&h), 0);
        // CheckNodeName gets only the anchor, so it reaches the options through this pointer. The
        // object is the process's, and TearDown deletes it separately, after the anchor.
        globalAnchor->state->options = obj;
    }
    void TearDown() override
    {
        anDeleteAnchor(1);
        optDeleteProcessObject();
        zqClientCleanUp();
    }
    optionObject* obj = nullptr;
};

TEST_F(NodeNames, GeneratedPasswordsTakeNoNodeOrOwnerAndNamesAreBounded)
{
    // 64 characters is the longest name accepted and 65 is refused. The different last letter
    // shows that the longest name is stored without losing its end.
    const std::string n64 = std::string(63, 'n') + "x", n65(65, 'n');
    // With access 1 a node or an owner is refused, and the owner's code wins when both are given.
    // Empty strings count as not given.
    struct Case {
        int access;
        const char* node;
        const char* owner;
        int rc;
    } cases[] = {
        {1, "node", nullptr, RC_NODE_WITH_GENERATE}, {1, nullptr, "owner", RC_OWNER_WITH_GENERATE},
        {1, "node", "owner", RC_OWNER_WITH_GENERATE}, {1, "", "", 0}, {1, nullptr, nullptr, 0},
        {0, "node", "owner", 0}, {0, n65.c_str(), nullptr, RC_INVALID_OPTION}, {0, n64.c_str(), nullptr, 0},
    };
    clientOptions* o = obj->optGetOptionP(obj);
    for (const Case& c : cases) {
        o->passwordAccess = c.access;
        // Reset for each case, so a name stored by an earlier case cannot pass for this one's.
        std::snprintf(o->machineName, sizeof o->machineName, "%s", "BEFORE");
        EXPECT_EQ(CheckNodeName(globalAnchor, c.node, c.owner), c.rc)
            << "access " << c.access << " node " << (c.node ? c.node : "(null)");
    }
    // Looks at what the last case left behind, so the row with n64 must stay last in the table.
    EXPECT_EQ(std::string(o->machineName), std::string(63, 'N') + "X") << "the node name is upper-cased";
    std::string callers = "lower";
    o->passwordAccess = 0;
    ASSERT_EQ(CheckNodeName(globalAnchor, callers.c_str(), nullptr), 0);
    EXPECT_EQ(callers, "lower") << "the caller's string is not changed";
    EXPECT_STREQ(o->machineName, "LOWER");
}

} // namespace
