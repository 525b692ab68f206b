// Storing and finding objects through the layer in this process against
// the loopback server: one registration and one interface transaction for
// a BSA transaction, data of known and unknown size kept byte for byte,
// queries read one reply ahead, votes, and the refusals of the calls.
#include "tests/openbsa/bsatest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test begins signed on with no transaction open, so it calls BSABeginTxn itself before it
// stores or queries. The handle h, the server and the directory dir come from ZqtBsaSession and
// are shared by the helpers below.
class BsaObjects : public ZqtBsaSession {
protected:
    void SetUp() override
    {
        // The server has to run before signOn can open a session on it.
        start();
        signOn();
    }

    // Creates one object with data: first bytes with the create, the rest
    // in pieces of BSASendData; the layer's codes, 0 when all went well.
    int16_t store(ObjectDescriptor d, const std::string& data, size_t first, size_t piece = 1000)
    {
        // substr stops at the end of the data, so a first beyond the size would send everything
        // with the create and leave the loop nothing to do.
        std::string head = data.substr(0, first);
        BsaDataBlock b = zqtBlock(head);
        // With first 0 the create carries no block, and all the bytes go through BSASendData. The
        // descriptor is a copy, so what the call may write into it does not reach the caller.
        int16_t rc = BSACreateObject(h, &d, first ? &b : nullptr);
        if (rc != 0) return rc;
        // The last piece may be shorter: 70000 bytes with first 0 and piece 60000 go out as 60000
        // and 10000.
        for (size_t at = first; at < data.size(); at += piece) {
            std::string part = data.substr(at, piece);
            BsaDataBlock p = zqtBlock(part);
            rc = BSASendData(h, &p);
            // An early return leaves the object without its BSAEndData, so callers treat a nonzero
            // code as a failed test and don't go on storing.
            if (rc != 0) return rc;
        }
        return BSAEndData(h);
    }

    // Reads the file anew at each call, so the text holds what was logged up to that moment.
    std::string errorLog() { return zqtReadFile(dir.file("zqierror.log")); }
};

// Stores two backup and two archive copies in one transaction, then checks the result from the
// server's side: its journal for the calls, its dump for the records and an extract for the bytes.
TEST_F(BsaObjects, ATransactionStoresObjectsOfKnownAndUnknownSizeByteForByte)
{
    std::string a(5000, 'a'), b, c = "small archive", d(70000, '\0');
    // 7 and 256 have no common factor, so 3000 steps run through every byte value, zero included;
    // code that took the data for a string would cut it short.
    for (int i = 0; i < 3000; ++i) b += char(i * 7);
    // A period of 251 does not line up with buffers of a power of two, so a lost, repeated or
    // swapped buffer changes the content.
    for (size_t i = 0; i < d.size(); ++i) d[i] = char(i % 251);
    ObjectDescriptor da = zqtObject("BSANODE", "/db", "/data/a", BSA_COPY_BACKUP, uint32_t(a.size()));
    std::strcpy(da.objectInfo, "info of a");
    // Two things differ from the first object: the node is in lower case and must still match the
    // session's node, and size 0 says that the length is not known beforehand.
    ObjectDescriptor db = zqtObject("bsanode", "/db", "/data/b", BSA_COPY_BACKUP, 0);
    ObjectDescriptor dc = zqtObject("BSANODE", "/db", "/arch/c", BSA_COPY_ARCHIVE, uint32_t(c.size()));
    std::strcpy(dc.desc, "nightly");
    ObjectDescriptor dd = zqtObject("BSANODE", "/db", "/arch/d", BSA_COPY_ARCHIVE, 0);
    ASSERT_EQ(BSABeginTxn(h), 0);
    // The four calls split the data differently: 1000 bytes and four pieces of 1000; 2000 and one
    // of 1000; all 13 with the create; none with the create, then 60000 and 10000.
    EXPECT_EQ(store(da, a, 1000), 0);
    EXPECT_EQ(store(db, b, 2000), 0) << "unknown size";
    EXPECT_EQ(store(dc, c, c.size()), 0);
    EXPECT_EQ(store(dd, d, 0, 60000), 0);
    ASSERT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0) << errorLog();
    ASSERT_EQ(BSATerminate(h), 0);
    // The handle is dead after BSATerminate, so it must not be used again.
    h = 0;
    // The journal is read only once the sign-off is in it; read sooner, it could lack the end of
    // the session.
    ASSERT_TRUE(server.waitJournal("SignOff")) << server.journal();

    std::string journal = server.journal();
    // All four objects lie in the space /db, so only the first store may register it.
    EXPECT_EQ(zqtCount(journal, "FSAdd"), 1u) << journal;
    // One interface transaction holds the four objects.
    std::string inserts = journal.substr(journal.find(" IN 141 BackIns "));
    // The text was cut at the first backup insert, so the BeginTxn that opened the transaction
    // lies before it. No further BeginTxn and a single EndTxn after that point mean that the
    // inserts share one transaction.
    EXPECT_EQ(zqtCount(inserts, " IN 18 BeginTxn "), 0u) << journal;
    EXPECT_EQ(zqtCount(inserts, " IN 19 EndTxn "), 1u) << journal;
    EXPECT_EQ(zqtCount(inserts, " IN 141 BackIns ") + zqtCount(inserts, " IN 137 ArchIns "), 4u) << journal;
    std::string dump;
    ASSERT_TRUE(server.dump(&dump)) << dump;
    EXPECT_EQ(zqtCount(dump, "FILESPACE "), 1u) << dump;
    // The server holds the resource type behind the prefix API:, while a query gives back the bare
    // TESTDB.
    EXPECT_NE(dump.find("name \"/db\" type \"API:TESTDB\""), std::string::npos) << dump;
    // The dump is searched for the hex form of the file space information, not for its plain text.
    EXPECT_NE(dump.find(zqtHexOf("FS for XOpen API")), std::string::npos) << dump;
    EXPECT_EQ(zqtCount(dump, "OBJECT "), 4u) << dump;

    TempDir out;
    ASSERT_TRUE(server.extract(out.path()));
    std::vector<std::string> stored;
    // Only the contents are collected; neither the names nor the order of the extracted files
    // matter to the comparison.
    zqtWalkTree(out.path(), [&](const std::string& name, const struct stat& st) {
        if (S_ISREG(st.st_mode)) stored.push_back(zqtReadFile(out.path() + name));
    });
    ASSERT_EQ(stored.size(), 4u);
    // Each stored stream: the marker, the 10-byte stream header, the bytes.
    for (const std::string* want : {&a, &b, &c, &d}) {
        bool found = false;
        // Marker and header make 11 bytes, so the object of 5000 is stored as 5011. The size is
        // compared first, which also keeps substr(11) from throwing on a shorter stream. The four
        // lengths differ, so no stored stream can match two of the originals.
        for (const std::string& s : stored) found = found || (s.size() == want->size() + 11 && s.substr(11) == *want);
        EXPECT_TRUE(found) << "an object of " << want->size() << " bytes";
    }
}

// Follows the codes through a list of three: more data, more data, no more data, then no match.
// Each of the first three comes with an object.
TEST_F(BsaObjects, AQueryReadsAheadAndTellsWhenTheLastObjectCame)
{
    ASSERT_EQ(BSABeginTxn(h), 0);
    for (const char* p : {"/q/one", "/q/two", "/q/three"}) {
        std::string data = std::string("data of ") + p;
        ObjectDescriptor d = zqtObject("BSANODE", "/qs", p, BSA_COPY_BACKUP, uint32_t(data.size()));
        // The information repeats the path, as in oi/q/one, so the check below can tell whether
        // both fields came from the same object.
        std::snprintf(d.objectInfo, sizeof d.objectInfo, "oi%s", p);
        ASSERT_EQ(store(d, data, data.size()), 0) << p;
    }
    ASSERT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);

    ASSERT_EQ(BSABeginTxn(h), 0);
    QueryDescriptor q = zqtQuery("BSANODE", "/qs", "/*", BSA_COPY_BACKUP);
    ObjectDescriptor r;
    std::vector<std::string> paths;
    // The query call itself delivers the first object; BSAGetNextQueryObject is for the second and
    // later ones.
    ASSERT_EQ(BSAQueryObject(h, &q, &r), BSA_RC_MORE_DATA);
    paths.push_back(r.pathName);
    EXPECT_EQ(r.version, 1u);
    EXPECT_STREQ(r.owner.bsaObjectOwner, "BSANODE");
    EXPECT_STREQ(r.objectSpaceName, "/qs");
    EXPECT_EQ(r.copyType, uint32_t(BSA_COPY_BACKUP));
    EXPECT_EQ(r.status, uint32_t(BSA_STATUS_ACTIVE));
    EXPECT_EQ(r.objectType, uint32_t(BSA_OBJ_FILE));
    EXPECT_STREQ(r.resourceType, "TESTDB");
    EXPECT_STREQ(r.lgName, "DEFAULT");
    // Which object comes first is left open, so the size is worked out from the path received: 8
    // bytes of text and 6 of /q/one make 14.
    EXPECT_EQ(r.size.lo, std::strlen("data of ") + std::strlen(r.pathName));
    EXPECT_EQ(std::string(r.objectInfo), "oi" + std::string(r.pathName));
    // tm_year counts from 1900, so the value must lie after 2020.
    EXPECT_GT(r.createTime.tm_year, 120);
    EXPECT_NE(r.copyId.lo | r.copyId.hi, 0u);
    EXPECT_EQ(BSAGetNextQueryObject(h, &r), BSA_RC_MORE_DATA);
    paths.push_back(r.pathName);
    // This code still brings an object, the last one. A caller that stopped here without using r
    // would lose it.
    EXPECT_EQ(BSAGetNextQueryObject(h, &r), BSA_RC_NO_MORE_DATA);
    paths.push_back(r.pathName);
    EXPECT_EQ(BSAGetNextQueryObject(h, &r), BSA_RC_NO_MATCH);
    // Sorted because the order of the replies is not part of the test; /q/three comes before
    // /q/two.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/q/one", "/q/three", "/q/two"}));

    // One name: the only match; none: 17 and no query left open.
    q = zqtQuery("BSANODE", "/qs", "/q/two", BSA_COPY_BACKUP);
    EXPECT_EQ(BSAQueryObject(h, &q, &r), BSA_RC_NO_MORE_DATA);
    EXPECT_STREQ(r.pathName, "/q/two");
    q = zqtQuery("BSANODE", "/qs", "/q/none", BSA_COPY_BACKUP);
    EXPECT_EQ(BSAQueryObject(h, &q, &r), BSA_RC_NO_MATCH);
    EXPECT_EQ(BSAGetNextQueryObject(h, &r), BSA_RC_NO_MATCH);
    q = zqtQuery("BSANODE", "/qs", "/q/t*", BSA_COPY_BACKUP);
    // Both /q/two and /q/three match, so one object is still waiting when the transaction ends.
    EXPECT_EQ(BSAQueryObject(h, &q, &r), BSA_RC_MORE_DATA) << "a query still runs after one that found nothing";
    // The end of the transaction ends the query that is still open.
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
    EXPECT_EQ(BSAGetNextQueryObject(h, &r), BSA_RC_NO_MATCH);
    ASSERT_EQ(BSABeginTxn(h), 0);
    q = zqtQuery("BSANODE", "/qs", "/*", BSA_COPY_ARCHIVE);
    EXPECT_EQ(BSAQueryObject(h, &q, &r), BSA_RC_NO_MATCH) << "no archive copies";
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
}

// Two archive copies of the same path are kept side by side, and the description and the insert
// date select among them.
TEST_F(BsaObjects, ArchiveQueriesMatchDescriptionAndDates)
{
    ASSERT_EQ(BSABeginTxn(h), 0);
    for (const char* desc : {"monday", "tuesday"}) {
        ObjectDescriptor d = zqtObject("BSANODE", "/ar", "/x/file", BSA_COPY_ARCHIVE, 3);
        std::strcpy(d.desc, desc);
        ASSERT_EQ(store(d, "abc", 3), 0);
    }
    ASSERT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
    ASSERT_EQ(BSABeginTxn(h), 0);
    QueryDescriptor q = zqtQuery("BSANODE", "/ar", "/x/file", BSA_COPY_ARCHIVE);
    std::strcpy(q.desc, "tue*");
    ObjectDescriptor r;
    // The pattern tue* leaves one of the two copies, so the first reply is already the last.
    EXPECT_EQ(BSAQueryObject(h, &q, &r), BSA_RC_NO_MORE_DATA);
    EXPECT_STREQ(r.desc, "tuesday");
    EXPECT_EQ(r.copyType, uint32_t(BSA_COPY_ARCHIVE));
    EXPECT_EQ(r.status, uint32_t(BSA_STATUS_ACTIVE));
    q.desc[0] = '\0';
    EXPECT_EQ(BSAQueryObject(h, &q, &r), BSA_RC_MORE_DATA) << "no description: every copy";
    // Copies inserted before 2000 there are none.
    q.createTimeUpperBound = r.createTime;
    // The other fields stay those of a real date and only the year goes back, to 1999. The
    // previous query still had a copy to deliver; the new one starts without fetching it.
    q.createTimeUpperBound.tm_year = 99;
    EXPECT_EQ(BSAQueryObject(h, &q, &r), BSA_RC_NO_MATCH);
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
}

TEST_F(BsaObjects, AnAbortVoteStoresNothingAndABadVoteChangesNothing)
{
    ASSERT_EQ(BSABeginTxn(h), 0);
    ASSERT_EQ(store(zqtObject("BSANODE", "/v", "/gone", BSA_COPY_BACKUP, 4), "data", 4), 0);
    // A refused vote leaves the transaction open, which is why the abort that follows can still
    // end it.
    EXPECT_EQ(BSAEndTxn(h, 3), BSA_RC_BAD_VOTE);
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_ABORT), 0) << "the abort the caller asked for";
    ASSERT_EQ(BSABeginTxn(h), 0);
    ASSERT_EQ(store(zqtObject("BSANODE", "/v", "/kept", BSA_COPY_BACKUP, 4), "data", 4), 0);
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
    ASSERT_EQ(BSABeginTxn(h), 0);
    QueryDescriptor q = zqtQuery("BSANODE", "/v", "/*", BSA_COPY_BACKUP);
    ObjectDescriptor r;
    // The pattern fits both paths, so the last-object code on the first reply shows that /gone was
    // not stored.
    EXPECT_EQ(BSAQueryObject(h, &q, &r), BSA_RC_NO_MORE_DATA);
    EXPECT_STREQ(r.pathName, "/kept");
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
}

// The group is resolved without a transaction. The copy type picks the copy group: BG for backup,
// AG for archive.
TEST_F(BsaObjects, TheLifecycleGroupIsTheBoundClassAndItsCopyGroup)
{
    ObjectDescriptor d = zqtObject("BSANODE", "/db", "/x", BSA_COPY_BACKUP, 0);
    EXPECT_EQ(BSAResolveLifecycleGroup(h, &d), 0);
    EXPECT_STREQ(d.lgName, "DEFAULT");
    EXPECT_STREQ(d.cgName, "BG");
    d.copyType = BSA_COPY_ARCHIVE;
    EXPECT_EQ(BSAResolveLifecycleGroup(h, &d), 0);
    EXPECT_STREQ(d.cgName, "AG");
    d.copyType = 4;
    EXPECT_EQ(BSAResolveLifecycleGroup(h, &d), BSA_RC_BAD_COPY_TYPE);
    // The copy type is made valid again so that the object type is the only thing left to refuse.
    d.copyType = BSA_COPY_BACKUP;
    d.objectType = 5;
    EXPECT_EQ(BSAResolveLifecycleGroup(h, &d), BSA_RC_BAD_OBJECT_TYPE);
}

// Goes from calls out of order to bad descriptors and bad queries, and after each round of bad
// arguments checks that the transaction still works.
TEST_F(BsaObjects, EachRefusalHasItsCode)
{
    const std::string long101(101, 'x'), long1025(1025, 'p');
    EXPECT_EQ(BSAEndData(h), BSA_RC_BAD_CALL_SEQUENCE) << "nothing created or got";
    ObjectDescriptor d = zqtObject("BSANODE", "/r", "/a", BSA_COPY_BACKUP, 0);
    EXPECT_EQ(BSACreateObject(h, &d, nullptr), BSA_RC_BAD_CALL_SEQUENCE) << "no BSABeginTxn";
    QueryDescriptor q = zqtQuery("BSANODE", "/r", "/*", BSA_COPY_BACKUP);
    ObjectDescriptor r;
    EXPECT_EQ(BSAQueryObject(h, &q, &r), BSA_RC_BAD_CALL_SEQUENCE) << "no BSABeginTxn";
    ASSERT_EQ(BSABeginTxn(h), 0);
    // The long strings are passed as arguments because a lambda converts to a plain function
    // pointer only when it captures nothing.
    struct Case {
        const char* what;
        void (*change)(ObjectDescriptor*, const std::string&, const std::string&);
        int16_t rc;
    };
    // Each entry spoils one thing in a valid descriptor, so the code can't depend on the order of
    // the checks. The leaf of 300 keeps the leading slash, and its 301 characters stay below the
    // 1025 refused as a whole path.
    const Case create[] = {
        {"another node", [](ObjectDescriptor* o, auto&, auto&) { std::strcpy(o->owner.bsaObjectOwner, "THEM"); },
         BSA_RC_OWNER_MISMATCH},
        {"description of 101", [](ObjectDescriptor* o, auto& l, auto&) { std::strcpy(o->desc, l.c_str()); },
         BSA_RC_DESC_TOO_LONG},
        {"information of 101", [](ObjectDescriptor* o, auto& l, auto&) { std::strcpy(o->objectInfo, l.c_str()); },
         BSA_RC_OBJINFO_TOO_LONG},
        {"space of 1025", [](ObjectDescriptor* o, auto&, auto& p) { std::memcpy(o->objectSpaceName, p.data(), 1025); },
         BSA_RC_NAME_TOO_LONG},
        {"copy type", [](ObjectDescriptor* o, auto&, auto&) { o->copyType = 1; }, BSA_RC_BAD_COPY_TYPE},
        {"object type", [](ObjectDescriptor* o, auto&, auto&) { o->objectType = 9; }, BSA_RC_BAD_OBJECT_TYPE},
        {"path of 1025", [](ObjectDescriptor* o, auto&, auto& p) { std::memcpy(o->pathName, p.data(), 1025); },
         BSA_RC_NAME_TOO_LONG},
        {"leaf of 300", [](ObjectDescriptor* o, auto&, auto&) { std::memset(o->pathName + 1, 'z', 300); },
         BSA_RC_PATH_PART_TOO_LONG},
    };
    for (const Case& c : create) {
        // A fresh descriptor for each case, so that no earlier change carries over.
        ObjectDescriptor o = zqtObject("BSANODE", "/r", "/a", BSA_COPY_BACKUP, 0);
        c.change(&o, long101, long1025);
        EXPECT_EQ(BSACreateObject(h, &o, nullptr), c.rc) << c.what;
    }
    EXPECT_NE(errorLog().find("BSAObjectOwner(THEM) doesn't match value for session(BSANODE)"), std::string::npos)
        << errorLog();
    EXPECT_NE(errorLog().find("BSACreateObject invalid copyType (1)"), std::string::npos) << errorLog();
    // The missing block is reported as such although no object is open at this point.
    EXPECT_EQ(BSASendData(h, nullptr), BSA_RC_NULL_ARGUMENT);
    EXPECT_EQ(BSACreateObject(h, nullptr, nullptr), BSA_RC_NULL_ARGUMENT);
    // The refusals after the registration left the transaction usable.
    EXPECT_EQ(store(zqtObject("BSANODE", "/r", "/fine", BSA_COPY_BACKUP, 2), "ok", 2), 0);
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);

    ASSERT_EQ(BSABeginTxn(h), 0);
    struct QCase {
        const char* what;
        void (*change)(QueryDescriptor*);
        int16_t rc;
    };
    // The description case first turns the query into one for archive copies. The space case fills
    // the whole field and leaves no terminating null, so its length has to be found within the
    // field's bounds.
    const QCase query[] = {
        {"another node", [](QueryDescriptor* o) { std::strcpy(o->owner.bsaObjectOwner, "THEM"); }, BSA_RC_OWNER_MISMATCH},
        {"object type", [](QueryDescriptor* o) { o->objectType = 0; }, BSA_RC_BAD_OBJECT_TYPE},
        {"status", [](QueryDescriptor* o) { o->status = 4; }, BSA_RC_BAD_STATUS},
        {"copy type", [](QueryDescriptor* o) { o->copyType = 7; }, BSA_RC_BAD_COPY_TYPE},
        {"description of 101", [](QueryDescriptor* o) { o->copyType = BSA_COPY_ARCHIVE; std::memset(o->desc, 'd', 101); },
         BSA_RC_DESC_TOO_LONG},
        {"space of 1025", [](QueryDescriptor* o) { std::memset(o->objectSpaceName, 's', sizeof o->objectSpaceName); },
         BSA_RC_NAME_TOO_LONG},
    };
    for (const QCase& c : query) {
        QueryDescriptor o = zqtQuery("BSANODE", "/r", "/*", BSA_COPY_BACKUP);
        c.change(&o);
        EXPECT_EQ(BSAQueryObject(h, &o, &r), c.rc) << c.what;
    }
    EXPECT_NE(errorLog().find("BSAQueryObject invalid status (4)"), std::string::npos) << errorLog();
    q = zqtQuery("BSANODE", "/r", "/fine", BSA_COPY_BACKUP);
    // The refused queries left nothing behind: the same transaction still finds the one object
    // stored above.
    EXPECT_EQ(BSAQueryObject(h, &q, &r), BSA_RC_NO_MORE_DATA);
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
}

} // namespace
