// The object queries of a session in this process against objects the
// library stored: the records of both versions, the owner and node rules,
// a session kept in step after caller errors, and replies the loopback
// server spoils on purpose.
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

// A minimal policy. The backup group has number 2 and the archive group number 3, so the copyGroup
// values in the replies tell which kind of group an object was bound to. The text ends with a line
// end, which lets start() append further sections to it.
const char* const kConfig = "[node QNODE]\npassword = pw\npolicy = P\n\n"
                            "[policy P]\ndomain = D\nset = S\ndefault = C\ndefaultnumber = 1\n\n"
                            "[class P C]\nnumber = 1\n\n[backup P C]\nname = G\nnumber = 2\n\n"
                            "[archive P C]\nname = A\nnumber = 3\n";

// Fixture that calls the library directly in this process. start() brings up the server and signs
// on, registerFs() and store() create the data, and a query then runs as begin (backupQuery or
// archiveQuery), next() until it reports the end, and zqvEndQuery. All of them work on the one
// handle h. A test that ends its session itself must set h back to 0, or TearDown ends it a second
// time.
class ObjQuery : public ZqtLibraryServer {
protected:
    // 0 means that no session is open; TearDown relies on this.
    zqvHandle h = 0;
    // extra is appended to the server's configuration, and options is passed on to startServer.
    // Tests with several servers call this once for each, after ending the session and stopping
    // the server before it.
    void start(const std::string& extra = "", const std::string& options = "")
    {
        startServer(std::string(kConfig) + extra, options);
        signOn();
    }
    // Separate from start() so that a test can open a second session on a running server, which
    // the tests with faults need. It returns void because the fatal ASSERT_ checks of GoogleTest
    // can be used only in such functions.
    void signOn()
    {
        const ApiVersionRecord v = {3, 1, 8};
        ASSERT_EQ(zqvInit(&h, &v, "QNODE", nullptr, "pw", nullptr, nullptr, nullptr), 0);
    }
    // Runs after a failed assertion too, so a test that stops early still gives its session back.
    // The return code is checked, which makes every test that leaves its session open also a test
    // of a normal end.
    void TearDown() override
    {
        if (h) {
            EXPECT_EQ(zqvTerminate(h), 0);
        }
    }
    // Besides preparing data, the tests use this to see whether the session is in step: a
    // registration right after a query succeeds only if no reply of the query is left over. The
    // name has to be new each time, as registering one twice is refused.
    void registerFs(const char* name)
    {
        ApiRegFSData reg;
        // Clearing the structure first leaves the members not set below as null pointers and zero
        // lengths.
        std::memset(&reg, 0, sizeof reg);
        reg.version = ZQV_FSDATA_VERSION;
        reg.fsName = name;
        reg.fsType = "T";
        ASSERT_EQ(zqvRegisterFS(h, &reg), 0);
    }
    // One object with info as its object information and size bytes of data.
    void store(int sendType, const ApiObjectName& name, const std::string& info, size_t size,
               const char* descr = "d")
    {
        ApiMCBindKey key;
        std::memset(&key, 0, sizeof key);
        key.version = ZQV_MCBINDKEY_VERSION;
        // The order is fixed: the transaction opens first, the name is bound to a class inside it,
        // then the object is sent and closed, and the vote commits. Each step must succeed for the
        // next to make sense, so the checks are fatal.
        ASSERT_EQ(zqvBeginTxn(h), 0);
        ASSERT_EQ(zqvBindMC(h, &name, uint32_t(sendType), &key), 0);
        ApiObjectAttributes attr;
        std::memset(&attr, 0, sizeof attr);
        attr.version = ZQV_OBJATTR_VERSION;
        // Just the low half of the size is set, which is enough for the small objects here.
        attr.sizeEst.lo = uint32_t(size);
        // The length goes with the pointer, so the information needs no terminator and may contain
        // any bytes. It has to fit into 16 bits.
        attr.objInfoLen = uint16_t(info.size());
        attr.objInfo = info.data();
        ApiArchiveSendBuffer send = {ZQV_ARCHSEND_VERSION, descr};
        std::string bytes(size, 'x');
        DataBlk data = {ZQV_DATABLK_VERSION, uint32_t(size), 0, bytes.data()};
        // The description travels only with an archive object; a backup passes null and ignores
        // descr. With size 0 there is no data block at all, which stores an object without
        // contents.
        ASSERT_EQ(zqvSendObj(h, sendType, sendType == ZQV_SEND_ARCHIVE ? &send : nullptr, &name, &attr,
                             size ? &data : nullptr), 0);
        ASSERT_EQ(zqvEndSendObj(h), 0);
        uint16_t reason = 0;
        ASSERT_EQ(zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason), 0) << reason;
    }
    // Returns the code of the begin call instead of checking it, so the same helper serves for
    // queries that should be refused. The descriptor and usually also the name are gone by the
    // time next() is called, so the tests rely on the library needing neither after the begin.
    int backupQuery(const ApiObjectName& name, uint8_t state = ZQV_STATE_ANY, uint16_t version = 2,
                    const char* owner = nullptr)
    {
        ApiBackupQueryDesc d;
        std::memset(&d, 0, sizeof d);
        d.version = version;
        d.objName = &name;
        d.owner = owner;
        d.objState = state;
        return zqvBeginQuery(h, ZQV_QUERY_BACKUP, &d);
    }
    // Sets the bounds so wide that they exclude nothing: the lower ones stay zero and the upper
    // years are 65535. A smaller expiration bound would lose objects, since the stored one comes
    // back with exactly 65535 as its expiration year. The description "*" matches any.
    int archiveQuery(const ApiObjectName& name)
    {
        ApiArchiveQueryDesc d;
        std::memset(&d, 0, sizeof d);
        d.version = ZQV_ARCHQUERY_VERSION;
        d.objName = &name;
        d.insDateUpperBound.year = 65535;
        d.expDateUpperBound.year = 65535;
        d.descr = "*";
        return zqvBeginQuery(h, ZQV_QUERY_ARCHIVE, &d);
    }
    // Fetches one reply of any record type. version and size are what the caller claims and need
    // not fit the real buffer type, which is how the tests provoke refusals. The return code is
    // passed through unchecked.
    template <typename Reply>
    int next(Reply* r, uint16_t version, uint32_t size, uint32_t* numBytes = nullptr)
    {
        // The fill pattern makes bytes the library did not write recognisable. It has to come
        // before the version is set, which it would otherwise overwrite.
        std::memset(r, 0x5a, sizeof *r);
        r->version = version;
        // The byte count starts at 77 so that a call that leaves it alone cannot be taken for one
        // that sets it to 0.
        DataBlk data = {ZQV_DATABLK_VERSION, size, 77, reinterpret_cast<char*>(r)};
        int rc = zqvGetNextQObj(h, &data);
        if (numBytes) *numBytes = data.numBytes;
        return rc;
    }
    void registerSecondFs() { registerFs("/again"); }
};

TEST_F(ObjQuery, RecordsOfEveryTypeAndBothVersions)
{
    start();
    registerFs("/q");
    // 255 bytes of information, so that a length kept or compared in a signed byte would show.
    const std::string info(255, 'i');
    store(ZQV_SEND_BACKUP, zqtApiName("/q", "/d", "/a"), info, 10);
    store(ZQV_SEND_BACKUP, zqtApiName("/q", "/d", "/b"), "b-info", 0);
    store(ZQV_SEND_ARCHIVE, zqtApiName("/q", "/d", "/c"), "c-info", 40000, "my description");

    ApiBackupReply b;
    uint32_t n = 0;
    ASSERT_EQ(backupQuery(zqtApiName("/q", "/d", "/*", ZQV_OBJ_ANY)), 0);
    // RC_MORE_DATA comes with a filled record; the end is reported by a separate call that carries
    // none. Two objects therefore take three calls.
    ASSERT_EQ(next(&b, 2, sizeof b, &n), RC_MORE_DATA);
    EXPECT_EQ(n, sizeof b);
    EXPECT_STREQ(b.objName.fs, "/q");
    EXPECT_STREQ(b.objName.hl, "/d");
    EXPECT_STREQ(b.objName.ll, "/a");
    EXPECT_EQ(b.objName.objType, ZQV_OBJ_FILE);
    EXPECT_STREQ(b.mcName, "DEFAULT") << "the name zqvBindMC gives the default class";
    EXPECT_EQ(b.copyGroup, 2u);
    EXPECT_STREQ(b.owner, "");
    EXPECT_EQ(b.objState, ZQV_STATE_ACTIVE);
    ASSERT_EQ(b.objInfoLen, 255) << "an object information of 255 bytes comes back whole";
    EXPECT_EQ(std::string(b.objInfo, 255), info);
    EXPECT_EQ(b.sizeEstimate.hi, 0u);
    EXPECT_EQ(b.sizeEstimate.lo, 10u);
    // The id has two halves and either may be zero, so they are combined before the test.
    EXPECT_NE(b.objId.lo | b.objId.hi, 0u);
    EXPECT_NE(b.insDate.year, 0);
    // Copied because the next call overwrites the whole record; the archive object must later have
    // a different id.
    const zqvUint64 firstId = b.objId;
    // A version-1 record ends with the object information: nothing behind it is written.
    ASSERT_EQ(next(&b, 1, ZQV_BACKREPLY_V1_SIZE, &n), RC_MORE_DATA);
    EXPECT_EQ(n, ZQV_BACKREPLY_V1_SIZE);
    EXPECT_STREQ(b.objName.ll, "/b");
    EXPECT_EQ(std::string(b.objInfo, b.objInfoLen), "b-info");
    // The first byte behind the version 1 part still holds the fill pattern, although the variable
    // is large enough for a version 2 record.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&b)[ZQV_BACKREPLY_V1_SIZE], 0x5a);
    EXPECT_EQ(next(&b, 2, sizeof b, &n), RC_NO_MORE_DATA);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(next(&b, 2, sizeof b), RC_NO_MORE_DATA) << "asking again does not wait for the server";
    EXPECT_EQ(zqvEndQuery(h), 0);

    ApiArchiveReply a;
    // Only the archive object may turn up: the two backup objects lie in the same file space and
    // match the wildcards, yet the second call already reports the end.
    ASSERT_EQ(archiveQuery(zqtApiName("/q", "/*", "/*", ZQV_OBJ_ANY)), 0);
    ASSERT_EQ(next(&a, 2, sizeof a, &n), RC_MORE_DATA);
    EXPECT_EQ(n, sizeof a);
    EXPECT_STREQ(a.objName.fs, "/q");
    EXPECT_STREQ(a.objName.hl, "/d");
    EXPECT_STREQ(a.objName.ll, "/c");
    EXPECT_STREQ(a.descr, "my description");
    EXPECT_STREQ(a.mcName, "DEFAULT");
    EXPECT_EQ(a.copyGroup, 3u);
    EXPECT_EQ(std::string(a.objInfo, a.objInfoLen), "c-info");
    EXPECT_EQ(a.sizeEstimate.lo, 40000u);
    // The object was stored without an expiration of its own, and the year shows it as the largest
    // 16-bit value.
    EXPECT_EQ(a.expDate.year, 65535);
    EXPECT_NE(a.objId.lo, firstId.lo);
    EXPECT_EQ(next(&a, 2, sizeof a), RC_NO_MORE_DATA);
    EXPECT_EQ(zqvEndQuery(h), 0);

    ApiActiveBackupReply act;
    ApiObjectName fsOnly = zqtApiName("/q", "", "/*");
    ApiActiveBackupQueryDesc ad = {ZQV_ABACKQUERY_VERSION, &fsOnly};
    ASSERT_EQ(zqvBeginQuery(h, ZQV_QUERY_ACTIVE_BACKUP, &ad), 0);
    std::string seen;
    // Two objects and the end make three calls. The limit keeps a query that never reports its end
    // from looping forever.
    for (int i = 0; i < 3; ++i) {
        int rc = next(&act, 1, sizeof act, &n);
        if (rc == RC_NO_MORE_DATA) break;
        ASSERT_EQ(rc, RC_MORE_DATA);
        EXPECT_EQ(n, sizeof act);
        EXPECT_STREQ(act.objName.fs, "/q") << "the file space comes from the query";
        EXPECT_EQ(act.objName.objType, ZQV_OBJ_FILE);
        EXPECT_STREQ(act.mcName, "DEFAULT");
        EXPECT_NE(act.insDate.year, 0);
        seen += std::string(act.objName.hl) + act.objName.ll + "=" + std::string(act.objInfo, act.objInfoLen) + ";";
    }
    // The record holds no separate order, so the names are joined as they arrive: /a comes before
    // /b, each with its full information, and the archived /c is missing.
    EXPECT_EQ(seen, "/d/a=" + info + ";/d/b=b-info;");
    EXPECT_EQ(zqvEndQuery(h), 0);
}

TEST_F(ObjQuery, TheOldServerFormGivesTheLowWordsOfTheRestoreOrderOnly)
{
    // Both forms run the same steps, each on a server of its own.
    for (const char* form : {"plain", "enhanced2"}) {
        SCOPED_TRACE(form);
        start(std::string("\n[server]\nresponseform = ") + form + "\n");
        const std::string fs = std::string("/r") + form;
        registerFs(fs.c_str());
        store(ZQV_SEND_BACKUP, zqtApiName(fs.c_str(), "/d", "/a"), "x", 5);
        ApiBackupReply b;
        ASSERT_EQ(backupQuery(zqtApiName(fs.c_str(), "/d", "/a")), 0);
        ASSERT_EQ(next(&b, 2, sizeof b), RC_MORE_DATA);
        ApiBackupReply v1;
        // The single object was already delivered as version 2, so nothing is left. Reading it as
        // version 1 needs the second query below.
        EXPECT_EQ(next(&v1, 1, sizeof v1), RC_NO_MORE_DATA);
        EXPECT_EQ(zqvEndQuery(h), 0);
        ASSERT_EQ(backupQuery(zqtApiName(fs.c_str(), "/d", "/a")), 0);
        ASSERT_EQ(next(&v1, 1, sizeof v1), RC_MORE_DATA);
        EXPECT_EQ(zqvEndQuery(h), 0);
        // The version 2 record has five words for the restore order and version 1 has two. These
        // two must equal the last two of the five, which are at index 3 and 4.
        EXPECT_EQ(v1.restoreOrder.hi, b.restoreOrderExt[3]);
        EXPECT_EQ(v1.restoreOrder.lo, b.restoreOrderExt[4]);
        // The plain form fills no more than the two low words, so the three above are zero.
        // Nothing is claimed about them for the other form.
        if (std::strcmp(form, "plain") == 0) {
            EXPECT_EQ(b.restoreOrderExt[0] | b.restoreOrderExt[1] | b.restoreOrderExt[2], 0u);
        }
        // Guards the comparison above: with all five words zero it would hold without anything
        // having been transferred.
        EXPECT_NE(b.restoreOrderExt[0] | b.restoreOrderExt[1] | b.restoreOrderExt[2] | b.restoreOrderExt[3] |
                      b.restoreOrderExt[4], 0u);
        ASSERT_EQ(zqvTerminate(h), 0);
        // The session is over, so TearDown must not see the old handle, and the next round signs
        // on afresh.
        h = 0;
        server.stop();
    }
}

TEST_F(ObjQuery, CallerErrorsAndEarlyEndsLeaveTheSessionInStep)
{
    start();
    registerFs("/s");
    store(ZQV_SEND_BACKUP, zqtApiName("/s", "/d", "/a"), "a", 1);
    store(ZQV_SEND_BACKUP, zqtApiName("/s", "/d", "/b"), "b", 1);
    ApiBackupReply b;
    // A buffer for a version-1 record refuses a version-2 one and takes a
    // version-1 one; the reply was not read in between.
    ASSERT_EQ(backupQuery(zqtApiName("/s", "/d", "/*")), 0);
    // The record does not fit, but the reply stays waiting. Two more refusals follow, one for an
    // unknown version and one for a single byte, and the fourth call still gets /a, the first
    // object, so none of them used up a reply.
    EXPECT_EQ(next(&b, 2, ZQV_BACKREPLY_V1_SIZE), RC_BUFFER_TOO_SMALL);
    EXPECT_EQ(next(&b, 3, sizeof b), RC_BAD_RECORD_VERSION);
    EXPECT_EQ(next(&b, 2, 1), RC_BUFFER_TOO_SMALL);
    ASSERT_EQ(next(&b, 1, ZQV_BACKREPLY_V1_SIZE), RC_MORE_DATA);
    EXPECT_STREQ(b.objName.ll, "/a");
    // Ended with a reply left: it is read away.
    EXPECT_EQ(zqvEndQuery(h), 0);
    // If the unread reply for /b were still in the stream, this call would receive it as its own
    // answer.
    registerFs("/t1");
    // Ended right after it began.
    ASSERT_EQ(backupQuery(zqtApiName("/s", "/d", "/*")), 0);
    EXPECT_EQ(zqvEndQuery(h), 0);
    registerFs("/t2");
    // Nothing matches: the server's reason, then the query ends as any other.
    uint32_t n = 99;
    // The begin succeeds although nothing matches: the server's verdict arrives with the first
    // fetch, and the query still has to be ended.
    ASSERT_EQ(backupQuery(zqtApiName("/s", "/none", "/*")), 0);
    EXPECT_EQ(next(&b, 2, sizeof b, &n), RC_ABORT_NO_MATCH);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(zqvEndQuery(h), 0);
    ASSERT_EQ(archiveQuery(zqtApiName("/s", "/*", "/*")), 0);
    ApiArchiveReply a;
    EXPECT_EQ(next(&a, 2, sizeof a), RC_ABORT_NO_MATCH);
    EXPECT_EQ(zqvEndQuery(h), 0);
    registerFs("/t3");

    // Refusals before anything is sent.
    struct Case { ApiObjectName name; uint8_t state; uint16_t version; int rc; } cases[] = {
        {zqtApiName("/s", "/d", "/*", 3), ZQV_STATE_ANY, 2, RC_API_BAD_OBJ_TYPE},
        {zqtApiName("/s", "/d", "/*"), 7, 2, RC_API_BAD_OBJ_STATE},
        {zqtApiName("/s", "/d", "/*"), ZQV_STATE_ANY, 3, RC_BAD_RECORD_VERSION},
        {zqtApiName("s", "/d", "/*"), ZQV_STATE_ANY, 2, RC_API_BAD_FS_NAME},
        {zqtApiName("/s", "d", "/*"), ZQV_STATE_ANY, 2, RC_API_BAD_HL_NAME},
        {zqtApiName("/s", "/d", "*"), ZQV_STATE_ANY, 2, RC_API_BAD_LL_NAME},
        {zqtApiName("/unknown", "/d", "/*"), ZQV_STATE_ANY, 2, RC_NO_DELIMITER},
    };
    // Each case spoils a single part of the query, so the expected code can be traced to it.
    for (const Case& k : cases) {
        // The loop variable is a reference into the array, so the difference of the addresses is
        // the index of the case.
        SCOPED_TRACE(&k - cases);
        EXPECT_EQ(backupQuery(k.name, k.state, k.version), k.rc);
    }
    // Built by hand because backupQuery always passes a name.
    ApiBackupQueryDesc noName = {2, nullptr, nullptr, ZQV_STATE_ANY, {}};
    EXPECT_EQ(zqvBeginQuery(h, ZQV_QUERY_BACKUP, &noName), RC_API_NULL_OBJNAME);
    // A proper query right after the refusals: a half-begun query left by one of them would get in
    // its way.
    ASSERT_EQ(backupQuery(zqtApiName("/s", "/d", "/b")), 0);
    ASSERT_EQ(next(&b, 2, sizeof b), RC_MORE_DATA);
    EXPECT_STREQ(b.objName.ll, "/b");
    EXPECT_EQ(zqvEndQuery(h), 0);
}

TEST_F(ObjQuery, StateAndPointInTimeChooseTheVersions)
{
    start();
    registerFs("/p");
    store(ZQV_SEND_BACKUP, zqtApiName("/p", "/d", "/a"), "old", 1);
    // Storing the same name again makes this the active version and turns the first into an
    // inactive one.
    store(ZQV_SEND_BACKUP, zqtApiName("/p", "/d", "/a"), "new", 1);
    // Runs one query and returns its results as text: the information of each version followed by
    // "+" for active or "-" for inactive. A year of 0 sets no point in time. The version applies
    // to the query alone, as the replies are always read as version 2.
    auto infos = [&](uint8_t state, uint16_t version, uint16_t pitYear) {
        ApiBackupQueryDesc d;
        std::memset(&d, 0, sizeof d);
        ApiObjectName name = zqtApiName("/p", "/d", "/a");
        d.version = version;
        d.objName = &name;
        d.objState = state;
        d.pitDate = {pitYear, 1, 1, 0, 0, 0};
        std::string out;
        if (zqvBeginQuery(h, ZQV_QUERY_BACKUP, &d) != 0) return std::string("begin failed");
        ApiBackupReply b;
        int rc;
        while ((rc = next(&b, 2, sizeof b)) == RC_MORE_DATA)
            out += std::string(b.objInfo, b.objInfoLen) + (b.objState == ZQV_STATE_ACTIVE ? "+" : "-");
        // Any end other than the normal one is added to the text, so "rc2" stands for a query that
        // matched nothing.
        if (rc != RC_NO_MORE_DATA) out += "rc" + std::to_string(rc);
        zqvEndQuery(h);
        return out;
    };
    EXPECT_EQ(infos(ZQV_STATE_ACTIVE, 2, 0), "new+");
    EXPECT_EQ(infos(ZQV_STATE_INACTIVE, 2, 0), "old-");
    // The order of the two versions is not fixed, so both are accepted. Whichever comes is kept,
    // because the query with a later year must return the same.
    std::string both = infos(ZQV_STATE_ANY, 1, 0);
    EXPECT_TRUE(both == "new+old-" || both == "old-new+") << both;
    // A point in time in a later year counts as none.
    EXPECT_EQ(infos(ZQV_STATE_ANY, 2, 9000), both);
    // One before anything was stored finds nothing.
    EXPECT_EQ(infos(ZQV_STATE_ANY, 2, 1990), "rc2");
}

TEST_F(ObjQuery, OwnersAndTheActiveQueryOfAnOwnedSession)
{
    start();
    registerFs("/o");
    store(ZQV_SEND_BACKUP, zqtApiName("/o", "/d", "/a"), "a", 1);
    ApiBackupReply b;
    // Another owner sees nothing of the session's objects.
    ASSERT_EQ(backupQuery(zqtApiName("/o", "/d", "/*"), ZQV_STATE_ANY, 2, "someone"), 0);
    EXPECT_EQ(next(&b, 2, sizeof b), RC_ABORT_NO_MATCH);
    EXPECT_EQ(zqvEndQuery(h), 0);
    ASSERT_EQ(zqvTerminate(h), 0);
    h = 0;
    // A session with an owner may not ask for the active versions of all.
    const ApiVersionRecord v = {3, 1, 8};
    // Done while no session is open, so that both sign-ons with an owner below work with this
    // option.
    ASSERT_TRUE(zqtLibraryInstallation(dir, server.port(), " PASSWORDACCESS PROMPT\n"));
    ASSERT_EQ(zqvInit(&h, &v, "QNODE", "someone", "pw", nullptr, nullptr, nullptr), 0);
    ApiObjectName fsOnly = zqtApiName("/o", "", "/*");
    ApiActiveBackupQueryDesc ad = {ZQV_ABACKQUERY_VERSION, &fsOnly};
    // Refused by the begin call, so no query is open and none has to be ended before the session
    // is.
    EXPECT_EQ(zqvBeginQuery(h, ZQV_QUERY_ACTIVE_BACKUP, &ad), RC_NO_PASSWORD_AUTHORITY);
    // FROMOWNER root asks with the empty owner, which the server grants an
    // owned session only through a rule.
    ASSERT_EQ(zqvTerminate(h), 0);
    h = 0;
    ASSERT_EQ(zqvInit(&h, &v, "QNODE", "someone", "pw", nullptr, nullptr, "-FROMOWNER=root"), 0);
    ASSERT_EQ(backupQuery(zqtApiName("/o", "/d", "/*")), 0);
    // Here the begin succeeds and the server gives the answer, which is the same one a foreign
    // owner gets: the object exists, but the session is not told of it.
    EXPECT_EQ(next(&b, 2, sizeof b), RC_ABORT_NO_MATCH);
    EXPECT_EQ(zqvEndQuery(h), 0);
    ASSERT_TRUE(server.waitJournal("BackQry")) << server.journal();
}

// Replies spoiled by the server: a clear code, no read outside the verb,
// the names cut to the record, and the session goes on.
TEST_F(ObjQuery, MalformedRepliesGiveClearCodes)
{
    // inStep: the stream stays framed, so the session goes on after the
    // drain; a broken frame ends the session's use instead.
    struct Case { const char* faults; int rc; bool inStep; } cases[] = {
        {"shortlength = BackQryRespEnhanced2", RC_INVALID_VERB, false},
        {"longlength = BackQryRespEnhanced2", RC_INVALID_VERB, false},
        {"unexpected = BackQryRespEnhanced2 13", RC_INVALID_VERB, true},
        {"badattr = yes", RC_BAD_ATTRIB, true},
        {"longnames = yes", RC_NAME_TOO_LONG, true},
        {"badvchar = BackQryRespEnhanced2", RC_INVALID_VERB, true},
        {"badmagic = BackQryRespEnhanced2", RC_INVALID_VERB, false},
        {"extlength = BackQryRespEnhanced2", RC_INVALID_VERB, false},
    };
    // Each case gets a fresh server. Its response form is set to enhanced2 because most of the
    // faults name that reply and would otherwise have nothing to act on.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.faults);
        // The object is stored in the first session, the fault acts in the second.
        start(std::string("\n[server]\nresponseform = enhanced2\n\n[faults 2]\n") + k.faults + "\n");
        const std::string fs = "/m" + std::to_string(&k - cases);
        registerFs(fs.c_str());
        store(ZQV_SEND_BACKUP, zqtApiName(fs.c_str(), "/d", "/a"), "a", 1);
        // A second object leaves a further reply behind the spoiled one, so that ending the query
        // has something to read away.
        store(ZQV_SEND_BACKUP, zqtApiName(fs.c_str(), "/d", "/b"), "b", 1);
        ASSERT_EQ(zqvTerminate(h), 0);
        h = 0;
        // The second session on the same server, and therefore the one "[faults 2]" applies to.
        signOn();
        ApiBackupReply b;
        ASSERT_EQ(backupQuery(zqtApiName(fs.c_str(), "/d", "/*")), 0);
        int rc = next(&b, 2, sizeof b);
        EXPECT_EQ(rc, k.rc);
        // The query is ended even though the fetch failed. The result is kept because its meaning
        // depends on the case: 0 where the rest could be read away, an error where the framing is
        // lost.
        int end = zqvEndQuery(h);
        if (k.inStep) {
            EXPECT_EQ(end, 0);
            // Needs a fresh name, such as "/m2next" for the third case. Its success shows that the
            // stream is lined up again after the bad reply.
            registerFs((fs + "next").c_str());
        } else {
            EXPECT_NE(end, 0) << "a broken stream is not reported as drained";
        }
        // Also expected to return 0 after a broken stream: ending the session has to work even
        // when nothing else can be done with it.
        ASSERT_EQ(zqvTerminate(h), 0);
        h = 0;
        server.stop();
    }
}

} // namespace
