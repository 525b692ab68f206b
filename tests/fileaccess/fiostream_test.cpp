// Object data streams: the bytes produced for a file, round trips through
// buffers split at random, the older stream forms and the broken ones.
#include "fileaccess/fiostream.h"
#include "fileaccess/fioattrlocal.h"
#include "jur/psprivilege.h"
#include "runtime/int64.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/sysinfo.h"
#include "tests/support/fatest.h"
#include "tests/support/opttest.h"
#include "tests/support/privtest.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class FioStream : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(optNewProcessObject(ctCLBackup)); }
    void TearDown() override { optDeleteProcessObject(); }
    TempDir dir;
};

// The whole stream of path, read in buffers whose sizes come from sizes().
std::string readStream(const std::string& path, const std::function<uint32_t()>& sizes, int* rc = nullptr)
{
    PathSpec spec(path);
    fioStream* s = nullptr;
    int r = fioOpen(spec, nullptr, FIO_READ, nullptr, &s);
    if (rc) *rc = r;
    std::string out;
    if (r) return out;
    std::vector<unsigned char> buf;
    for (;;) {
        uint32_t len = sizes();
        buf.assign(len, 0xEE);
        uint32_t got = 0;
        r = fioRead(s, buf.data(), len, &got);
        if (r == RC_NO_MORE_DATA) break;
        EXPECT_EQ(r, RC_OK);
        if (r) break;
        EXPECT_LE(got, len);
        out.append(reinterpret_cast<char*>(buf.data()), got);
    }
    EXPECT_EQ(fioClose(s), RC_OK);
    return out;
}

// Writes stream into path (mode FIO_NEW unless given) in pieces from sizes().
int writeStream(const std::string& path, const std::string& stream, const Attrib& a,
                const std::function<uint32_t()>& sizes, uint16_t mode = FIO_NEW)
{
    PathSpec spec(path);
    fioStream* s = nullptr;
    int rc = fioOpen(spec, &a, mode, nullptr, &s);
    if (rc) return rc;
    uint32_t used = 0;
    for (size_t at = 0; at < stream.size() && rc == 0;) {
        uint32_t n = std::min<uint32_t>(sizes(), (uint32_t)(stream.size() - at));
        uint32_t before = used;
        rc = fioWrite(s, reinterpret_cast<const unsigned char*>(stream.data() + at), n, &used);
        if (!rc) {
            EXPECT_EQ(used - before, n);
        }
        at += n;
    }
    int crc = fioClose(s);
    return rc ? rc : crc;
}

Attrib attrOf(const std::string& path)
{
    PathSpec spec(path);
    Attrib a;
    EXPECT_EQ(fioGetAttrib(spec, &a, 1), RC_OK);
    return a;
}

std::string header(uint8_t type, uint64_t len)
{
    std::string h(1, (char)type);
    for (int i = 7; i >= 0; i--) h += (char)(len >> (8 * i));
    return h;
}

}   // namespace

TEST_F(FioStream, BytesOfAHundredByteFile)
{
    std::string data(100, 'q');
    zqtWriteFile(dir.file("f"), data);
    PathSpec spec(dir.file("f"));
    fioStream* s;
    ASSERT_EQ(fioOpen(spec, nullptr, FIO_READ, nullptr, &s), RC_OK);
    unsigned char buf[64];
    uint32_t got;
    ASSERT_EQ(fioRead(s, buf, 64, &got), RC_OK);
    ASSERT_EQ(got, 64u);
    const unsigned char head[] = {0x04, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x64};
    EXPECT_EQ(0, memcmp(buf, head, sizeof head));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + 10, 54), data.substr(0, 54));
    ASSERT_EQ(fioRead(s, buf, 64, &got), RC_OK);
    EXPECT_EQ(got, 46u);
    EXPECT_EQ(fioRead(s, buf, 8, &got), RC_OK);   // 8 bytes of room take nothing
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(fioRead(s, buf, 64, &got), RC_NO_MORE_DATA);
    uint32_t used = 0;
    EXPECT_EQ(fioWrite(s, buf, 1, &used), RC_ACCESS_DENIED);   // a read stream takes no data

    // Rewound, it yields the same stream again.
    EXPECT_EQ(fioGotoStart(s), RC_OK);
    ASSERT_EQ(fioRead(s, buf, 8, &got), RC_OK);    // nothing fits yet
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(fioRead(s, buf, 64, &got), RC_OK);
    EXPECT_EQ(0, memcmp(buf, head, sizeof head));
    EXPECT_EQ(fioClose(s), RC_OK);
}

TEST_F(FioStream, EmptyFilesAndDirectoriesGiveNoStream)
{
    zqtWriteFile(dir.file("empty"), "");
    int rc;
    EXPECT_EQ(readStream(dir.file("empty"), [] { return 64u; }, &rc), "");
    EXPECT_EQ(rc, RC_OK);
    EXPECT_EQ(readStream(dir.path(), [] { return 64u; }, &rc), "");
    EXPECT_EQ(rc, RC_OK);
    PathSpec missing(dir.file("missing"));
    fioStream* s;
    EXPECT_EQ(fioOpen(missing, nullptr, FIO_READ, nullptr, &s), RC_FILE_NOT_FOUND);
    EXPECT_EQ(s, nullptr);
}

TEST_F(FioStream, RandomSplitsRoundTrip)
{
    std::mt19937 rng(12345);
    struct Row { const char* what; size_t size; bool zeros; };
    const Row rows[] = {{"one byte", 1, false}, {"small", 777, false}, {"a megabyte", 1 << 20, false},
                        {"holes", 300000, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string data(r.size, '\0');
        for (size_t i = 0; i < r.size; i++)
            data[i] = r.zeros && (i / 5000) % 2 ? '\0' : (char)(rng() & 0xFF);
        std::string src = dir.file("src"), dst = dir.file("dst");
        zqtWriteFile(src, data);
        chmod(src.c_str(), 0640);
        std::uniform_int_distribution<uint32_t> pick(1, 65536);
        std::string stream = readStream(src, [&] { return pick(rng) + 8; });
        ASSERT_EQ(stream.size(), r.size + 10);
        unlink(dst.c_str());
        Attrib a = attrOf(src);
        ASSERT_EQ(writeStream(dst, stream, a, [&] { return pick(rng); }), RC_OK);
        int st;
        zqtRun("cmp -s " + zqtQuote(src) + " " + zqtQuote(dst), &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(zqtRun("stat -c '%a %Y' " + zqtQuote(dst)), zqtRun("stat -c '%a %Y' " + zqtQuote(src)));
    }
}

TEST_F(FioStream, OneBytePerCallRestoresTheSameFile)
{
    std::string data = "some data that arrives one byte at a time";
    std::string stream = std::string(1, 4) + header(2, data.size()) + data;
    Attrib a{};
    a.objType = attrMakeType(ATTR_KIND_FILE, ATTR_SUB_PLAIN) | ATTR_MARKS_STD;
    a.size = pkFrom64(data.size());
    a.mode = S_IFREG | 0600;
    a.uid = (int32_t)geteuid();
    a.gid = (int32_t)getegid();
    a.mtime = a.atime = 1500000000;
    ASSERT_EQ(writeStream(dir.file("one"), stream, a, [] { return 1u; }), RC_OK);
    EXPECT_EQ(zqtReadFile(dir.file("one")), data);

    // Older forms and foreign blocks: a version-1 stream with 5-byte
    // headers, and an unknown block type whose bytes are skipped.
    std::string v1 = std::string(1, 1) + std::string(1, 2) + std::string("\0\0\0\x05", 4) + "hello";
    ASSERT_EQ(writeStream(dir.file("v1"), v1, a, [] { return 3u; }), RC_OK);
    EXPECT_EQ(zqtReadFile(dir.file("v1")), "hello");
    std::string foreign = std::string(1, 4) + header(9, 4) + "junk" + header(2, 2) + "ok" + header(0, 0);
    ASSERT_EQ(writeStream(dir.file("foreign"), foreign, a, [] { return 5u; }), RC_OK);
    EXPECT_EQ(zqtReadFile(dir.file("foreign")), "ok");

    // No data at all still leaves an empty file with its attributes.
    ASSERT_EQ(writeStream(dir.file("nodata"), "", a, [] { return 1u; }), RC_OK);
    EXPECT_EQ(zqtRun("stat -c '%s %a %Y' " + zqtQuote(dir.file("nodata"))), "0 600 1500000000\n");
}

TEST_F(FioStream, BrokenStreamsAreRefused)
{
    Attrib a{};
    a.objType = attrMakeType(ATTR_KIND_FILE, ATTR_SUB_PLAIN) | ATTR_MARKS_STD;
    a.size = pkFrom64(2);
    a.mode = S_IFREG | 0600;
    EXPECT_EQ(writeStream(dir.file("v9"), std::string(1, 9) + header(2, 2) + "ab", a, [] { return 64u; }),
              RC_UNKNOWN_STREAM_VERSION);
    std::string afterEof = std::string(1, 4) + header(2, 2) + "ab" + header(0, 0) + "xyz";
    EXPECT_EQ(writeStream(dir.file("eof"), afterEof, a, [] { return 64u; }), RC_SYSTEM_ERROR);

    // A new object must not exist yet.
    zqtWriteFile(dir.file("there"), "x");
    PathSpec spec(dir.file("there"));
    fioStream* s;
    EXPECT_EQ(fioOpen(spec, &a, FIO_NEW, nullptr, &s), RC_FILE_EXISTS);
    // A destination below missing directories gets them.
    EXPECT_EQ(writeStream(dir.file("new/sub/f"), std::string(1, 4) + header(2, 2) + "ab", a, [] { return 64u; }), RC_OK);
    EXPECT_EQ(zqtReadFile(dir.file("new/sub/f")), "ab");
}

// A stream is complete only when everything it announced arrived; one that
// got nothing (a compressed object cut before its first block decodes)
// is complete only for an object with no data.
TEST_F(FioStream, AStreamCutShortIsNotComplete)
{
    const std::string whole = std::string(1, 4) + header(2, 2) + "ab";
    struct Case { const char* name; size_t bytes; uint64_t size; bool complete; };
    const Case cases[] = {
        {"whole", whole.size(), 2, true},
        {"nothing of a file with data", 0, 2, false},
        {"the version alone", 1, 2, false},
        {"half a block header", 5, 2, false},
        {"a header, half the data", whole.size() - 1, 2, false},
        {"nothing of an empty file", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attrib a{};
        a.objType = attrMakeType(ATTR_KIND_FILE, ATTR_SUB_PLAIN) | ATTR_MARKS_STD;
        a.size = pkFrom64(c.size);
        a.mode = S_IFREG | 0600;
        std::string path = dir.file(std::string("cut") + std::to_string(&c - cases));
        PathSpec spec(path);
        fioStream* s = nullptr;
        ASSERT_EQ(fioOpen(spec, &a, FIO_NEW, nullptr, &s), RC_OK);
        uint32_t used = 0;
        if (c.bytes) {
            ASSERT_EQ(fioWrite(s, reinterpret_cast<const unsigned char*>(whole.data()), uint32_t(c.bytes), &used), RC_OK);
        }
        EXPECT_EQ(fioWriteComplete(s), c.complete);
        EXPECT_EQ(fioClose(s), RC_OK);
    }
}

// A read that cannot open names its cause as the read check does: 106 when
// the user may not read the file, 104 for every other failure of the path
// (a missing file, a file where a directory should be, a loop of links).
TEST_F(FioStream, AFileThatCannotBeReadNamesItsCause)
{
    Attrib a{};
    a.objType = attrMakeType(ATTR_KIND_FILE, ATTR_SUB_PLAIN) | ATTR_MARKS_STD;
    a.size = pkFrom64(2);
    a.mode = S_IFREG | 0600;
    zqtWriteFile(dir.file("plain"), "ab");
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
    struct Case { const char* name; int rc; };
    const Case cases[] = {{"missing", RC_FILE_NOT_FOUND}, {"plain/below", RC_FILE_NOT_FOUND},
                          {"loop", RC_FILE_NOT_FOUND}};
    for (const Case& c : cases) {
        PathSpec spec(dir.file(c.name));
        fioStream* s = nullptr;
        EXPECT_EQ(fioOpen(spec, &a, FIO_READ, nullptr, &s), c.rc) << c.name;
        EXPECT_EQ(s, nullptr) << c.name;
    }

    ZQT_REQUIRE_ROOT("to become another user");
    const uid_t nobody = 65534;
    zqtWriteFile(dir.file("secret"), "ab");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.file("secret").c_str(), 0600), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
        PathSpec spec(dir.file("secret"));
        fioStream* s = nullptr;
        int rc = fioOpen(spec, &a, FIO_READ, nullptr, &s);
        _exit(rc == RC_ACCESS_DENIED && !s ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

// A process with more privilege than its caller (the set-user-id form:
// real id nobody, effective id root) reads only what the caller may read:
// the read check by the real id still comes before the open.
TEST_F(FioStream, ASetUserIdProcessReadsOnlyWhatItsCallerMay)
{
    ZQT_REQUIRE_ROOT("to become another user");
    const uid_t nobody = 65534;
    zqtWriteFile(dir.file("secret"), "ab");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.file("secret").c_str(), 0600), 0);
    Attrib a{};
    a.objType = attrMakeType(ATTR_KIND_FILE, ATTR_SUB_PLAIN) | ATTR_MARKS_STD;
    a.size = pkFrom64(2);
    a.mode = S_IFREG | 0600;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setresuid(nobody, 0, 0) != 0) _exit(2);
        ExtP program{};
        program.realUid = nobody;
        program.ownerUid = 0;
        program.setUid = 1;
        zqGetSystemInfo()->extP = &program;
        PathSpec spec(dir.file("secret"));
        fioStream* s = nullptr;
        int rc = fioOpen(spec, &a, FIO_READ, nullptr, &s);
        zqGetSystemInfo()->extP = nullptr;
        _exit(rc == RC_ACCESS_DENIED && !s ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

// A backup read opens the object the scan saw, or nothing: a name turned
// into a link, or replaced by another file, is a changed file (153) and
// no byte of what now stands there is read. A link the scan followed on
// purpose is read through.
TEST_F(FioStream, ABackupReadRefusesAnObjectOtherThanTheOneScanned)
{
    zqtWriteFile(dir.file("secret"), "root's secret");
    zqtWriteFile(dir.file("other"), "a file swapped in");
    struct Case {
        const char* what;
        int         follow;       // the scan's status call
        std::function<void(const std::string&)> swap;
        int         rc;
    } cases[] = {
        {"unchanged", 0, [](const std::string&) {}, RC_OK},
        {"rewritten in place", 0, [](const std::string& n) { zqtWriteFile(n, "new bytes"); }, RC_OK},
        {"now a link", 0,
         [&](const std::string& n) { unlink(n.c_str()); (void)!symlink(dir.file("secret").c_str(), n.c_str()); },
         RC_FILE_CHANGED},
        {"another file renamed over it", 0,
         [&](const std::string& n) {
             zqtWriteFile(n + ".new", "x");
             rename((n + ".new").c_str(), n.c_str());
         },
         RC_FILE_CHANGED},
        {"a hard link to another file", 0,
         [&](const std::string& n) { unlink(n.c_str()); (void)!link(dir.file("secret").c_str(), n.c_str()); },
         RC_FILE_CHANGED},
        {"a link followed by the scan", 1, [](const std::string&) {}, RC_OK},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = dir.file("f" + std::to_string(i++));
        if (c.follow) {
            ASSERT_EQ(symlink(dir.file("other").c_str(), name.c_str()), 0);
        } else {
            zqtWriteFile(name, "the user's file");
        }
        PathSpec spec(name);
        Attrib a{};
        ASSERT_EQ(fioGetAttrib(spec, &a, c.follow), RC_OK);
        c.swap(name);
        fioStream* s = nullptr;
        EXPECT_EQ(fioOpen(spec, &a, FIO_READ, nullptr, &s), c.rc);
        EXPECT_EQ(s != nullptr, c.rc == RC_OK);
        if (s) {
            EXPECT_EQ(fioClose(s), RC_OK);
        }
        s = nullptr;
        EXPECT_EQ(fioOpen(spec, &a, FIO_READ_LOCKED, nullptr, &s), c.rc);
        if (s) {
            EXPECT_EQ(fioClose(s), RC_OK);
        }
    }
}
