// Changing stored objects through the interface: updates of backups and
// archives as the next query shows them, archive deletes by id and backup
// deactivation, and the calls' refusals.
#include "api/include/zqvapi.h"
#include "runtime/retcodes.h"
#include "tests/api/apitest.h"
#include "tests/support/loopserver.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Stores objects through one session against a loopback server, changes or deletes them, and
// judges the outcome by a fresh query as well as by return codes. The fixture brings up server,
// installation, session and file space in that order, since the installation is written with the
// server's port. The helpers store, list and update share the session handle and the names under
// /c and /d. Ids, copy groups and order are taken from the server's own listing. Refused calls run
// from tables, and valid state is checked after them.
const char* const kConfig = "[node CNODE]\npassword = pw\npolicy = P\n\n"
                            "[policy P]\ndomain = D\nset = S\ndefault = C\ndefaultnumber = 1\n\n"
                            "[class P C]\nnumber = 1\n\n[backup P C]\nname = G\nnumber = 2\n\n"
                            "[archive P C]\nname = A\nnumber = 3\n";

// One shape for both kinds of reply, so the tests can compare them alike. The strings are copies
// and outlive the query. An archive gets state 0, a backup an empty description.
struct Listed {
    std::string ll, info, descr;
    zqvUint64 id, size;
    uint32_t copyGroup;
    uint8_t state;
};

class Change : public ::testing::Test {
protected:
    TempDir dir;
    LoopbackServer server;
    zqvHandle h = 0;

    void SetUp() override
    {
        ASSERT_TRUE(server.startOnClientPort(kConfig)) << server.error();
        ASSERT_TRUE(zqtApiInstallation(dir, server.port()));
        const ApiVersionRecord v = {3, 1, 8};
        ASSERT_EQ(zqvInit(&h, &v, "CNODE", nullptr, "pw", nullptr, nullptr, nullptr), 0);
        ApiRegFSData reg;
        std::memset(&reg, 0, sizeof reg);
        reg.version = ZQV_FSDATA_VERSION;
        reg.fsName = "/c";
        reg.fsType = "T";
        ASSERT_EQ(zqvRegisterFS(h, &reg), 0);
    }
    void TearDown() override
    {
        if (h) {
            EXPECT_EQ(zqvTerminate(h), 0);
        }
    }
    // The record only points at the characters of info, so that string must live until the call
    // that takes the record has returned. The size goes into the low word; the high word stays 0.
    static ApiObjectAttributes attributes(const std::string& info, uint32_t size)
    {
        ApiObjectAttributes a;
        std::memset(&a, 0, sizeof a);
        a.version = ZQV_OBJATTR_VERSION;
        a.sizeEst.lo = size;
        a.objInfoLen = uint16_t(info.size());
        a.objInfo = info.data();
        return a;
    }
    // Sends one object in a transaction of its own, so two calls with the same archive name give
    // two copies. A failed ASSERT ends only this helper: the calling test carries on without the
    // object.
    void store(int sendType, const char* ll, const std::string& info, const char* descr = "d")
    {
        ApiObjectName name = zqtApiName("/c", "/d", ll);
        ApiMCBindKey key;
        std::memset(&key, 0, sizeof key);
        key.version = ZQV_MCBINDKEY_VERSION;
        ASSERT_EQ(zqvBeginTxn(h), 0);
        ASSERT_EQ(zqvBindMC(h, &name, uint32_t(sendType), &key), 0);
        ApiObjectAttributes attr = attributes(info, 10);
        ApiArchiveSendBuffer send = {ZQV_ARCHSEND_VERSION, descr};
        std::string bytes(10, 'x');
        // All ten bytes travel with zqvSendObj, so no zqvSendData follows. They match the estimate
        // of 10 above, which the update test later expects back.
        DataBlk data = {ZQV_DATABLK_VERSION, 10, 0, bytes.data()};
        ASSERT_EQ(zqvSendObj(h, sendType, sendType == ZQV_SEND_ARCHIVE ? &send : nullptr, &name, &attr, &data), 0);
        ASSERT_EQ(zqvEndSendObj(h), 0);
        uint16_t reason = 0;
        ASSERT_EQ(zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason), 0) << reason;
    }
    // The objects of /c/d as the server lists them now.
    std::vector<Listed> list(bool archive)
    {
        std::vector<Listed> out;
        ApiObjectName pattern = zqtApiName("/c", "/d", "/*", ZQV_OBJ_ANY);
        if (archive) {
            ApiArchiveQueryDesc d;
            std::memset(&d, 0, sizeof d);
            d.version = ZQV_ARCHQUERY_VERSION;
            d.objName = &pattern;
            // The lower bounds stay zero and both upper years are 65535, the largest 16-bit value,
            // so no insert or expiry date keeps an archive out.
            d.insDateUpperBound.year = d.expDateUpperBound.year = 65535;
            d.descr = "*";
            EXPECT_EQ(zqvBeginQuery(h, ZQV_QUERY_ARCHIVE, &d), 0);
        } else {
            ApiBackupQueryDesc d;
            std::memset(&d, 0, sizeof d);
            d.version = 2;
            d.objName = &pattern;
            // Inactive backups must be listed too: with active ones alone, a deactivated backup
            // would seem to have vanished.
            d.objState = ZQV_STATE_ANY;
            EXPECT_EQ(zqvBeginQuery(h, ZQV_QUERY_BACKUP, &d), 0);
        }
        for (;;) {
            ApiArchiveReply a;
            ApiBackupReply b;
            a.version = b.version = 2;
            DataBlk d = {ZQV_DATABLK_VERSION, archive ? uint32_t(sizeof a) : uint32_t(sizeof b), 0,
                         archive ? reinterpret_cast<char*>(&a) : reinterpret_cast<char*>(&b)};
            int rc = zqvGetNextQObj(h, &d);
            // RC_MORE_DATA comes with one record. Any other code ends the loop, so an error fails
            // the expectation once instead of looping forever.
            if (rc != RC_MORE_DATA) {
                EXPECT_EQ(rc, RC_NO_MORE_DATA);
                break;
            }
            if (archive)
                out.push_back({a.objName.ll, std::string(a.objInfo, a.objInfoLen), a.descr, a.objId, a.sizeEstimate,
                               a.copyGroup, 0});
            else
                out.push_back({b.objName.ll, std::string(b.objInfo, b.objInfoLen), "", b.objId, b.sizeEstimate,
                               b.copyGroup, b.objState});
        }
        EXPECT_EQ(zqvEndQuery(h), 0);
        return out;
    }
    // Sends a size estimate of 0 and hands back through sizeAfter what the call left in the
    // record. Only the parts selected by actions should change, so a test can pass an info or
    // description that must be ignored.
    int update(int sendType, const char* ll, const std::string& info, uint16_t actions, const char* descr = nullptr,
               uint32_t* sizeAfter = nullptr, const char* hl = "/d")
    {
        ApiObjectName name = zqtApiName("/c", hl, ll);
        ApiObjectAttributes attr = attributes(info, 0);
        int rc = zqvUpdateObj(h, sendType, descr, &name, &attr, actions);
        if (sizeAfter) *sizeAfter = attr.sizeEst.lo;
        return rc;
    }
};

TEST_F(Change, UpdatesShowInTheNextQuery)
{
    store(ZQV_SEND_BACKUP, "/b", "old info");
    store(ZQV_SEND_ARCHIVE, "/a", "arch info", "first");
    store(ZQV_SEND_ARCHIVE, "/a", "arch info", "second");
    uint32_t size = 0;
    ASSERT_EQ(update(ZQV_SEND_BACKUP, "/b", "new info", ZQV_UPDATE_OBJINFO, nullptr, &size), 0);
    EXPECT_EQ(size, 10u) << "a size estimate of 0 takes the stored one";
    auto backups = list(false);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].info, "new info");
    EXPECT_EQ(backups[0].size.lo, 10u) << "the server keeps the size";

    // Two copies of one name: the one the query lists last changes, alone.
    auto before = list(true);
    ASSERT_EQ(before.size(), 2u);
    // The empty info is bait: with only the description selected it must not replace "arch info".
    ASSERT_EQ(update(ZQV_SEND_ARCHIVE, "/a", "", ZQV_UPDATE_DESCR, "renamed"), 0);
    auto after = list(true);
    ASSERT_EQ(after.size(), 2u);
    // Both copies share one name, so the id tells them apart, and both halves of it are compared.
    // If the query lists A then B, B must read "renamed" and A keep its description.
    for (const auto& copy : after) {
        const bool last = copy.id.lo == before.back().id.lo && copy.id.hi == before.back().id.hi;
        EXPECT_EQ(copy.descr, last ? std::string("renamed") : before.front().descr);
        EXPECT_EQ(copy.info, "arch info") << "the information was not selected";
    }
    EXPECT_EQ(update(ZQV_SEND_ARCHIVE, "/a", "both", ZQV_UPDATE_OBJINFO), 0);
    after = list(true);
    EXPECT_EQ(after.back().info, "both");

    struct Case { const char* name; int sendType; const char* ll; uint16_t actions; const char* hl; int rc; };
    const Case refused[] = {
        {"a backup update of the description alone", ZQV_SEND_BACKUP, "/b", ZQV_UPDATE_DESCR, "/d", RC_API_NO_UPDATE_ACTION},
        {"an archive update selecting nothing", ZQV_SEND_ARCHIVE, "/a", 0, "/d", RC_API_NO_UPDATE_ACTION},
        {"a send type not 0 to 3", 7, "/b", ZQV_UPDATE_OBJINFO, "/d", RC_API_BAD_SEND_TYPE_OBJ},
        {"an archive of no stored copy", ZQV_SEND_ARCHIVE, "/none", ZQV_UPDATE_OBJINFO, "/d", RC_ABORT_NO_MATCH},
        {"a pattern in the path", ZQV_SEND_ARCHIVE, "/a", ZQV_UPDATE_OBJINFO, "/*", RC_API_WILDCARD},
    };
    // Every row sends "changed" as the information; had one of them reached the stored /b or the
    // last /a, the two queries after the loop would show it.
    for (const auto& k : refused) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(update(k.sendType, k.ll, "changed", k.actions, nullptr, nullptr, k.hl), k.rc);
    }
    EXPECT_EQ(list(false)[0].info, "new info") << "nothing was changed by the refusals";
    EXPECT_EQ(list(true).back().info, "both");
}

TEST_F(Change, DeletesShowInTheNextQuery)
{
    store(ZQV_SEND_BACKUP, "/b", "i");
    store(ZQV_SEND_ARCHIVE, "/a", "i", "one");
    store(ZQV_SEND_ARCHIVE, "/a", "i", "two");
    auto archives = list(true);
    auto backups = list(false);
    ASSERT_EQ(archives.size(), 2u);
    ASSERT_EQ(backups.size(), 1u);
    ASSERT_EQ(backups[0].state, ZQV_STATE_ACTIVE);

    ApiDeleteInfo outside;
    outside.archive = {ZQV_DELINFO_VERSION, archives[0].id};
    EXPECT_EQ(zqvDeleteObj(h, ZQV_DELETE_ARCHIVE, outside), RC_BAD_CALL_SEQUENCE) << "only inside a transaction";

    ApiObjectName b = zqtApiName("/c", "/d", "/b"), elsewhere = zqtApiName("/nofs", "/d", "/b"),
                  noSlash = zqtApiName("/c", "/d", "b");
    struct Case { const char* name; int type; uint16_t version; const ApiObjectName* obj; uint32_t cg; int rc; };
    // Each row is wrong in one place only, so its code can have just one cause. The archive row
    // needs no name or copy group, as its record holds a version and an id.
    const Case refused[] = {
        {"a delete type not 0 or 1", 5, ZQV_DELINFO_VERSION, &b, 2, RC_API_BAD_DELETE_TYPE},
        {"an archive record of version 2", ZQV_DELETE_ARCHIVE, 2, nullptr, 0, RC_BAD_RECORD_VERSION},
        {"a backup record of version 2", ZQV_DELETE_BACKUP, 2, &b, 2, RC_BAD_RECORD_VERSION},
        {"copy group 0", ZQV_DELETE_BACKUP, ZQV_DELINFO_VERSION, &b, 0, RC_API_NO_COPY_GROUP_NUMBER},
        {"a file space not registered", ZQV_DELETE_BACKUP, ZQV_DELINFO_VERSION, &elsewhere, 2, RC_API_FS_NOT_REGISTERED},
        {"a name without its leading /", ZQV_DELETE_BACKUP, ZQV_DELINFO_VERSION, &noSlash, 2, RC_API_BAD_LL_NAME},
        {"no name", ZQV_DELETE_BACKUP, ZQV_DELINFO_VERSION, nullptr, 2, RC_API_NULL_OBJNAME},
    };
    // One transaction holds all the refusals and then the two valid deletes, which shows that a
    // refused delete leaves the transaction usable.
    ASSERT_EQ(zqvBeginTxn(h), 0);
    for (const auto& k : refused) {
        SCOPED_TRACE(k.name);
        ApiDeleteInfo d;
        if (k.type == ZQV_DELETE_ARCHIVE) d.archive = {k.version, archives[0].id};
        else d.backup = {k.version, k.obj, k.cg};
        EXPECT_EQ(zqvDeleteObj(h, k.type, d), k.rc);
    }
    ApiDeleteInfo arch, back;
    arch.archive = {ZQV_DELINFO_VERSION, archives[0].id};
    back.backup = {ZQV_DELINFO_VERSION, &b, backups[0].copyGroup};
    EXPECT_EQ(zqvDeleteObj(h, ZQV_DELETE_ARCHIVE, arch), 0);
    EXPECT_EQ(zqvDeleteObj(h, ZQV_DELETE_BACKUP, back), 0);
    uint16_t reason = 0;
    ASSERT_EQ(zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason), 0) << reason;

    auto left = list(true);
    ASSERT_EQ(left.size(), 1u) << "the other copy of the name stays";
    // archives[0] was deleted by its id, so the survivor must be archives[1], whichever
    // description the server listed first.
    EXPECT_EQ(left[0].descr, archives[1].descr);
    backups = list(false);
    ASSERT_EQ(backups.size(), 1u);
    // Deleting a backup by name only deactivates it: it is still listed, with a changed state.
    EXPECT_EQ(backups[0].state, ZQV_STATE_INACTIVE);
}

} // namespace
