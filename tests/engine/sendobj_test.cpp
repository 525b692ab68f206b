// Sending objects to the loopback server through a thin driver (begin,
// send, end), checked in the server's dump and data files: the stored
// stream decodes to the file's bytes (plain, compressed through the
// expander and gzip as an independent reference), incompressible data is
// stored plain, links send their text, a change during the send gives 153,
// a file moved to the connection without a copy gives the verbs its read does.
#include "engine/sdprivate.h"
#include "jur/pssys.h"
#include "fileaccess/lzw.h"
#include "session/policy.h"
#include "tests/engine/sendtest.h"
#include "tests/support/faulttable.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <random>
#include <sys/time.h>
#include <unistd.h>

namespace {

std::string randomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(rng());
    return s;
}

std::string textBytes(size_t n)
{
    std::string s;
    for (int i = 0; s.size() < n; i++) s += "line " + std::to_string(i % 977) + " of a compressible text file\n";
    s.resize(n);
    return s;
}

// The data stream inside a compressed object, through the client's expander
// in buffers of 64 KiB: output is taken when a buffer is full, and the end
// is asked for with no input.
std::string expand(const std::string& lzw)
{
    cmObject* ex = cmNewExpansion();
    EXPECT_EQ(cmInitExpand(ex, CM_LZW_MAX_EXP_BITS), 0);
    std::string out;
    std::vector<uint8_t> buf(1 << 16);
    bool ended = false;
    for (int guard = 0; guard < 100000; guard++) {
        long got = 0;
        int status = 0;
        int rc = cmExpandData(ex, ended ? nullptr : reinterpret_cast<const uint8_t*>(lzw.data()),
                              ended ? 0 : long(lzw.size()), buf.data(), long(buf.size()), &got, &status);
        if (rc != 0) {
            EXPECT_EQ(rc, RC_NO_MORE_DATA);
            break;
        }
        if (status == CM_STATUS_OUTPUT_FULL) out.append(reinterpret_cast<char*>(buf.data()), size_t(got));
        else if (status == CM_STATUS_NEED_INPUT) ended = true;
    }
    cmDeleteExpansion(ex);
    return out;
}

// The same through gzip, which reads the stream under the .Z header.
std::string gunzip(const std::string& lzw)
{
    TempDir dir;
    std::string z = lzw;
    z[0] = char(0x1F);
    z[1] = char(0x9D);
    z[2] = char(0x80 | (uint8_t(z[2]) & CM_WIDTH_MASK));
    zqtWriteFile(dir.file("in.Z"), z);
    return zqtRun("gzip -dc < " + dir.file("in.Z"));
}

uint64_t streamLength(uint64_t fileSize) { return fileSize ? fileSize + 1 + 9 : 0; }
uint64_t estimateFor(uint64_t fileSize)
{
    return fileSize ? (fileSize + 10 + 1 + 1023) / 1024 * 1024 : 0;
}

struct Recorder {
    int calls = 0, sent = 0, read = 0;
    std::function<int(Recorder&)> onSent;
    static int cb(int code, void* record, void* data)
    {
        auto* r = static_cast<Recorder*>(data);
        EXPECT_EQ(code, SD_STATUS_RATE);
        auto* rec = static_cast<sdRateRecord*>(record);
        r->calls++;
        if (rec->kind == SD_RATE_READ) {
            r->read++;
            EXPECT_EQ(rec->last, 2u);
            return RC_CONTINUE;
        }
        EXPECT_EQ(rec->kind, SD_RATE_SENT);
        EXPECT_EQ(rec->last, 1u);
        EXPECT_GT(pkTo64(rec->bytes), 0u);
        EXPECT_GE(rec->seconds, 0.0);
        r->sent++;
        return r->onSent ? r->onSent(*r) : RC_CONTINUE;
    }
};

using SendObj = SendServer;

}   // namespace

// Plain files of several sizes, in short and in extended data verbs.
TEST_F(SendObj, PlainFilesAreStoredAsTheirStream)
{
    logon();
    struct Case { const char* name; size_t size; };
    const Case cases[] = {{"empty", 0}, {"five", 5}, {"three-verbs", 70000}};
    for (const Case& c : cases) {
        SendItem o(file(c.name, randomBytes(c.size, 7)), 1, fsID);
        Recorder r;
        ASSERT_EQ(send(o.item, 0, Recorder::cb, &r), 0) << c.name;
        EXPECT_EQ(pkTo64(o.item.bytesSent), streamLength(c.size)) << c.name;
        EXPECT_EQ(pkTo64(o.item.bytesOnWire), streamLength(c.size)) << c.name;
        EXPECT_EQ(r.sent, c.size ? int((streamLength(c.size) + 1 + 32763) / 32764) : 0) << c.name;
    }
    // 0 bytes: no data verb; 5: one; 70000 + 11 stream and marker bytes: three of 32764 at most.
    EXPECT_EQ(verbsIn("7 Data"), 4u);
    EXPECT_EQ(verbsIn("7 Data 32768"), 2u);
    EXPECT_EQ(verbsIn("256 ExtendedData"), 0u);

    auto objs = stored();
    ASSERT_EQ(objs.size(), 3u);
    for (size_t i = 0; i < objs.size(); i++) {
        const StoredObject& so = objs[i];
        SCOPED_TRACE(cases[i].name);
        SendItem again(tree.file(cases[i].name), 1, fsID);
        EXPECT_EQ(so.repo, "backup");
        EXPECT_EQ(so.type, 1u);
        EXPECT_EQ(so.name, cases[i].name);   // the dump leaves out the leading delimiter
        EXPECT_EQ(so.estimate, estimateFor(cases[i].size));
        EXPECT_EQ(so.lastByte, 2u);
        EXPECT_EQ(so.attributes, wireHex(again.attr));
        EXPECT_EQ(so.bytes, cases[i].size ? streamLength(cases[i].size) + 1 : 0);
        if (!cases[i].size) continue;
        ASSERT_FALSE(so.data.empty());
        EXPECT_EQ(so.data[0], '\0');
        std::string content;
        ASSERT_TRUE(decodeStream(so.data.substr(1), &content));
        EXPECT_TRUE(content == randomBytes(cases[i].size, 7));
    }
}

// Extended verbs carry 64 KiB each; the compressed loop reads 1 MiB at a
// time, so the verbs of its first buffer wait for the verdict on it.
TEST_F(SendObj, ExtendedVerbsCarry64KiB)
{
    logon(true);
    struct Case { const char* name; std::string content; int compress; char marker; };
    const Case cases[] = {
        {"plain", randomBytes(200000, 3), 0, 0},
        {"text", textBytes(3000000), 2, 2},
        {"noise", randomBytes(1500000, 4), 2, 0},
    };
    for (const Case& c : cases) {
        SendItem o(file(c.name, c.content), 1, fsID);
        o.item.compress = uint8_t(c.compress);
        ASSERT_EQ(send(o.item), 0) << c.name;
    }
    auto objs = stored();
    ASSERT_EQ(objs.size(), 3u);
    // Every byte came in ExtendedData verbs of at most 65536 data bytes
    // (the 12-byte header in front); the plain object's verbs are full.
    uint64_t total = 0, verbData = 0, longest = 0;
    for (const StoredObject& so : objs) total += so.bytes;
    for (size_t length : verbLengths("256 ExtendedData")) {
        verbData += length - 12;
        longest = std::max<uint64_t>(longest, length);
    }
    EXPECT_EQ(verbData, total);
    EXPECT_EQ(longest, 65548u);
    EXPECT_GE(verbsIn("256 ExtendedData 65548"), 200011u / 65536 + 1500011 / 65536);
    EXPECT_EQ(verbsIn("7 Data"), 0u);
    for (size_t i = 0; i < objs.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_FALSE(objs[i].data.empty());
        ASSERT_EQ(objs[i].data[0], cases[i].marker);
        std::string stream = objs[i].data.substr(1), content;
        if (cases[i].marker == 2) stream = expand(stream);
        ASSERT_TRUE(decodeStream(stream, &content));
        EXPECT_TRUE(content == cases[i].content);
    }
    EXPECT_GT(objs[1].bytes, 2u * 65536);   // more than one verb waited for the first buffer
}

// Compressed objects begin with the marker 2 and decode through the
// expander (and gzip) to the stream; data that grows is stored plain unless
// compression is forced (then it needs the larger estimate the server's
// abort for data beyond the estimate leads to).
TEST_F(SendObj, CompressionAndItsFallBack)
{
    logon();
    struct Case { const char* name; std::string content; int always; char marker; };
    const Case cases[] = {
        {"text", textBytes(300000), 0, 2},
        {"noise", randomBytes(100000, 11), 0, 0},
        {"forced", randomBytes(50000, 12), 1, 2},
    };
    for (const Case& c : cases) {
        SendItem o(file(c.name, c.content), 1, fsID);
        o.item.compress = 2;
        o.item.largerEstimate = c.always;
        Recorder r;
        uint8_t vote = 0;
        ASSERT_EQ(send(o.item, c.always, Recorder::cb, &r, nullptr, &vote), 0) << c.name;
        EXPECT_EQ(vote, TXN_VOTE_COMMIT) << c.name;
        EXPECT_EQ(pkTo64(o.item.bytesSent), streamLength(c.content.size())) << c.name;
        if (c.marker == 2) {
            EXPECT_GT(r.read, 0) << c.name;
            EXPECT_NE(pkTo64(o.item.bytesOnWire), pkTo64(o.item.bytesSent)) << c.name;
        }
    }
    auto objs = stored();
    ASSERT_EQ(objs.size(), 3u);
    for (size_t i = 0; i < objs.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        const std::string& data = objs[i].data;
        ASSERT_FALSE(data.empty());
        ASSERT_EQ(data[0], cases[i].marker);
        std::string stream = data.substr(1);
        if (cases[i].marker == 2) {
            EXPECT_EQ(uint8_t(stream[0]), CM_MAGIC_1);
            EXPECT_TRUE(gunzip(stream) == expand(stream));
            stream = expand(stream);
        }
        std::string content;
        ASSERT_TRUE(decodeStream(stream, &content));
        EXPECT_TRUE(content == cases[i].content);
    }
    // The text went out smaller than it is.
    EXPECT_LT(objs[0].bytes, 300000u / 2);
}

// Growth after the first buffer already went out: 155 and the counts of
// what was sent, so that the object can go again plain in a later transaction.
TEST_F(SendObj, CompressedDataGrowingLateGives155)
{
    logon();
    SendItem o(file("late", std::string(32764, 'a') + randomBytes(200000, 5)), 1, fsID);
    o.item.compress = 2;
    EXPECT_EQ(send(o.item), RC_COMPRESS_GREW);
    EXPECT_EQ(pkTo64(o.item.bytesSent), streamLength(32764 + 200000));
    EXPECT_GT(pkTo64(o.item.bytesOnWire), pkTo64(o.item.bytesSent));
    EXPECT_TRUE(stored().empty());
}

// Links send their text, whole, in one short data verb without a marker;
// 4095 bytes is the longest text a link can have here.
TEST_F(SendObj, SymbolicLinksSendTheirText)
{
    logon(true);
    struct Case { const char* name; std::string target; int kind; };
    const Case cases[] = {
        {"short", "some/where/else", 4},
        {"longest", std::string(PATH_MAX - 1, 'x'), 4},
        {"archived", "../elsewhere", 31},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(symlink(c.target.c_str(), tree.file(c.name).c_str()), 0) << c.name << " " << errno;
        SendItem o(tree.file(c.name), c.kind, fsID);
        o.item.description = "links";
        ASSERT_EQ(send(o.item), 0) << c.name;
        EXPECT_EQ(pkTo64(o.item.bytesSent), c.target.size()) << c.name;
        EXPECT_EQ(pkTo64(o.item.bytesOnWire), c.target.size()) << c.name;
    }
    EXPECT_EQ(verbsIn("7 Data"), 3u);
    EXPECT_EQ(verbsIn("256 ExtendedData"), 0u);
    auto objs = stored();
    ASSERT_EQ(objs.size(), 3u);
    for (size_t i = 0; i < objs.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(objs[i].repo, cases[i].kind == 31 ? "archive" : "backup");
        EXPECT_EQ(objs[i].type, 1u);
        EXPECT_EQ(objs[i].estimate, cases[i].target.size());
        EXPECT_TRUE(objs[i].data == cases[i].target);
    }
    EXPECT_EQ(objs[2].description, "links");
    EXPECT_EQ(objs[2].owner, "root");   // archive copies carry the session's owner, or root
}

// A text longer than the limit is refused, not cut; a link that is gone gives 152.
TEST(SendLinkText, TooLongOrMissingFails)
{
    TempDir dir;
    const std::string target(300, 'q');
    ASSERT_EQ(symlink(target.c_str(), dir.file("l").c_str()), 0);
    std::vector<char> buf(PATH_MAX + 1);
    size_t len = 0;
    int err = 0;
    struct Case { size_t limit; int rc; size_t len; int err; };
    const Case cases[] = {{300, 0, 300, 0}, {PATH_MAX - 1, 0, 300, 0}, {299, RC_READ_ERROR, 0, ENAMETOOLONG}};
    for (const Case& c : cases) {
        EXPECT_EQ(sdReadLinkText(dir.file("l").c_str(), buf.data(), c.limit, &len, &err), c.rc) << c.limit;
        EXPECT_EQ(len, c.len) << c.limit;
        EXPECT_EQ(err, c.err) << c.limit;
    }
    EXPECT_EQ(std::string(buf.data(), 300), target);
    EXPECT_EQ(sdReadLinkText(dir.file("none").c_str(), buf.data(), PATH_MAX - 1, &len, &err), RC_READ_ERROR);
    EXPECT_EQ(err, ENOENT);
}

// The file changes (or goes) while its data is sent: 153 with the fresh
// attributes in the item, or 152; under each serialization of the bound
// backup copy group (static opens the file with its shared lock). A file
// put in its place with the same size and times is another object too.
TEST_F(SendObj, ChangeDuringTheSendIsNoticed)
{
    logon();
    enum How { WRITE, REMOVE, REPLACE };
    struct Case { const char* name; How how; size_t newSize; uint8_t serialization; int compress; int rc; };
    const Case cases[] = {
        {"grows", WRITE, 100001, 0, 0, RC_FILE_CHANGED},
        {"grows-compressed", WRITE, 100001, 0, 2, RC_FILE_CHANGED},
        {"grows-static", WRITE, 100001, 1, 0, RC_FILE_CHANGED},
        {"shrinks-shared-static", WRITE, 50000, 2, 0, RC_FILE_CHANGED},
        {"vanishes", REMOVE, 0, 0, 0, RC_READ_ERROR},
        {"replaced", REPLACE, 100000, 0, 0, RC_FILE_CHANGED},
    };
    for (const Case& c : cases) {
        const std::string path = file(c.name, textBytes(100000));
        SendItem o(path, 1, fsID);
        const uint32_t inode = o.attr.inode;
        pmBackCG cg{};
        cg.serialization = c.serialization;
        pmMgmtClass mc{};
        mc.backCG = &cg;
        o.attr.mcP = &mc;
        o.item.compress = uint8_t(c.compress);
        Recorder r;
        r.onSent = [&](Recorder& rec) {
            if (rec.sent != 1) return RC_CONTINUE;
            if (c.how == WRITE) {
                zqtWriteFile(path, textBytes(c.newSize));
            } else if (c.how == REMOVE) {
                unlink(path.c_str());
            } else {
                const std::string twin = path + ".twin";
                zqtWriteFile(twin, textBytes(c.newSize));
                const struct timeval times[2] = {{o.attr.atime, 0}, {o.attr.mtime, 0}};
                EXPECT_EQ(utimes(twin.c_str(), times), 0);
                EXPECT_EQ(rename(twin.c_str(), path.c_str()), 0);
            }
            return RC_CONTINUE;
        };
        uint8_t vote = 0;
        EXPECT_EQ(send(o.item, 0, Recorder::cb, &r, nullptr, &vote), c.rc) << c.name;
        EXPECT_EQ(vote, TXN_VOTE_ABORT) << c.name;
        if (c.newSize) {
            EXPECT_EQ(pkTo64(o.attr.size), c.newSize) << c.name;
        }
        if (c.how == REPLACE) {
            EXPECT_NE(o.attr.inode, inode) << c.name;
        }
        EXPECT_EQ(o.attr.mcP, &mc) << c.name;   // the binding stays
        EXPECT_EQ(o.attr.cgNum, 11u) << c.name;
    }
    EXPECT_TRUE(stored().empty());
}

// Another answer than "continue" to a status report ends the object with it.
TEST_F(SendObj, StatusAnswerEndsTheObject)
{
    logon();
    SendItem o(file("f", randomBytes(100000, 1)), 1, fsID);
    Recorder r;
    r.onSent = [](Recorder&) { return RC_USER_ABORT; };
    EXPECT_EQ(send(o.item, 0, Recorder::cb, &r), RC_USER_ABORT);
    EXPECT_EQ(r.sent, 1);
    EXPECT_TRUE(stored().empty());
}

// Directories and archive copies: the insert verb only, with the object
// type and owner the kind asks for; a directory that went away fails.
TEST_F(SendObj, DirectoriesAndArchiveCopies)
{
    logon();
    ASSERT_EQ(mkdir(tree.file("d").c_str(), 0750), 0);
    const std::string f = file("a", "archive me");
    SendItem d(tree.file("d"), 2, fsID);
    ASSERT_EQ(send(d.item), 0);
    SendItem a(f, 6, fsID);
    a.item.description = "tax 2024";
    ASSERT_EQ(send(a.item), 0);
    SendItem gone(tree.file("d"), 2, fsID);
    ASSERT_EQ(rmdir(tree.file("d").c_str()), 0);
    EXPECT_EQ(send(gone.item), RC_FILE_NOT_FOUND);

    auto objs = stored();
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(objs[0].repo, "backup");
    EXPECT_EQ(objs[0].type, 2u);
    EXPECT_EQ(objs[0].bytes, 0u);
    EXPECT_EQ(objs[0].estimate, 0u);
    EXPECT_EQ(objs[1].repo, "archive");
    EXPECT_EQ(objs[1].type, 1u);
    EXPECT_EQ(objs[1].description, "tax 2024");
    std::string content;
    ASSERT_TRUE(decodeStream(objs[1].data.substr(1), &content));
    EXPECT_EQ(content, "archive me");
}

// An attribute update replaces the stored block of the active version.
TEST_F(SendObj, AttributeUpdateReplacesTheBlock)
{
    logon();
    const std::string f = file("u", "unchanged data");
    SendItem first(f, 1, fsID);
    ASSERT_EQ(send(first.item), 0);
    ASSERT_EQ(chmod(f.c_str(), 0600), 0);
    SendItem upd(f, 9, fsID);
    upd.item.updateKind = 2;
    uint8_t vote = 0;
    ASSERT_EQ(send(upd.item, 0, nullptr, nullptr, nullptr, &vote), 0);
    EXPECT_EQ(vote, TXN_VOTE_COMMIT);
    EXPECT_EQ(verbsIn("145 BackUpd"), 1u);
    auto objs = stored();
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0].attributes, wireHex(upd.attr));
    EXPECT_NE(objs[0].attributes, wireHex(first.attr));
}

// The alternate name goes into the verbs while the data comes from the
// local file; a rename after the object moves it on the server.
TEST_F(SendObj, AlternateNameAndRename)
{
    logon();
    SendItem o(file("local", "data of the local file"), 1, fsID);
    ASSERT_EQ(fmSetAltPathName(o.spec, "/elsewhere"), 0);
    ASSERT_EQ(fmSetAltFileName(o.spec, "/alias"), 0);
    o.spec->useAltName = 1;
    ASSERT_EQ(send(o.item), 0);
    EXPECT_STREQ(o.spec->ll, "/local");   // swapped back

    char newPath[] = "/elsewhere", newFile[] = "/renamed";
    SendItem r(tree.file("local"), 9, fsID);
    ASSERT_EQ(fmSetAltPathName(r.spec, "/elsewhere"), 0);
    ASSERT_EQ(fmSetAltFileName(r.spec, "/alias"), 0);
    r.spec->useAltName = 1;
    r.spec->doRename = 1;
    r.spec->newPath = newPath;
    r.spec->newFile = newFile;
    r.item.updateKind = 2;
    uint8_t vote = 0;
    ASSERT_EQ(send(r.item, 0, nullptr, nullptr, nullptr, &vote), 0);
    EXPECT_EQ(vote, TXN_VOTE_COMMIT);
    EXPECT_EQ(verbsIn("150 BackRename"), 1u) << server.journal();

    auto objs = stored();
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0].path, "/elsewhere/");
    EXPECT_EQ(objs[0].name, "renamed");
    std::string content;
    ASSERT_TRUE(decodeStream(objs[0].data.substr(1), &content));
    EXPECT_EQ(content, "data of the local file");
}

namespace {

int splices = 0;
ssize_t countedSplice(int in, loff_t* offIn, int out, loff_t* offOut, size_t n, unsigned flags)
{
    ++splices;
    return psSysReal.splice(in, offIn, out, offOut, n, flags);
}
ssize_t refusedSplice(int, loff_t*, int, loff_t*, size_t, unsigned)
{
    errno = EINVAL;   // as a file system that cannot splice says
    return -1;
}

// The data verbs the journal shows from line from on (each with its length
// and first bytes), without the session's number; from moves past them.
std::vector<std::string> dataVerbLines(const std::string& journal, size_t& from)
{
    std::vector<std::string> out;
    std::istringstream in(journal.substr(from));
    from = journal.size();
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find(" IN ");
        if (at != std::string::npos && (line.find(" Data ", at) == at + 5 || line.find(" ExtendedData ", at) == at + 7))
            out.push_back(line.substr(at));
    }
    return out;
}

// Files around the verb boundaries (the first verb holds the marker, the
// stream's version byte and its 9-byte block header) go once moved from the
// file to the connection and once read, where splicing is refused: the
// server sees the same data verbs, byte for byte, and stores the same bytes.
struct SendMoved : SendServer {
    struct sigaction before {};
    // Moves to a socket are made only where a lost peer cannot end the program.
    void SetUp() override
    {
        SendServer::SetUp();
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &before);
    }
    void TearDown() override
    {
        sigaction(SIGPIPE, &before, nullptr);
        SendServer::TearDown();
    }
    void movedAndReadAgree(bool extended);
};

}   // namespace

void SendMoved::movedAndReadAgree(bool extended)
{
    logon(extended);
    const uint32_t verb = extended ? 65536 : 32764;
    const size_t sizes[] = {0, 1, verb - 11, verb - 10, 32767, 32768, 32769, verb * 3 - 11, 1 << 20};
    std::vector<std::string> lines[2];
    size_t seen = 0;
    for (int read = 0; read < 2; ++read) {
        psSys.splice = read ? refusedSplice : countedSplice;
        splices = 0;
        for (size_t size : sizes) {
            std::string name = (read ? "read-" : "moved-") + std::to_string(size);
            SendItem o(file(name, randomBytes(size, unsigned(size))), 1, fsID);
            EXPECT_EQ(send(o.item), 0) << name;
            EXPECT_EQ(pkTo64(o.item.bytesSent), streamLength(size)) << name;
        }
        psSys.splice = psSysReal.splice;
        lines[read] = dataVerbLines(server.journal(), seen);
        if (!read) {
            EXPECT_GT(splices, 0);
        }
    }
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_FALSE(lines[0].empty());
    std::map<std::string, std::string> data;
    for (const StoredObject& so : stored()) data[so.name] = so.data;
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string& moved = data["moved-" + std::to_string(size)];
        EXPECT_TRUE(moved == data["read-" + std::to_string(size)]);
        std::string content;
        if (size) {
            ASSERT_TRUE(decodeStream(moved.substr(1), &content));
        }
        EXPECT_TRUE(content == randomBytes(size, unsigned(size)));
    }
}

TEST_F(SendMoved, MovedAndReadFileBytesGiveTheSameVerbs) { movedAndReadAgree(false); }

TEST_F(SendMoved, MovedAndReadFileBytesGiveTheSameExtendedVerbs) { movedAndReadAgree(true); }

// The fault table takes moves as the reads and sends they stand for: a
// failed move out of the file fails the object with the read's code, short
// and interrupted moves into the socket still deliver every byte.
TEST_F(SendMoved, FaultsOnMovedBytesActAsOnReadOnes)
{
    logon();
    const std::string content = randomBytes(300000, 5);
    const std::string bad = file("bad", content);
    {
        SendItem o(bad, 1, fsID);
        ZqtFaultTable t({{ZqtCall::Read, "/bad", 2, EIO, 0}});
        EXPECT_EQ(send(o.item), RC_READ_ERROR);
        EXPECT_GT(t.taken(0), 0);
    }
    {
        SendItem o(file("cut", content), 1, fsID);
        ZqtFaultTable t({{ZqtCall::Send, "socket:", 2, EINTR, 3}, {ZqtCall::Send, "socket:", 1, 0, 0, 700}});
        EXPECT_EQ(send(o.item), 0);
        EXPECT_GT(t.taken(1), 0);
    }
    auto objs = stored();
    ASSERT_EQ(objs.size(), 1u);
    std::string got;
    ASSERT_TRUE(decodeStream(objs[0].data.substr(1), &got));
    EXPECT_TRUE(got == content);
}
