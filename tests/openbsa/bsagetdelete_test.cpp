// Reading objects back, deleting archived copies and deactivating backups
// through the layer in this process against the loopback server: buffer by
// buffer, an id the server does not hold, names with and without
// wildcards, and failures that must reach the caller.
#include "tests/openbsa/bsatest.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// The tests run the BSA calls on the fixture's handle h: start opens a signed-on session, storeAll
// commits the objects a test needs, the test reads or changes them, and find shows what the server
// holds afterwards. storeAll and find each begin and end a transaction of their own, so they
// belong between a test's transactions, not inside one. The descriptors find returns carry the
// copyId by which a test then gets or deletes a single copy.
class BsaChange : public ZqtBsaSession {
protected:
    void start(const std::string& faults = "")
    {
        ZqtBsaSession::start(faults);
        signOn();
    }

    // Objects with their data, all in one transaction.
    void storeAll(const std::vector<std::pair<ObjectDescriptor, std::string>>& objects)
    {
        ASSERT_EQ(BSABeginTxn(h), 0);
        // Each pair is copied because the list is const while BSACreateObject takes the
        // descriptor's address; nothing written there can reach the caller's list.
        for (auto [d, data] : objects) {
            BsaDataBlock b = zqtBlock(data);
            ASSERT_EQ(BSACreateObject(h, &d, &b), 0) << d.pathName;
            ASSERT_EQ(BSAEndData(h), 0);
        }
        ASSERT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
    }

    // What a query finds, by path: the descriptors.
    std::vector<ObjectDescriptor> find(const char* path, uint32_t copyType)
    {
        std::vector<ObjectDescriptor> out;
        EXPECT_EQ(BSABeginTxn(h), 0);
        QueryDescriptor q = zqtQuery("BSANODE", "/g", path, copyType);
        ObjectDescriptor r;
        int16_t rc = BSAQueryObject(h, &q, &r);
        // BSA_RC_NO_MORE_DATA still comes with a descriptor, the last one, so r is kept before the
        // loop ends: two matches give MORE_DATA, then NO_MORE_DATA. With BSA_RC_NO_MATCH the loop
        // is skipped and the result is empty.
        while (rc == BSA_RC_MORE_DATA || rc == BSA_RC_NO_MORE_DATA) {
            out.push_back(r);
            if (rc == BSA_RC_NO_MORE_DATA) break;
            rc = BSAGetNextQueryObject(h, &r);
        }
        EXPECT_TRUE(rc == BSA_RC_NO_MORE_DATA || rc == BSA_RC_NO_MATCH) << rc;
        EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
        return out;
    }

    std::string errorLog() { return zqtReadFile(dir.file("zqierror.log")); }
};

TEST_F(BsaChange, AnObjectComesBackBufferByBufferAndAnUnknownIdIsNoMatch)
{
    start();
    std::string big(7000, '\0'), small = "tiny";
    // The pattern repeats after 256 bytes and takes in every byte value, zero included. As 3000 is
    // no multiple of 256, a buffer delivered twice or out of order would show in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 13 + 1);
    storeAll({{zqtObject("BSANODE", "/g", "/big", BSA_COPY_BACKUP, uint32_t(big.size())), big},
              {zqtObject("BSANODE", "/g", "/small", BSA_COPY_BACKUP, 4), small}});
    std::vector<ObjectDescriptor> all = find("/*", BSA_COPY_BACKUP);
    ASSERT_EQ(all.size(), 2u);
    for (ObjectDescriptor& d : all) {
        const std::string& want = std::string(d.pathName) == "/big" ? big : small;
        char buffer[3000];
        BsaDataBlock b = {sizeof buffer, 0, buffer};
        ASSERT_EQ(BSABeginTxn(h), 0);
        std::vector<int16_t> codes;
        std::string got;
        int16_t rc = BSAGetObject(h, &d, &b);
        for (;;) {
            codes.push_back(rc);
            got.append(buffer, b.numBytes);
            if (rc != BSA_RC_MORE_DATA) break;
            rc = BSAGetData(h, &b);
        }
        EXPECT_EQ(got, want) << d.pathName;
        // Every buffer with data says 14; the end comes with no bytes.
        std::vector<int16_t> expected(want.size() / sizeof buffer + 1, BSA_RC_MORE_DATA);
        // For 7000 bytes that is 7000 / 3000 + 1 = 3 buffers (3000, 3000, 1000) and then the end;
        // for 4 bytes, one buffer and the end. The formula holds only for sizes that are not a
        // multiple of the buffer.
        expected.push_back(BSA_RC_NO_MORE_DATA);
        EXPECT_EQ(codes, expected) << d.pathName;
        EXPECT_EQ(BSAEndData(h), 0);
        EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
    }

    // An id the server does not hold: no match, and the get is over.
    ObjectDescriptor gone = all[0];
    gone.copyId.lo += 1000;
    char buffer[100];
    BsaDataBlock b = {sizeof buffer, 0, buffer};
    ASSERT_EQ(BSABeginTxn(h), 0);
    EXPECT_EQ(BSAGetObject(h, &gone, &b), BSA_RC_NO_MATCH);
    EXPECT_EQ(b.numBytes, 0);
    EXPECT_EQ(BSAEndData(h), 0);
    EXPECT_EQ(BSAGetObject(h, &all[1], nullptr), BSA_RC_NULL_ARGUMENT);
    ObjectDescriptor badType = all[1];
    badType.copyType = 9;
    EXPECT_EQ(BSAGetObject(h, &badType, &b), BSA_RC_BAD_COPY_TYPE);
    EXPECT_NE(errorLog().find("BSAGetObject invalid copyType (9)"), std::string::npos);
    EXPECT_EQ(BSAGetObjectF(h, &all[1], 0), BSA_RC_BAD_CALL_SEQUENCE);
    // The session goes on: the object is read again.
    EXPECT_EQ(BSAGetObject(h, &all[1], &b), BSA_RC_MORE_DATA);
    EXPECT_EQ(BSAEndData(h), 0) << "an object ended early";
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
    EXPECT_EQ(BSAGetObject(h, &all[1], &b), BSA_RC_BAD_CALL_SEQUENCE) << "no BSABeginTxn";
}

TEST_F(BsaChange, ArchivedCopiesAreDeletedByIdOrByTheirExactName)
{
    start();
    ObjectDescriptor a = zqtObject("BSANODE", "/g", "/d/a", BSA_COPY_ARCHIVE, 1);
    ObjectDescriptor ab = zqtObject("BSANODE", "/g", "/d/ab", BSA_COPY_ARCHIVE, 1);
    // Archiving the same name again adds a copy instead of replacing the earlier one, so three
    // stores of /d/a and two of /d/ab make five.
    storeAll({{a, "1"}, {a, "2"}, {a, "3"}, {ab, "4"}, {ab, "5"}});
    ASSERT_EQ(find("/*", BSA_COPY_ARCHIVE).size(), 5u);

    BsaObjectName name;
    // Zeroed as a whole, so that whatever the test does not fill in reaches the calls as zeros and
    // not as leftover stack bytes.
    std::memset(&name, 0, sizeof name);
    std::strcpy(name.objectSpaceName, "/g");
    ASSERT_EQ(BSABeginTxn(h), 0);
    for (const char* wild : {"/d/a*", "/d/a?", "/d/*"}) {
        std::strcpy(name.pathName, wild);
        EXPECT_EQ(BSADeleteObject(h, BSA_COPY_ARCHIVE, &name, nullptr), BSA_RC_NAME_NOT_USABLE) << wild;
    }
    std::strcpy(name.pathName, "/d/a");
    // The name is an exact one by now and has archived copies, so only the copy type can be the
    // reason for this refusal.
    EXPECT_EQ(BSADeleteObject(h, BSA_COPY_BACKUP, &name, nullptr), BSA_RC_BAD_COPY_TYPE);
    EXPECT_EQ(BSADeleteObject(h, BSA_COPY_ARCHIVE, nullptr, nullptr), BSA_RC_NULL_ARGUMENT);
    EXPECT_EQ(BSADeleteObject(h, BSA_COPY_ARCHIVE, &name, nullptr), 0);
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
    std::vector<ObjectDescriptor> left = find("/*", BSA_COPY_ARCHIVE);
    ASSERT_EQ(left.size(), 2u) << "every copy of /d/a went, those of /d/ab stayed";
    for (const auto& d : left) EXPECT_STREQ(d.pathName, "/d/ab");

    ASSERT_EQ(BSABeginTxn(h), 0);
    // With an id and no name just one copy goes, although both that are left share the name /d/ab;
    // the copy with the other id must remain.
    EXPECT_EQ(BSADeleteObject(h, BSA_COPY_ARCHIVE, nullptr, &left[0].copyId), 0);
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
    std::vector<ObjectDescriptor> last = find("/*", BSA_COPY_ARCHIVE);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].copyId.lo, left[1].copyId.lo);
    EXPECT_EQ(BSADeleteObject(h, BSA_COPY_ARCHIVE, nullptr, &left[1].copyId), BSA_RC_BAD_CALL_SEQUENCE)
        << "no BSABeginTxn";
}

TEST_F(BsaChange, ADeleteByNameNeverCommitsObjectsTheCallerMayStillAbort)
{
    start();
    ObjectDescriptor a = zqtObject("BSANODE", "/g", "/d/a", BSA_COPY_ARCHIVE, 1);
    storeAll({{a, "1"}});
    ASSERT_EQ(BSABeginTxn(h), 0);
    std::string data = "2";
    BsaDataBlock b = zqtBlock(data);
    ObjectDescriptor fresh = zqtObject("BSANODE", "/g", "/d/fresh", BSA_COPY_ARCHIVE, 1);
    ASSERT_EQ(BSACreateObject(h, &fresh, &b), 0);
    ASSERT_EQ(BSAEndData(h), 0);
    BsaObjectName name;
    std::memset(&name, 0, sizeof name);
    std::strcpy(name.objectSpaceName, "/g");
    std::strcpy(name.pathName, "/d/a");
    // The same kind of delete succeeds in a transaction that has created nothing. Here /d/fresh is
    // still uncommitted, so the call is refused and the caller keeps the choice to abort.
    EXPECT_EQ(BSADeleteObject(h, BSA_COPY_ARCHIVE, &name, nullptr), BSA_RC_BAD_CALL_SEQUENCE);
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_ABORT), 0);
    std::vector<ObjectDescriptor> left = find("/*", BSA_COPY_ARCHIVE);
    ASSERT_EQ(left.size(), 1u) << "the aborted object is not there, the old copy is";
    EXPECT_STREQ(left[0].pathName, "/d/a");
}

TEST_F(BsaChange, MarkingInactiveDeactivatesTheActiveBackupOfAnExactName)
{
    start();
    storeAll({{zqtObject("BSANODE", "/g", "/m/one", BSA_COPY_BACKUP, 1), "1"},
              {zqtObject("BSANODE", "/g", "/m/two", BSA_COPY_BACKUP, 1), "2"}});
    BsaObjectName name;
    std::memset(&name, 0, sizeof name);
    std::strcpy(name.objectSpaceName, "/g");
    ASSERT_EQ(BSABeginTxn(h), 0);
    for (const char* refused : {"/m/on?", "/m/*"}) {
        std::strcpy(name.pathName, refused);
        EXPECT_EQ(BSAMarkObjectInactive(h, &name), BSA_RC_NAME_NOT_USABLE) << refused;
    }
    std::strcpy(name.pathName, "/m/none");
    // A missing object gets the same code as a wildcard, so a caller cannot tell the two apart by
    // the return value.
    EXPECT_EQ(BSAMarkObjectInactive(h, &name), BSA_RC_NAME_NOT_USABLE) << "no active backup";
    std::strcpy(name.pathName, "/m/one");
    EXPECT_EQ(BSAMarkObjectInactive(h, &name), 0);
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_ABORT), 0) << "the deactivation was committed on its own";
    EXPECT_EQ(BSAMarkObjectInactive(h, &name), BSA_RC_BAD_CALL_SEQUENCE) << "no BSABeginTxn";
    // Path and status are joined into one string, and the set makes the check independent of the
    // order in which the server lists them. The deactivated /m/one must show 3 despite the abort
    // vote, the untouched /m/two still 2.
    std::set<std::string> seen;
    for (const auto& d : find("/*", BSA_COPY_BACKUP)) seen.insert(std::string(d.pathName) + " " + std::to_string(d.status));
    EXPECT_EQ(seen, (std::set<std::string>{"/m/one 3", "/m/two 2"}));
}

TEST_F(BsaChange, ADeactivationTheServerAbortsIsReportedAsFailed)
{
    // The second session's transactions are all aborted at their end.
    start("\n[faults 2]\nabort = 11\n");
    storeAll({{zqtObject("BSANODE", "/g", "/m/one", BSA_COPY_BACKUP, 1), "1"}});
    // The object has to be stored and committed in the first session, which the faults leave
    // alone; ending it and signing on again opens the second one, to which they apply.
    ASSERT_EQ(BSATerminate(h), 0);
    signOn();
    BsaObjectName name;
    std::memset(&name, 0, sizeof name);
    std::strcpy(name.objectSpaceName, "/g");
    std::strcpy(name.pathName, "/m/one");
    ASSERT_EQ(BSABeginTxn(h), 0);
    EXPECT_EQ(BSAMarkObjectInactive(h, &name), BSA_RC_NO_RESOURCES) << "the server's reason 11";
    // The failure was reported by the deactivation call itself; the caller's own transaction still
    // ends with 0, so this code says nothing about the object.
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
    std::vector<ObjectDescriptor> all = find("/*", BSA_COPY_BACKUP);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].status, uint32_t(BSA_STATUS_ACTIVE));
}

} // namespace
