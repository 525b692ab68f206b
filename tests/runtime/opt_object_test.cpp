// The option object: defaults of a new record, client types, valid modes,
// source entries, the process's object, and the option table's own shape.
#include "runtime/options/optobject.h"
#include "runtime/options/optdefaults.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/opttable.h"
#include "runtime/options/opttoken.h"
#include "runtime/retcodes.h"

#include "tests/support/opttest.h"

#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <set>

namespace {

// Gives each TEST_F below a fresh backup-client object. The null second argument means the caller
// lends no record, so the object comes with one of its own. The assertion in SetUp is fatal, and
// googletest then skips the test body, so the bodies may use obj without checking it.
struct ObjFixture : ::testing::Test {
    optionObject* obj = nullptr;
    void SetUp() override { obj = new_optionObject(ctCLBackup, nullptr); ASSERT_NE(obj, nullptr); }
    void TearDown() override { delete_optionObject(obj); }
};

TEST_F(ObjFixture, NewRecordHoldsEveryDefault)
{
    clientOptions* r = obj->optGetOptionP(obj);
    ASSERT_NE(r, nullptr);
    // Every number is widened to long so that one loop can compare fields of different types. The
    // wanted value of revokeRemoteAccess is written as 0xFFFFFFFFL because the field is unsigned:
    // with a 64-bit long it reads as 4294967295, not as -1. A changed default in the option table
    // needs the same change here.
    struct { const char* name; long got; long want; } ints[] = {
        {"commMethod", r->commMethod, 1}, {"compression", r->compression, 0},
        {"compressal", r->compressal, 1}, {"msgMode", r->msgMode, 4},
        {"netbiosBufSize", r->netbiosBufSize, 16384}, {"netbiosTimeout", r->netbiosTimeout, 60},
        {"passwordAccess", r->passwordAccess, 0}, {"replace", r->replace, 1},
        {"followsym", r->followsym, 2}, {"archSymLinkAsFile", r->archSymLinkAsFile, 1},
        {"subdir", r->subdir, 2}, {"tcpPortNum", r->tcpPortNum, 1500},
        {"shmPortNum", r->shmPortNum, 1510}, {"tcpWindowSize", r->tcpWindowSize, 32768},
        {"tcpBuffSize", (long)r->tcpBuffSize, 31744}, {"ipxBuffSize", (long)r->ipxBuffSize, 16384},
        {"ipxServerSock0", r->ipxServerSock[0], 133}, {"ipxServerSock1", r->ipxServerSock[1], 34},
        {"maxTxnByteLimit", r->maxTxnByteLimit, 2097152}, {"comfirmFileSize", r->comfirmFileSize, 2097152},
        {"maxRetries", r->maxRetries, 4}, {"maxTraceLength", r->maxTraceLength, 0},
        {"doSparseFile", r->doSparseFile, 1}, {"displayLogo", r->displayLogo, 1},
        {"virutalRootUser", r->virutalRootUser, 1}, {"dotDirCheck", r->dotDirCheck, 1},
        {"MatchAllChar", r->MatchAllChar, '*'}, {"MatchOneChar", r->MatchOneChar, '?'},
        {"dCPICBufSize", r->dCPICBufSize, 31744}, {"scheduledRuns", r->scheduledRuns, 10000},
        {"schedLogRetDays", r->schedLogRetDays, 10000}, {"schedLogDisposition", r->schedLogDisposition, 'D'},
        {"errorLogRetDays", r->errorLogRetDays, 10000}, {"errorLogDisposition", r->errorLogDisposition, 'D'},
        {"ViewerBufferSize", r->ViewerBufferSize, 8192}, {"editor", r->editor, 1},
        {"maxCmdRetries", r->maxCmdRetries, 2}, {"retryPeriod", r->retryPeriod, 20},
        {"querySchedPeriod", r->querySchedPeriod, 12}, {"schedMode", r->schedMode, 1},
        {"tcpClientPortNum", r->tcpClientPortNum, 1501}, {"ScrollLines", r->ScrollLines, 20},
        {"filterFS", r->filterFS, 1}, {"checkThresholds", r->checkThresholds, 5},
        {"reconcileInterval", r->reconcileInterval, 24}, {"maxThresholdProc", r->maxThresholdProc, 3},
        {"maxReconcileProce", r->maxReconcileProce, 3}, {"minRecallDaemons", r->minRecallDaemons, 3},
        {"maxRecallDaemons", r->maxRecallDaemons, 20}, {"migFileExpiration", r->migFileExpiration, 7},
        {"mfsDevFd", r->mfsDevFd, -1}, {"mfsDataSize", r->mfsDataSize, -1},
        {"kernelMessages", r->kernelMessages, 1}, {"restoreMigState", r->restoreMigState, 1},
        {"commRestartDuration", r->commRestartDuration, 60}, {"commRestartInterval", r->commRestartInterval, 15},
        {"NFStimeout", r->NFStimeout, 10}, {"stubNotify", r->stubNotify, -1},
        {"fastQueryBackup", r->fastQueryBackup, 2}, {"allowWildcardCh", r->allowWildcardCh, 2},
        {"e2aObjName", r->e2aObjName, 2}, {"httpPort", r->httpPort, 1581}, {"httpsPort", r->httpsPort, 0},
        {"revokeRemoteAccess", (long)r->revokeRemoteAccess, 0xFFFFFFFFL},
        {"date_format", r->date_format, 0}, {"number_format", r->number_format, 0},
    };
    // EXPECT rather than ASSERT lets one run report each wrong default, and the streamed name
    // tells which field it was.
    for (auto& c : ints) EXPECT_EQ(c.got, c.want) << c.name;
    struct { const char* name; const char* got; const char* want; } strs[] = {
        {"language", r->language, "zqcameng.txt"}, {"pipeName", r->pipeName, "\\PIPE\\ZQVSERV"},
        {"netbiosName", r->netbiosName, "ORYX"}, {"serverbiosName", r->serverbiosName, "ORYXSERV1"},
        {"servqueueName", r->servqueueName, "\\QUEUES\\ORYX\\ZQVSERV"},
        {"zqvcDefaultCommand", r->zqvcDefaultCommand, "LOOP"}, {"schedLogName", r->schedLogName, "zqvsched.log"},
        {"serverName", r->serverName, ""}, {"curVerifier", r->curVerifier, ""}, {"machineName", r->machineName, ""},
    };
    for (auto& c : strs) EXPECT_STREQ(c.got, c.want) << c.name;
    EXPECT_EQ(r->fileInExList, nullptr);
    EXPECT_EQ(r->domainList, nullptr);
    // The record points back to the object that holds it, so the object can be found from the
    // record alone.
    EXPECT_EQ(r->owner, obj);
}

// The defaults depend on the client type given at construction: a space-management client starts
// with passwordAccess 1, where the backup client in the test above starts with 0.
TEST(OptObject, SpaceManagementGeneratesPasswords)
{
    optionObject* o = new_optionObject(ctCLSpaceMGT, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->options->passwordAccess, 1);
    delete_optionObject(o);
}

TEST(OptObject, InvalidClientTypeMakesNoObject)
{
    // 9 and -1 lie just outside the range 0 to 8 that ClientTypeTable accepts. Construction
    // answers with null, so there is nothing to delete here.
    EXPECT_EQ(new_optionObject((cliType_t)9, nullptr), nullptr);
    EXPECT_EQ(new_optionObject((cliType_t)-1, nullptr), nullptr);
}

TEST(OptObject, CallersRecordIsClearedAndKept)
{
    clientOptions rec;
    // The fill makes every pointer in the record non-null and every number wrong. A null
    // fileInExList and port 1500 afterwards can therefore only come from the constructor, which
    // must not read or free what it finds in a lent record.
    memset(&rec, 0x5A, sizeof rec);   // garbage, pointers included
    optionObject* o = new_optionObject(ctCLAdmin, &rec);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->options, &rec);
    EXPECT_EQ(rec.fileInExList, nullptr);
    EXPECT_EQ(rec.tcpPortNum, 1500);
    delete_optionObject(o);           // the caller's record stays the caller's
    EXPECT_EQ(rec.tcpPortNum, 1500);
}

TEST_F(ObjFixture, ClientTypeTable)
{
    // The order of the rows matters, since all of them act on the same object. The two refused
    // types come after type 8 and expect CLIENT_DIAGENT, the bit that type 8 left behind; moved to
    // another place they would need a different expected bit.
    struct { int type; int rc; uint32_t bit; } cases[] = {
        {0, RC_OK, CLIENT_BACKUP}, {1, RC_OK, CLIENT_ADMIN}, {2, RC_OK, CLIENT_GUIBACKUP},
        {3, RC_OK, CLIENT_GUIADMIN}, {4, RC_OK, CLIENT_GUISCHED}, {5, RC_OK, CLIENT_API},
        {6, RC_OK, CLIENT_SPACEMGT}, {7, RC_OK, CLIENT_DICAD}, {8, RC_OK, CLIENT_DIAGENT},
        {9, RC_INVALID_KEYWORD, CLIENT_DIAGENT}, {-1, RC_INVALID_KEYWORD, CLIENT_DIAGENT},
    };
    for (auto& c : cases) {
        EXPECT_EQ(obj->optSetClientType(obj, c.type), c.rc) << c.type;
        EXPECT_EQ(obj->priv->clientType, c.bit) << c.type;
    }
    cliType_t t;
    // Read back before optSetClientTypeAny below replaces the single client bit with CLIENT_ANY.
    ASSERT_EQ(obj->optGetClientType(obj, &t), RC_OK);
    EXPECT_EQ(t, ctDIAGENT);   // the refused values left it unchanged
    EXPECT_EQ(obj->optSetClientTypeAny(obj), RC_OK);
    EXPECT_EQ(obj->priv->clientType, CLIENT_ANY);
    // Called as a plain function because a null object has no slot to call through; the null is
    // refused with the same code as a bad type.
    EXPECT_EQ(optSetClientType(nullptr, 0), RC_INVALID_KEYWORD);
}

TEST_F(ObjFixture, ValidModeTable)
{
    uint32_t m = 0;
    ASSERT_EQ(obj->optGetValidMode(obj, &m), RC_OK);
    EXPECT_EQ(m, VALID_COMBINED);
    // The mode is a bit mask, and one known bit is enough. 32 alone is refused, but 0x21, which is
    // 32 plus 1, is accepted, so unknown bits do no harm beside a known one. Zero has no bit at
    // all and is refused.
    struct { uint32_t mode; int rc; } cases[] = {
        {VALID_SYSTEM, RC_OK}, {VALID_USER, RC_OK}, {VALID_INCLEXCL, RC_OK},
        {VALID_ANY, RC_OK}, {0, RC_INVALID_KEYWORD}, {32, RC_INVALID_KEYWORD}, {0x21, RC_OK},
    };
    for (auto& c : cases) EXPECT_EQ(obj->optSetValidMode(obj, c.mode), c.rc) << c.mode;
    uint32_t env = 0;
    ASSERT_EQ(obj->optGetEnvironmentType(obj, &env), RC_OK);
    // Compared for equality, so a further environment flag would fail here too. The mode changes
    // above have no effect on it.
    EXPECT_EQ(env, ENV_SVR4 | ENV_LARGEBUFFERS);
}

TEST_F(ObjFixture, SourceEntries)
{
    // Starts at a value other than SRC_DEFAULT, so that the check below proves the call wrote to
    // it. These calls return 1 for an entry that was read and 0 for a refusal, the reverse of the
    // RC_OK style used by the setters.
    uint8_t s = 0xEE;
    EXPECT_EQ(obj->optGetSourceEntry(obj, 348, &s), 1);
    EXPECT_EQ(s, SRC_DEFAULT);
    // Id 999 is the last row of the option table, yet it has no source entry that can be read.
    EXPECT_EQ(obj->optGetSourceEntry(obj, 999, &s), 0);
    EXPECT_EQ(obj->optGetSourceEntry(obj, -1, &s), 0);
    EXPECT_EQ(obj->optGetSourceEntry(obj, 0, nullptr), 0);
    EXPECT_EQ(obj->priv->source, SRC_NONE);
}

TEST_F(ObjFixture, PreparsedNodeNameSurvivesDefaults)
{
    // Name and source entry are written directly, past the validation path, to imitate a node name
    // found before the option files are read. Both must be in place when the defaults are set,
    // because the test expects them back unchanged.
    strcpy(obj->options->machineName, "PRESCAN");
    obj->priv->sourceArray[276] = SRC_APPL;
    obj->optSetPreparsedNodename(obj);
    // The argument 1 asks for clearing first. The default of machineName is the empty string, so
    // without the pre-scan mark the name would be gone after this call; the later call with 0
    // would also store that default again.
    optSetOptionDefaults(obj, 1);
    EXPECT_STREQ(obj->options->machineName, "PRESCAN");
    EXPECT_EQ(obj->priv->sourceArray[276], SRC_APPL);
    optSetOptionDefaults(obj, 0);
    EXPECT_STREQ(obj->options->machineName, "PRESCAN");
}

TEST(OptObject, ProcessObjectAndThreadLookups)
{
    // Holds only if no earlier test in the same process left an object or record behind, which is
    // why both halves of this test end by removing theirs.
    EXPECT_EQ(optGetThreadOptionP(), nullptr);
    optionObject* o = optNewProcessObject(ctGUIBackup);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(optGetThreadOptionObjectP(), o);
    EXPECT_EQ(optGetThreadOptionP(), o->options);
    optDeleteProcessObject();
    EXPECT_EQ(optGetThreadOptionP(), nullptr);

    clientOptions rec;
    memset(&rec, 0, sizeof rec);
    rec.date_format = 3;
    strcpy(rec.error_log, "/tmp/x.log");
    // Puts a bare record in place with no option object around it. Unlike a record lent to
    // new_optionObject, it is neither cleared nor given defaults: the format 3 and the log path
    // set above must still be there.
    optStubSetRecord(&rec);
    ASSERT_EQ(optGetThreadOptionP(), &rec);
    EXPECT_EQ(rec.date_format, 3);
    EXPECT_STREQ(rec.error_log, "/tmp/x.log");
    // The record lives on this function's stack, so the lookup must forget it before the test
    // returns, or later callers would get a dangling pointer.
    optStubSetRecord(nullptr);
    EXPECT_EQ(optGetThreadOptionP(), nullptr);
}

// The table itself: ids unique and in range, each field inside the record
// and as wide as its type says, and every keyword id with a row.
TEST(OptTable, RowsAreConsistent)
{
    std::set<uint32_t> ids;
    for (int i = 0; i < optOptTableEntries; i++) {
        const optionTableEntry& r = optionTable[i];
        SCOPED_TRACE(r.id);
        // insert reports false in second when the id is already in the set, so a duplicate fails
        // at its second row. SCOPED_TRACE adds the id to each failure message.
        EXPECT_TRUE(ids.insert(r.id).second);
        EXPECT_TRUE((r.id >= 101 && r.id <= 440) || r.id == 999);
        if (i > 0) {
            EXPECT_GT(r.id, optionTable[i - 1].id);
        }
        // The remaining checks concern the place in the record, which such a row does not have.
        if (r.offset == OPT_NO_FIELD) continue;
        size_t width = 0;
        switch (r.type) {
        case zqInt8Type: case zqUint8Type: case uCharType: width = 1; break;
        case zqInt16Type: case zqUint16Type: width = 2; break;
        case zqInt32Type: case zqUint32Type: case zqBoolType: width = 4; break;
        case charType: width = r.arraySize; break;
        // Whatever is left is stored as pointers. An arraySize of 0 stands for a single pointer,
        // so 0 gives 8 bytes and 3 gives 24 where pointers are 8 bytes wide.
        default: width = sizeof(void*) * (r.arraySize ? r.arraySize : 1); break;
        }
        EXPECT_LE(r.offset + width, sizeof(clientOptions));
        if (r.type == charType) {
            EXPECT_GT(r.arraySize, 0u);
            if (r.rule == ruleStringLength || r.rule == ruleQuotedStringLength) {
                // parm2 is the longest text these rules let through. It must be strictly smaller
                // than the array: a limit of 64 needs at least 65 characters of space.
                EXPECT_LT((uint32_t)r.parm2, r.arraySize) << "limit must leave room for the zero";
            }
        }
    }
    EXPECT_EQ(optionTable[optOptTableEntries - 1].id, 999u);
    for (int i = 0; i < optSharedOptionTableRows; i++)
        EXPECT_TRUE(ids.count(optSharedOptionTable[i].id)) << optSharedOptionTable[i].keyword;
    EXPECT_TRUE(ids.count(422));
}

// The default column: a default only where the row has a field, a text
// only for a character field and short enough for it, a number that the
// field's type holds, and rows that share a field give it the same default.
TEST(OptTable, DefaultsFitTheirFieldsAndAgree)
{
    std::map<uint32_t, const optionTableEntry*> byField;
    for (int i = 0; i < optOptTableEntries; i++) {
        const optionTableEntry& r = optionTable[i];
        const optDefault& d = r.dflt;
        SCOPED_TRACE(r.id);
        if (d.when == OPT_DEFAULT_NONE) continue;
        // Fatal, because the offset serves as the map key below and would be meaningless for a row
        // without a field.
        ASSERT_NE(r.offset, OPT_NO_FIELD);
        if (r.type == charType) {
            ASSERT_NE(d.text, nullptr);
            EXPECT_LT(strlen(d.text), r.arraySize);
        } else {
            EXPECT_EQ(d.text, nullptr);
            // A scratch cell of 8 bytes, as wide as the largest number type needs, receives the
            // default through the same range check that optStoreNumber applies to a typed value.
            // No record is touched.
            uint64_t field = 0;
            EXPECT_EQ(optStoreNumber(&field, r.type, d.number), RC_OK) << d.number;
        }
        // emplace keeps the first row seen for an offset and returns fresh as false for a later
        // one, which is then compared with that first row. If two rows of one field disagreed, the
        // field's default would depend on which of them was applied.
        auto [at, fresh] = byField.emplace(r.offset, &r);
        if (!fresh) {
            const optDefault& o = at->second->dflt;
            EXPECT_EQ(o.when, d.when) << "row " << at->second->id;
            EXPECT_EQ(o.number, d.number) << "row " << at->second->id;
            EXPECT_STREQ(o.text ? o.text : "", d.text ? d.text : "") << "row " << at->second->id;
        }
    }
}

// Without clearing, a defaults step keeps the fields whose rows say so and
// stores every other default again.
TEST_F(ObjFixture, DefaultsWithoutClearingKeepTheKeptFields)
{
    // Five fields get values other than their defaults. Date format, queue name and language
    // belong to rows that are kept without clearing; port and server name do not, so they return
    // to 1500 and the empty string.
    clientOptions* r = obj->options;
    r->date_format = 3;
    strcpy(r->servqueueName, "QUEUE");
    strcpy(r->language, "zqcadeu.txt");
    r->tcpPortNum = 1600;
    strcpy(r->serverName, "ELSEWHERE");
    optSetOptionDefaults(obj, 0);
    EXPECT_EQ(r->date_format, 3);
    EXPECT_STREQ(r->servqueueName, "QUEUE");
    EXPECT_STREQ(r->language, "zqcadeu.txt");
    EXPECT_EQ(r->tcpPortNum, 1500);
    EXPECT_STREQ(r->serverName, "");
    // With clearing, the kept fields lose their values as well.
    optSetOptionDefaults(obj, 1);
    EXPECT_EQ(r->date_format, 0);
    EXPECT_STREQ(r->servqueueName, "\\QUEUES\\ORYX\\ZQVSERV");
    EXPECT_STREQ(r->language, "zqcameng.txt");
}

}  // namespace

namespace {

// Every operation slot is filled (the one empty slot aside) and points to
// the operation of its name.
TEST(OptObject, EverySlotIsFilled)
{
    optionObject* o = new_optionObject(ctCLBackup, nullptr);
    ASSERT_NE(o, nullptr);
    // The slots are walked as raw memory, which works only while they lie next to each other, are
    // as wide as a void pointer and have no other member between them. memcpy reads each one
    // without converting between function pointer types.
    const char* first = reinterpret_cast<const char*>(&o->new_optionObject);
    const char* last = reinterpret_cast<const char*>(&o->optSetPreparsedNodename);
    int n = 0;
    for (const char* p = first; p <= last; p += sizeof(void*), n++) {
        void* slot;
        memcpy(&slot, p, sizeof slot);
        if (p == reinterpret_cast<const char*>(&o->unusedSlot)) EXPECT_EQ(slot, nullptr);
        else EXPECT_NE(slot, nullptr) << "slot " << n;
    }
    // The count includes the empty slot. A slot added between the first and the last changes this
    // number; one added after optSetPreparsedNodename escapes the walk until last is moved.
    EXPECT_EQ(n, 42);
    EXPECT_EQ(o->optSetPreparsedNodename, &optSetPreparsedNodename);
    EXPECT_EQ(o->optGetOptionP(o), o->options);
    delete_optionObject(o);
}

}  // namespace

namespace {

TEST(OptObject, TableRowOfAnAbbreviatedKeyword)
{
    optionObject* o = new_optionObject(ctCLBackup, nullptr);
    // Four letters are enough to pick one row. The shorter TC begins several keywords, such as
    // TCPPORT and TCPBUFFSIZE, and yields null instead of the first match.
    const optionTableEntry* r = optGetOptionTableEntryP(o, "TCPW");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, 369u);
    EXPECT_EQ(r->rule, (uint32_t)ruleMinMax);
    EXPECT_EQ(optGetOptionTableEntryP(o, "TC"), nullptr);
    EXPECT_EQ(optGetOptionTableEntryP(o, "ZZZLASTENTRY"), nullptr);
    delete_optionObject(o);
}

}  // namespace
