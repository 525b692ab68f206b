// Access-rule validation against the loopback server: an operand is taken
// when it is the any-match text or names stored objects (active or
// inactive backup versions, archive copies), and each failure gives its
// own result.
#include "engine/buaccess.h"
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"
#include "session/cuqryresp.h"
#include "session/cutxn.h"
#include "tests/engine/enginetest.h"
#include "tests/support/verbspec.h"

namespace {

// Puts three objects on the loopback server in committed transactions, one with an active backup
// version, one with only an inactive version and one archived only, and then asks buValidateAccess
// about operands that hit or miss them. The first test runs a table of types and operands against
// the live server; the second stops the server first, so an answer can come only from the operand
// itself or from a query that fails.
struct ValidateAccess : EngineServer {
    void SetUp() override
    {
        EngineServer::SetUp();
        // A fatal assertion in the base set-up only returns from that function; without this check
        // the inserts below would run on a session that was not set up.
        if (HasFatalFailure()) return;
        const std::string attr = engineAttrBlock(1, 0x20);
        const uint8_t* a = reinterpret_cast<const uint8_t*>(attr.data());
        // These hold the path below the file space, "/u" and "/a.txt"; the tests name the same
        // object in full as /home/u/a.txt.
        Spec active("/u", "/a.txt", fsID), gone("/u", "/old.txt", fsID), arch("/u", "/b.txt", fsID);
        int outcome = -1;
        ASSERT_EQ(cuBeginTxn(s), 0);
        ASSERT_EQ(cuBackIns(s, active.p, 1, 1, 11, "", a, uint16_t(attr.size()), 0, 0, 2), 0);
        ASSERT_EQ(cuBackIns(s, gone.p, 1, 1, 11, "", a, uint16_t(attr.size()), 0, 0, 2), 0);
        ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
        ASSERT_EQ(outcome, 0);
        // The delete comes in a transaction of its own, after the commit, so that old.txt has a
        // stored version to turn inactive.
        ASSERT_EQ(cuBeginTxn(s), 0);
        ASSERT_EQ(cuBackDel(s, gone.p, 1, 11), 0);   // only an inactive version is left
        ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
        ASSERT_EQ(outcome, 0);
        ASSERT_EQ(cuBeginTxn(s), 0);
        ASSERT_EQ(cuArchIns(s, arch.p, 1, 1, 12, "", "kept", a, uint16_t(attr.size()), 0, 0, 2), 0);
        ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
        ASSERT_EQ(outcome, 0);
    }
};

TEST_F(ValidateAccess, ResultsFollowTheServersObjects)
{
    // a.txt and b.txt are each asked for with both types, and the opposite results show that the
    // type decides which copies count.
    struct Case {
        int type;
        const char* operand;
        int result;
    } cases[] = {
        {BU_ACCESS_BACKUP, "*", BU_ACCESS_OK},
        {BU_ACCESS_BACKUP, "/home/u/a.txt", BU_ACCESS_OK},
        {BU_ACCESS_BACKUP, "/home/u/*", BU_ACCESS_OK},
        {BU_ACCESS_BACKUP, "/home/u/old.txt", BU_ACCESS_OK},   // inactive versions count
        {BU_ACCESS_BACKUP, "/home/u/none.txt", BU_ACCESS_NO_MATCH},
        {BU_ACCESS_BACKUP, "/home/u/b.txt", BU_ACCESS_NO_MATCH},   // archived only
        {12, "/home/u/b.txt", BU_ACCESS_OK},
        {12, "/home/u/a.txt", BU_ACCESS_NO_MATCH},
        {BU_ACCESS_BACKUP, "/nosuchfs/x", BU_ACCESS_NO_FS},
        {BU_ACCESS_BACKUP, "{/home/u/a.txt", BU_ACCESS_NO_SPEC},   // no closing brace
    };
    for (const Case& c : cases) {
        fileSpec_t* spec = nullptr;
        EXPECT_EQ(buValidateAccess(s, c.type, &spec, 0, c.operand), c.result) << c.type << " " << c.operand;
        // Even "no match" and "no file space" hand back a specification that the caller must
        // delete; only the unparsable operand may leave the pointer null.
        if (c.result != BU_ACCESS_NO_SPEC) {
            EXPECT_NE(spec, nullptr) << c.operand;
        }
        if (spec) fmDeleteFileSpec(spec);
    }
}

TEST_F(ValidateAccess, AnyMatchNeedsNoServerAndALostServerIsAQueryError)
{
    server.stop();
    fileSpec_t* spec = nullptr;
    EXPECT_EQ(buValidateAccess(s, BU_ACCESS_BACKUP, &spec, 0, "*"), BU_ACCESS_OK);
    ASSERT_NE(spec, nullptr);
    fmDeleteFileSpec(spec);
    spec = nullptr;
    Spec known("/u", "/a.txt", fsID);
    fileSpec_t* given = fmCopyFileSpec(known.p);
    optStubSetClientType(ctCLAPI);   // the API hands over its parsed specification
    EXPECT_EQ(buValidateAccess(s, BU_ACCESS_BACKUP, &given, 0, "/home/u/a.txt"), BU_ACCESS_QRY_ERROR);
    // The client type is not tied to this test's objects, so it is set back; EXPECT above, not
    // ASSERT, lets a failed check still reach this line.
    optStubSetClientType(ctCLBackup);
    fmDeleteFileSpec(given);
}

} // namespace
