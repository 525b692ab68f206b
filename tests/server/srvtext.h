// Text helpers of the test server: the server code page (ASCII 21 or the
// EBCDIC table 22), wildcard patterns, dates on the wire.
#pragma once
#include "srvcodec.h"

#include <array>
#include <ctime>
#include <string>

namespace zqs {

constexpr uint8_t kCodePageAscii = 21;
constexpr uint8_t kCodePageEbcdic = 22;
constexpr uint8_t kWildAny = 0x18;   // the server's "*"
constexpr uint8_t kWildOne = 0x19;   // the server's "?"

// Client text to the server's code page and back; 0x18 and 0x19 pass as they are.
Bytes toServerCP(uint8_t codePage, const std::string& text);
std::string fromServerCP(uint8_t codePage, const Bytes& bytes);

std::string upper(std::string s);

// Matches a name against a pattern in which 0x18 stands for any run and 0x19
// for any one byte.
bool matchPattern(const Bytes& name, const Bytes& pattern);

// The 7-byte date of the wire: big-endian year, month, day, hour, minute, second.
using NfDate = std::array<uint8_t, 7>;
NfDate nfDateOf(time_t t);
NfDate nfDateNow();
bool parseDate(const std::string& text, NfDate& out);   // "YYYY-MM-DD HH:MM:SS"

// The server clock: the time now, now moved by an offset, or a fixed date.
struct Clock {
    bool fixed = false;
    NfDate date{};
    long long offset = 0;    // seconds added to now
    NfDate now() const { return fixed ? date : nfDateOf(time(nullptr) + time_t(offset)); }
};
// "now", "now+N", "now-N" (seconds) or "YYYY-MM-DD HH:MM:SS".
bool parseClock(const std::string& text, Clock& out);
std::string dateText(const uint8_t* d);

// The server's text for a byte run meant to be read in the journal: printable
// ASCII as it is, anything else as \xNN.
std::string printable(const Bytes& b);

} // namespace zqs
