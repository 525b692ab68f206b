// Numbers in text, CRCs, checksums and random numbers, with zlib, crcmod and
// Python's own number formatting as references.
#include "tests/support/reftools.h"
#include "runtime/nlsinfo.h"
#include "runtime/textutil_crc.h"
#include "runtime/textutil_num.h"

#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks number formatting, hexadecimal text, two CRC forms and a random number step against
// written-out tables and against Python scripts. The fixture sets the separators before each test
// because the formatters read them from the shared nls. A test with a script sends one input per
// line to its standard input and reads one answer line per input in the same order, so both loops
// must walk the same list. Without the Python program such a test ends at that point as skipped.
class TextNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        nlsInit();
        nls.thousandsSep = ',';
        nls.decimalSep = '.';
    }
};

// The high word comes first: 4294967296 becomes {1, 0}.
zqUint64_t u64(uint64_t v) { return zqUint64_t{(uint32_t)(v >> 32), (uint32_t)v}; }

TEST_F(TextNumbers, ItocaRightAlignsWithSeparatorsAndDecimals)
{
    // The size counts the zero byte, so the text has size - 1 characters: 1234567 in 12 bytes is 9
    // characters after 2 blanks. The decimals say how many of the last digits follow the decimal
    // separator, filled up with zeros, so 5 with 2 decimals is 0.05.
    struct { uint32_t value; int size; int decimals; const char* want; } cases[] = {
        {1234567,    12, 0, "  1,234,567"},
        {12345,      10, 2, "   123.45"},
        {5,           6, 2, " 0.05"},
        {0,           4, 0, "  0"},
        {0,           5, 1, " 0.0"},
        {999,         4, 0, "999"},          // exactly fits
        {1000,        7, 0, " 1,000"},
        {4294967295u, 14, 0, "4,294,967,295"},
        {4294967295u, 16, 3, "  4,294,967.295"},
        {1234,        5, 0, nullptr},        // "1,234" needs 6 bytes
        {7,           1, 0, nullptr},        // size below 2
    };
    for (const auto& c : cases) {
        char buf[32];
        memset(buf, 'x', sizeof buf);
        char* got = itoca(c.value, buf, c.size, c.decimals);
        if (c.want == nullptr) {
            EXPECT_EQ(got, nullptr) << c.value;
            continue;
        }
        ASSERT_NE(got, nullptr) << c.value;
        // This guards the table itself: a row whose wanted text does not have size - 1 characters
        // is a mistake in the row.
        ASSERT_EQ(strlen(c.want), (size_t)c.size - 1);     // the text fills the buffer
        EXPECT_STREQ(buf, c.want) << c.value;
        // The result points at the first digit inside the buffer, past the blanks, so a caller can
        // use either form.
        EXPECT_EQ(got, buf + strspn(buf, " "));
    }
    EXPECT_EQ(itoca(1, nullptr, 8, 0), nullptr);

    // The separators are looked up at each call, so exchanging them here takes effect at once.
    nls.thousandsSep = '.';
    nls.decimalSep = ',';
    char buf[16];
    itoca(1234567, buf, sizeof buf, 2);
    EXPECT_STREQ(buf, "      12.345,67");
}

TEST_F(TextNumbers, SixtyFourBitFormsAgreeWithPythonGrouping)
{
    std::mt19937_64 rng(1108);
    std::vector<uint64_t> values = {0, 1, 999, 1000, 4294967295ull, 4294967296ull, ~0ull};
    // Shifting by 0 to 63 bits spreads the values over short and long numbers; unshifted ones
    // would nearly all have 19 or 20 digits.
    for (int i = 0; i < 300; i++)
        values.push_back(rng() >> (rng() % 64));
    std::ostringstream in;
    for (uint64_t v : values)
        in << v << "\n";
    if (!zqtHaveProgram(ZQT_PYTHON))
        GTEST_SKIP() << "no " << ZQT_PYTHON;
    std::string ref = zqtPython("import sys\nfor l in sys.stdin: print(format(int(l), ','))\n",
                                in.str());
    std::istringstream lines(ref);
    for (uint64_t v : values) {
        std::string want;
        ASSERT_TRUE(std::getline(lines, want));
        char left[32], right[40];
        // The longest value has 20 digits and 6 separators, 27 bytes with the zero byte, so both
        // buffers can hold every value.
        ASSERT_NE(itoca64(u64(v), left, sizeof left), nullptr);
        EXPECT_EQ(std::string(left), want) << v;
        char* p = i64toca(u64(v), right, sizeof right, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(p), want);
        EXPECT_EQ(strlen(right), sizeof right - 1);        // right-aligned over the buffer
    }
    char buf[32];
    EXPECT_EQ(itoca64(u64(1234567), buf, 9), nullptr);     // "1,234,567" and the zero byte: 10
    EXPECT_STREQ(itoca64(u64(1234567), buf, 10), "1,234,567");
    // Of the 20 digits the last four become decimals, which leaves 26 characters. A size of 29
    // asks for 28, hence the two blanks seen in buf.
    EXPECT_STREQ(i64toca(u64(~0ull), buf, 29, 4), "1,844,674,407,370,955.1615");
    EXPECT_STREQ(buf, "  1,844,674,407,370,955.1615");
}

TEST_F(TextNumbers, HexadecimalDigits)
{
    // Refused text gives -1, which stays distinct from FFFFFFFF because the result is a wider
    // long. Nine digits are not refused: 100000000 gives 0, the low 32 bits of its value.
    struct { const char* text; long want; } values[] = {
        {"0", 0}, {"ff", 255}, {"FFFFFFFF", 0xFFFFFFFFL}, {"1aB", 0x1AB},
        {"100000000", 0}, {"", -1}, {"12g", -1}, {" 1", -1},
    };
    for (const auto& v : values)
        EXPECT_EQ(Hex2Int(v.text), v.want) << v.text;
    EXPECT_EQ(Hex2Int(nullptr), -1);

    // Digits are compared by value, so case does not matter. A character that is no digit ranks
    // above all digits, which makes the shorter "a" greater than "ab".
    struct { const char* a; const char* b; int n; int want; } cmps[] = {
        {"00ff", "00FF", 4, 0}, {"00fe", "00ff", 4, -1}, {"10", "0f", 2, 1},
        {"ab", "ax", 2, -1},    // 'x' counts as 255
        {"abc", "abd", 2, 0},   // only n digits
        {"ab", "ab", 10, 0},    // both end before n: nothing read past them
        {"a", "ab", 4, 1},      // the zero byte counts as 255
    };
    for (const auto& c : cmps)
        EXPECT_EQ(HexCmp(c.a, c.b, c.n), c.want) << c.a << " " << c.b;

    char buf[24];
    EXPECT_STREQ(ul2a(buf, 4294967295ul), "4294967295");
}

TEST_F(TextNumbers, CheckSumBuffIsZlibCrc32WithoutItsInversions)
{
    uint32_t sum = 1;
    const unsigned char check[] = "123456789";
    // The sum starts at 1 to show that the old content plays no part: the register begins at zero
    // in each call, and a length of 0 gives 0.
    EXPECT_EQ(CheckSumBuff(check, 9, &sum), 0);
    EXPECT_EQ(sum, 0x2DFD2D88u);
    CheckSumBuff(check, 0, &sum);
    EXPECT_EQ(sum, 0u);
    EXPECT_EQ(checksum_table[1], 0x77073096u);

    if (!zqtHaveProgram(ZQT_PYTHON))
        GTEST_SKIP() << "no " << ZQT_PYTHON;
    std::mt19937 rng(42);
    std::vector<std::string> buffers;
    std::ostringstream in;
    for (int i = 0; i < 64; i++) {
        std::string b(rng() % 3000, '\0');
        for (char& c : b) c = (char)rng();
        buffers.push_back(b);
        // The bytes travel as hexadecimal digits because a random buffer may hold a newline, which
        // would break the one-line-per-buffer exchange. An empty buffer is an empty line.
        for (unsigned char c : b) { char h[3]; snprintf(h, 3, "%02x", c); in << h; }
        in << "\n";
    }
    // zlib inverts the start value and the result. Starting from 0xFFFFFFFF makes its register
    // zero, and the outer inversion undoes the last one.
    std::string ref = zqtPython(
        "import sys, zlib\n"
        "for l in sys.stdin:\n"
        "    print('%08x' % ((~zlib.crc32(bytes.fromhex(l.strip()), 0xFFFFFFFF)) & 0xFFFFFFFF))\n",
        in.str());
    std::istringstream lines(ref);
    for (const auto& b : buffers) {
        std::string want;
        ASSERT_TRUE(std::getline(lines, want));
        CheckSumBuff((const unsigned char*)b.data(), b.size(), &sum);
        char got[9];
        snprintf(got, sizeof got, "%08x", sum);
        EXPECT_EQ(got, want) << b.size();
    }
}

// The hashed-name rule written again in Python over crcmod's table: low
// nibble from the table's entry, high nibble signed (entries 128 and up take
// the low entries 8 to 15), then the inverted CRC as 8 digits, least first.
const char* kHashedNameRef = R"(
import sys, crcmod.predefined
t = crcmod.predefined.mkPredefinedCrcFun('crc-32-bzip2')
tab = [0] * 256
for i in range(256):
    # the table entry of byte i: CRC of one byte from a zero register
    c = i << 24
    for _ in range(8):
        c = ((c << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if c & 0x80000000 else (c << 1) & 0xFFFFFFFF
    tab[i] = c
low = [tab[i] for i in range(16)]
high = [tab[16 * i] for i in range(16)]
assert t(b'123456789') == 0xFC891918          # crcmod's own check value
for line in sys.stdin:
    name = bytes.fromhex(line.strip())[:64].ljust(64, b'\0')
    crc = 0xFFFFFFFF
    for b in name:
        x = (crc >> 24) ^ b
        h = high[x >> 4] if x < 128 else low[x >> 4]
        crc = ((crc << 8) & 0xFFFFFFFF) ^ low[x & 15] ^ h
    crc = ~crc & 0xFFFFFFFF
    print(''.join(str(crc // 10 ** i % 10) for i in range(8)))
print(' '.join('%08x' % v for v in low + high))
)";

TEST_F(TextNumbers, HashedNameAndNibbleTablesAgreeWithAnIndependentScript)
{
    // The names cover an empty one, one beyond the 64 bytes that count, and bytes from 128 up,
    // which are negative when char is signed.
    std::vector<std::string> names = {"SERVER1", "", "a", std::string(70, 'Z'),
                                      "\xff\x80\x7f server", "backup.example.com"};
    char out[UT_HASHED_NAME_LEN + 1];
    utGenerateHashedName("SERVER1", out);
    EXPECT_STREQ(out, "56135393");
    for (const auto& n : names) {
        utGenerateHashedName(n.c_str(), out);
        EXPECT_EQ(strlen(out), 8u);
        EXPECT_EQ(strspn(out, "0123456789"), 8u);
    }
    // 79 and 64 equal characters must give the same digits, since bytes after the 64th play no
    // part.
    char longName[80], first64[65];
    memset(longName, 'q', 79); longName[79] = '\0';
    memcpy(first64, longName, 64); first64[64] = '\0';
    char a[9], b[9];
    utGenerateHashedName(longName, a);
    utGenerateHashedName(first64, b);
    EXPECT_STREQ(a, b);

    if (!zqtHaveProgram(ZQT_PYTHON))
        GTEST_SKIP() << "no " << ZQT_PYTHON;
    std::ostringstream in;
    for (const auto& n : names) {
        for (unsigned char c : n) { char h[3]; snprintf(h, 3, "%02x", c); in << h; }
        in << "\n";
    }
    // Preset to a failure, so a script that stopped early, for instance for want of crcmod, is
    // reported here and not as a wrong hash.
    int status = -1;
    std::istringstream lines(zqtPython(kHashedNameRef, in.str(), &status));
    ASSERT_EQ(status, 0);
    for (const auto& n : names) {
        std::string want;
        ASSERT_TRUE(std::getline(lines, want));
        utGenerateHashedName(n.c_str(), out);
        EXPECT_EQ(out, want) << n;
    }
    // The script's last line holds its two tables, the 16 low-nibble entries before the 16
    // high-nibble ones, in the order of crcNibbleTable.
    std::string tables;
    std::getline(lines, tables);
    std::ostringstream mine;
    for (int i = 0; i < 32; i++) {
        char h[10];
        snprintf(h, sizeof h, "%08x", crcNibbleTable[i]);
        mine << (i ? " " : "") << h;
    }
    EXPECT_EQ(mine.str(), tables);
}

TEST_F(TextNumbers, RandIntWrapsTheProductToThirtyTwoBits)
{
    int32_t seed = 1;
    for (int i = 0; i < 1000; i++) {
        // The product is cut to its low 32 bits, read as signed, before the remainder is taken, so
        // results can be negative. From 282475249 the product is 4747561509943 and its low half
        // 1622647863; the remainder of the full product would be 1622650073.
        int64_t product = (int64_t)seed * 16807;
        int32_t low = (int32_t)(uint32_t)(uint64_t)product;
        int32_t want = low % 2147483647;
        EXPECT_EQ(RandInt(&seed), want);
        EXPECT_EQ(seed, want);
    }
    seed = 1;
    EXPECT_EQ(RandInt(&seed), 16807);
    EXPECT_EQ(RandInt(&seed), 282475249);
}

}  // namespace
