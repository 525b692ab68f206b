// The UCS-2 tables of the local code pages and the conversions Cvt2NfUcs,
// nlsGetUCSTable, nlsLocalToUcs and nlsUcsToLocal.
#include "runtime/codepage_ucs.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

// The upper halves of the two PC code pages. Code page 437 keeps 0xE6 as
// U+03BC (Greek mu) as its published form does.
constexpr uint16_t kUpper437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,   // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,   // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,   // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,   // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,   // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,   // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,   // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,   // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,   // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,   // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,   // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,   // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x03BC, 0x03C4,   // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,   // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,   // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,   // F8
};

// Indexed by the byte less 0x80. Here 0xE6 is U+00B5, not the U+03BC of code page 437, so the two
// tables cannot stand in for each other.
constexpr uint16_t kUpper850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,   // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,   // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,   // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,   // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,   // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,   // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,   // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,   // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,   // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,   // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,   // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,   // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,   // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,   // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,   // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,   // F8
};

// Control codes 0x00 to 0x1F and 0x7F have no character in any of the four.
constexpr uint16_t lowerHalf(unsigned b)
{
    return b < 0x20 || b == 0x7F ? UCS_NO_CHAR : (uint16_t)b;
}

// Runs at compile time for the four tables below. A number other than 367, 819 or 437 gets the
// upper half of 850, so a further code page needs its own branch here as well as a case in
// nlsGetUCSTable.
constexpr std::array<uint16_t, 256> makeTable(int codePage)
{
    std::array<uint16_t, 256> t{};
    for (unsigned b = 0; b < 256; b++) {
        if (b < 0x80)
            t[b] = lowerHalf(b);
        else if (codePage == 367)
            t[b] = UCS_NO_CHAR;
        else if (codePage == 819)
            t[b] = b < 0xA0 ? UCS_NO_CHAR : (uint16_t)b;
        else
            t[b] = codePage == 437 ? kUpper437[b - 0x80] : kUpper850[b - 0x80];
    }
    return t;
}

constexpr auto kTable367 = makeTable(367);
constexpr auto kTable437 = makeTable(437);
constexpr auto kTable819 = makeTable(819);
constexpr auto kTable850 = makeTable(850);

void brokenInvariant(const char* expression, int line)
{
    fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, __FILE_NAME__, line);
    abort();
}

}  // namespace

// A macro, so that the message carries the text of the condition and the line of the check. It
// does not depend on NDEBUG, and since brokenInvariant aborts, the code after it can rely on the
// condition.
#define UCS_ASSERT(e) ((e) ? (void)0 : brokenInvariant(#e, __LINE__))

void Cvt2NfUcs(void* buf, size_t bytes)
{
    UCS_ASSERT(buf != NULL);
    // The loop swaps whole pairs; with an odd count the last step would touch one byte past the
    // buffer.
    UCS_ASSERT((bytes % 2) == 0);
    unsigned char* p = (unsigned char*)buf;
    // Swaps on every host, whatever its byte order: E4 00 becomes 00 E4, and a second call puts it
    // back.
    for (size_t i = 0; i < bytes; i += 2) {
        unsigned char t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

// The tables are constants that last as long as the program, so the caller frees nothing. Both
// conversions take null as an unknown code page.
const uint16_t* nlsGetUCSTable(int codePage)
{
    switch (codePage) {
    case 367: return kTable367.data();
    case 437: return kTable437.data();
    case 819: return kTable819.data();
    case 850: return kTable850.data();
    default:  return nullptr;
    }
}

int nlsLocalToUcs(int codePage, const unsigned char* src, size_t srcLen,
                  uint16_t* dst, size_t dstSize, size_t* resultLen)
{
    *resultLen = 0;
    const uint16_t* table = nlsGetUCSTable(codePage);
    if (table == nullptr)
        return UCS_UNKNOWN_CP;
    for (size_t i = 0; i < srcLen; i++) {
        uint16_t u = table[src[i]];
        if (u == UCS_NO_CHAR)
            return UCS_NO_MAPPING;
        // dstSize and *resultLen count bytes, while dst is indexed in 16-bit units. With dstSize
        // 5, two characters fit and the third gives UCS_NO_ROOM, leaving *resultLen at 4 and the
        // first two in dst. No terminator is added.
        if (*resultLen + 2 > dstSize)
            return UCS_NO_ROOM;
        dst[i] = u;
        *resultLen += 2;
    }
    return UCS_OK;
}

// The local byte of one UCS-2 value, or -1.
static int toLocal(int codePage, const uint16_t* table, uint16_t u)
{
    // Matches lowerHalf, so control codes are refused in this direction too.
    if (u == UCS_NO_CHAR || u < 0x20 || u == 0x7F)
        return -1;
    switch (codePage) {
    case 367: return u < 0x80 ? u : -1;
    // In 819 the value is the byte itself, except for 0x80 to 0x9F, which makeTable leaves without
    // a character.
    case 819: return (u >= 0x80 && u <= 0x9F) || u > 0xFF ? -1 : u;
    default:
        if (u < 0x7F)
            return u;
        // Searches the upper half of 437 or 850 for the value. U+00D8 is found at 0x9D in 850, but
        // 437 does not have it and the result is -1.
        for (int b = 0x80; b < 0x100; b++)
            if (table[b] == u)
                return b;
        return -1;
    }
}

int nlsUcsToLocal(int codePage, const uint16_t* src, size_t srcBytes,
                  unsigned char* dst, size_t dstSize, size_t* resultLen)
{
    *resultLen = 0;
    const uint16_t* table = nlsGetUCSTable(codePage);
    if (table == nullptr)
        return UCS_UNKNOWN_CP;
    // srcBytes is a byte count; an odd last byte is ignored.
    for (size_t i = 0; i < srcBytes / 2; i++) {
        int b = toLocal(codePage, table, src[i]);
        if (b < 0)
            return UCS_NO_MAPPING;
        // With dstSize 3, two characters and the zero fit, and a third is refused.
        if (*resultLen + 2 > dstSize)        // this byte and the zero byte
            return UCS_NO_ROOM;
        dst[(*resultLen)++] = (unsigned char)b;
    }
    // Can only fail when no character was converted and dstSize is 0, because the loop has kept a
    // byte free after each one.
    if (*resultLen + 1 > dstSize)
        return UCS_NO_ROOM;
    // The zero is not counted in *resultLen. It is written on success only, so after an error dst
    // may be unterminated.
    dst[*resultLen] = '\0';
    return UCS_OK;
}
