// Code-page tables, wildcard matching and wire dates of the test server.
#include "srvtext.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zqs {

namespace {
// Client byte to EBCDIC, row by high digit; the inverse is built from it.
constexpr uint8_t kToEbcdic[256] = {
    0x00,0x01,0x02,0x03,0x37,0x2D,0x2E,0x2F,0x16,0x05,0x25,0x0B,0x0C,0x0D,0x0E,0x0F,
    0x10,0x11,0x12,0x13,0x3C,0x3D,0x32,0x26,0x18,0x19,0x3F,0x27,0x22,0x1D,0x35,0x1F,
    0x40,0x5A,0x7F,0x7B,0x5B,0x6C,0x50,0x7D,0x4D,0x5D,0x5C,0x4E,0x6B,0x60,0x4B,0x61,
    0xF0,0xF1,0xF2,0xF3,0xF4,0xF5,0xF6,0xF7,0xF8,0xF9,0x7A,0x5E,0x4C,0x7E,0x6E,0x6F,
    0x7C,0xC1,0xC2,0xC3,0xC4,0xC5,0xC6,0xC7,0xC8,0xC9,0xD1,0xD2,0xD3,0xD4,0xD5,0xD6,
    0xD7,0xD8,0xD9,0xE2,0xE3,0xE4,0xE5,0xE6,0xE7,0xE8,0xE9,0xAD,0xE0,0xBD,0x5F,0x6D,
    0x79,0x81,0x82,0x83,0x84,0x85,0x86,0x87,0x88,0x89,0x91,0x92,0x93,0x94,0x95,0x96,
    0x97,0x98,0x99,0xA2,0xA3,0xA4,0xA5,0xA6,0xA7,0xA8,0xA9,0xC0,0x4F,0xD0,0xA1,0x07,
    0x43,0x20,0x21,0x1C,0x23,0xEB,0x24,0x9B,0x71,0x28,0x38,0x49,0x90,0xBA,0xEC,0xDF,
    0x45,0x29,0x2A,0x9D,0x72,0x2B,0x8A,0x9A,0x67,0x56,0x64,0x4A,0x53,0x68,0x59,0x46,
    0xEA,0xDA,0x2C,0xDE,0x8B,0x55,0x41,0xFE,0x58,0x51,0x52,0x48,0x69,0xDB,0x8E,0x8D,
    0x73,0x74,0x75,0xFA,0x15,0xB0,0xB1,0xB3,0xB4,0xB5,0x6A,0xB7,0xB8,0xB9,0xCC,0xBC,
    0xAB,0x3E,0x3B,0x0A,0xBF,0x8F,0x3A,0x14,0xA0,0x17,0xCB,0xCA,0x1A,0x1B,0x9C,0x04,
    0x34,0xEF,0x1E,0x06,0x08,0x09,0x77,0x70,0xBE,0xBB,0xAC,0x54,0x63,0x65,0x66,0x62,
    0x30,0x42,0x47,0x57,0xEE,0x33,0xB6,0xE1,0xCD,0xED,0x36,0x44,0xCE,0xCF,0x31,0xAA,
    0xFC,0x9E,0xAE,0x8C,0xDD,0xDC,0x39,0xFB,0x80,0xAF,0xFD,0x78,0x76,0xB2,0x9F,0xFF,
};

// Swaps index and value: kToEbcdic[0x41] is 0xC1, so t[0xC1] becomes 0x41. The way back works only
// while no value stands twice in the table, since the later of two equal ones would overwrite the
// earlier.
struct FromEbcdic {
    uint8_t t[256];
    FromEbcdic() { for (int i = 0; i < 256; ++i) t[kToEbcdic[i]] = uint8_t(i); }
};
const FromEbcdic kFromEbcdic;

// Greedy match that returns to the last "any run" on a mismatch: each
// return moves the name start one byte on, so the work is at most
// name length times pattern length, whatever the pattern holds.
bool matchFrom(const uint8_t* n, size_t nl, const uint8_t* p, size_t pl)
{
    size_t ni = 0, pi = 0;
    // starP is the pattern position just after the last "any run", SIZE_MAX while none was met;
    // starN is where in the name that run currently ends.
    size_t starP = SIZE_MAX, starN = 0;
    while (ni < nl) {
        // Tested before the literal comparison, so that a byte 0x18 in the name cannot use up the
        // wildcard as an ordinary character.
        if (pi < pl && p[pi] == kWildAny) { starP = ++pi; starN = ni; continue; }
        if (pi < pl && (p[pi] == kWildOne || p[pi] == n[ni])) { ++pi; ++ni; continue; }
        if (starP == SIZE_MAX) return false;
        // Lets the run swallow one more byte. For "*ab" against "aab", the second "a" fails
        // against "b", so pi returns to 1 and ni to 1, and "ab" then matches to the end.
        pi = starP;
        ni = ++starN;
    }
    while (pi < pl && p[pi] == kWildAny) ++pi;
    // The name is used up here, so what is left of the pattern may only be "any run"; a remaining
    // "any one" still needs a byte. An empty name thus matches an empty pattern or one of "any
    // run" alone.
    return pi == pl;
}
} // namespace

Bytes toServerCP(uint8_t codePage, const std::string& text)
{
    Bytes b(text.begin(), text.end());
    if (codePage == kCodePageEbcdic)
        for (auto& c : b)
            if (c != kWildAny && c != kWildOne) c = kToEbcdic[c];
    return b;
}

std::string fromServerCP(uint8_t codePage, const Bytes& bytes)
{
    std::string s(bytes.begin(), bytes.end());
    if (codePage == kCodePageEbcdic)
        for (auto& c : s) {
            // char may be signed, and a byte above 0x7F would then index before the table.
            uint8_t u = uint8_t(c);
            if (u != kWildAny && u != kWildOne) c = char(kFromEbcdic.t[u]);
        }
    return s;
}

std::string upper(std::string s)
{
    for (auto& c : s) c = char(toupper(uint8_t(c)));
    return s;
}

bool matchPattern(const Bytes& name, const Bytes& pattern)
{
    return matchFrom(name.data(), name.size(), pattern.data(), pattern.size());
}

NfDate nfDateOf(time_t t)
{
    // Local time, without a zone in the result. tm_year counts from 1900 and tm_mon from 0, hence
    // the additions below.
    struct tm tmv;
    localtime_r(&t, &tmv);
    NfDate d{};
    putU16(d.data(), uint16_t(tmv.tm_year + 1900));
    d[2] = uint8_t(tmv.tm_mon + 1);
    d[3] = uint8_t(tmv.tm_mday);
    d[4] = uint8_t(tmv.tm_hour);
    d[5] = uint8_t(tmv.tm_min);
    d[6] = uint8_t(tmv.tm_sec);
    return d;
}

NfDate nfDateNow() { return nfDateOf(time(nullptr)); }

bool parseDate(const std::string& text, NfDate& out)
{
    unsigned y, mo, d, h, mi, s;
    char tail;
    // The %c catches anything after the seconds: trailing text makes the count 7, a short date
    // makes it less than 6.
    if (sscanf(text.c_str(), "%u-%u-%u %u:%u:%u%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
    // These bounds let each number fit its field, the year in two bytes and the others in one; out
    // is not written before they hold.
    if (y > 65535 || mo > 12 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    putU16(out.data(), uint16_t(y));
    out[2] = uint8_t(mo); out[3] = uint8_t(d); out[4] = uint8_t(h); out[5] = uint8_t(mi); out[6] = uint8_t(s);
    return true;
}

bool parseClock(const std::string& text, Clock& out)
{
    out = Clock{};
    if (text == "now") return true;
    if (text.rfind("now", 0) == 0 && text.size() > 4 && (text[3] == '+' || text[3] == '-')) {
        char* end = nullptr;
        long long n = strtoll(text.c_str() + 4, &end, 10);
        // strtoll would itself accept blanks or a second sign, so the first character must be a
        // digit: "now-90" gives -90, while "now+-5" and "now+5x" are refused.
        if (!end || *end || text[4] < '0' || text[4] > '9') return false;
        out.offset = text[3] == '-' ? -n : n;
        return true;
    }
    out.fixed = true;
    return parseDate(text, out.date);
}

std::string dateText(const uint8_t* d)
{
    // The longest text, with year 65535 and 255 in each other field, is 25 characters and fits. d
    // must point to 7 bytes.
    char buf[32];
    snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", getU16(d), d[2], d[3], d[4], d[5], d[6]);
    return buf;
}

std::string printable(const Bytes& b)
{
    std::string s;
    for (uint8_t c : b) {
        // The backslash and the quote are escaped too, so that a name shown between quotes stays
        // unambiguous: a backslash becomes \x5c.
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') s += char(c);
        else { char buf[8]; snprintf(buf, sizeof buf, "\\x%02x", c); s += buf; }
    }
    return s;
}

} // namespace zqs
