// The file-space query of a session in this process: what the records
// hold, the drain of unread replies, and replies the loopback server
// spoils on purpose, which give clear codes and leave the session usable.
#include "api/apianchor.h"
#include "api/include/zqvapi.h"
#include "runtime/retcodes.h"
#include "tests/api/apitest.h"
#include "tests/support/loopserver.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char* const kConfig = "[node FSNODE]\npassword = pw\npolicy = P\n\n"
                            "[policy P]\ndomain = D\nset = S\ndefault = C\ndefaultnumber = 1\n\n"
                            "[class P C]\nnumber = 1\n\n[backup P C]\nname = G\nnumber = 2\n";

class FsQuery : public ZqtApiSession {
protected:
    void start(const std::string& faults = "") { startSession(std::string(kConfig) + faults, "FSNODE"); }
    int registerFs(const char* name, size_t infoLength)
    {
        ApiRegFSData reg;
        std::memset(&reg, 0, sizeof reg);
        reg.version = ZQV_FSDATA_VERSION;
        reg.fsName = name;
        reg.fsType = "DB";
        reg.fsInfoLength = uint16_t(infoLength);
        std::memset(reg.fsInfo, 'r', infoLength);
        return zqvRegisterFS(h, &reg);
    }
    int next(ApiFSReply* rec, uint16_t version, uint32_t size, uint32_t* numBytes = nullptr)
    {
        std::memset(rec, 0x5a, sizeof *rec);
        rec->version = version;
        DataBlk data = {ZQV_DATABLK_VERSION, size, 77, reinterpret_cast<char*>(rec)};
        int rc = zqvGetNextQObj(h, &data);
        if (numBytes) *numBytes = data.numBytes;
        return rc;
    }
    int begin(const char* pattern)
    {
        const ApiFSQueryDesc desc = {ZQV_FSQUERY_VERSION, pattern};
        return zqvBeginQuery(h, ZQV_QUERY_FS, &desc);
    }
};

TEST_F(FsQuery, RecordsOfBothVersionsAndTheirSizes)
{
    start();
    ASSERT_EQ(registerFs("/db1", 0), 0);
    ASSERT_EQ(registerFs("/db2", 480), 0);
    ApiFSReply rec;
    uint32_t n = 0;
    ASSERT_EQ(begin("/db*"), 0);
    ASSERT_EQ(next(&rec, 2, sizeof rec, &n), RC_MORE_DATA);
    EXPECT_EQ(n, sizeof rec);
    EXPECT_STREQ(rec.fsName, "/db1");
    EXPECT_STREQ(rec.fsType, "API:DB");
    EXPECT_EQ(rec.fsInfoLength, 0);
    EXPECT_EQ(rec.backStartDate.year, 0) << "never backed up";
    ASSERT_EQ(next(&rec, 1, ZQV_FSREPLY_V1_SIZE, &n), RC_MORE_DATA);
    EXPECT_EQ(n, ZQV_FSREPLY_V1_SIZE);
    EXPECT_STREQ(rec.fsName, "/db2");
    EXPECT_STREQ(rec.fsType, "DB");
    ASSERT_EQ(rec.fsInfoLength, 480);
    EXPECT_EQ(std::string(rec.fsInfo, 480), std::string(480, 'r'));
    // The version-1 record ends with the information: nothing behind it is written.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&rec)[ZQV_FSREPLY_V1_SIZE], 0x5a);
    EXPECT_EQ(next(&rec, 1, sizeof rec, &n), RC_NO_MORE_DATA);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(next(&rec, 1, sizeof rec), RC_NO_MORE_DATA) << "asking again does not wait for the server";
    EXPECT_EQ(zqvEndQuery(h), 0);

    // Caller errors: nothing is read, the query goes on.
    ASSERT_EQ(begin("/db2"), 0);
    EXPECT_EQ(next(&rec, 3, sizeof rec), RC_BAD_RECORD_VERSION);
    EXPECT_EQ(next(&rec, 2, sizeof rec - 1), RC_BUFFER_TOO_SMALL);
    EXPECT_EQ(next(&rec, 1, 1), RC_BUFFER_TOO_SMALL);
    EXPECT_EQ(zqvGetNextQObj(h, nullptr), RC_API_NULL_DATABLK);
    DataBlk bad = {2, sizeof rec, 0, reinterpret_cast<char*>(&rec)};
    EXPECT_EQ(zqvGetNextQObj(h, &bad), RC_BAD_RECORD_VERSION);
    ASSERT_EQ(next(&rec, 2, sizeof rec), RC_MORE_DATA);
    EXPECT_STREQ(rec.fsName, "/db2");
    EXPECT_EQ(zqvEndQuery(h), 0);

    // The server ends a file-space query that matches nothing as any other.
    ASSERT_EQ(begin("/none"), 0);
    EXPECT_EQ(next(&rec, 2, sizeof rec, &n), RC_NO_MORE_DATA);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(zqvEndQuery(h), 0);
    const ApiFSQueryDesc v2 = {2, "/db1"};
    EXPECT_EQ(zqvBeginQuery(h, ZQV_QUERY_FS, &v2), RC_BAD_RECORD_VERSION);
    EXPECT_EQ(zqvBeginQuery(h, 7, &v2), RC_API_BAD_QUERY_TYPE);
}

TEST_F(FsQuery, UnreadRepliesAreDrainedSoTheNextCallGetsItsOwnAnswer)
{
    start();
    ASSERT_EQ(registerFs("/a1", 10), 0);
    ASSERT_EQ(registerFs("/a2", 10), 0);
    ApiFSReply rec;
    // Ended right away, after a refused read, and after one of two records.
    for (int read = 0; read < 3; ++read) {
        SCOPED_TRACE(read);
        ASSERT_EQ(begin("/a*"), 0);
        if (read == 1) {
            EXPECT_EQ(next(&rec, 2, 10), RC_BUFFER_TOO_SMALL);
        }
        if (read == 2) {
            EXPECT_EQ(next(&rec, 2, sizeof rec), RC_MORE_DATA);
        }
        ASSERT_EQ(zqvEndQuery(h), 0);
        EXPECT_EQ(registerFs("/a1", 0), RC_API_FS_ALREADY_REGISTERED);
        const std::string another = "/b" + std::to_string(read);
        EXPECT_EQ(registerFs(another.c_str(), 0), 0);
    }
}

// The information of a file space, spoiled or sent whole, and verbs with
// fields outside themselves: the sign-on's policy query, the table fetch
// of zqvInit or the query refuses them.
TEST_F(FsQuery, MalformedAnswersGiveClearCodesAndNoOverrun)
{
    struct Case { const char* faults; int initRc, queryRc; uint16_t infoLength; } cases[] = {
        {"fsinfo = short", 0, RC_INVALID_VERB, 0},     // the library's mark without room for its header
        {"fsinfo = zeros", 0, RC_INVALID_VERB, 0},     // a plain header cut short
        {"fsinfo = long", 0, RC_MORE_DATA, 500},       // cut to the record's room
        {"badvchar = FSQryResp", RC_INVALID_VERB, 0, 0},
        {"shortlength = FSQryResp", RC_INVALID_VERB, 0, 0},
        {"unexpected = FSQryResp 13", RC_INVALID_VERB, 0, 0},
        // The policy answer of the sign-on.
        {"policyitems = len0", RC_INVALID_VERB, 0, 0},
        {"policyitems = overlong", RC_INVALID_VERB, 0, 0},
        {"policyitems = nodefault", RC_POLICY_NO_DEFAULT, 0, 0},
        {"badvchar = PSQryResp", RC_INVALID_VERB, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.faults);
        // The file space is registered before the fault is switched on.
        start(std::string("\n[faults 2]\n") + k.faults + "\n");
        const std::string name = "/f" + std::to_string(&k - cases);
        ASSERT_EQ(registerFs(name.c_str(), 20), 0);
        ASSERT_EQ(zqvTerminate(h), 0);
        h = 0;
        const ApiVersionRecord v = {3, 1, 8};
        int rc = zqvInit(&h, &v, "FSNODE", nullptr, "pw", nullptr, nullptr, nullptr);
        EXPECT_EQ(rc, k.initRc);
        if (rc != 0) {
            EXPECT_EQ(h, 0u);
            EXPECT_EQ(globalAnchor, nullptr) << "a failed start leaves no session";
        }
        if (rc == 0) {
            ASSERT_EQ(begin(name.c_str()), 0);
            ApiFSReply rec;
            rc = next(&rec, 1, sizeof rec);
            EXPECT_EQ(rc, k.queryRc);
            if (rc == RC_MORE_DATA) {
                EXPECT_EQ(rec.fsInfoLength, k.infoLength);
                EXPECT_EQ(std::string(rec.fsInfo, rec.fsInfoLength), std::string(k.infoLength, 'L'));
            }
            EXPECT_EQ(zqvEndQuery(h), 0);
            EXPECT_EQ(registerFs(name.c_str(), 0), RC_API_FS_ALREADY_REGISTERED) << "the session goes on";
            ASSERT_EQ(zqvTerminate(h), 0);
        }
        h = 0;
        server.stop();
    }
}

} // namespace
