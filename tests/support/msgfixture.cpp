// Test support for the message modules: repository writer and hook capture.
#include "tests/support/msgfixture.h"

// Builds repository images byte by byte, has them opened through nlinit, and collects what the
// message object prints in one static array shared by the hooks. SetUp empties that array and
// installs the option record before it creates the object; openRepository then writes an image and
// opens it. TearDown destroys the object before it withdraws the record. zqtReportsTo sets up a
// message object without the fixture and leaves it in place.
std::vector<std::string> ZqtHooks::seen[9];

void ZqtHooks::clear()
{
    for (auto& v : seen) v.clear();
}

std::string ZqtHooks::all(int severity)
{
    std::string s;
    for (const auto& t : seen[severity]) s += t;
    return s;
}

// A hook receives only the text, so the severity is baked in as a template argument, one function
// per slot. Null is stored as "(null)" because a std::string cannot be built from a null pointer.
template <int N> static int capture(const char* text)
{
    ZqtHooks::seen[N].push_back(text ? text : "(null)");
    return 0;
}

const nlOutputHook_t* ZqtHooks::table()
{
    static const nlOutputHook_t hooks[9] = {
        capture<0>, capture<1>, capture<2>, capture<3>, capture<4>,
        capture<5>, capture<6>, capture<7>, capture<8>,
    };
    return hooks;
}

ZqtMessage zqtMsg(unsigned number, int severity, const std::string& text, const std::string& response)
{
    return ZqtMessage{number, {ZqtSegment{severity, response, text}}};
}

static void le16(std::string& s, size_t at, unsigned v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)(v >> 8);
}

std::string zqtRepository(const std::vector<ZqtMessage>& messages, int dateFmt, int timeFmt,
                          int numberFmt, unsigned indexCount)
{
    // A 64-byte header and two bytes per index entry, rounded up to whole 64-byte records: 65535
    // entries need 131134 bytes, which become 131136, or 2049 records.
    std::string f(64 + 2 * (size_t)indexCount, '\0');
    f.resize((f.size() + 63) / 64 * 64, '\0');
    f[0] = '1'; f[1] = 'R'; f[2] = '3'; f[3] = 'V';
    f[20] = (char)dateFmt;
    f[21] = (char)timeFmt;
    f[22] = (char)numberFmt;
    for (const ZqtMessage& m : messages) {
        // Records count from 1 and f is a whole number of them here, so after a full index the
        // first message gets 2050. A number outside the index is still written but gets no entry;
        // a repeated number keeps the last one.
        unsigned record = (unsigned)(f.size() / 64 + 1);
        if (m.number >= 1 && m.number <= indexCount) le16(f, 64 + 2 * (m.number - 1), record);
        for (size_t i = 0; i < m.segments.size(); ++i) {
            const ZqtSegment& s = m.segments[i];
            // Bits 0 to 8 hold the text length (at most 511), 9 to 11 the response length (at most
            // 7), 12 to 14 the severity, and bit 15 says another segment follows. Nothing masks
            // the values, so they must fit. Text of 5, response of 1 and severity 6 in a last
            // segment give 0x6205.
            unsigned hdr = (unsigned)s.text.size() | (unsigned)s.response.size() << 9 |
                           (unsigned)s.severity << 12 | (i + 1 < m.segments.size() ? 0x8000u : 0u);
            size_t at = f.size();
            f.append(2, '\0');
            le16(f, at, hdr);
            f += s.response;
            f += s.text;
        }
        // The outer remainder keeps a message that already ends on a record boundary from gaining
        // an empty record.
        f.append((64 - f.size() % 64) % 64, '\0');
    }
    return f;
}

std::string zqtOrdered(const std::vector<int>& order, const std::vector<ZqtInsert>& inserts,
                       const std::vector<std::string>& pieces)
{
    // Order {1, 0} with two inserts begins with the bytes 0, 2, 1, 0; the inserts and the pieces
    // follow, each ended by a zero byte.
    std::string s(1, '\0');
    s.push_back((char)inserts.size());
    for (int p : order) s.push_back((char)p);
    for (const ZqtInsert& i : inserts) {
        s.push_back((char)i.stars);
        s.push_back((char)i.kind);
        s += i.format;
        s.push_back('\0');
    }
    for (const std::string& p : pieces) {
        s += p;
        s.push_back('\0');
    }
    return s;
}

std::string zqtBuiltRepository()
{
#ifdef ZQ_BINARY_DIR
    return std::string(ZQ_BINARY_DIR) + "/zqcameng.txt";
#else
    return "zqcameng.txt";
#endif
}

#include <cstdio>
#include <cstring>

void ZqtMessageTest::SetUp()
{
    ZqtHooks::clear();
    rec.errorLogRetDays = 10000;
    rec.errorLogDisposition = 'D';
    snprintf(rec.schedLogName, sizeof rec.schedLogName, "%s", schedLogPath().c_str());
    optStubSetRecord(&rec);
    optStubSetClientType(ctCLBackup);
    ASSERT_EQ(newNlsGlobalObject(ZqtHooks::table()), 0);
}

void ZqtMessageTest::TearDown()
{
    destroyNlsGlobalObject();
    optStubSetClientType(ctCLBackup);
    optStubSetRecord(nullptr);
}

void ZqtMessageTest::openRepository(const std::vector<ZqtMessage>& messages)
{
    std::string path = dir.file("repo.txt");
    zqtWriteFile(path, zqtRepository(messages));
    // A failed assertion leaves only this function, so the calling test runs on unless it checks
    // for a fatal failure.
    ASSERT_EQ(nlinit(path.c_str(), 10, errorLogPath().c_str()), 0) << ZqtHooks::all(6);
}

std::string zqtCommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

#include <fnmatch.h>

// The line count must match too, so an empty log matches only an empty pattern list.
bool zqtLogMatches(const std::string& log, const std::vector<std::string>& patterns)
{
    static const std::string stamp =
        "[0-9][0-9]/[0-9][0-9]/[0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ";
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < log.size()) {
        size_t nl = log.find('\n', at);
        if (nl == std::string::npos) return false;   // every entry ends its line
        lines.push_back(log.substr(at, nl - at));
        at = nl + 1;
    }
    if (lines.size() != patterns.size()) return false;
    for (size_t i = 0; i < lines.size(); ++i)
        if (fnmatch((stamp + patterns[i]).c_str(), lines[i].c_str(), 0) != 0) return false;
    return true;
}

#include "runtime/trace.h"

void zqtReportsTo(const std::string& dir)
{
    // Static, so that the address handed over below stays valid after the return.
    static clientOptions record{};
    if (!nlPriv()) {
        newNlsGlobalObject(nullptr);
        nlinit(zqtBuiltRepository().c_str(), 10, nullptr);
    }
    if (!optGetThreadOptionP()) {
        record.errorLogRetDays = 10000;
        optStubSetRecord(&record);
    }
    nlResetErrorLogName((dir + "/zqverror.log").c_str());
    if (!isTraceInitialized()) new_TraceObject();
    trStartTracing();
}
