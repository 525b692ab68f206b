// Getting stored objects back through the interface against the loopback
// server: every byte of plain and compressed objects through buffers of
// several sizes, parts of objects, the id limits, objects not in the
// stream, an early end, and streams the server breaks on purpose.
#include "api/include/zqvapi.h"
#include "runtime/retcodes.h"
#include "tests/api/apitest.h"
#include "tests/support/loopserver.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Backs objects up, reads them back through the get calls and compares them with the bytes that
// were sent. A test starts the server, stores, asks for the ids, then opens a get with a list of
// them, reads the objects, and closes first the object and then the get. The reading loops follow
// the order of the query, since an object the stream has passed cannot be fetched again in the
// same get. Signing on anew switches compression, and it also moves on to the next numbered set of
// server faults.
const char* const kConfig = "[node GNODE]\npassword = pw\npolicy = P\ncompression = 3\n\n"
                            "[policy P]\ndomain = D\nset = S\ndefault = C\ndefaultnumber = 1\n\n"
                            "[class P C]\nnumber = 1\n\n[backup P C]\nname = G\nnumber = 2\n\n"
                            "[archive P C]\nname = A\nnumber = 3\n";

// Compressible text for the compressed objects, noise for the plain ones.
std::string content(size_t n, bool text, unsigned seed)
{
    // The same arguments give the same bytes in every run, as the generator depends on the seed
    // alone.
    std::string s(n, '\0');
    std::mt19937 g(seed);
    const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon\n"};
    if (text) {
        s.clear();
        // Whole words are added until at least n characters are there, then the surplus is cut:
        // for n = 10, two words of five to eight characters are trimmed to 10.
        for (size_t i = 0; s.size() < n; ++i) s += words[(i * 7 + g() % 3) % 5];
        s.resize(n);
    } else {
        for (char& c : s) c = char(g());
    }
    return s;
}

class Get : public ::testing::Test {
protected:
    TempDir dir;
    LoopbackServer server;
    zqvHandle h = 0;

    // The file space is registered once here; sessions signed on later go on using it.
    void start(const std::string& faults = "")
    {
        ASSERT_TRUE(server.startOnClientPort(std::string(kConfig) + faults)) << server.error();
        signOn(true);
        ApiRegFSData reg;
        std::memset(&reg, 0, sizeof reg);
        reg.version = ZQV_FSDATA_VERSION;
        reg.fsName = "/g";
        reg.fsType = "T";
        ASSERT_EQ(zqvRegisterFS(h, &reg), 0);
    }
    void signOn(bool compress)
    {
        // The running session is ended before the installation is rewritten, and the handle is
        // cleared so that TearDown does not end it a second time if the new start fails.
        if (h) {
            ASSERT_EQ(zqvTerminate(h), 0);
        }
        h = 0;
        // Compression is an option of the installation, so changing it takes a new session;
        // objects already stored keep their form.
        ASSERT_TRUE(zqtApiInstallation(dir, server.port(), compress ? " COMPRESSION YES\n" : " COMPRESSION NO\n"));
        const ApiVersionRecord v = {3, 1, 8};
        ASSERT_EQ(zqvInit(&h, &v, "GNODE", nullptr, "pw", nullptr, nullptr, nullptr), 0);
    }
    void TearDown() override
    {
        if (h) {
            EXPECT_EQ(zqvTerminate(h), 0);
        }
    }
    // Backs the objects up in one transaction, data in pieces of 100,000.
    void store(const std::map<std::string, std::string>& objects)
    {
        ASSERT_EQ(zqvBeginTxn(h), 0);
        for (const auto& [ll, data] : objects) {
            ApiObjectName name = zqtApiName("/g", "/d", ll.c_str());
            ApiMCBindKey key;
            std::memset(&key, 0, sizeof key);
            key.version = ZQV_MCBINDKEY_VERSION;
            ASSERT_EQ(zqvBindMC(h, &name, ZQV_SEND_BACKUP, &key), 0);
            ApiObjectAttributes attr;
            std::memset(&attr, 0, sizeof attr);
            attr.version = ZQV_OBJATTR_VERSION;
            attr.sizeEst.lo = uint32_t(data.size());
            // No data goes with this call. An empty object therefore never enters the loop below
            // and consists of the send and its end alone.
            ASSERT_EQ(zqvSendObj(h, ZQV_SEND_BACKUP, nullptr, &name, &attr, nullptr), 0);
            // An object of 1,048,576 bytes goes in ten full pieces and one of 48,576.
            for (size_t at = 0; at < data.size(); at += 100000) {
                std::string piece = data.substr(at, 100000);
                DataBlk d = {ZQV_DATABLK_VERSION, uint32_t(piece.size()), 0, piece.data()};
                ASSERT_EQ(zqvSendData(h, &d), 0);
            }
            ASSERT_EQ(zqvEndSendObj(h), 0);
        }
        uint16_t reason = 0;
        ASSERT_EQ(zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason), 0) << reason;
    }
    // The active backups' ids by their low-level names, in the server's order.
    std::vector<std::pair<std::string, zqvUint64>> ids()
    {
        std::vector<std::pair<std::string, zqvUint64>> out;
        ApiObjectName pattern = zqtApiName("/g", "/d", "/*", ZQV_OBJ_ANY);
        ApiBackupQueryDesc q;
        std::memset(&q, 0, sizeof q);
        q.version = 2;
        q.objName = &pattern;
        q.objState = ZQV_STATE_ACTIVE;
        EXPECT_EQ(zqvBeginQuery(h, ZQV_QUERY_BACKUP, &q), 0);
        ApiBackupReply r;
        for (;;) {
            r.version = 2;
            DataBlk d = {ZQV_DATABLK_VERSION, sizeof r, 0, reinterpret_cast<char*>(&r)};
            int rc = zqvGetNextQObj(h, &d);
            if (rc != RC_MORE_DATA) {
                EXPECT_EQ(rc, RC_NO_MORE_DATA);
                break;
            }
            out.emplace_back(r.objName.ll, r.objId);
        }
        EXPECT_EQ(zqvEndQuery(h), 0);
        return out;
    }
    // All the object's data through buffers of n bytes, checking the
    // protocol of each call: 2200 only with a full buffer; 121 last.
    std::string readObject(const zqvUint64& id, uint32_t n, int* last)
    {
        std::string got, buf(n, '\0');
        DataBlk d = {ZQV_DATABLK_VERSION, n, 0, buf.data()};
        int rc = zqvGetObj(h, &id, &d);
        for (;;) {
            // Appended before the code is looked at, because the last call can bring data together
            // with RC_NO_MORE_DATA. With n = 4096, 10 bytes take one call; with n = 1 they take
            // eleven, the last one bringing nothing.
            got.append(buf.data(), d.numBytes);
            if (rc != RC_MORE_DATA) break;
            // Without this exit a call that keeps answering RC_MORE_DATA with no bytes would loop
            // forever; the code left in last then fails the caller's check as well.
            if (d.numBytes != n) {
                ADD_FAILURE() << "2200 with " << d.numBytes << " of " << n << " bytes";
                break;
            }
            rc = zqvGetData(h, &d);
        }
        *last = rc;
        return got;
    }
    // The record only points into both vectors, so they must outlive its use and not grow
    // meanwhile. Giving parts selects the partial version, and there must be one part per id.
    static zqvGetList list(std::vector<zqvUint64>& ids, std::vector<ApiPartialObjData>* parts = nullptr)
    {
        return {uint16_t(parts ? ZQV_GETLIST_PARTIAL : ZQV_GETLIST_VERSION), uint32_t(ids.size()), ids.data(),
                parts ? parts->data() : nullptr};
    }
};

const size_t kSizes[] = {0, 1, 10, 32753, 32764, 32765, 1 << 20, 5 << 20};

TEST_F(Get, EveryByteComesBackThroughEveryBufferSize)
{
    start();
    std::map<std::string, std::string> compressed, plain;
    for (size_t size : kSizes) {
        compressed["/c" + std::to_string(size)] = content(size, true, unsigned(size));
        plain["/p" + std::to_string(size)] = content(size, false, unsigned(size) + 1);
    }
    store(compressed);
    signOn(false);
    store(plain);
    std::map<std::string, std::string> all = compressed;
    all.insert(plain.begin(), plain.end());
    auto found = ids();
    ASSERT_EQ(found.size(), all.size());
    std::vector<zqvUint64> order;
    for (const auto& f : found) order.push_back(f.second);
    for (uint32_t n : {1u, 4096u, 65536u}) {
        SCOPED_TRACE("buffer of " + std::to_string(n));
        // All sixteen objects are requested in one get, in the order of the query, so the inner
        // loop reads the stream front to back.
        zqvGetList l = list(order);
        ASSERT_EQ(zqvBeginGetData(h, 0, ZQV_GET_BACKUP, &l), 0);
        for (const auto& [ll, id] : found) {
            SCOPED_TRACE(ll);
            int last = 0;
            std::string got = readObject(id, n, &last);
            EXPECT_EQ(last, RC_NO_MORE_DATA);
            // Compared as a plain truth value, so a mismatch prints two lengths instead of
            // megabytes of data.
            EXPECT_TRUE(got == all[ll]) << got.size() << " bytes of " << all[ll].size();
            ASSERT_EQ(zqvEndGetObj(h), 0);
        }
        ASSERT_EQ(zqvEndGetData(h), 0);
    }
    // A buffer that fills exactly at the end: 2200, then 121 with 0 bytes.
    const std::string ll = "/c1048576";
    const std::string& data = all[ll];
    zqvUint64 id = {0, 0};
    for (const auto& f : found)
        if (f.first == ll) id = f.second;
    std::vector<zqvUint64> one = {id};
    zqvGetList l = list(one);
    ASSERT_EQ(zqvBeginGetData(h, 0, ZQV_GET_BACKUP, &l), 0);
    std::string buf(data.size(), '\0');
    DataBlk d = {ZQV_DATABLK_VERSION, uint32_t(buf.size()), 0, buf.data()};
    ASSERT_EQ(zqvGetObj(h, &id, &d), RC_MORE_DATA);
    EXPECT_TRUE(buf == data);
    EXPECT_EQ(zqvGetData(h, &d), RC_NO_MORE_DATA);
    EXPECT_EQ(d.numBytes, 0u);
    EXPECT_EQ(zqvEndGetObj(h), 0);
    EXPECT_EQ(zqvEndGetData(h), 0);
}

TEST_F(Get, APartGivesExactlyItsSliceOfPlainAndCompressedObjects)
{
    start();
    const std::string text = content(200000, true, 3), noise = content(200000, false, 4);
    store({{"/c", text}});
    signOn(false);
    store({{"/p", noise}});
    auto found = ids();
    ASSERT_EQ(found.size(), 2u);
    ASSERT_TRUE(server.extract(dir.path()));
    // The extracted files are named by the whole 64-bit id: with hi 1 and lo 5 the name is
    // 4294967301. The marker proves that one object really is stored compressed and the other
    // plain; otherwise the slices below could all come from one form.
    for (const auto& [ll, id] : found)
        EXPECT_EQ(zqtReadFile(dir.file(std::to_string(uint64_t(id.hi) << 32 | id.lo))).substr(0, 1),
                  ll == "/c" ? "\x02" : std::string(1, '\0'))
            << "the marker byte of " << ll;
    std::map<std::string, std::string> data = {{"/c", text}, {"/p", noise}};
    // from and count stand apart from offset and length because substr throws for a start past the
    // end; the last row therefore uses 0 and 0.
    struct Case { uint64_t offset, length; size_t from, count; };
    // A length of 0 means up to the end. Offset 199,990 with length 100 yields the 10 bytes left,
    // and offset 300,000, past the end, yields none without an error.
    const Case cases[] = {
        {0, 0, 0, 200000}, {0, 1, 0, 1}, {1, 10, 1, 10}, {70000, 40000, 70000, 40000},
        {199990, 100, 199990, 10}, {300000, 5, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("offset " + std::to_string(k.offset) + " length " + std::to_string(k.length));
        std::vector<zqvUint64> wanted;
        std::vector<ApiPartialObjData> parts;
        for (const auto& f : found) {
            wanted.push_back(f.second);
            // Offset and length are given as high word, then low word. Each length in the table
            // fits the low word, so its high word is 0.
            parts.push_back({0, {uint32_t(k.offset >> 32), uint32_t(k.offset)}, {0, uint32_t(k.length)}});
        }
        zqvGetList l = list(wanted, &parts);
        ASSERT_EQ(zqvBeginGetData(h, 0, ZQV_GET_BACKUP, &l), 0);
        for (const auto& [ll, id] : found) {
            SCOPED_TRACE(ll);
            int last = 0;
            std::string got = readObject(id, 4096, &last);
            EXPECT_EQ(last, RC_NO_MORE_DATA);
            EXPECT_TRUE(got == data[ll].substr(k.from, k.count)) << got.size() << " bytes";
            ASSERT_EQ(zqvEndGetObj(h), 0);
        }
        ASSERT_EQ(zqvEndGetData(h), 0);
    }
}

TEST_F(Get, ListsAreCheckedBeforeAnythingIsSent)
{
    start();
    store({{"/a", "abc"}});
    auto found = ids();
    ASSERT_EQ(found.size(), 1u);
    struct Case { const char* name; uint16_t version; size_t ids; bool nullIds; int rc; };
    const Case cases[] = {
        {"4080 ids", 2, 4080, false, 0},
        {"4081 ids", 2, 4081, false, RC_NUM_OBJID_EXCEEDED},
        {"1300 parts", 3, 1300, false, 0},
        {"1301 parts", 3, 1301, false, RC_NUM_OBJID_EXCEEDED},
        {"version 4", 4, 1, false, RC_BAD_RECORD_VERSION},
        {"no ids", 2, 0, false, RC_API_NO_OBJECT_IDS},
        {"a null id array", 1, 1, true, RC_API_NO_OBJECT_IDS},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // One id repeated fills the list to its limit without storing thousands of objects.
        std::vector<zqvUint64> wanted(k.ids, found[0].second);
        // Offset 1 and length 1 of "abc" is "b". The parts are handed over for version 2 too,
        // where the whole "abc" must still come back.
        std::vector<ApiPartialObjData> parts(k.ids, ApiPartialObjData{0, {0, 1}, {0, 1}});
        zqvGetList l = {k.version, uint32_t(k.ids), k.nullIds ? nullptr : wanted.data(), parts.data()};
        ASSERT_EQ(zqvBeginGetData(h, 0, ZQV_GET_BACKUP, &l), k.rc);
        // A refused begin opens no get, so there is nothing to end and the next row can begin at
        // once.
        if (k.rc) continue;
        int last = 0;
        EXPECT_EQ(readObject(found[0].second, 100, &last), k.version == 3 ? "b" : "abc");
        EXPECT_EQ(last, RC_NO_MORE_DATA);
        EXPECT_EQ(zqvEndGetObj(h), 0);
        // With 4,080 ids one object has been read and 4,079 are unread; they must be taken off the
        // connection before the next call can get its own answer.
        EXPECT_EQ(zqvEndGetData(h), 0) << "the rest of the stream is drained";
    }
    EXPECT_EQ(ids().size(), 1u) << "the session is in step";
}

TEST_F(Get, ObjectsNotInTheStreamAreNotFoundAndAnEarlyEndDrains)
{
    start();
    store({{"/a", "first"}, {"/b", "second"}, {"/c", std::string(100000, 'c')}});
    auto found = ids();
    ASSERT_EQ(found.size(), 3u);
    // The id 999999 stands for no stored object, and it comes before the third one so that the
    // stream still has something behind it.
    std::vector<zqvUint64> wanted = {found[0].second, found[1].second, {0, 999999}, found[2].second};
    zqvGetList l = list(wanted);
    ASSERT_EQ(zqvBeginGetData(h, 0, ZQV_GET_BACKUP, &l), 0);
    // Without a buffer nothing is read; zqvGetData then has the data.
    ASSERT_EQ(zqvGetObj(h, &found[1].second, nullptr), RC_MORE_DATA) << "the first object is passed over";
    char buf[64];
    DataBlk d = {ZQV_DATABLK_VERSION, sizeof buf, 0, buf};
    ASSERT_EQ(zqvGetData(h, &d), RC_NO_MORE_DATA);
    EXPECT_EQ(std::string(buf, d.numBytes), "second");
    ASSERT_EQ(zqvEndGetObj(h), 0);
    EXPECT_EQ(zqvGetObj(h, &found[0].second, &d), RC_ABORT_NO_MATCH) << "passed over: not complete, not found";
    // The server has no such id: not an empty object either.
    zqvUint64 missing = {0, 999999};
    l = list(wanted);
    ASSERT_EQ(zqvEndGetData(h), 0);
    ASSERT_EQ(zqvBeginGetData(h, 0, ZQV_GET_BACKUP, &l), 0);
    EXPECT_EQ(zqvGetObj(h, &missing, &d), RC_ABORT_NO_MATCH);
    // Ended with the last object unread: the stream is drained.
    EXPECT_EQ(zqvEndGetData(h), 0);
    EXPECT_EQ(ids().size(), 3u) << "the session is in step";
    // Calls out of sequence are refused.
    EXPECT_EQ(zqvGetData(h, &d), RC_BAD_CALL_SEQUENCE);
    EXPECT_EQ(zqvGetObj(h, &missing, &d), RC_BAD_CALL_SEQUENCE);
    // A data block the call cannot use.
    DataBlk empty = {ZQV_DATABLK_VERSION, 0, 0, buf}, noBuffer = {ZQV_DATABLK_VERSION, 8, 0, nullptr},
            badVersion = {2, 8, 0, buf};
    // No get is open here, yet the expected codes name the data block: it is checked before the
    // order of calls.
    EXPECT_EQ(zqvGetData(h, nullptr), RC_API_NULL_DATABLK);
    EXPECT_EQ(zqvGetData(h, &empty), RC_API_EMPTY_DATABLK);
    EXPECT_EQ(zqvGetData(h, &noBuffer), RC_API_NULL_BUFFER);
    EXPECT_EQ(zqvGetData(h, &badVersion), RC_BAD_RECORD_VERSION);
}

TEST_F(Get, StreamsTheServerBreaksGiveClearCodes)
{
    // Session 2 onwards: each its own switch (session 1 stores).
    start("\n[faults 2]\nunavailable = 1\n[faults 3]\nmount = 1\n[faults 4]\nconfirmevery = 1\n"
          "[faults 5]\nunexpected = EndObjData ConfirmResp\n[faults 6]\ncutdata = 1\n"
          "[faults 7]\nshortlength = EndObjData\n[faults 8]\nbadmagic = BeginObjData\n"
          "[faults 9]\nunexpected = BeginObjData 80\n");
    store({{"/a", std::string(50000, 'a')}, {"/b", std::string(70000, 'b')}});
    auto found = ids();
    ASSERT_EQ(found.size(), 2u);
    // In first, -1 accepts any code except the one for a complete object; in second, it stops the
    // row after the first object.
    struct Case { const char* name; int first, second; };
    // The order of rows is tied to the fault numbers: each round signs on once, so the first row
    // runs in session 2 and the eighth in session 9. A row put in between would shift all that
    // follow.
    const Case cases[] = {
        {"data unavailable at the first object", 14, RC_ABORT_NO_MATCH},
        {"a mount the get does not wait for", 9, RC_ABORT_NO_MATCH},
        {"Confirm between the objects", RC_NO_MORE_DATA, RC_NO_MORE_DATA},
        {"a verb out of sequence", RC_SYSTEM_ERROR, -1},
        {"the connection closes inside the data", -1, -1},
        {"an EndObjData shorter than its header", RC_INVALID_VERB, -1},
        {"a BeginObjData with a broken frame", RC_INVALID_VERB, -1},
        {"a BeginObjData shorter than its fields", RC_INVALID_VERB, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // This also ends the session that the row before left broken or in the middle of a get,
        // and expects 0 for it.
        signOn(false);
        std::vector<zqvUint64> wanted = {found[0].second, found[1].second};
        zqvGetList l = list(wanted);
        ASSERT_EQ(zqvBeginGetData(h, 0, ZQV_GET_BACKUP, &l), 0);
        int last = 0;
        std::string a = readObject(found[0].second, 65536, &last);
        if (k.first >= 0) EXPECT_EQ(last, k.first);
        else EXPECT_NE(last, RC_NO_MORE_DATA) << "a cut stream is never complete";
        if (last == RC_NO_MORE_DATA) {
            EXPECT_EQ(a, std::string(50000, 'a'));
        }
        if (k.second == -1) continue;   // the session is gone or out of step
        // A failed zqvGetObj leaves the sequence where it was.
        if (last == RC_NO_MORE_DATA) {
            EXPECT_EQ(zqvEndGetObj(h), 0);
        }
        std::string b = readObject(found[1].second, 65536, &last);
        EXPECT_EQ(last, k.second);
        if (last == RC_NO_MORE_DATA) {
            EXPECT_EQ(b, std::string(70000, 'b'));
            EXPECT_EQ(zqvEndGetObj(h), 0);
        }
        // In the first two rows neither object arrives, yet the get itself must still end with 0.
        EXPECT_EQ(zqvEndGetData(h), 0);
    }
}

} // namespace
