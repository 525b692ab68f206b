// The LZW coder and expander: the known vector, round trips over a corpus
// with the smallest buffer splits, and the compress(1) format as decoded
// and produced by gzip and the ncompress tools (independent references;
// the .Z header is 1F 9D 80+bits where ours is F1 D9 C0+bits).
#include "fileaccess/lzw.h"
#include "runtime/retcodes.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Drives an initialised coder or expander over data, handing in at most
// inStep bytes and outStep bytes of room per call; *rc the failure.
Bytes runSplit(cmObject* obj, const Bytes& data, long inStep, long outStep, int* rc)
{
    Bytes out, buf(outStep);
    long pos = 0, chunk = 0;
    bool ended = false;
    *rc = RC_OK;
    for (;;) {
        if (chunk == 0 && !ended) {
            chunk = std::min(inStep, long(data.size()) - pos);
            if (chunk == 0) ended = true;
        }
        long len = -1;
        int status = 0;
        *rc = obj->cmData(obj, ended ? nullptr : data.data() + pos, ended ? 0 : chunk,
                          buf.data(), outStep, &len, &status);
        if (*rc == RC_NO_MORE_DATA) { EXPECT_EQ(status, CM_STATUS_DONE); *rc = RC_OK; break; }
        if (*rc != RC_OK) break;
        if (status == CM_STATUS_OUTPUT_FULL) {
            out.insert(out.end(), buf.begin(), buf.begin() + len);
        } else if (status == CM_STATUS_NEED_INPUT) {
            pos += chunk;
            chunk = 0;
        } else {
            ADD_FAILURE() << "status " << status;
            break;
        }
    }
    return out;
}

Bytes compressSplit(const Bytes& data, int bits, long inStep, long outStep)
{
    cmObject* c = cmNewCompression();
    EXPECT_EQ(c->cmInit(c, bits), RC_OK);
    int rc;
    Bytes out = runSplit(c, data, inStep, outStep, &rc);
    EXPECT_EQ(rc, RC_OK);
    cmDeleteCompression(c);
    return out;
}

Bytes expandSplit(const Bytes& data, int bits, long inStep, long outStep, int* rcOut = nullptr)
{
    cmObject* x = cmNewExpansion();
    EXPECT_EQ(x->cmInit(x, bits), RC_OK);
    int rc;
    Bytes out = runSplit(x, data, inStep, outStep, &rc);
    if (rcOut) *rcOut = rc;
    else EXPECT_EQ(rc, RC_OK);
    cmDeleteExpansion(x);
    return out;
}

// Deterministic corpora: English-like text, random bytes, zeros.
Bytes textCorpus(size_t n, unsigned seed)
{
    static const char* words[] = {"the", "backup", "of", "file", "space", "server", "and", "a",
                                  "restore", "to", "object", "node", "policy", "data", "is",
                                  "directory", "in", "management", "class", "with", "volume"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += words[rng() % (sizeof words / sizeof *words)];
        s += rng() % 11 == 0 ? ".\n" : " ";
        if (rng() % 97 == 0) s += std::to_string(rng());
    }
    s.resize(n);
    return toBytes(s);
}
Bytes randomCorpus(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b) c = uint8_t(rng());
    return b;
}

// The .Z form of our stream and back.
Bytes toDotZ(Bytes s)
{
    s[0] = 0x1F; s[1] = 0x9D; s[2] = uint8_t(0x80 | (s[2] & CM_WIDTH_MASK));
    return s;
}
Bytes fromDotZ(Bytes s)
{
    s[0] = CM_MAGIC_1; s[1] = CM_MAGIC_2; s[2] = uint8_t(CM_FLAG_HEADER | (s[2] & CM_WIDTH_MASK));
    return s;
}

void writeBytes(const std::string& path, const Bytes& b)
{
    zqtWriteFile(path, std::string(b.begin(), b.end()));
}
Bytes readBytes(const std::string& path) { return toBytes(zqtReadFile(path)); }

// Runs a shell command; its exit status.
int sh(const std::string& cmd)
{
    int st = system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

constexpr const char* COMPRESS = "/usr/bin/compress";
constexpr const char* UNCOMPRESS = "/usr/bin/uncompress.real";   // ncompress's, not gzip's script

}  // namespace

TEST(Lzw, KnownVectorBothWays)
{
    const Bytes abc = toBytes("abc");
    const Bytes z = {0xF1, 0xD9, 0xCC, 0x61, 0xC4, 0x8C, 0x01};
    EXPECT_EQ(compressSplit(abc, 12, 1000, 64), z);
    EXPECT_EQ(compressSplit(abc, 12, 1, 12), z);
    EXPECT_EQ(expandSplit(z, 16, 1000, 64), abc);
    EXPECT_EQ(expandSplit(z, 12, 1, 1), abc);
}

TEST(Lzw, EmptyObjectHasNoStream)
{
    cmObject* c = cmNewCompression();
    ASSERT_EQ(c->cmInit(c, 12), RC_OK);
    uint8_t buf[16];
    long len = -1;
    int status = 0;
    EXPECT_EQ(c->cmData(c, nullptr, 0, buf, sizeof buf, &len, &status), RC_NO_MORE_DATA);
    EXPECT_EQ(status, CM_STATUS_DONE);
    EXPECT_EQ(len, 0);
    // A second object on the same coder, tables kept.
    ASSERT_EQ(c->cmInit(c, 9), RC_OK);
    const uint8_t a = 'a';
    EXPECT_EQ(c->cmData(c, &a, 1, buf, sizeof buf, &len, &status), RC_OK);
    EXPECT_EQ(status, CM_STATUS_NEED_INPUT);
    cmDeleteCompression(c);
    // The expander gives an empty object back for an empty stream.
    EXPECT_TRUE(expandSplit({}, 16, 10, 10).empty());
}

TEST(Lzw, SmallBuffersAreRefused)
{
    cmObject* c = cmNewCompression();
    ASSERT_EQ(c->cmInit(c, 12), RC_OK);
    uint8_t buf[CM_LZW_MAX_CMP_BITS - 1];
    const uint8_t a[2] = {'a', 'b'};
    long len;
    int status;
    EXPECT_EQ(c->cmData(c, a, 2, buf, sizeof buf, &len, &status), RC_INTERNAL_ERROR);
    cmDeleteCompression(c);
}

// Every width and corpus, whole, with the smallest splits and with odd ones.
TEST(Lzw, CorpusRoundTripsWithSmallestSplits)
{
    struct Case { const char* name; Bytes data; };
    const std::vector<Case> corpus = {
        {"one byte", toBytes("x")},
        {"text 1000", textCorpus(1000, 1)},
        {"text 4 MB", textCorpus(4 << 20, 2)},
        {"random 1 MB", randomCorpus(1 << 20, 3)},
        {"zeros 4 MB", Bytes(4 << 20, 0)},
        {"runs", toBytes(std::string(5000, 'a') + std::string(70000, 'b'))},
    };
    for (const auto& c : corpus) {
        for (int bits = 9; bits <= 12; bits++) {
            SCOPED_TRACE(std::string(c.name) + " bits " + std::to_string(bits));
            Bytes whole = compressSplit(c.data, bits, 1 << 20, 1 << 16);
            ASSERT_GE(whole.size(), 3u);
            EXPECT_EQ(whole[2], 0xC0 + bits);
            Bytes split = compressSplit(c.data, bits, 1, CM_LZW_MAX_CMP_BITS);
            EXPECT_EQ(split, whole);
            EXPECT_EQ(expandSplit(whole, 16, 1 << 20, 1 << 16), c.data);
            EXPECT_EQ(expandSplit(whole, bits, 1, 1), c.data);
            // Odd splits: strings and groups break across buffers at every place.
            EXPECT_EQ(compressSplit(c.data, bits, 4093, 331), whole);
            EXPECT_EQ(expandSplit(whole, 16, 7, 97), c.data);
            if (c.data.size() > 100000) {
                EXPECT_LT(whole.size(), c.data.size() + c.data.size() / 2);
            }
        }
    }
}

TEST(Lzw, HeaderChecks)
{
    const Bytes abc16 = {0xF1, 0xD9, 0xD0, 0x61, 0xC4, 0x8C, 0x01};   // same codes, width 16 declared
    int rc = 0;
    expandSplit(abc16, 12, 100, 100, &rc);
    EXPECT_EQ(rc, RC_COMPRESS_TOO_WIDE);
    EXPECT_EQ(expandSplit(abc16, 16, 100, 100), toBytes("abc"));
    expandSplit({0x1F, 0x9D, 0x8C, 0x61, 0xC4, 0x8C, 0x01}, 16, 100, 100, &rc);
    EXPECT_EQ(rc, RC_NOT_COMPRESSED);
    expandSplit({0xF1, 0xD9}, 16, 1, 100, &rc);   // cut inside the header
    EXPECT_EQ(rc, RC_NOT_COMPRESSED);
    // The older packing without a clear code reads like the current one.
    EXPECT_EQ(expandSplit({0xF1, 0xD9, 0x8C, 0x61, 0xC4, 0x8C, 0x01}, 16, 1, 1), toBytes("abc"));
}

// Codes the string table cannot yet hold are refused, not restored.
TEST(Lzw, CorruptCodesAreRefused)
{
    const Bytes good = compressSplit(textCorpus(20000, 9), 12, 1 << 20, 1 << 16);
    int rc = 0;
    // First code 300 (nothing in the table yet): 9 bits 0x12C.
    expandSplit({0xF1, 0xD9, 0xCC, 0x2C, 0x01}, 16, 100, 100, &rc);
    EXPECT_EQ(rc, RC_NOT_COMPRESSED);
    // "a" then code 400 while the next free code is 257.
    expandSplit({0xF1, 0xD9, 0xCC, 0x61, 0x20, 0x03}, 16, 100, 100, &rc);
    EXPECT_EQ(rc, RC_NOT_COMPRESSED);
    // Flipped bits near the start of a real stream: refused, or at least never
    // delivered as the original data.
    int refused = 0;
    for (size_t at = 4; at < 40; at++) {
        Bytes bad = good;
        bad[at] ^= 0xFF;
        Bytes out = expandSplit(bad, 16, 1 << 20, 1 << 16, &rc);
        if (rc == RC_NOT_COMPRESSED) refused++;
        else EXPECT_NE(out, textCorpus(20000, 9));
    }
    EXPECT_GT(refused, 0);
}

// gzip and ncompress's uncompress read our stream under the .Z header.
TEST(LzwReference, ReferenceToolsDecodeOurStream)
{
    ASSERT_EQ(access(UNCOMPRESS, X_OK), 0) << "ncompress (scripts/packages.txt) is missing";
    TempDir dir;
    const std::vector<Bytes> corpus = {textCorpus(3 << 20, 4), randomCorpus(300000, 5), Bytes(1 << 20, 0)};
    for (size_t i = 0; i < corpus.size(); i++) {
        for (int bits = 9; bits <= 12; bits++) {
            SCOPED_TRACE("corpus " + std::to_string(i) + " bits " + std::to_string(bits));
            writeBytes(dir.file("in.Z"), toDotZ(compressSplit(corpus[i], bits, 1 << 20, 1 << 16)));
            ASSERT_EQ(sh("gzip -dc < " + dir.file("in.Z") + " > " + dir.file("gz.out")), 0);
            EXPECT_TRUE(readBytes(dir.file("gz.out")) == corpus[i]);
            ASSERT_EQ(sh(std::string(UNCOMPRESS) + " -c < " + dir.file("in.Z") + " > " + dir.file("nc.out")), 0);
            EXPECT_TRUE(readBytes(dir.file("nc.out")) == corpus[i]);
        }
    }
}

// Until the table fills both coders make the same codes: byte-equal streams.
TEST(LzwReference, EqualsCompressBeforeTheTableFills)
{
    ASSERT_EQ(access(COMPRESS, X_OK), 0) << "ncompress (scripts/packages.txt) is missing";
    TempDir dir;
    for (int bits = 9; bits <= 12; bits++) {
        // Every code takes at least one byte, so this many bytes never fill the table.
        for (size_t n : {size_t(1), size_t(2), size_t(100), size_t((1 << bits) - 257)}) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " size " + std::to_string(n));
            Bytes data = textCorpus(n, unsigned(bits * 1000 + n));
            writeBytes(dir.file("in"), data);
            ASSERT_EQ(sh(std::string(COMPRESS) + " -f -b " + std::to_string(bits) + " -c < " +
                         dir.file("in") + " > " + dir.file("in.Z")), 0);
            Bytes ref = readBytes(dir.file("in.Z"));
            EXPECT_EQ(toDotZ(compressSplit(data, bits, 7, 12)), ref);
        }
    }
}

// A run of one byte makes every code name the string of the one before:
// 97, 257, 258, ... Ending it just as the last code of the width (2^bits - 1)
// is completed fills the table to that code without clearing it, so the
// stream still equals compress's; a coder that cleared one code early
// sends a clear code in it.
TEST(LzwReference, TheTableFillsUpToItsLastCodeBeforeItIsCleared)
{
    ASSERT_EQ(access(COMPRESS, X_OK), 0) << "ncompress (scripts/packages.txt) is missing";
    TempDir dir;
    for (int bits = 9; bits <= 12; bits++) {
        SCOPED_TRACE("bits " + std::to_string(bits));
        const size_t strings = (size_t(1) << bits) - 256;   // codes 97 and 257 .. 2^bits - 1
        Bytes data(strings * (strings + 1) / 2, 'a');        // their lengths are 1 .. strings
        writeBytes(dir.file("in"), data);
        ASSERT_EQ(sh(std::string(COMPRESS) + " -f -b " + std::to_string(bits) + " -c < " + dir.file("in") + " > " +
                     dir.file("in.Z")), 0);
        Bytes ours = toDotZ(compressSplit(data, bits, 1 << 16, 1 << 16));
        EXPECT_TRUE(ours == readBytes(dir.file("in.Z"))) << ours.size() << " bytes";
        EXPECT_TRUE(expandSplit(fromDotZ(ours), bits, 1 << 16, 1 << 16) == data);
    }
}

// The expander reads compress output of the widths 10 to 16, clears included.
// (compress -b 9 output of a full table is read by neither gzip nor
// ncompress's own uncompress, so it is no reference.)
TEST(LzwReference, ExpanderReadsCompressOutput)
{
    ASSERT_EQ(access(COMPRESS, X_OK), 0) << "ncompress (scripts/packages.txt) is missing";
    TempDir dir;
    Bytes data = textCorpus(3 << 20, 6);
    Bytes rnd = randomCorpus(1 << 20, 7);
    data.insert(data.end(), rnd.begin(), rnd.end());   // the ratio drops: compress clears
    Bytes more = textCorpus(1 << 20, 8);
    data.insert(data.end(), more.begin(), more.end());
    writeBytes(dir.file("in"), data);
    for (int bits = 10; bits <= 16; bits++) {
        SCOPED_TRACE("bits " + std::to_string(bits));
        ASSERT_EQ(sh(std::string(COMPRESS) + " -f -b " + std::to_string(bits) + " -c < " +
                     dir.file("in") + " > " + dir.file("in.Z")), 0);
        Bytes ours = fromDotZ(readBytes(dir.file("in.Z")));
        EXPECT_TRUE(expandSplit(ours, 16, 1 << 16, 1 << 16) == data);
        if (bits == 16 || bits == 10) {
            EXPECT_TRUE(expandSplit(ours, 16, 1, 1) == data);
        }
    }
}
