// Storing objects through the interface in this process against the
// loopback server: the streams the server keeps byte for byte (the
// compressed one decoded by gzip), the transaction's limits, the grew
// check, large-buffer sessions and the binding check.
#include "api/apianchor.h"
#include "api/apisend.h"
#include "api/include/zqvapi.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "tests/api/apitest.h"
#include "tests/support/childrun.h"
#include "tests/support/loopserver.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Sends objects through the public calls to a loopback server and compares what the server kept
// with what was sent. A typical test runs start, zqvBeginTxn, store for its objects, commit and
// end, and then reads the result with stored. The handle in the fixture is shared by these
// helpers, and zero means that no session is open. The configuration below gives three classes
// with different pools and one without an archive group, on which the destination and binding
// tests depend. The last two tests call the parameter check and the attribute block coder
// directly, without a server.
const char* const kConfig = R"([node SENDNODE]
password = pw
policy = P
compression = 3
options = RULES
maxtxnobjects = 12

[optionset RULES]
option = 222 1 include /app/other/* OTHER
option = 222 1 include /app/noarch/* NOARCH

[policy P]
domain = D
set = S
default = STD
defaultnumber = 1

[class P STD]
number = 1

[backup P STD]
name = BG
number = 11
destination = DISKPOOL

[archive P STD]
name = AG
number = 12
destination = ARCHPOOL

[class P OTHER]
number = 2

[backup P OTHER]
name = OG
number = 21
destination = SLOWPOOL

[archive P OTHER]
name = OAG
number = 22
destination = SLOWARCH

[class P NOARCH]
number = 3

[backup P NOARCH]
name = NG
number = 31
destination = DISKPOOL
)";

// The ten bytes expected ahead of the caller's data in a stream that isn't empty. An uncompressed
// stream has a zero marker byte before them, so one byte of data is stored as twelve. In a
// compressed stream they are part of the coded data.
const std::string kStreamHeader = std::string("\x02\x02", 2) + std::string(8, '\xff');

// Builds a name in the file space /app, the one that start registers. The record is zeroed first
// so that no field holds leftover stack bytes.
ApiObjectName objName(const char* hl, const char* ll, uint8_t type = ZQV_OBJ_FILE)
{
    ApiObjectName n;
    std::memset(&n, 0, sizeof n);
    std::snprintf(n.fs, sizeof n.fs, "/app");
    std::snprintf(n.hl, sizeof n.hl, "%s", hl);
    std::snprintf(n.ll, sizeof n.ll, "%s", ll);
    n.objType = type;
    return n;
}

std::string compressible(size_t n)
{
    std::string s;
    const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon\n"};
    // The i / 5 term shifts the word order after every five words: i = 0 to 4 picks 0, 2, 4, 1, 3,
    // and i = 5 picks 36 % 5 = 1. The text repeats enough to compress well and is the same on
    // every run.
    for (size_t i = 0; s.size() < n; ++i) s += words[(i * 7 + i / 5) % 5];
    // The last word may overshoot, so the string is cut to exactly n bytes.
    s.resize(n);
    return s;
}

std::string randomBytes(size_t n, unsigned seed)
{
    // A fixed seed gives the same bytes on each run, and noise like this grows when it is
    // compressed.
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(g());
    return s;
}

// Fixture for tests that need a server and a session. store returns library codes instead of
// asserting them, so a test can expect a refusal, while start and end fail the test themselves.
class Send : public ZqtLibraryServer {
protected:
    zqvHandle h = 0;

    // The session: extra lines for the system options, and a user options file.
    void start(const std::string& system = "", const std::string& user = "", const std::string& faults = "")
    {
        startServer(std::string(kConfig) + faults, system);
        // Written even when `user` is empty, because its path is handed to zqvInit below.
        zqtWriteFile(dir.file("zqv.opt"), user);
        const ApiVersionRecord v = {3, 1, 8};
        ASSERT_EQ(zqvInit(&h, &v, "SENDNODE", nullptr, "pw", nullptr, dir.file("zqv.opt").c_str(), nullptr), 0);
        ApiRegFSData reg;
        std::memset(&reg, 0, sizeof reg);
        reg.version = ZQV_FSDATA_VERSION;
        reg.fsName = "/app";
        reg.fsType = "T";
        ASSERT_EQ(zqvRegisterFS(h, &reg), 0);
    }
    void TearDown() override
    {
        // Reached with a handle still open when a test stopped before end().
        if (h) {
            EXPECT_EQ(zqvTerminate(h), 0);
        }
    }
    void end()
    {
        ASSERT_EQ(zqvTerminate(h), 0);
        // Cleared so that TearDown does not terminate the same session twice.
        h = 0;
    }

    // Makes `n` the object the session may send next. The key is dropped here because the session
    // keeps the binding itself, and zqvSendObj checks the name against it.
    int bind(const ApiObjectName& n, int sendType = ZQV_SEND_BACKUP)
    {
        ApiMCBindKey key;
        std::memset(&key, 0, sizeof key);
        key.version = ZQV_MCBINDKEY_VERSION;
        return zqvBindMC(h, &n, uint32_t(sendType), &key);
    }
    // Binds and sends one object: the first piece with zqvSendObj, the rest
    // with zqvSendData in pieces of `piece` bytes; the first failing code.
    int store(const ApiObjectName& n, const std::string& data, bool callerCompressed, size_t first, size_t piece,
              int sendType = ZQV_SEND_BACKUP, const char* mc = nullptr, const char* info = "")
    {
        // A refused binding ends the store before anything is sent, which is how a full
        // transaction or a missing copy group comes back to the test.
        int rc = bind(n, sendType);
        if (rc) return rc;
        ApiObjectAttributes attr;
        std::memset(&attr, 0, sizeof attr);
        attr.version = 2;
        attr.sizeEst.lo = uint32_t(data.size());
        attr.objCompressed = callerCompressed;
        attr.objInfo = info;
        attr.objInfoLen = uint16_t(std::strlen(info));
        // Null leaves the object with the class found by the binding; a name overrides it.
        attr.mcNameP = mc;
        ApiArchiveSendBuffer archive = {ZQV_ARCHSEND_VERSION, "described"};
        // DataBlk takes a pointer to writable bytes, so the caller's const string is copied.
        std::string copy = data;
        // Lets a caller name a first piece larger than the data; "data" with 100 would go out as
        // four bytes.
        first = std::min(first, copy.size());
        DataBlk blk = {ZQV_DATABLK_VERSION, uint32_t(first), 0, copy.data()};
        rc = zqvSendObj(h, sendType, &archive, &n, &attr, &blk);
        if (rc) return rc;
        EXPECT_EQ(blk.numBytes, first);
        // For 1048576 bytes with first = 70000 and piece = 300000 this sends three pieces of
        // 300000 and one of 78576. When the first piece holds everything the loop doesn't run, so
        // such callers pass 1. With data left over, `piece` must not be zero, or `at` would stand
        // still.
        for (size_t at = first; at < copy.size(); at += piece) {
            DataBlk more = {ZQV_DATABLK_VERSION, uint32_t(std::min(piece, copy.size() - at)), 0, copy.data() + at};
            rc = zqvSendData(h, &more);
            // A failure returns without zqvEndSendObj, and the caller then ends the transaction
            // with the object unfinished.
            if (rc) return rc;
            EXPECT_EQ(more.numBytes, more.bufferLen);
        }
        return zqvEndSendObj(h);
    }
    int commit()
    {
        // Starts at a value other than zero, so the check below proves that zqvEndTxn wrote the
        // reason. On a mismatch the last 3000 bytes of the server's journal are printed.
        uint16_t reason = 99;
        int rc = zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason);
        EXPECT_EQ(reason, 0) << server.journal().substr(server.journal().size() > 3000 ? server.journal().size() - 3000 : 0);
        return rc;
    }

    // The stored streams by path and name, with their dump lines.
    std::map<std::string, std::pair<std::string, std::string>> stored()
    {
        std::map<std::string, std::pair<std::string, std::string>> out;
        std::string text;
        // The dump gives the names and attributes, the extraction gives the contents; the two are
        // joined below by object id.
        EXPECT_TRUE(server.dump(&text)) << text;
        std::string to = dir.file("extract");
        mkdir(to.c_str(), 0700);
        EXPECT_TRUE(server.extract(to));
        std::istringstream in(text);
        std::string l;
        while (std::getline(in, l)) {
            if (l.rfind("OBJECT ", 0) != 0) continue;
            // The id is the word after "OBJECT " and also the name of the extracted file.
            std::string id = l.substr(7, l.find(' ', 7) - 7);
            // Seven is the length of ` path "`, and of ` name "` below, so `p` lands on the first
            // character inside the quotes. The key is path and name joined, such as "/d/big".
            size_t p = l.find(" path \"") + 7;
            std::string name = l.substr(p, l.find('"', p) - p);
            p = l.find(" name \"") + 7;
            name += l.substr(p, l.find('"', p) - p);
            std::string file = to + "/" + id;
            // An object without an extracted file gets an empty string, as directories and files
            // of zero bytes do.
            out[name] = {access(file.c_str(), F_OK) == 0 ? zqtReadFile(file) : std::string(), l};
        }
        return out;
    }
    // gzip's decoder over a stored compressed stream (marker 2, then the
    // coder's header F1 D9 CC, which as .Z reads 1F 9D 8C).
    std::string gunzip(const std::string& stream)
    {
        EXPECT_GE(stream.size(), 4u);
        if (stream.size() < 4) return "";
        EXPECT_EQ(stream.substr(0, 4), std::string("\x02\xf1\xd9\xcc", 4));
        // The marker byte is dropped and the three header bytes are exchanged; the coded data
        // after them is used unchanged.
        std::string z = std::string("\x1f\x9d\x8c", 3) + stream.substr(4);
        zqtWriteFile(dir.file("s.Z"), z);
        ZqtChild c;
        // The shell is there for the redirections, since the child is started from an argument
        // list.
        c.argv = {"/bin/sh", "-c", "gzip -dc < " + dir.file("s.Z") + " > " + dir.file("s.out")};
        ZqtChildResult r = zqtRunChild(c);
        EXPECT_EQ(r.status, 0) << r.output;
        return zqtReadFile(dir.file("s.out"));
    }
};

TEST_F(Send, OneTransactionStoresEachStreamByteForByte)
{
    start(" COMPRESSION YES\n");
    // The marker and stream header add eleven bytes, so 32753 becomes a stream of 32764 and 32754
    // one of 32765, the two sides of a verb's room. The largest size is sent as 1000 bytes, three
    // pieces of 32765 and a last one of 705.
    const size_t sizes[] = {0, 1, 32753, 32754, 100000};
    ASSERT_EQ(zqvBeginTxn(h), 0);
    ASSERT_EQ(store(objName("", "/dir", ZQV_OBJ_DIRECTORY), "", false, 0, 1), 0);
    std::map<std::string, std::string> sent;
    for (size_t n : sizes) {
        std::string name = "/plain" + std::to_string(n);
        sent[name] = randomBytes(n, unsigned(n));
        // Already compressed by the caller: sent as it is, in pieces of
        // every kind (one byte less and more than a verb's room).
        ASSERT_EQ(store(objName("/d", name.c_str()), sent[name], true, n == 100000 ? 1000 : n, 32765, ZQV_SEND_BACKUP,
                        nullptr, "info!"), 0) << name;
    }
    const std::string big = compressible(1 << 20);
    // Not marked as compressed by the caller, so here the session's COMPRESSION YES takes effect.
    ASSERT_EQ(store(objName("/d", "/big"), big, false, 70000, 300000), 0);
    EXPECT_EQ(commit(), 0);
    end();

    auto got = stored();
    // One directory, five plain files and the large one.
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got["/dir"].first, "") << "a directory has no data";
    for (size_t n : sizes) {
        std::string name = "/plain" + std::to_string(n);
        const std::string& stream = got["/d" + name].first;
        const std::string& line = got["/d" + name].second;
        // An empty file has no stream at all, not even the marker and header.
        const std::string expected = n ? std::string(1, '\0') + kStreamHeader + sent[name] : std::string();
        EXPECT_TRUE(stream == expected) << name << ": " << stream.size() << " bytes";
        // The attribute block: the header with the size, then the information.
        char attr[80];
        // The size is printed as eight hex digits, so n = 1 gives 00000001. The 0005 near the
        // front is the length of "info!", whose bytes close the block.
        std::snprintf(attr, sizeof attr, " attributes 050514" "0005" "0cff02" "00000000" "%08zx" "0001" "0000" "696e666f21", n);
        EXPECT_NE(line.find(attr), std::string::npos) << line;
        // The default class and its backup group, as no include rule covers /app/d.
        EXPECT_NE(line.find(" class 1 group 11 "), std::string::npos) << line;
    }
    const std::string& stream = got["/d/big"].first;
    EXPECT_LT(stream.size(), big.size() / 2) << "the compressible object went out compressed";
    EXPECT_TRUE(gunzip(stream) == kStreamHeader + big) << "an independent decoder reads the stream back";

    // No data verb is longer than 32768 bytes, and none is extended.
    std::istringstream journal(server.journal());
    std::string l;
    int verbs = 0;
    while (std::getline(journal, l)) {
        size_t p = l.find(" IN 7 Data ");
        if (p != std::string::npos) {
            // Counted so that a journal without data verbs can't pass the length check by having
            // nothing to compare.
            ++verbs;
            EXPECT_LE(std::stoul(l.substr(p + 11)), 32768u) << l;
        }
        EXPECT_EQ(l.find(" IN 256 "), std::string::npos) << l;
    }
    EXPECT_GT(verbs, 7);
}

TEST_F(Send, TheObjectLimitAndAnotherDestinationEndTheTransaction)
{
    start();
    ASSERT_EQ(zqvBeginTxn(h), 0);
    // Another destination: a file bound to another pool; directories pass.
    ASSERT_EQ(store(objName("/d", "/first"), "1", false, 1, 1), 0);
    // The rule for /app/other binds this file to class OTHER, whose backup pool is SLOWPOOL, while
    // /first already tied the transaction to DISKPOOL.
    EXPECT_EQ(store(objName("/other", "/second"), "2", false, 1, 1), RC_API_TXN_FULL);
    EXPECT_EQ(store(objName("/other", "/sub", ZQV_OBJ_DIRECTORY), "", false, 0, 1), 0);
    EXPECT_EQ(store(objName("/d", "/third"), "3", false, 1, 1), 0) << "the refusal leaves the transaction usable";
    EXPECT_EQ(commit(), 0);
    ASSERT_EQ(zqvBeginTxn(h), 0);
    EXPECT_EQ(store(objName("/other", "/second"), "2", false, 1, 1), 0) << "a new transaction takes it";
    // Without the override /d/x would go to DISKPOOL and be refused. The class name is given in
    // lower case and still finds OTHER.
    EXPECT_EQ(store(objName("/d", "/x"), "x", false, 1, 1, ZQV_SEND_BACKUP, "other"), 0) << "the override's pool";
    // Ten more objects, which with the two above make twelve.
    for (int i = 2; i < 12; ++i) {
        std::string name = "/n" + std::to_string(i);
        ASSERT_EQ(store(objName("/other", name.c_str()), "n", false, 1, 1), 0) << i;
    }
    EXPECT_EQ(store(objName("/other", "/thirteenth"), "t", false, 1, 1), RC_API_TXN_FULL) << "the server's limit of 12";
    EXPECT_EQ(commit(), 0);
    end();
    auto got = stored();
    // Three from the first transaction, /first, /sub and /third, and twelve from the second; the
    // refused ones leave nothing.
    EXPECT_EQ(got.size(), 15u);
    EXPECT_NE(got["/d/x"].second.find(" class 2 group 21 "), std::string::npos) << got["/d/x"].second;
}

TEST_F(Send, DataThatGrowsFailsWithoutCompressAlwaysAndGoesOnWithIt)
{
    start(" COMPRESSION YES\n", "COMPRESSALWAYS NO\n");
    const std::string noise = randomBytes(200000, 7);
    ASSERT_EQ(zqvBeginTxn(h), 0);
    // This store succeeds, yet its object must vanish later with the transaction.
    ASSERT_EQ(store(objName("/d", "/first"), "kept only with the others", false, 100, 1), 0);
    // The first verb went out before the data grew: the object is half
    // sent, and a commit of its transaction is an abort.
    EXPECT_EQ(store(objName("/d", "/noise"), noise, false, noise.size(), 1), RC_COMPRESS_GREW);
    uint16_t reason = 0;
    EXPECT_EQ(zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason), RC_TXN_ABORTED);
    EXPECT_NE(reason, 0);
    // A small object that fills no output area grows before anything is
    // sent: zqvEndSendObj finds it.
    ASSERT_EQ(zqvBeginTxn(h), 0);
    // The first 4000 bytes and two pieces of 500 stay in the output area, so those calls have no
    // growth to report yet.
    EXPECT_EQ(store(objName("/d", "/small"), randomBytes(5000, 8), false, 4000, 500), RC_COMPRESS_GREW);
    EXPECT_EQ(zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason), RC_TXN_ABORTED);
    end();
    // Neither the noise nor /first remains, although /first was complete before the failure.
    EXPECT_EQ(stored().size(), 0u);
}

TEST_F(Send, WithCompressAlwaysGrownDataIsStoredCompressed)
{
    start(" COMPRESSION YES\n", "COMPRESSALWAYS YES\n");
    const std::string noise = randomBytes(100000, 9);
    ASSERT_EQ(zqvBeginTxn(h), 0);
    ASSERT_EQ(store(objName("/d", "/noise"), noise, false, 40000, 7000), 0);
    EXPECT_EQ(commit(), 0);
    end();
    auto got = stored();
    // Larger than its input, which shows that the data did grow and was kept in compressed form
    // all the same.
    EXPECT_GT(got["/d/noise"].first.size(), noise.size());
    EXPECT_TRUE(gunzip(got["/d/noise"].first) == kStreamHeader + noise);
}

TEST_F(Send, ALargeBufferSessionSendsExtendedDataVerbs)
{
    start(" LARGECOMMBUFFERS YES\n");
    const std::string data = randomBytes(3 << 20, 3);
    ASSERT_EQ(zqvBeginTxn(h), 0);
    ASSERT_EQ(store(objName("/d", "/large"), data, false, data.size(), 1), 0);
    EXPECT_EQ(commit(), 0);
    end();
    std::string journal = server.journal();
    // The 3145728 data bytes and eleven of marker and header make 3145739. Three full verbs carry
    // 3145692 of them, and the last 47 go in a shorter extended verb, since no plain Data verb may
    // appear.
    EXPECT_EQ(zqtCount(journal, " IN 256 ExtendedData 1048576 "), 3u) << "full verbs of 1048564 data bytes";
    EXPECT_EQ(zqtCount(journal, " IN 7 Data "), 0u);
    EXPECT_TRUE(stored()["/d/large"].first == std::string(1, '\0') + kStreamHeader + data);
}

TEST_F(Send, OnlyTheBoundObjectIsSentAndAFailedBindingBindsNothing)
{
    start();
    ASSERT_EQ(zqvBeginTxn(h), 0);
    // `b` falls under the include rule for class NOARCH, which has a backup group but no archive
    // group.
    const ApiObjectName a = objName("/d", "/a"), b = objName("/noarch", "/b");
    ApiObjectAttributes attr;
    std::memset(&attr, 0, sizeof attr);
    attr.version = 1;
    ApiArchiveSendBuffer archive = {ZQV_ARCHSEND_VERSION, nullptr};
    ASSERT_EQ(bind(a, ZQV_SEND_ARCHIVE), 0);
    ApiObjectName other = objName("/d", "/A");
    // The name differs from the bound one only in case, and that is enough for a refusal.
    EXPECT_EQ(zqvSendObj(h, ZQV_SEND_ARCHIVE, &archive, &other, &attr, nullptr), RC_API_NOT_BOUND);
    // The class of b has no archive copy group: after the refusal neither
    // b nor a may be sent.
    EXPECT_EQ(bind(b, ZQV_SEND_ARCHIVE), RC_NO_ARCHIVE_GROUP);
    EXPECT_EQ(zqvSendObj(h, ZQV_SEND_ARCHIVE, &archive, &b, &attr, nullptr), RC_API_NOT_BOUND);
    EXPECT_EQ(zqvSendObj(h, ZQV_SEND_ARCHIVE, &archive, &a, &attr, nullptr), RC_API_NOT_BOUND);
    // Needed again because the failed binding of `b` also removed the one of `a`.
    ASSERT_EQ(bind(a, ZQV_SEND_ARCHIVE), 0);
    // An override class without the copy group the send type needs.
    ApiObjectAttributes over = attr;
    // Version 2 goes with the class name in mcNameP; the version 1 record above leaves it null.
    over.version = 2;
    over.mcNameP = "noarch";
    EXPECT_EQ(zqvSendObj(h, ZQV_SEND_ARCHIVE, &archive, &a, &over, nullptr), RC_NO_ARCHIVE_GROUP);
    over.mcNameP = "NOSUCHCLASS";
    EXPECT_EQ(zqvSendObj(h, ZQV_SEND_ARCHIVE, &archive, &a, &over, nullptr), RC_MGMT_CLASS_NOT_FOUND);
    // Sent without a new binding, so the two refused overrides must have left the one of `a` in
    // place. The null data block means that the object has no data.
    ASSERT_EQ(zqvSendObj(h, ZQV_SEND_ARCHIVE, &archive, &a, &attr, nullptr), 0);
    ASSERT_EQ(zqvEndSendObj(h), 0);
    EXPECT_EQ(commit(), 0);
    end();
    auto got = stored();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got["/d/a"].second.find(" archive "), std::string::npos);
    // Group 12 is the archive group of the default class; a backup would show 11.
    EXPECT_NE(got["/d/a"].second.find(" class 1 group 12 "), std::string::npos) << got["/d/a"].second;
}

// The transaction's confirm timer set to run out after a second: a data
// verb after that is followed by a Confirm, whose answer decides.
TEST_F(Send, ConfirmsDuringTheDataKeepOrEndTheTransaction)
{
    const std::string data = randomBytes(100000, 5), big = compressible(300000);
    // The order matters: the pass for 2 starts the server with the fault line, and the pass for 1
    // opens a second session on that same server, where /app is already registered.
    for (int answer : {2, 1}) {
        SCOPED_TRACE(answer);
        if (answer == 2) start(" COMPRESSION YES\n", "", "\n[faults 1]\nconfirm = 2\n");
        else {
            const ApiVersionRecord v = {3, 1, 8};
            ASSERT_EQ(zqvInit(&h, &v, "SENDNODE", nullptr, "pw", nullptr, nullptr, nullptr), 0);
        }
        // These switches are global to the process, so they are cleared at the end of each pass to
        // keep them out of later tests.
        trTestVec[TF_CONFIRMINIT] = {1, 1};
        trTestVec[TF_CONFIRMTXNTIME] = {1, 1};
        ASSERT_EQ(zqvBeginTxn(h), 0);
        ASSERT_EQ(bind(objName("/d", "/plain")), 0);
        ApiObjectAttributes attr;
        std::memset(&attr, 0, sizeof attr);
        attr.version = 1;
        attr.sizeEst.lo = uint32_t(data.size());
        attr.objCompressed = 1;
        std::string copy = data;
        const ApiObjectName plain = objName("/d", "/plain");
        DataBlk blk = {ZQV_DATABLK_VERSION, 50000, 0, copy.data()};
        ASSERT_EQ(zqvSendObj(h, ZQV_SEND_BACKUP, nullptr, &plain, &attr, &blk), 0);
        // Just over the one second timer, so that the next data verb finds it run out.
        usleep(1200 * 1000);
        DataBlk rest = {ZQV_DATABLK_VERSION, 50000, 0, copy.data() + 50000};
        if (answer == 2) {
            // The answer 2 dooms the transaction: this call and zqvEndSendObj both report it, and
            // the commit vote then ends in an abort.
            EXPECT_EQ(zqvSendData(h, &rest), RC_WILL_ABORT);
            EXPECT_EQ(zqvEndSendObj(h), RC_WILL_ABORT);
            EXPECT_EQ(zqvEndTxn(h, ZQV_VOTE_COMMIT, nullptr), RC_TXN_ABORTED);
        } else {
            ASSERT_EQ(zqvSendData(h, &rest), 0);
            ASSERT_EQ(zqvEndSendObj(h), 0);
            // A second wait in the same transaction brings a second Confirm, this time while
            // compressed data is sent.
            usleep(1200 * 1000);
            ASSERT_EQ(store(objName("/d", "/coded"), big, false, 1000, 70000), 0);
            EXPECT_EQ(commit(), 0);
        }
        end();
        trTestVec[TF_CONFIRMINIT] = {};
        trTestVec[TF_CONFIRMTXNTIME] = {};
    }
    // One from the aborted pass and two from the pass that commits.
    EXPECT_EQ(zqtCount(server.journal(), " IN 9 Confirm "), 3u);
    auto got = stored();
    // Both come from the second session; the /plain of the first was dropped with its transaction.
    EXPECT_EQ(got.size(), 2u);
    EXPECT_TRUE(got["/d/plain"].first == std::string(1, '\0') + kStreamHeader + data);
    EXPECT_TRUE(gunzip(got["/d/coded"].first) == kStreamHeader + big);
}

TEST_F(Send, TheApiTraceShowsTheCallsAndNoPassword)
{
    const std::string trace = dir.file("api.trace");
    start("", "TRACEFILE " + trace + "\nTRACEFLAGS API\n");
    ASSERT_EQ(zqvBeginTxn(h), 0);
    ASSERT_EQ(store(objName("/d", "/traced"), "data", false, 4, 4), 0);
    EXPECT_EQ(commit(), 0);
    end();
    // Read after end(), when the session has finished writing its trace.
    std::string text = zqtReadFile(trace);
    for (const char* line : {"zqvInit: node parm = SENDNODE.\n", "         owner parm = <NULL>.\n",
                             "zqvBeginTxn ENTRY: zqvHandle=1\n", "zqvSendObj: mcName = DEFAULT.\n",
                             "zqvEndTxn ENTRY: zqvHandle=1 vote=1\n", "zqvBindMC: ended successfully.mcName = DEFAULT\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Traced parameters end in a full stop, as "SENDNODE." does, so a traced password would show
    // as "pw.".
    EXPECT_EQ(text.find("pw."), std::string::npos);
}

// The instrumentation trace counts each call of a transaction and a query
// at its own point, and ends with the table of the session.
TEST_F(Send, TheInstrumentationTraceCountsTheCallsOfASession)
{
    const std::string trace = dir.file("instr.trace");
    start("", "TRACEFILE " + trace + "\nTRACEFLAGS INSTR_API INSTR_VERBOSE\n");
    ASSERT_EQ(zqvBeginTxn(h), 0);
    ASSERT_EQ(store(objName("/d", "/counted"), "data", false, 4, 4), 0);
    EXPECT_EQ(commit(), 0);
    end();
    std::string text = zqtReadFile(trace);
    // Each search starts where the last event was found, so the events must come in this order. A
    // missing one leaves `at` alone, and the later ones are still looked for.
    size_t at = 0;
    for (const char* event : {"Start txn ", "Start send obj ", "End send obj ", "End txn "}) {
        size_t found = text.find(event, at);
        EXPECT_NE(found, std::string::npos) << event << "\n" << text;
        if (found != std::string::npos) at = found;
    }
}

TEST(SendChecks, TheParameterCheckNamesTheFirstFault)
{
    ApiObjectAttributes attr;
    std::memset(&attr, 0, sizeof attr);
    attr.version = 1;
    ApiObjectAttributes v3 = attr, longInfo = attr;
    v3.version = 3;
    // The length claims 256 bytes where "x" has one, so the check must refuse the length without
    // reading the text.
    longInfo.objInfoLen = 256;
    longInfo.objInfo = "x";
    // The longest description that is accepted, and one character more.
    const std::string d255(255, 'd'), d256(256, 'd');
    ApiArchiveSendBuffer ok = {1, d255.c_str()}, tooLong = {1, d256.c_str()};
    ApiObjectName longHl = objName("/h", "/x");
    // Fills the field to its last byte with no terminator, so the check has to stop at the field's
    // size.
    std::memset(longHl.hl, 'h', sizeof longHl.hl);
    // Each failing row spoils one thing in an otherwise good call, so its code can come from that
    // fault alone. The mount-wait archive type has its description checked as well.
    struct Case { ApiObjectName name; const ApiObjectAttributes* attr; const void* buf; int type; int rc; } cases[] = {
        {objName("/d", "/f"), &attr, nullptr, ZQV_SEND_BACKUP, 0},
        {objName("/d", "/f"), &attr, &ok, ZQV_SEND_ARCHIVE, 0},
        {objName("/d", "/f"), &attr, &tooLong, ZQV_SEND_ARCHIVE_MOUNTWAIT, RC_API_DESCR_TOO_LONG},
        {longHl, &attr, nullptr, ZQV_SEND_BACKUP, RC_API_HL_TOO_LONG},
        {objName("/d*", "/f"), &attr, nullptr, ZQV_SEND_BACKUP, RC_API_WILDCARD},
        {objName("/d", "/f?"), &attr, nullptr, ZQV_SEND_BACKUP, RC_API_WILDCARD},
        {objName("d", "/f"), &attr, nullptr, ZQV_SEND_BACKUP, RC_API_BAD_HL_NAME},
        {objName("/d", "f"), &attr, nullptr, ZQV_SEND_BACKUP, RC_API_BAD_LL_NAME},
        {objName("/d", "/f"), nullptr, nullptr, ZQV_SEND_BACKUP, RC_API_NULL_OBJATTR},
        {objName("/d", "/f"), &v3, nullptr, ZQV_SEND_BACKUP, RC_BAD_RECORD_VERSION},
        {objName("/d", "/f"), &longInfo, nullptr, ZQV_SEND_BACKUP, RC_API_OBJINFO_TOO_LONG},
        {objName("/d", "/f", 3), &attr, nullptr, ZQV_SEND_BACKUP, RC_API_BAD_OBJ_TYPE},
        {objName("/d", "/f"), &attr, nullptr, 4, RC_API_BAD_SEND_TYPE_OBJ},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ParmSyntaxCheck(&k.name, k.attr, k.buf, k.type, nullptr), k.rc) << k.name.hl << k.name.ll;
    EXPECT_EQ(ParmSyntaxCheck(nullptr, &attr, nullptr, 0, nullptr), RC_API_NULL_OBJNAME);
}

TEST(SendChecks, TheAttributeBlockReadsBackInBothForms)
{
    uint8_t block[20 + ZQV_OBJINFO_MAX];
    uint16_t header = 0;
    // Writes the header only and reports its length, 20, which is also the third byte of the block
    // (0x14). The caller places the information right after it.
    ApiAttribToNet(block, 3, 0x01020304, 0x05060708, &header);
    ASSERT_EQ(header, 20);
    std::memcpy(block + 20, "abc", 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 23),
              std::string("\x05\x05\x14\x00\x03\x0c\xff\x02\x01\x02\x03\x04\x05\x06\x07\x08\x00\x01\x00\x00" "abc", 23));
    uint8_t info[ZQV_OBJINFO_MAX];
    // The record points at the caller's `info` array, and the reader copies the text there.
    ApiAttribRecord rec = {0, info, {0, 0}};
    ASSERT_EQ(ApiNetToAttrib(&rec, block, 23), 0);
    EXPECT_EQ(rec.objInfoLen, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info), 3), "abc");
    EXPECT_EQ(rec.size.hi, 0x01020304u);
    EXPECT_EQ(rec.size.lo, 0x05060708u);
    // The older form has a four-byte header ending in the length, here 2, and the text follows at
    // once.
    const uint8_t old[] = {3, 0, 0, 2, 'o', 'k'};
    ASSERT_EQ(ApiNetToAttrib(&rec, old, sizeof old), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info), rec.objInfoLen), "ok");
    // Unknown forms, and lengths beyond the block or the record's room.
    EXPECT_EQ(ApiNetToAttrib(&rec, block, 22), RC_BAD_ATTRIB);
    const uint8_t unknown[] = {4, 0, 0, 0};
    EXPECT_EQ(ApiNetToAttrib(&rec, unknown, sizeof unknown), RC_BAD_ATTRIB);
    // The block really holds its 320 bytes, so here it is the 300 bytes of information that are
    // too many for the record.
    uint8_t big[20 + 300] = {};
    ApiAttribToNet(big, 300, 0, 0, &header);
    EXPECT_EQ(ApiNetToAttrib(&rec, big, sizeof big), RC_BAD_ATTRIB);
}

} // namespace
