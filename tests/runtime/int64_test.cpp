// 64-bit and 160-bit numbers against native uint64_t, and the big-endian
// helpers against Python's struct module.
#include "runtime/bigendian.h"
#include "runtime/int64.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Compares two-word 64-bit arithmetic, decimal text conversion, 160-bit setters and big-endian
// byte helpers with results obtained another way. N joins the hi and lo words into a native
// uint64_t and Z splits one, so a test passes native operands through Z, calls the function and
// compares N of the result with the native operator. Tables of fixed values pin the edges, and
// samples supplies repeatable random operands. The byte helpers are compared with text written by
// a python3 child process.
uint64_t N(zqUint64_t v) { return ((uint64_t)v.hi << 32) | v.lo; }
zqUint64_t Z(uint64_t v) { return pkSet64((uint32_t)(v >> 32), (uint32_t)v); }

// Random values spread over every magnitude, with the interesting edges mixed in.
std::vector<uint64_t> samples(size_t count, uint32_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<uint64_t> v = {0, 1, 2, 9, 10, 0xFFFFFFFFull, 0x100000000ull, 0x100000ull,
                               0x100001ull, 1ull << 31, 1ull << 63, ~0ull, ~0ull - 1};
    while (v.size() < count) {
        uint64_t x = rng();
        // The shift of 0 to 63 bits spreads the bit lengths. Without it half of the values would
        // have bit 63 set and small numbers would hardly occur.
        v.push_back(x >> (rng() % 64));
    }
    return v;
}

// Needs a nonzero value, because __builtin_clzll(0) is undefined; the caller tests x and y first.
// topBit(1) is 0 and topBit(1ull << 63) is 63.
int topBit(uint64_t v) { return 63 - __builtin_clzll(v); }

}  // namespace

TEST(Int64, EdgeValuesFromTheTable)
{
    zqUint64_t s = Add64(pkSet64(0, 0xFFFFFFFF), pkMake64(1));
    EXPECT_EQ(s.hi, 1u);
    EXPECT_EQ(s.lo, 0u);
    zqUint64_t d = Sub64(pkSet64(1, 0), pkMake64(1));
    EXPECT_EQ(pkGet64Hi(d), 0u);
    EXPECT_EQ(pkGet64Lo(d), 0xFFFFFFFFu);
    EXPECT_EQ(N(Add64(Z(~0ull), pkMake64(1))), 0u);     // carry out of the top is lost
    EXPECT_EQ(N(Sub64(pkMake64(0), pkMake64(1))), ~0ull);

    // The preset 77 shows that Div64 writes the remainder even when it has nothing to divide.
    zqUint64_t rem = pkMake64(77);
    zqUint64_t q = Div64(pkMake64(5), pkMake64(0), &rem);
    EXPECT_EQ(N(q), 0u);
    EXPECT_EQ(N(rem), 0u);
    rem = pkMake64(77);
    q = Div64(pkMake64(0), pkMake64(5), &rem);
    EXPECT_EQ(N(q), 0u);
    EXPECT_EQ(N(rem), 0u);

    EXPECT_EQ(Percent64(pkMake64(50), pkMake64(200)), 25u);
    // A zero total gives 100 even when the part is zero too, so the total has to be tested before
    // the part.
    EXPECT_EQ(Percent64(pkMake64(7), pkMake64(0)), 100u);
    EXPECT_EQ(Percent64(pkMake64(0), pkMake64(0)), 100u);
    EXPECT_EQ(Percent64(pkMake64(0), pkMake64(9)), 0u);
    EXPECT_EQ(Percent64(pkMake64(300), pkMake64(100)), 300u);

    EXPECT_DOUBLE_EQ(Div64byU32(pkMake64(10), 4), 2.5);
    // A quotient of 2^31 or more comes back as 0.0; 2^31 - 1 on the next line is the largest whole
    // quotient that gets through.
    EXPECT_DOUBLE_EQ(Div64byU32(Z(1ull << 31), 1), 0.0);
    EXPECT_DOUBLE_EQ(Div64byU32(Z((1ull << 31) - 1), 1), 2147483647.0);
    EXPECT_DOUBLE_EQ(Div64byU32(pkMake64(0), 3), 0.0);
    EXPECT_DOUBLE_EQ(Div64byU32(pkMake64(3), 0), 0.0);
}

TEST(Int64, ArithmeticEqualsNativeOnRandomPairs)
{
    std::vector<uint64_t> a = samples(20000, 1), b = samples(20000, 2);
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t x = a[i], y = b[i];
        SCOPED_TRACE(testing::Message() << x << " " << y);
        ASSERT_EQ(N(Add64(Z(x), Z(y))), x + y);
        ASSERT_EQ(N(Sub64(Z(x), Z(y))), x - y);
        ASSERT_EQ(N(Incr64(Z(x), (uint32_t)y)), x + (uint32_t)y);
        ASSERT_EQ(N(Decr64(Z(x), (uint32_t)y)), x - (uint32_t)y);

        // 7 is neither possible answer, so Mul64 must write the flag in both cases.
        int16_t flag = 7;
        ASSERT_EQ(N(Mul64(Z(x), Z(y), &flag)), x * y);
        unsigned __int128 wide = (unsigned __int128)x * y;
        // Top bits i and j give a product whose top bit is i+j or i+j+1. A sum of 64 must
        // overflow, while 63 only may: 3 times 3<<61 has the sum 1+62 and still passes 2^64, with
        // the flag left at 0.
        bool lostBit = x && y && topBit(x) + topBit(y) >= 64;
        ASSERT_EQ(flag, lostBit ? 1 : 0);
        // The flag never lies, and misses only a carry out of bit 63.
        if (flag) {
            ASSERT_NE((uint64_t)(wide >> 64), 0u);
        } else if (wide >> 64) {
            ASSERT_EQ(topBit(x) + topBit(y), 63);
        }
        ASSERT_EQ(N(Mul64(Z(x), Z(y), nullptr)), x * y);

        zqUint64_t rem;
        zqUint64_t q = Div64(Z(x), Z(y), &rem);
        ASSERT_EQ(N(q), (x && y) ? x / y : 0);
        ASSERT_EQ(N(rem), (x && y) ? x % y : 0);

        uint32_t d = (uint32_t)y;
        double got = Div64byU32(Z(x), d);
        // The zero test on d stands before x / d, which would otherwise divide by zero.
        if (x == 0 || d == 0 || x / d >= (1ull << 31)) {
            ASSERT_EQ(got, 0.0);
        } else {
            long double want = (long double)x / d;
            ASSERT_NEAR(got, (double)want, std::fabs((double)want) * 1e-15 + 1e-15);
        }
    }
}

TEST(Int64, PercentOnRandomPairs)
{
    std::vector<uint64_t> a = samples(5000, 3), b = samples(5000, 4);
    for (size_t i = 0; i < a.size(); ++i) {
        // The shift leaves 56 bits and 100 needs 7, so the product stays below 2^63.
        uint64_t part = a[i] >> 8, total = b[i] >> 8;    // part x 100 stays in 64 bits
        uint32_t want;
        if (total == 0) want = 100;
        else if (part == 0) want = 0;
        else {
            uint64_t p = part, t = total;
            // Dropping ten bits from both can change the result. Part 1090520 of 4194304 is
            // exactly 26 percent when rounded down, but 1064 * 100 / 4096 gives 25, and 25 is what
            // Percent64 must return.
            if (p > 0x100000 && t > 0x100000) { p >>= 10; t >>= 10; }
            want = t ? (uint32_t)(p * 100 / t) : 0;
        }
        ASSERT_EQ(Percent64(Z(part), Z(total)), want) << part << " " << total;
        if (total && part && part <= total) {
            ASSERT_LE(Percent64(Z(part), Z(total)), 100u);
        }
    }
}

TEST(Int64, DecimalTextBothWays)
{
    char buf[I64_DEC_LEN];
    EXPECT_STREQ(I64toCh(pkMake64(0), buf, 10), "0");
    EXPECT_EQ(I64toCh(Z(~0ull), buf, 10), buf);
    EXPECT_STREQ(buf, "18446744073709551615");
    // The unsupported radix must return null before anything is written to the buffer.
    strcpy(buf, "keep");
    EXPECT_EQ(I64toCh(pkMake64(255), buf, 16), nullptr);
    EXPECT_STREQ(buf, "keep");

    for (uint64_t v : samples(5000, 5)) {
        ASSERT_STREQ(I64toCh(Z(v), buf, 10), std::to_string(v).c_str());
        ASSERT_EQ(N(ChtoI64(buf, 10)), v);
    }

    // One bad character makes the whole result zero, not the value of the digits before it: "12a"
    // gives 0, not 12. A digit must also be below the radix, so "8" fails in radix 8 while "777"
    // gives 448 + 56 + 7 = 511.
    struct { const char* text; int16_t radix; uint64_t want; } cases[] = {
        {"123", 10, 123}, {"12a", 10, 0}, {"-1", 10, 0}, {"", 10, 0}, {" 1", 10, 0},
        {"0017", 10, 17}, {"777", 8, 511}, {"8", 8, 0}, {"101", 2, 5},
        {"18446744073709551615", 10, ~0ull},
    };
    for (auto& c : cases) EXPECT_EQ(N(ChtoI64(c.text, c.radix)), c.want) << c.text;
    EXPECT_EQ(N(ChtoI64(nullptr, 10)), 0u);
    std::string longText(32768, '1');
    EXPECT_EQ(N(ChtoI64(longText.c_str(), 10)), 0u);     // longer than a signed 16-bit count
}

TEST(Int64, Numbers160)
{
    zqUint160_t m = Make160(0xDEADBEEF);
    const uint32_t zeroTop[5] = {0, 0, 0, 0, 0xDEADBEEF};
    EXPECT_EQ(memcmp(m.w, zeroTop, sizeof zeroTop), 0);
    zqUint160_t s = Set160(1, 2, 3, 4, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.w[i], (uint32_t)i + 1);
}

TEST(BigEndian, MatchesPythonStruct)
{
    std::vector<uint64_t> vals = samples(200, 6);
    std::string want;
    {
        std::string script = "import struct,sys\nfor v in [";
        for (uint64_t v : vals) script += std::to_string(v) + ",";
        script += "]:\n sys.stdout.write(struct.pack('>H', v & 0xFFFF).hex()"
                  " + struct.pack('>I', v & 0xFFFFFFFF).hex() + '\\n')\n";
        // The quoted heredoc delimiter stops the shell from expanding the script, which reaches
        // python3 as the single argument of -c.
        std::string cmd = "/usr/bin/python3 -c \"$(cat <<'ZQEOF'\n" + script + "ZQEOF\n)\"";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[64];
        while (fgets(line, sizeof line, p)) want += line;
        ASSERT_EQ(pclose(p), 0);
    }
    std::string got;
    unsigned char buf[16];
    for (uint64_t v : vals) {
        // Odd offsets: the helpers must not need alignment.
        SetTwo(buf + 1, (uint16_t)v);
        // The two fields touch, so bytes 1 to 6 hold both numbers and print as the twelve digits
        // of one Python line.
        SetFour(buf + 3, (uint32_t)v);
        char hex[16];
        for (int i = 1; i < 7; ++i) { snprintf(hex, sizeof hex, "%02x", buf[i]); got += hex; }
        got += "\n";
        ASSERT_EQ(GetTwo(buf + 1), (uint16_t)v);
        ASSERT_EQ(GetFour(buf + 3), (uint32_t)v);
    }
    EXPECT_EQ(got, want);

    const unsigned char b[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(GetFour(b), 0x12345678u);
    SetTwo(buf, 0x0102);
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_EQ(buf[1], 0x02);
}
