// The scripted parts of the configuration: schedules and the response
// streams of administrative commands, laid out record by record as the
// client reads them.
#include "srvconfig.h"

#include <cstdlib>
#include <ctime>
#include <sstream>

namespace zqs {

namespace {

// Base 0 lets the prefix choose: 16, 0x10 and 020 are the same number. Both limits are included.
// out is written even when the result is false, so callers must not use it then.
bool toLong(const std::string& v, long long lo, long long hi, long long& out, std::string& err)
{
    char* end = nullptr;
    out = strtoll(v.c_str(), &end, 0);
    if (v.empty() || *end || out < lo || out > hi) { err = "bad number \"" + v + "\""; return false; }
    return true;
}

// The default range is that of an unsigned 32-bit field. For a narrower or signed T the caller has
// to pass the limits, because the cast would otherwise cut the value silently. On failure out
// keeps its old value.
template <typename T> bool toNum(const std::string& v, T& out, std::string& err, long long lo = 0, long long hi = 0xFFFFFFFFLL)
{
    long long n = 0;
    if (!toLong(v, lo, hi, n, err)) return false;
    out = T(n);
    return true;
}

// A leading word and the rest of the text.
void split(const std::string& v, std::string& first, std::string& rest)
{
    // Without a space the whole text is the first word, as substr takes npos for "to the end".
    size_t e = v.find(' ');
    first = v.substr(0, e);
    // Skips a run of spaces: "12   ABC some text" gives "12" and "ABC some text". Nothing but
    // spaces after the word gives an empty rest.
    rest = e == std::string::npos ? "" : v.substr(v.find_first_not_of(' ', e) == std::string::npos ? v.size() : v.find_first_not_of(' ', e));
}

// High byte first: 0x1234 becomes 12 34.
void put16(Bytes& b, uint16_t v) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); }
void put32(Bytes& b, uint32_t v) { put16(b, uint16_t(v >> 16)); put16(b, uint16_t(v)); }
void putText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// A length-prefixed text record (types 1 and 4).
bool shortText(Bytes& b, uint8_t type, const std::string& text, std::string& err)
{
    // The length goes out in 16 bits, so a longer text would be announced with a wrong length.
    if (text.size() > 0xFFFF) { err = "a record text holds at most 65535 bytes"; return false; }
    b.push_back(type);
    put16(b, uint16_t(text.size()));
    putText(b, text);
    return true;
}

// One cell TYPE:VALUE of a row: s text, u unsigned, i signed, dN decimal
// text of N places, e empty.
bool cell(Bytes& b, const std::string& c, std::string& err)
{
    // Split at the first colon only, so that a value may hold more of them: "s:10:30" is the text
    // "10:30". Without a colon the value is empty, as in "e".
    size_t colon = c.find(':');
    std::string kind = c.substr(0, colon), value = colon == std::string::npos ? "" : c.substr(colon + 1);
    uint8_t type = 0, places = 0;
    Bytes v;
    if (kind == "s") { type = 1; putText(v, value); }
    else if (kind == "u") { uint32_t n; if (!toNum(value, n, err)) return false; type = 2; put32(v, n); }
    else if (kind == "i") { int32_t n; if (!toNum(value, n, err, -2147483648LL, 2147483647LL)) return false; type = 3; put32(v, uint32_t(n)); }
    else if (kind.size() >= 1 && kind[0] == 'd') {
        // "d2:12.50" gives 2 places and the text "12.50", which is not checked to be a number; "d"
        // alone means 0 places.
        if (kind.size() > 1 && !toNum(kind.substr(1), places, err, 0, 31)) return false;
        type = 4;
        putText(v, value);
    } else if (kind == "e") { type = 253; }
    else { err = "unknown cell \"" + c + "\" (s:, u:, i:, dN:, e)"; return false; }
    // Nothing is added to b before this point, so a bad cell leaves it unchanged. The head is
    // type, two zero bytes, places and a 16-bit length; "u:5" becomes 02 00 00 00 00 04 00 00 00
    // 05.
    b.push_back(type);
    b.push_back(0); b.push_back(0);
    b.push_back(places);
    put16(b, uint16_t(v.size()));
    b.insert(b.end(), v.begin(), v.end());
    return true;
}

std::string trimmed(const std::string& s)
{
    size_t a = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, e - a + 1);
}

} // namespace

// Writes the table collected so far. It is held back until now because the column count and the
// headings stand before the rows, and the count is known only when the last column has been read.
void StreamBuilder::closeTable()
{
    // Does nothing outside a table, which lets recordKey call it before every other record.
    if (!inTable) return;
    Bytes& b = *out;
    b.push_back(2);
    put16(b, uint16_t(columns.size()));
    put16(b, uint16_t(title.size()));
    putText(b, title);
    for (const auto& c : columns) {
        put16(b, c.width);
        b.push_back(c.align);
        put16(b, uint16_t(c.heading.size()));
        putText(b, c.heading);
    }
    b.insert(b.end(), rows.begin(), rows.end());
    // As long as the head of a cell, with 255 where the cell type would be; cell() never writes
    // that type.
    const uint8_t endMark[6] = {255, 0, 0, 0, 0, 0};
    b.insert(b.end(), endMark, endMark + 6);
    inTable = false;
    title.clear();
    columns.clear();
    rows.clear();
}

// Adds one line of the script to the stream. column and row extend the open table; every other
// key, even an unknown one, closes it first so that records keep their order.
bool recordKey(StreamBuilder& sb, const std::string& k, const std::string& v, std::string& err)
{
    if (k == "column" || k == "row") {
        if (!sb.inTable) { err = k + " outside a table"; return false; }
        if (k == "column") {
            std::istringstream in(v);
            std::string w, a;
            StreamBuilder::Column c{};
            if (!(in >> w >> a) || !toNum(w, c.width, err, 0, 0xFFFF) || !toNum(a, c.align, err, 0, 255)) {
                // A message from toNum is more exact and is kept; only missing words get this one.
                if (err.empty()) err = "column takes a width, an alignment and a heading";
                return false;
            }
            // The rest of the line, so a heading may hold spaces: "10 1 Node Name" has width 10,
            // alignment 1 and heading "Node Name".
            std::getline(in, c.heading);
            c.heading = trimmed(c.heading);
            sb.columns.push_back(c);
            return true;
        }
        size_t n = 0, at = 0;
        for (;;) {
            size_t bar = v.find('|', at);
            // Cells go straight into rows, so those before a bad one stay there; after a false
            // return the stream must not be used.
            if (!cell(sb.rows, trimmed(v.substr(at, bar == std::string::npos ? std::string::npos : bar - at)), err)) return false;
            ++n;
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        // No mark separates the rows in the stream, so only the column count tells where one ends.
        // Columns therefore have to be given before the rows.
        if (n != sb.columns.size()) { err = "a row of " + std::to_string(n) + " cells in a table of " + std::to_string(sb.columns.size()) + " columns"; return false; }
        return true;
    }
    sb.closeTable();
    // True only while the last record is an end record; a record after it clears the mark.
    sb.ended = k == "end";
    Bytes& b = *sb.out;
    if (k == "table") { sb.inTable = true; sb.title = v; return true; }
    if (k == "text") return shortText(b, 1, v, err);
    if (k == "screen") return shortText(b, 4, v, err);
    if (k == "block") {
        if (v.size() > 0xFFFF) { err = "a record text holds at most 65535 bytes"; return false; }
        b.push_back(3);
        b.insert(b.end(), 10, 0);
        put16(b, uint16_t(v.size()));
        putText(b, v);
        return true;
    }
    if (k == "console") {
        // NUMBER NAME TEXT: the number, the second field and the ninth.
        std::string num, rest, name, text;
        split(v, num, rest);
        split(rest, name, text);
        int32_t n;
        if (!toNum(num, n, err, -2147483648LL, 2147483647LL)) return false;
        b.push_back(5);
        b.insert(b.end(), 4, 0);
        put32(b, uint32_t(n));
        b.insert(b.end(), 7, 0);
        // Each field is described by offset and length, and the texts follow together. With a name
        // of 3 bytes and a text of 5, the second field is 0+3, the empty ones after it are 3+0 and
        // the ninth is 3+5.
        const std::string fields[9] = {"", name, "", "", "", "", "", "", text};
        uint16_t off = 0;
        for (const auto& f : fields) { put16(b, off); put16(b, uint16_t(f.size())); off = uint16_t(off + f.size()); }
        for (const auto& f : fields) putText(b, f);
        return true;
    }
    if (k == "end") {
        std::istringstream in(v);
        std::string r, c = "0";
        uint16_t rc = 0;
        uint32_t count = 0;
        if (!(in >> r) || !toNum(r, rc, err, 0, 0xFFFF)) { if (err.empty()) err = "end takes a code and a count"; return false; }
        // The count may be left out and is then 0.
        if (in >> c && !toNum(c, count, err)) return false;
        b.push_back(255);
        put16(b, rc);
        put32(b, count);
        return true;
    }
    // Writes a bare type byte with no length or body, so a stream can hold a record type the other
    // keys do not offer.
    if (k == "unknown") {
        uint8_t t;
        if (!toNum(v, t, err, 0, 255)) return false;
        b.push_back(t);
        return true;
    }
    err = "unknown record key \"" + k + "\"";
    return false;
}

bool answerKey(AnswerCfg& a, StreamBuilder& b, const std::string& k, const std::string& v, std::string& err)
{
    // Stored in upper case, while patternMatches compares exactly, so the text must be in upper
    // case too. The comma expression sets the message and yields false.
    if (k == "pattern") { a.pattern = upper(v); return !v.empty() || (err = "an empty pattern", false); }
    if (k == "confirm") {
        if (v != "yes" && v != "no") { err = "confirm is yes or no"; return false; }
        a.confirm = v == "yes";
        return true;
    }
    return recordKey(b, k, v, err);
}

bool scheduleKey(ScheduleCfg& s, const std::string& k, const std::string& v, std::string& err)
{
    // Reads two words; "1 1" for the period is 3600 seconds in periodSeconds. Unit codes are not
    // limited here, and those beyond its table mean no next window.
    auto pair = [&](uint32_t& value, uint32_t& unit) {
        std::istringstream in(v);
        std::string a, b;
        if (!(in >> a >> b)) { err = k + " takes a value and a unit code"; return false; }
        return toNum(a, value, err) && toNum(b, unit, err);
    };
    if (k == "description") { s.description = v; return true; }
    if (k == "options") { s.options = v; return true; }
    if (k == "objects") { s.objects = v; return true; }
    if (k == "action") return toNum(v, s.action, err);
    if (k == "priority") return toNum(v, s.priority, err, 0, 0xFFFF);
    if (k == "duration") return toNum(v, s.duration, err);
    if (k == "window") return pair(s.windowValue, s.windowUnit);
    if (k == "period") return pair(s.periodValue, s.periodUnit);
    if (k == "days") return toNum(v, s.days, err);
    if (k == "expiration") return parseDate(v, s.expiration) || (err = "expiration is YYYY-MM-DD HH:MM:SS", false);
    if (k == "pending") {
        if (v != "yes" && v != "no") { err = "pending is yes or no"; return false; }
        s.pending = v == "yes";
        return true;
    }
    // May be negative: -600 is a window that opened ten minutes before the query.
    if (k == "startin") return toLong(v, -100000000LL, 100000000LL, s.startIn, err);
    if (k == "startat") {
        // The moment this key is read is the fixed point from which startat counts.
        s.startBase = (long long)time(nullptr);
        return toLong(v, 0, 100000000LL, s.startAt, err);
    }
    // This and the next two are limited to signed 16 bits, the size in which csQryPending sends
    // them.
    if (k == "retry") return toNum(v, s.retry, err, -32768, 32767);
    if (k == "retryperiod") return toNum(v, s.retryPeriod, err, -32768, 32767);
    if (k == "queryperiod") return toNum(v, s.queryPeriod, err, -32768, 32767);
    if (k == "mode") return toNum(v, s.mode, err);
    err = "unknown key \"" + k + "\" in [schedule]";
    return false;
}

// The whole text has to match, not a part of it. ? stands for one character and * for any number,
// none included.
bool patternMatches(const std::string& p, const std::string& t)
{
    // Iterative glob with one back-track point for the last *.
    size_t i = 0, j = 0, star = std::string::npos, mark = 0;
    while (j < t.size()) {
        if (i < p.size() && (p[i] == '?' || p[i] == t[j])) { ++i; ++j; }
        else if (i < p.size() && p[i] == '*') { star = i++; mark = j; }
        else if (star != std::string::npos) { i = star + 1; j = ++mark; }
        else return false;
    }
    while (i < p.size() && p[i] == '*') ++i;
    // Anything but stars left over in the pattern means that the text ended too soon.
    return i == p.size();
}

} // namespace zqs
