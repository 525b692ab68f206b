// File-space registration and the server correlation table against the
// loopback server: which verbs a first and a second registration send,
// the incremental dates read back, and the table read from the server.
#include "filespace/corrstab.h"
#include "filespace/fsreg.h"
#include "filespace/corrtabop.h"
#include "runtime/memheap.h"
#include "session/cufsauth.h"
#include "tests/support/signontest.h"
#include "tests/support/testsupport.h"

#include <sstream>
#include <vector>

namespace {

struct FsReg : Scenario {
    Sess_o* s = nullptr;
    TempDir fsDir;
    fileSpec_t* spec = nullptr;
    void SetUp() override
    {
        Scenario::SetUp();
        start(scenarioConfig());
        s = alphaSession();
        ASSERT_EQ(Logon(s), 0);
        spec = fmNewFileSpec(fsDir.path().c_str(), "/a", "/b");
        ASSERT_NE(spec, nullptr);
    }
    void TearDown() override
    {
        fmDeleteFileSpec(spec);
        Scenario::TearDown();
    }
    // The file-space verbs the client sent, in order, from the journal.
    std::vector<std::string> fsVerbs()
    {
        std::vector<std::string> out;
        std::istringstream in(server.journal());
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream w(line);
            std::string who, dir, code, name;
            w >> who >> dir >> code >> name;
            if (dir == "IN" && (name == "FSQry" || name == "FSAdd" || name == "FSUpd")) out.push_back(name);
        }
        return out;
    }
    fsRequest_t request(const char* name)
    {
        fsRequest_t r;
        memset(&r, 0, sizeof r);
        r.name = name;
        return r;
    }
    static nfDate serverDate()   // the configuration's 2024-03-05 10:20:30
    {
        return nfDate{{0x07, 0xE8, 3, 5, 10, 20, 30}};
    }
};

bool sameDate(const nfDate& a, const nfDate& b) { return memcmp(a.b, b.b, NFDATE_LEN) == 0; }

} // namespace

TEST_F(FsReg, FirstRegistrationAddsAndSecondUpdatesTheStatistics)
{
    const char* name = spec->fs;
    fsRequest_t r = request(name);
    ASSERT_EQ(fsCheckAdd(s, &r, spec), 0);
    EXPECT_EQ(r.added, 1);
    EXPECT_NE(r.fsID, 0u);
    EXPECT_EQ(spec->fsID, r.fsID);
    EXPECT_EQ(r.delimiter, '/');
    uint8_t zeros[FS_REG_INFO_LEN] = {};
    EXPECT_EQ(memcmp(r.info, zeros, sizeof zeros), 0);
    EXPECT_TRUE(sameDate(r.startDate, nfDate{}));
    ASSERT_TRUE(journalHas("added, id"));
    EXPECT_EQ(fsVerbs(), (std::vector<std::string>{"FSQry", "FSAdd", "FSQry"}));

    fmSetfsID(spec, 0);
    fsRequest_t again = request(name);
    ASSERT_EQ(fsCheckAdd(s, &again, spec), 0);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.fsID, r.fsID);
    EXPECT_EQ(spec->fsID, r.fsID);
    ASSERT_TRUE(journalHas("updated (selector 0x00e0)"));
    EXPECT_EQ(fsVerbs(), (std::vector<std::string>{"FSQry", "FSAdd", "FSQry", "FSQry", "FSUpd"}));

    // What was registered: the type of the local file system and the information.
    int end = 0;
    ASSERT_EQ(cuFSQry(s, "", name), 0);
    char type[CU_FS_TYPE_LEN];
    uint8_t info[CU_FS_INFO_LEN];
    uint16_t infoLen = 0;
    ASSERT_EQ(cuGetFSQryResp(s, nullptr, nullptr, type, info, &infoLen, nullptr, nullptr, nullptr, nullptr), 0);
    end = cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(end, RC_NO_MORE_DATA);
    EXPECT_EQ(infoLen, FS_REG_INFO_LEN);
    EXPECT_EQ(std::string(type), std::string(r.typeName));
    EXPECT_NE(std::string(type), "");
}

TEST_F(FsReg, IncrementalDatesReadBack)
{
    fsRequest_t r = request(spec->fs);
    ASSERT_EQ(fsCheckAdd(s, &r, spec), 0);
    nfDate start{}, done{};
    ASSERT_EQ(fsIncrDateUpdate(s, r.fsID, spec->fs, FSU_INCR_START, &start), 0);
    EXPECT_TRUE(sameDate(start, serverDate()));
    // The completion is not recorded yet.
    fsRequest_t mid = request(spec->fs);
    ASSERT_EQ(fsCheckAdd(s, &mid, spec), 0);
    EXPECT_TRUE(sameDate(mid.startDate, serverDate()));
    EXPECT_TRUE(sameDate(mid.endDate, nfDate{}));
    ASSERT_EQ(fsIncrDateUpdate(s, r.fsID, spec->fs, FSU_INCR_END, &done), 0);
    EXPECT_TRUE(sameDate(done, serverDate()));
    EXPECT_EQ(fsIncrDateUpdate(s, r.fsID, spec->fs, FSU_INCR_END, nullptr), 0);
}

TEST_F(FsReg, UpdatesOfUnknownOrForeignNamesAreRefused)
{
    fsRequest_t r = request(spec->fs);
    ASSERT_EQ(fsCheckAdd(s, &r, spec), 0);
    ASSERT_EQ(cuFSAdd(s, "/other", "EXT4", nullptr, 0, '/', 0, 0, 1, 0, 0), 0);

    // A date selector without a kept date: the update was sent, then 113.
    nfDate d{};
    size_t before = fsVerbs().size();
    EXPECT_EQ(fsIncrDateUpdate(s, r.fsID, spec->fs, 0x20, &d), RC_REQUEST_REFUSED);
    std::vector<std::string> v = fsVerbs();
    ASSERT_GE(v.size(), before + 1);
    EXPECT_EQ(v[before], "FSUpd");

    before = fsVerbs().size();
    EXPECT_EQ(fsTypeUpdate(s, "/not/registered", "EXT3"), RC_FS_UNKNOWN);
    EXPECT_EQ(fsDirDelimiterUpdate(s, "/not/registered", r.info), RC_FS_UNKNOWN);
    EXPECT_EQ(fsNameUpdate(s, r.fsID, "/other"), RC_NO_DELIMITER);   // the name is another file space's
    v = fsVerbs();
    EXPECT_EQ(std::vector<std::string>(v.begin() + (long)before, v.end()),
              (std::vector<std::string>{"FSQry", "FSQry", "FSQry"}));

    EXPECT_EQ(fsTypeUpdate(s, spec->fs, "EXT3"), 0);
    fsRequest_t back = request(spec->fs);
    ASSERT_EQ(fsCheckAdd(s, &back, spec), 0);
    EXPECT_STREQ(back.typeName, "EXT3");
    EXPECT_EQ(fsDriveUpdate(s, spec->fs, 3), RC_SYSTEM_ERROR);
}

TEST_F(FsReg, ServerTableListsSupportedFileSpacesAndFindsThem)
{
    const uint8_t drive4[8] = {0, 0, 0, 0, 0, 0, 0, 4};
    ASSERT_EQ(cuFSAdd(s, "/zeta", "EXT4", drive4, 8, '/', 7, 0, 1, 0, 0), 0);
    ASSERT_EQ(cuFSAdd(s, "/alpha", "XFS", nullptr, 0, '/', 0, 0, 1, 0, 0), 0);
    ASSERT_EQ(cuFSAdd(s, "SYS:", "NWDIRECT", nullptr, 0, '/', 0, 0, 1, 0, 0), 0);
    ASSERT_EQ(cuFSAdd(s, "C:", "NTFS", nullptr, 0, '\\', 0, 0, 1, 0, 0), 0);

    corrSTable_t* t = new_CorrSTable(s, "ALPHA");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ctFindItem(t, 5, nullptr), nullptr);   // an empty table, even with an id
    ASSERT_EQ(t->ctGetTable(t), 0);
    ASSERT_EQ(t->ctGetNumEntries(t), 2u);
    EXPECT_EQ(t->ctFindItem(t, 0, "SYS:"), nullptr);
    corrSEntry* z = t->ctFindItem(t, 0, "/zeta");
    ASSERT_NE(z, nullptr);
    EXPECT_STREQ(t->ctGetFilespaceType(t, z), "EXT4");
    EXPECT_EQ(t->ctFindItem(t, t->ctGetfsID(t, z), nullptr), z);
    EXPECT_EQ(t->ctFindItem(t, 0, "/Zeta"), nullptr);   // names compare exactly
    EXPECT_EQ(t->ctFindItem(t, 0, nullptr), nullptr);
    char drive[3];
    ASSERT_EQ(t->ctGetDriveLetter(t, z, drive), 0);
    EXPECT_STREQ(drive, "D:");
    corrSEntry* a = t->ctFindItem(t, 0, "/alpha");
    ASSERT_EQ(t->ctGetDriveLetter(t, a, drive), 0);
    EXPECT_STREQ(drive, "@:");

    corrSEntry** index = t->ctMakeIndexArray(t);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index[0], a);
    EXPECT_EQ(index[1], z);
    zqvFree(index, __FILE__, __LINE__);

    // Registering through the table adds its entry; a second time changes nothing.
    uint32_t id = 0;
    ASSERT_EQ(t->ctCheckAddFileSpace(t, spec->fs, 0, &id, spec), 0);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(t->ctGetNumEntries(t), 3u);
    corrSEntry* mine = t->ctFindItem(t, id, nullptr);
    ASSERT_NE(mine, nullptr);
    EXPECT_STREQ(t->ctGetFilespaceName(t, mine), spec->fs);
    uint32_t id2 = 0;
    ASSERT_EQ(t->ctCheckAddFileSpace(t, spec->fs, 0, &id2, spec), 0);
    EXPECT_EQ(id2, id);
    EXPECT_EQ(t->ctGetNumEntries(t), 3u);

    // Another node's file spaces: BETA has none.
    ASSERT_EQ(ctTempSetFromNode(t, s, "BETA"), 0);
    EXPECT_EQ(t->ctGetTable(t), 0);
    EXPECT_EQ(t->ctGetNumEntries(t), 0u);
    EXPECT_EQ(t->ctMakeIndexArray(t), nullptr);
    delete_CorrSTable(t);
}

// A file space registered under an id the table still holds for an entry
// of before (here: the table's session moved to a server with a fresh
// catalogue) replaces that entry.
TEST_F(FsReg, ARegistrationUnderAKnownIdReplacesTheEntry)
{
    corrSTable_t* t = new_CorrSTable(s, "ALPHA");
    ASSERT_NE(t, nullptr);
    uint32_t first = 0;
    ASSERT_EQ(t->ctCheckAddFileSpace(t, "/before", 0, &first, spec), 0);
    LoopbackServer fresh;
    ASSERT_TRUE(fresh.start(scenarioConfig())) << fresh.error();
    Sess_o* other = alphaSession();
    options(other)->tcpPortNum = fresh.port();
    ASSERT_EQ(Logon(other), 0);
    ASSERT_EQ(ctTempSetFromNode(t, other, "ALPHA"), 0);
    uint32_t second = 0;
    fmSetfsID(spec, 0);
    ASSERT_EQ(t->ctCheckAddFileSpace(t, "/after", 0, &second, spec), 0);
    ASSERT_EQ(second, first) << "a fresh catalogue gives its first file space the same id";
    EXPECT_EQ(t->ctGetNumEntries(t), 1u);
    corrSEntry* e = t->ctFindItem(t, second, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(t->ctGetFilespaceName(t, e), "/after");
    EXPECT_EQ(t->ctFindItem(t, 0, "/before"), nullptr);
    delete_CorrSTable(t);
    end(other);
}

// The caller's identifier gets the registration's id in every case: the
// file space's when the failure came after the server named it, 0 when it
// came before.
TEST_F(FsReg, TheIdReachesTheCallerOnFailuresToo)
{
    corrSTable_t* t = new_CorrSTable(s, "ALPHA");
    ASSERT_NE(t, nullptr);
    uint32_t known = 0;
    ASSERT_EQ(t->ctCheckAddFileSpace(t, spec->fs, 0, &known, spec), 0);
    ASSERT_NE(known, 0u);
    delete_CorrSTable(t);
    end(s);
    s = nullptr;

    // Every transaction aborts: the statistics update after the query fails.
    ASSERT_TRUE(server.restart(scenarioConfig() + "[faults]\nabort = 11\n")) << server.error();
    Sess_o* again = alphaSession();
    ASSERT_EQ(Logon(again), 0);
    t = new_CorrSTable(again, "ALPHA");
    ASSERT_NE(t, nullptr);
    uint32_t id = 777;
    fmSetfsID(spec, 0);
    EXPECT_NE(t->ctCheckAddFileSpace(t, spec->fs, 0, &id, spec), 0);
    EXPECT_EQ(id, known);
    // The local file system cannot be read: nothing was asked yet.
    fileSpec_t* missing = fmNewFileSpec((fsDir.path() + "/no/such/place").c_str(), "/a", "/b");
    id = 777;
    EXPECT_NE(t->ctCheckAddFileSpace(t, missing->fs, 0, &id, missing), 0);
    EXPECT_EQ(id, 0u);
    fmDeleteFileSpec(missing);
    delete_CorrSTable(t);
}

// Restore operands resolve to the longest file space the server holds for
// the node, read through the server table of the caller's session.
TEST_F(FsReg, RestoreOperandsResolveAgainstTheServersFileSpaces)
{
    ASSERT_EQ(cuFSAdd(s, "/home", "EXT4", nullptr, 0, '/', 0, 0, 1, 0, 0), 0);
    ASSERT_EQ(cuFSAdd(s, "/home/user", "EXT4", nullptr, 0, '/', 0, 0, 1, 0, 0), 0);
    corrSTable_t* t = new_CorrSTable(s, "ALPHA");
    ASSERT_EQ(t->ctGetTable(t), 0);
    uint32_t userID = t->ctGetfsID(t, t->ctFindItem(t, 0, "/home/user"));
    delete_CorrSTable(t);

    struct Case {
        const char* operand;
        const char* node;
        const char* fs;
        const char* hl;
        const char* ll;
        uint32_t    fsID;
    } cases[] = {
        {"/home/user/docs/x", "", "/home/user", "/docs", "/x", userID},
        {"/home/username/x", "", "/home", "/username", "/x", 0},   // a name continues past the file space
        {"/home/user/docs/x", "BETA", "", "", "", 0},             // BETA holds none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operand) + " from '" + c.node + "'");
        char fsName[FS_NAME_MAX + 1];
        fileSpec_t* r = parseRestOperand(c.operand, c.node, fsName, nullptr, s);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(fsName, c.fs);
        if (*c.fs) {
            EXPECT_STREQ(r->hl, c.hl);
            EXPECT_STREQ(r->ll, c.ll);
        }
        if (c.fsID) {
            EXPECT_EQ(r->fsID, c.fsID);
        }
        fmDeleteFileSpec(r);
    }
}
