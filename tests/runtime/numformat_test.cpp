// Number formats 1 to 6 against Python's digit grouping, sizes in units of
// 1024, transfer rates and elapsed times.
#include "runtime/numformat.h"
#include "runtime/dates.h"
#include "runtime/int64.h"
#include "runtime/timers.h"
#include "runtime/nlsinfo.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// The string slots and first formats, as at client library start-up.
[[maybe_unused]] static const int nlsReady = initNlsInfoObject(&nls);

// Turns a native 64-bit value into the zqUint64_t that the formatters and rate functions take.
static zqUint64_t u64(uint64_t v) { return pkFrom64(v); }

// Python groups the digits; its separators are mapped to the number format's.
static const char* kGroupingScript = R"(
import sys
seps = {1: (',', '.'), 2: (',', ','), 3: (' ', ','), 4: (' ', '.'), 5: ('.', ','), 6: ("'", ',')}
for line in open(sys.argv[1]):
    f, d, v = map(int, line.split())
    t, dec = seps[f]
    ip, fr = divmod(abs(v), 10 ** d)
    s = format(ip, ',').replace(',', t)
    if d:
        s += dec + str(fr).zfill(d)
    print(('-' if v < 0 else '') + s + '|')
)";

// Writes all cases to one file, has Python format them in a single run, then reads the answers
// back in the same order and compares. With 218 unsigned values at three decimal settings and 7
// negative ones at two, each format gets 668 cases, 4008 in all.
TEST(NumFormat, SixFormatsAgreeWithPythonGrouping)
{
    std::vector<uint64_t> values = {0, 1, 5, 12, 123, 999, 1000, 1001, 99999, 100000, 1234567,
                                    2147483647ull, 4294967295ull, 4294967296ull, 999999999999ull,
                                    1000000000000000ull, 9223372036854775808ull, UINT64_MAX};
    std::mt19937_64 rng(64);
    // The random shift of 0 to 63 bits spreads the values over short and long digit counts;
    // unshifted, nearly all would have 19 or 20 digits. The fixed seed gives the same values on
    // each run.
    for (int i = 0; i < 200; ++i) values.push_back(rng() >> (rng() % 64));
    // INT32_MIN is included because its absolute value does not fit in 32 signed bits.
    std::vector<int32_t> negatives = {-1, -5, -999, -1000, -1234, -1234567, INT32_MIN};

    // Only one of the two numbers is used: signedValue when isSigned is set, value otherwise.
    struct Case { int fmt, dec; long long signedValue; uint64_t value; bool isSigned; };
    std::vector<Case> cases;
    for (int f = 1; f <= 6; ++f) {
        for (uint64_t v : values)
            for (int d : {0, 2, 3}) cases.push_back({f, d, 0, v, false});
        for (int32_t v : negatives)
            for (int d : {0, 2}) cases.push_back({f, d, v, 0, true});
    }
    TempDir dir;
    std::ostringstream in;
    for (auto& c : cases)
        in << c.fmt << ' ' << c.dec << ' ' << (c.isSigned ? std::to_string(c.signedValue) : std::to_string(c.value)) << '\n';
    zqtWriteFile(dir.file("in"), in.str());
    zqtWriteFile(dir.file("group.py"), kGroupingScript);
    std::string cmd = "/usr/bin/python3 " + dir.file("group.py") + " " + dir.file("in") + " > " + dir.file("out");
    // A missing interpreter or a failing script ends the test here, before any comparison.
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::istringstream out(zqtReadFile(dir.file("out")));

    for (auto& c : cases) {
        std::string want;
        ASSERT_TRUE(std::getline(out, want));
        want.pop_back();   // the '|' that keeps trailing blanks visible
        // The formatters take their separators from the global object, so the case's format must
        // be set before any of them is called.
        nlsApplyNumberFormat(&nls, c.fmt);
        char buf[40];
        const char* got;
        if (c.isSigned) {
            got = numFormatInt32ToString((int32_t)c.signedValue, buf, sizeof buf, (uint8_t)c.dec);
        } else {
            std::string digits = std::to_string(c.value);
            // The decimals count says how many trailing digits are the fraction: 1234567 with 2
            // decimals in format 5 becomes 12.345,67.
            got = numStrFormat(digits.c_str(), buf, sizeof buf, (uint8_t)c.dec);
            // Values that fit in 32 bits go through the 32-bit function as well and must give the
            // same text.
            if (c.value <= UINT32_MAX) {
                char b32[40];
                const char* g32 = numFormatUint32ToString((uint32_t)c.value, b32, sizeof b32, (uint8_t)c.dec);
                ASSERT_NE(g32, nullptr);
                EXPECT_EQ(std::string(g32), want);
            }
            // The 64-bit function takes no decimals, so it is compared for whole numbers only. Its
            // 27 bytes hold the longest result: 20 digits, 6 separators and the terminating zero.
            if (c.dec == 0) {
                char b64[27];
                ASSERT_NE(numFormatUint64ToString(u64(c.value), b64, sizeof b64), nullptr);
                EXPECT_EQ(std::string(b64), want) << "format " << c.fmt;
            }
        }
        ASSERT_NE(got, nullptr) << want;
        EXPECT_EQ(std::string(got), want) << "format " << c.fmt << " decimals " << c.dec;
        // The returned pointer lies inside the buffer, at the first character of the number. The
        // text ends at the buffer's last byte and the space before it is blank.
        EXPECT_EQ(got + strlen(got), buf + sizeof buf - 1);   // right-aligned
        for (const char* p = buf; p < got; ++p) ASSERT_EQ(*p, ' ');
    }
}

TEST(NumFormat, AlignmentErrorsAndFit)
{
    nlsApplyNumberFormat(&nls, 1);
    char buf[40];
    EXPECT_STREQ(numStrFormat("1234567", buf, 12, 0), "1,234,567");
    EXPECT_STREQ(buf, "  1,234,567");   // 11 characters in 12 bytes
    EXPECT_STREQ(numStrFormat("1234567", buf, 12, 2), "12,345.67");
    EXPECT_STREQ(numStrFormat("-1234", buf, 12, 0), "-1,234");
    EXPECT_STREQ(numStrFormat("-123", buf, 12, 0), "-123");   // no separator after the sign
    EXPECT_STREQ(numStrFormat("5", buf, 12, 2), "0.05");
    EXPECT_STREQ(numStrFormat("-5", buf, 12, 2), "-0.05");
    nlsApplyNumberFormat(&nls, 3);
    EXPECT_STREQ(numStrFormat("5", buf, 12, 2), "0,05");
    nlsApplyNumberFormat(&nls, 1);

    // Exactly fitting, and one byte short.
    EXPECT_EQ(numStrFormat("1234567", buf, 10, 0), buf);
    // "1,234,567" has 9 characters and needs a tenth byte for the terminating zero. On failure the
    // result is null and the first byte of the buffer holds the error code, not text.
    EXPECT_EQ(numStrFormat("1234567", buf, 9, 0), nullptr);
    EXPECT_EQ(buf[0], NUM_ERR_NO_FIT);
    EXPECT_EQ(numStrFormat("5", buf, 4, 2), nullptr);   // "0.05" needs 5 bytes
    EXPECT_EQ(buf[0], NUM_ERR_NO_FIT);

    // Errors found together are combined with OR, so one byte can report both a bad text and a
    // size that is too small. The long text has 35 digits, one over the limit.
    struct { const char* text; uint8_t size; int code; } errs[] = {
        {nullptr, 10, NUM_ERR_NO_TEXT},
        {"12345678901234567890123456789012345", 40, NUM_ERR_TEXT_LONG},
        {"1", 1, NUM_ERR_SIZE_SMALL},
        {nullptr, 1, NUM_ERR_NO_TEXT | NUM_ERR_SIZE_SMALL},
        {"12345678901234567890123456789012345", 1, NUM_ERR_TEXT_LONG | NUM_ERR_SIZE_SMALL},
    };
    for (auto& e : errs) {
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(numStrFormat(e.text, buf, e.size, 0), nullptr);
        EXPECT_EQ(buf[0], e.code);
        EXPECT_EQ(buf[1], 'x');   // nothing else written
    }
    char wide[64];
    EXPECT_NE(numStrFormat("1234567890123456789012345678901234", wide, sizeof wide, 0), nullptr);   // 34 is the limit
    // With no buffer there is nowhere to put a code, so null is the whole report.
    EXPECT_EQ(numFormatInt32ToString(5, nullptr, 10, 0), nullptr);
    EXPECT_EQ(numFormatUint32ToString(5, buf, 1, 0), nullptr);

    // The grouped 64-bit text must fit with its separators, or nothing is written.
    char b[27];
    memset(b, 'x', sizeof b);
    // The largest value takes 26 characters, so 26 bytes leave no room for the terminating zero.
    // Unlike numStrFormat, this function leaves no error code behind.
    EXPECT_EQ(numFormatUint64ToString(u64(UINT64_MAX), b, 26), nullptr);
    EXPECT_EQ(b[0], 'x');
    EXPECT_EQ(numFormatUint64ToString(u64(1000), b, 5), nullptr);   // "1,000" needs 6
    EXPECT_STREQ(numFormatUint64ToString(u64(UINT64_MAX), b, 27), "18,446,744,073,709,551,615");
    EXPECT_STREQ(numFormatUint64ToString(u64(0), b, 2), "0");
}

TEST(NumFormat, SizesInUnitsOf1024)
{
    nlsApplyNumberFormat(&nls, 1);
    char out[64];
    // The width covers the number without its unit: 1536 at width 8 is four blanks, "1.50" and
    // then " KB". Decimals are cut, not rounded, so 1048575 stays at 1,023.99 KB. PB is the last
    // unit, which is why the largest value runs past 1,024 of them.
    struct { uint64_t n; uint8_t width; const char* want; } big[] = {
        {0, 0, "0"},
        {1023, 6, " 1,023"},
        {1024, 0, "1.00 KB"},
        {1536, 8, "    1.50 KB"},
        {1048575, 0, "1,023.99 KB"},
        {1048576, 0, "1.00 MB"},
        {1610612736ull, 0, "1.50 GB"},
        {1649267441664ull, 0, "1.50 TB"},          // 1.5 x 2^40: real decimals, not whole units
        {1099511627776ull * 1023 + 1099511627775ull, 0, "1,023.99 TB"},
        {1688849860263936ull, 0, "1.50 PB"},       // 1.5 x 2^50
        {UINT64_MAX, 12, "   16,383.99 PB"},
    };
    for (auto& r : big) {
        ASSERT_NE(numFormatUint64ToMegKB(u64(r.n), out, sizeof out, r.width), nullptr) << r.n;
        EXPECT_STREQ(out, r.want) << r.n;
    }
    nlsApplyNumberFormat(&nls, 5);
    numFormatUint64ToMegKB(u64(UINT64_MAX), out, sizeof out, 0);
    EXPECT_STREQ(out, "16.383,99 PB");
    EXPECT_EQ(numFormatUint64ToMegKB(u64(1536), out, 7, 0), nullptr);   // "1,50 KB" needs 8
    EXPECT_STREQ(out, "");
    EXPECT_NE(numFormatUint64ToMegKB(u64(1536), out, 8, 0), nullptr);

    // The 32-bit form differs: one decimal, a unit of one letter, and a blank in its place below
    // 1024. It rounds, so 1073741823, one byte short of 1 GB, shows as 1024.0M.
    struct { uint32_t n; uint8_t width; const char* want; } small[] = {
        {0, 0, "0 "}, {1023, 6, "  1023 "}, {1536, 6, "   1.5K"}, {1048576, 0, "1.0M"},
        {1073741823u, 0, "1024.0M"}, {3221225472u, 0, "3.0G"}, {UINT32_MAX, 5, "  4.0G"},
    };
    for (auto& r : small) {
        ASSERT_NE(numFormatUint32ToMegKB(r.n, out, sizeof out, r.width), nullptr) << r.n;
        EXPECT_STREQ(out, r.want) << r.n;   // no national separators here
    }
    EXPECT_EQ(numFormatUint32ToMegKB(1023, out, 5, 0), nullptr);   // "1023 " needs 6
}

TEST(NumFormat, TransferRates)
{
    nlsApplyNumberFormat(&nls, 1);
    char out[35];
    // Rates are in units of 1024 bytes per second, with the time in microseconds: 1048576 bytes in
    // 2 seconds is 1024 / 2 = 512.00. Decimals are cut, so 1000 bytes in 3 seconds, 0.3255, gives
    // 0.32. A time of zero gives a rate of zero instead of a division.
    struct { uint64_t bytes; double us; const char* want; } rows[] = {
        {1048576, 2e6, "512.00"},
        {10737418240ull, 1e6, "10,485,760.00"},
        {1000, 3e6, "0.32"},
        {5000, 0, "0.00"},
        {UINT64_MAX, 1, "184,467,440,737,095,516.15"},   // beyond 64 bits of hundredths: held at the largest count
    };
    for (auto& r : rows) {
        ASSERT_NE(numCalcXferRate(u64(r.bytes), r.us, out, sizeof out), nullptr);
        EXPECT_STREQ(out, r.want);
    }
    EXPECT_EQ(numCalcXferRate(u64(10737418240ull), 1e6, out, 13), nullptr);   // 13 characters need 14
    EXPECT_STREQ(out, "");
    // The same calculation as a plain number, without hundredths or separators.
    EXPECT_DOUBLE_EQ(numCalcOnlyXferRate(u64(1048576), 2e6), 512.0);
    EXPECT_EQ(numCalcOnlyXferRate(u64(1048576), 0), 0);
}

TEST(NumFormat, ElapsedTime)
{
    struct timeval now, start, later;
    GetTod(&now);
    start = now;
    start.tv_sec -= 3726;   // 3725.9 seconds ago
    start.tv_usec += 100000;
    // Carries into the seconds so that the microseconds stay below one million.
    if (start.tv_usec >= 1000000) { start.tv_usec -= 1000000; ++start.tv_sec; }
    nfDate e;
    memset(e.b, 0, NFDATE_LEN);
    // The result is the whole time in minutes, while the date bytes hold it split up: 3725 seconds
    // is 62 full minutes, or 1 hour, 2 minutes and 5 seconds. The fraction of a second is dropped.
    EXPECT_EQ(numCalcElapsedTime(&e, &later, &start), 62u);
    EXPECT_EQ(e.b[NFD_HOUR], 1);
    EXPECT_EQ(e.b[NFD_MIN], 2);
    EXPECT_EQ(e.b[NFD_SEC], 5);
    // The second argument is an output: it receives the current time the calculation used.
    EXPECT_GE(later.tv_sec, now.tv_sec);

    char text[NUM_TIME_TEXT_LEN];
    nlsApplyTimeFormat(&nls, 1);
    EXPECT_STREQ(numFormatNfTimeToString(&e, text), "01:02:05");
    nlsApplyTimeFormat(&nls, 2);
    EXPECT_STREQ(numFormatNfTimeToString(&e, text), "01,02,05");

    start = now;
    start.tv_sec -= 300 * 3600 + 61;   // past what the hour byte holds
    // Only the hour byte is held at its largest value, 255. The returned minutes still count all
    // 300 hours, and the 61 seconds over show as 1 minute and 1 second.
    EXPECT_EQ(numCalcElapsedTime(&e, &later, &start), 300u * 60 + 1);
    EXPECT_EQ(e.b[NFD_HOUR], 255);
    EXPECT_EQ(e.b[NFD_MIN], 1);
    EXPECT_EQ(e.b[NFD_SEC], 1);
}
