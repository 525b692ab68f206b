// The layer's tables without a server: the return-code translation, the
// path split, the query dates and the stored object information.
#include "openbsa/bsaobjinfo.h"
#include "openbsa/bsapath.h"
#include "openbsa/bsarc.h"
#include "openbsa/bsareply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Feeds fixed rows of input to the layer's conversion functions and compares the results with
// expected values; the tests share no state. Return codes go through xlateRC, paths through
// xparsePath, times through bsaQueryDate, and an object's stored information through xoiWrite and
// then xoiRead. Several interface codes share one layer code, as 11 and 16 both give 19, so a
// layer code does not lead back to one interface code.
TEST(Translation, EachInterfaceCodeHasItsLayerCode)
{
    const struct {
        int16_t api;
        uint16_t bsa;
    } cases[] = {
        {0, 0},     {1, 3},     {2, 17},    {4, 2},     {6, 4},     {11, 19},   {16, 19},   {17, 19},
        {18, 19},   {51, 19},   {52, 31},   {53, 4},    {54, 4},    {63, 19},   {64, 19},   {65, 19},
        {121, 18},  {124, 17},  {137, 4},   {157, 32},  {177, 33},  {400, 12},  {2000, 21}, {2001, 20},
        {2009, 22}, {2011, 11}, {2014, 6},  {2030, 16}, {2031, 30}, {2041, 5},  {2100, 8},  {2101, 27},
        {2102, 24}, {2103, 10}, {2104, 9},  {2105, 24}, {2200, 14}, {2210, 7},  {2302, 32},
        // Without a row: 96.
        {3, 96},    {-50, 96},  {102, 96},  {2062, 96}, {2303, 96}, {32767, 96}, {-32768, 96},
    };
    for (const auto& c : cases) {
        // 12345 is in no row, so a call that returns 0 without setting the code fails the
        // comparison.
        uint16_t out = 12345;
        EXPECT_EQ(xlateRC(0, c.api, &out), 0);
        EXPECT_EQ(out, c.bsa) << "interface code " << c.api;
    }
}

// The leaf keeps its slash and the front part loses it: in "/a/b/c" the last slash is at index 4,
// which gives "/a/b" and "/c". A slash at index 0 does not split, so "/c" has an empty front part,
// while "//x" splits at index 1.
TEST(PathSplit, TheLastSlashAfterTheFirstCharacterSplits)
{
    const struct {
        const char* path;
        const char* hl;
        const char* ll;
    } cases[] = {
        {"/a/b/c", "/a/b", "/c"}, {"/c", "", "/c"}, {"abc", "", "/abc"}, {"/a/b/", "/a/b", "/"},
        {"", "", ""}, {"/", "", "/"}, {"a/b", "a", "/b"}, {"//x", "/", "/x"}, {"/dir/*", "/dir", "/*"},
    };
    for (const auto& c : cases) {
        // Several rows expect an empty part, so the buffers start as "junk" and the call must
        // clear them itself.
        char hl[ZQV_HL_LEN] = "junk", ll[ZQV_LL_LEN] = "junk";
        EXPECT_EQ(xparsePath(0, c.path, hl, sizeof hl, ll, sizeof ll), 0) << c.path;
        EXPECT_STREQ(hl, c.hl) << c.path;
        EXPECT_STREQ(ll, c.ll) << c.path;
    }
}

TEST(PathSplit, ANameThatDoesNotFitIsRefusedNotCut)
{
    const std::string longLeaf = "/d/" + std::string(256, 'x');   // "/" and 256 characters: one too many
    const std::string fitting = "/d/" + std::string(255, 'x');
    char hl[ZQV_HL_LEN], ll[ZQV_LL_LEN];
    EXPECT_EQ(xparsePath(0, longLeaf.c_str(), hl, sizeof hl, ll, sizeof ll), BSA_RC_PATH_PART_TOO_LONG);
    EXPECT_STREQ(hl, "");
    EXPECT_STREQ(ll, "");
    EXPECT_EQ(xparsePath(0, fitting.c_str(), hl, sizeof hl, ll, sizeof ll), 0);
    EXPECT_EQ(std::strlen(ll), 256u);
    // A leaf without a slash in front gets one, which must fit too.
    const std::string bare(256, 'y');
    EXPECT_EQ(xparsePath(0, bare.c_str(), hl, sizeof hl, ll, sizeof ll), BSA_RC_PATH_PART_TOO_LONG);
}

// The fields go in as given, without mktime, because bounds such as day 0 or year 0xFFFF must
// reach the conversion unnormalised.
struct tm brokenDown(int year, int mon, int day, int hour, int min, int sec)
{
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = year;
    t.tm_mon = mon;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

// The year gains 1900 and the month 1, so 126 and 11 become 2026 and 12. The upper flag decides
// what year 0 means: open, written as year 0, for a lower bound, but plain 1900 for an upper one.
TEST(QueryDates, BrokenDownTimesBecomeInterfaceDatesWithOpenEnds)
{
    const struct {
        struct tm t;
        bool upper;
        ZqvDate want;
    } cases[] = {
        {brokenDown(126, 11, 28, 13, 5, 59), false, {2026, 12, 28, 13, 5, 59}},
        {brokenDown(126, 0, 1, 0, 0, 0), true, {2026, 1, 1, 0, 0, 0}},
        {brokenDown(0, 0, 0, 0, 0, 0), false, {0, 1, 0, 0, 0, 0}},            // open lower bound
        {brokenDown(0, 0, 1, 0, 0, 0), true, {1900, 1, 1, 0, 0, 0}},          // 1900 as an upper bound
        {brokenDown(0xFFFF, 11, 31, 23, 59, 59), true, {65535, 12, 31, 23, 59, 59}},   // open upper bound
        {brokenDown(0x10000, 0, 1, 0, 0, 0), false, {0, 1, 1, 0, 0, 0}},      // low 16 bits 0
    };
    for (const auto& c : cases) {
        ZqvDate d = bsaQueryDate(c.t, c.upper);
        EXPECT_EQ(d.year, c.want.year) << c.t.tm_year;
        EXPECT_EQ(d.month, c.want.month);
        EXPECT_EQ(d.day, c.want.day);
        EXPECT_EQ(d.hour, c.want.hour);
        EXPECT_EQ(d.minute, c.want.minute);
        EXPECT_EQ(d.second, c.want.second);
    }
}

// The block has fixed offsets: type at 0, size at 32, description at 40, object information at
// 140. A description of 100 characters fills its field, so only xoiRead can end it with a zero.
TEST(ObjectInfo, TheStoredBlockIsFieldByFieldAndReadsBack)
{
    ObjectDescriptor in;
    std::memset(&in, 0, sizeof in);
    std::strcpy(in.resourceType, "DB2 log");
    in.size = {0x01020304, 0xA0B0C0D0};
    std::memset(in.desc, 'd', 100);
    std::strcpy(in.objectInfo, "info");
    uint8_t block[XOI_LEN];
    xoiWrite(&in, block);
    ASSERT_EQ(XOI_LEN, 240u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 7), "DB2 log");
    EXPECT_EQ(block[7], 0);
    const uint8_t size[] = {1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0};
    EXPECT_EQ(std::memcmp(block + 32, size, 8), 0) << "both halves big-endian";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 40, 100), std::string(100, 'd'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 140, 5), std::string("info\0", 5));

    ObjectDescriptor out;
    std::memset(&out, 0x7f, sizeof out);
    xoiRead(block, sizeof block, &out);
    EXPECT_STREQ(out.resourceType, "DB2 log");
    EXPECT_EQ(out.size.hi, in.size.hi);
    EXPECT_EQ(out.size.lo, in.size.lo);
    EXPECT_EQ(std::string(out.desc), std::string(100, 'd')) << "a full field gets its zero";
    EXPECT_STREQ(out.objectInfo, "info");
    // A short block (an object another program stored) leaves the rest empty.
    xoiRead(block, 10, &out);
    // Ten bytes cover "DB2 log" and its zero but stop before the size at 32, so the later fields
    // must lose the values of the first read.
    EXPECT_STREQ(out.resourceType, "DB2 log");
    EXPECT_EQ(out.size.lo, 0u);
    EXPECT_STREQ(out.desc, "");
}

} // namespace
