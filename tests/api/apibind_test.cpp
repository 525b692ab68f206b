// Management-class binding and the management-class query of a session in
// this process, against a policy set with two classes and an option set
// with include-exclude statements.
#include "api/apianchor.h"
#include "api/apibind.h"
#include "api/apiname.h"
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

// Exercises zqvBindMC, the management-class query and getFullPath inside the test process. The
// configuration gives node BINDNODE a policy set with class BOTH, which has a backup and an
// archive copy group, and class NOARCH, which has a backup group alone, with one exclude and one
// include statement. The binding tests sign on as that node and read results from the caller's key
// and from the record kept under globalAnchor, whose state number must survive a refused call. The
// query test ends each query it has begun before it begins another.
const char* const kConfig = R"([node BINDNODE]
password = pw
policy = P
options = RULES

[optionset RULES]
option = 222 1 exclude /app/.../secret*
option = 222 1 include /app/na/* NOARCH

[policy P]
domain = D
set = S
default = BOTH
defaultnumber = 1

[class P BOTH]
number = 1
description = backup and archive

[backup P BOTH]
name = STANDARD
number = 11
value4030 = 2
value4040 = 3
value4050 = 4
value4060 = 5
value4070 = 6
serialization = 1
mode = 2
destination = BACKUPPOOL

[archive P BOTH]
name = ARCHGROUP
number = 12
value4030 = 7
value4080 = 365
serialization = 3
mode = 1
destination = ARCHPOOL

[class P NOARCH]
number = 2
description = backup only

[backup P NOARCH]
name = ONLYBACK
number = 21
destination = OTHERPOOL
)";

class Binding : public ZqtApiSession {
protected:
    void SetUp() override { startSession(kConfig, "BINDNODE"); }
    int bind(const ApiObjectName& n, uint32_t sendType, ApiMCBindKey* key)
    {
        // The filler exposes any field the library leaves unset, since the checks would then read
        // 0x55 bytes. The version goes in afterwards because the library refuses a key with a
        // wrong one.
        std::memset(key, 0x55, sizeof *key);
        key->version = ZQV_MCBINDKEY_VERSION;
        return zqvBindMC(h, &n, sendType, key);
    }
};

TEST_F(Binding, RulesAndCopyGroupsDecideTheClassOrTheRefusal)
{
    // The exclude statement matches /app/deep/er/secret.txt and the include statement
    // /app/na/file, which gets NOARCH. A backup of /app/na/file is bound, but its archive is
    // refused, for NOARCH has no archive copy group. When no statement names a class the key says
    // DEFAULT, not BOTH.
    struct Case {
        const char* hl; const char* ll; uint32_t sendType; int rc; const char* mc; int backup, archive;
    } cases[] = {
        // No include statement names a class: the policy set's default.
        {"/x", "/file", ZQV_SEND_BACKUP, 0, "DEFAULT", 1, 1},
        {"/x", "/file", ZQV_SEND_ARCHIVE_MOUNTWAIT, 0, "DEFAULT", 1, 1},
        {"/deep/er", "/secret.txt", ZQV_SEND_BACKUP, RC_OBJECT_EXCLUDED, nullptr, 0, 0},
        {"/deep/er", "/secret.txt", ZQV_SEND_BACKUP_MOUNTWAIT, RC_OBJECT_EXCLUDED, nullptr, 0, 0},
        {"/deep/er", "/secret.txt", ZQV_SEND_ARCHIVE, 0, "DEFAULT", 1, 1},   // archives ignore exclusion
        {"/na", "/file", ZQV_SEND_BACKUP, 0, "NOARCH", 1, 0},
        {"/na", "/file", ZQV_SEND_ARCHIVE, RC_NO_ARCHIVE_GROUP, nullptr, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.hl) + k.ll + " send type " + std::to_string(k.sendType));
        ApiMCBindKey key;
        ASSERT_EQ(bind(zqtApiName("/app", k.hl, k.ll), k.sendType, &key), k.rc);
        // The record exists after a refusal too; its bound flag tells the two outcomes apart.
        ASSERT_NE(globalAnchor->state->binding, nullptr);
        EXPECT_EQ(globalAnchor->state->binding->bound, k.rc == 0);
        // After a refusal the key's fields are not examined.
        if (k.rc != 0) continue;
        EXPECT_STREQ(key.mcName, k.mc);
        EXPECT_EQ(key.backupCgExists, k.backup);
        EXPECT_EQ(key.archiveCgExists, k.archive);
        // Only BOTH has an archive group, so the archive column also tells which class's backup
        // group to expect.
        EXPECT_STREQ(key.backupCgName, k.backup ? (k.archive ? "STANDARD" : "ONLYBACK") : "");
        EXPECT_STREQ(key.archiveCgName, k.archive ? "ARCHGROUP" : "");
        const ApiBindRecord* rec = globalAnchor->state->binding;
        bool archive = apiIsArchiveSend(int(k.sendType));
        // The record holds the group that serves this kind of send: 12 for an archive, 11 for a
        // backup under BOTH, 21 for a backup under NOARCH.
        EXPECT_EQ(rec->cgNumber, archive ? 12u : (k.archive ? 11u : 21u));
        EXPECT_STREQ(rec->destination, archive ? "ARCHPOOL" : (k.archive ? "BACKUPPOOL" : "OTHERPOOL"));
        EXPECT_STREQ(rec->name.ll, k.ll);
    }
}

TEST_F(Binding, BadArgumentsGetTheirCodesAndBindNothing)
{
    ApiMCBindKey key;
    // A successful binding first puts the session into state 10, which the refusals below must not
    // change.
    ASSERT_EQ(bind(zqtApiName("/app", "/x", "/file"), ZQV_SEND_BACKUP, &key), 0);
    // Each row spoils one argument: the object type 3, the send type 4, the key version 2, then a
    // missing leading slash in each of the three name parts.
    struct Case { ApiObjectName name; uint32_t sendType; uint16_t version; int rc; } cases[] = {
        {zqtApiName("/app", "/x", "/file", 3), ZQV_SEND_BACKUP, 1, RC_API_BAD_OBJ_TYPE},
        {zqtApiName("/app", "/x", "/file"), 4, 1, RC_API_BAD_SEND_TYPE},
        {zqtApiName("/app", "/x", "/file"), ZQV_SEND_BACKUP, 2, RC_BAD_RECORD_VERSION},
        {zqtApiName("app", "/x", "/file"), ZQV_SEND_BACKUP, 1, RC_API_BAD_FS_NAME},
        {zqtApiName("/app", "x", "/file"), ZQV_SEND_BACKUP, 1, RC_API_BAD_HL_NAME},
        {zqtApiName("/app", "/x", "file"), ZQV_SEND_BACKUP, 1, RC_API_BAD_LL_NAME},
    };
    for (const Case& k : cases) {
        std::memset(&key, 0, sizeof key);
        key.version = k.version;
        EXPECT_EQ(zqvBindMC(h, &k.name, k.sendType, &key), k.rc) << k.name.fs << k.name.hl << k.name.ll;
        EXPECT_EQ(globalAnchor->state->state, 10) << "a refused binding leaves the state";
    }
    // The key still carries version 1 from the last row, so its version cannot be the cause of
    // this refusal.
    EXPECT_EQ(zqvBindMC(h, nullptr, 0, &key), RC_API_NULL_OBJNAME);
    ApiObjectName n = zqtApiName("/app", "/x", "/file");
    EXPECT_EQ(zqvBindMC(h, &n, 0, nullptr), RC_NULL_POINTER);
}

TEST(ObjectNames, TheFullPathHasSingleDelimitersAndNoTrailingOne)
{
    // Doubled slashes shrink to one and a trailing one goes, so /app, /dir// and /file give
    // /app/dir/file. The root alone keeps its slash, and a path that does not begin with one is
    // refused.
    struct Case { const char* fs; const char* hl; const char* ll; int rc; const char* path; } cases[] = {
        {"/app", "/dir//", "/file", 0, "/app/dir/file"},
        {"/", "", "/", 0, "/"},
        {"app", "/d", "/f", RC_API_BAD_FULL_PATH, nullptr},
        {"", "", "", RC_API_BAD_FULL_PATH, nullptr},
    };
    for (const Case& k : cases) {
        char out[4096];
        ApiObjectName n = zqtApiName(k.fs, k.hl, k.ll);
        ASSERT_EQ(getFullPath(out, sizeof out, &n), k.rc) << k.fs << k.hl << k.ll;
        if (k.path) {
            EXPECT_STREQ(out, k.path);
        }
    }
    char small[8];
    ApiObjectName n = zqtApiName("/app", "/dir", "/file");
    // The path /app/dir/file has 13 characters and needs 14 bytes with its end, more than the 8
    // given.
    EXPECT_EQ(getFullPath(small, sizeof small, &n), RC_NAME_TOO_LONG);
}

// A query's records from zqvGetNextQObj until it stops: the codes in
// order, and "name: description" of each record.
std::vector<int> drain(zqvHandle h, void* record, uint32_t size, std::vector<std::string>* names)
{
    std::vector<int> codes;
    // The limit ends the loop even if the library never reports the end of the records.
    for (int i = 0; i < 10; ++i) {
        DataBlk data = {ZQV_DATABLK_VERSION, size, 0, static_cast<char*>(record)};
        // Each round clears the last record with filler and then sets the version, which stands
        // first in the record and which the caller has to supply.
        std::memset(record, 0x66, size);
        const uint16_t version = ZQV_MCREPLY_VERSION;
        std::memcpy(record, &version, sizeof version);
        int rc = zqvGetNextQObj(h, &data);
        codes.push_back(rc);
        // The code that ends the loop is kept in the list, but no record is read for it.
        if (rc != RC_MORE_DATA) break;
        EXPECT_EQ(data.numBytes, size);
        // Detail records are read through the summary type as well, which works only while both
        // begin with the same fields.
        const auto* r = static_cast<const ApiMCReply*>(record);
        names->push_back(std::string(r->mcName) + ": " + r->mcDescription);
    }
    return codes;
}

TEST_F(Binding, TheClassQueryListsThePolicySetInSummaryAndDetail)
{
    ApiMCDetailReply detail;
    std::vector<std::string> names;
    const ApiMCQueryDesc all = {ZQV_MCQUERY_VERSION, "", 1};
    ASSERT_EQ(zqvBeginQuery(h, ZQV_QUERY_MC, &all), 0);
    EXPECT_EQ(drain(h, &detail, sizeof detail, &names), (std::vector<int>{RC_MORE_DATA, RC_MORE_DATA, RC_NO_MORE_DATA}));
    EXPECT_EQ(names, (std::vector<std::string>{"BOTH: backup and archive", "NOARCH: backup only"}));
    EXPECT_EQ(zqvEndQuery(h), 0);

    // A name in lower case from a string the library may not write to.
    const ApiMCQueryDesc one = {ZQV_MCQUERY_VERSION, "both", 1};
    ASSERT_EQ(zqvBeginQuery(h, ZQV_QUERY_MC, &one), 0);
    // One byte too few: the call is refused without using up the record, so the repeat with the
    // full size still gets BOTH.
    DataBlk data = {ZQV_DATABLK_VERSION, sizeof detail - 1, 0, reinterpret_cast<char*>(&detail)};
    detail.version = 1;
    EXPECT_EQ(zqvGetNextQObj(h, &data), RC_BUFFER_TOO_SMALL);
    data.bufferLen = sizeof detail;
    ASSERT_EQ(zqvGetNextQObj(h, &data), RC_MORE_DATA);
    EXPECT_STREQ(detail.mcName, "BOTH");
    EXPECT_STREQ(detail.mcDescription, "backup and archive");
    EXPECT_STREQ(detail.backCgName, "STANDARD");
    // The configured values 2 to 6 all differ, so fields filled in the wrong order would show.
    EXPECT_EQ(detail.backCopyFrequency, 2);
    EXPECT_EQ(detail.backVerDataExists, 3);
    EXPECT_EQ(detail.backVerDataDeleted, 4);
    EXPECT_EQ(detail.backRetainExtraVers, 5);
    EXPECT_EQ(detail.backRetainOnlyVers, 6);
    EXPECT_EQ(detail.backCopySerial, 1);
    EXPECT_EQ(detail.backCopyMode, 2);
    EXPECT_STREQ(detail.backDestName, "BACKUPPOOL");
    EXPECT_STREQ(detail.archCgName, "ARCHGROUP");
    // The archive group has its own value4030, 7 against the 2 of the backup group, which shows
    // that the two groups are kept apart.
    EXPECT_EQ(detail.archCopyFrequency, 7);
    EXPECT_EQ(detail.archRetainVersions, 365);
    EXPECT_EQ(detail.archCopySerial, 3);
    EXPECT_EQ(detail.archCopyMode, 1);
    EXPECT_STREQ(detail.archDestName, "ARCHPOOL");
    EXPECT_EQ(zqvGetNextQObj(h, &data), RC_NO_MORE_DATA);
    EXPECT_EQ(zqvEndQuery(h), 0);

    // The summary of a class without an archive copy group; unknown and
    // over-long names.
    ApiMCReply summary;
    // The mixed case again finds the upper-case class, this time with 0 for the summary record.
    const ApiMCQueryDesc noArch = {ZQV_MCQUERY_VERSION, "NoArch", 0};
    ASSERT_EQ(zqvBeginQuery(h, ZQV_QUERY_MC, &noArch), 0);
    names.clear();
    EXPECT_EQ(drain(h, &summary, sizeof summary, &names), (std::vector<int>{RC_MORE_DATA, RC_NO_MORE_DATA}));
    EXPECT_EQ(names, (std::vector<std::string>{"NOARCH: backup only"}));
    EXPECT_EQ(zqvEndQuery(h), 0);
    const ApiMCQueryDesc unknown = {ZQV_MCQUERY_VERSION, "NONE", 0};
    ASSERT_EQ(zqvBeginQuery(h, ZQV_QUERY_MC, &unknown), 0);
    data = {ZQV_DATABLK_VERSION, sizeof summary, 0, reinterpret_cast<char*>(&summary)};
    summary.version = 1;
    // An unknown name passes zqvBeginQuery and is reported by the first fetch, so this query still
    // has to be ended.
    EXPECT_EQ(zqvGetNextQObj(h, &data), RC_MGMT_CLASS_NOT_FOUND);
    EXPECT_EQ(zqvEndQuery(h), 0);
    const std::string longName(31, 'C');
    const ApiMCQueryDesc tooLong = {ZQV_MCQUERY_VERSION, longName.c_str(), 0};
    // The over-long name is refused at the start, so no query is open and no zqvEndQuery follows.
    EXPECT_EQ(zqvBeginQuery(h, ZQV_QUERY_MC, &tooLong), RC_MGMT_CLASS_NOT_FOUND);
    EXPECT_EQ(globalAnchor->state->state, 9) << "the refused query leaves the state";
}

} // namespace
