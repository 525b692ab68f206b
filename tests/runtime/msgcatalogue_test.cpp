// The message catalogue: the compiled repository holds exactly the
// catalogues' messages (read back with a decoder of its own), the compiler
// refuses malformed and duplicate entries, every message has a name, and
// every message the code names is catalogued with as many inserts as the
// call passes, named rather than numbered.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct CatEntry {
    unsigned    number = 0;
    std::string name;
    int         severity = 0;
    // Empty when the catalogue has "-" in this column.
    std::string response;
    // "plain" or "ordered"; it decides how the stored text is read back and whether conversions
    // carry argument positions.
    std::string form;
    // Already unescaped, so it can be compared with the stored bytes directly.
    std::string text;
    std::string args;        // argument classes in argument order: s string, n number, d double, p pointer
    // File name and line, such as "a.msgs:3", used as the message of failed checks.
    std::string where;
};

// Argument classes of a catalogue text, read here without the compiler's code.
bool argClasses(const std::string& t, bool ordered, std::string* out)
{
    // Sorted by argument position, so joining the groups at the end gives argument order whatever
    // the order in the text: "%2$*d and %1$s" gives "s" for 1 and "nn" for 2, hence "snn".
    std::map<int, std::string> byArg;
    std::string plain;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') continue;
        // Reading one past the last character is defined for std::string and gives a zero byte, so
        // a "%" at the very end falls through to the check for a missing conversion letter below.
        if (t[i + 1] == '%') { ++i; continue; }
        size_t j = i + 1;
        int pos = 0;
        // Digits after "%" may be a position or a width, and only a following "$" tells which. k
        // looks ahead while j stays put, so without "$" the same digits are read again as the
        // width.
        size_t k = j;
        while (isdigit((unsigned char)t[k])) pos = pos * 10 + (t[k++] - '0');
        if (t[k] == '$') j = k + 1; else pos = 0;
        // A conversion can take more than one argument: each "*" adds an "n" ahead of the value's
        // own class, so "%*.*f" becomes "nnd". The loops over flags and length letters also test
        // t[j] itself, because strchr finds the terminating zero too.
        std::string group;
        while (strchr("-+ #0'", t[j]) && t[j]) ++j;
        if (t[j] == '*') { group += 'n'; ++j; } else while (isdigit((unsigned char)t[j])) ++j;
        if (t[j] == '.') { ++j; if (t[j] == '*') { group += 'n'; ++j; } else while (isdigit((unsigned char)t[j])) ++j; }
        while (strchr("hlzjt", t[j]) && t[j]) ++j;
        char c = t[j];
        // The text ended inside a conversion, as in "%5"; *out is left untouched.
        if (!c) return false;
        // Length letters were skipped above, so "%d", "%lu" and "%c" all count as "n".
        group += c == 's' ? 's' : c == 'p' ? 'p' : strchr("eEfgG", c) ? 'd' : 'n';
        if (ordered) byArg[pos] = group; else plain += group;
        // Leaves i on the conversion letter; the loop's own step moves past it.
        i = j;
    }
    if (ordered) for (auto& [p, g] : byArg) plain += g;
    *out = plain;
    return true;
}

// Backslash n, t and s stand for newline, tab and space; any other escaped character stands for
// itself. A lone backslash at the end is kept.
std::string unescape(const std::string& s)
{
    std::string o;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            o += c == 'n' ? '\n' : c == 't' ? '\t' : c == 's' ? ' ' : c;
        } else o += s[i];
    }
    return o;
}

// Parses every .msgs file of the messages folder into one map keyed by number. The columns are
// number, optional name, severity, response, form, then the text up to the end of the line.
// Malformed conversions and repeated numbers are reported as test failures without stopping the
// read; for a repeated number the entry read last stays in the map.
std::map<unsigned, CatEntry> readCatalogues()
{
    std::map<unsigned, CatEntry> m;
    for (const auto& e : fs::directory_iterator(std::string(ZQ_SOURCE_DIR) + "/messages")) {
        if (e.path().extension() != ".msgs") continue;
        std::ifstream in(e.path());
        std::string line;
        // Counts blank and comment lines too, so the number matches what an editor shows.
        for (int no = 1; std::getline(in, line); ++no) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
            size_t f = line.find_first_not_of(" \t");
            if (f == std::string::npos || line[f] == '#') continue;
            std::istringstream ls(line);
            CatEntry c;
            std::string sev;
            ls >> c.number >> sev;
            // A severity is a single letter, so a longer word here can only be the optional name,
            // and the severity is the word after it.
            if (sev.size() > 1) {   // the name
                c.name = sev;
                ls >> sev;
            }
            ls >> c.response >> c.form;
            std::string rest;
            std::getline(ls, rest);
            // Blanks before the text separate columns, and those at the line's end were cut above.
            // A text that needs spaces at either end has to write them as \s.
            rest.erase(0, rest.find_first_not_of(" \t"));
            c.text = unescape(rest);
            c.severity = (int)(strchr("ZTRKIWES", sev[0]) - "ZTRKIWES");
            if (c.response == "-") c.response.clear();
            c.where = e.path().filename().string() + ":" + std::to_string(no);
            EXPECT_TRUE(argClasses(c.text, c.form == "ordered", &c.args)) << c.where;
            EXPECT_EQ(m.count(c.number), 0u) << c.where;
            m[c.number] = c;
        }
    }
    return m;
}

// Low byte first. The casts to unsigned char keep bytes from 0x80 up from being sign-extended into
// the result.
unsigned le16(const std::string& f, size_t at)
{
    return (unsigned char)f[at] | (unsigned)(unsigned char)f[at + 1] << 8;
}

// The catalogue text that an ordered layout stands for.
std::string orderedBackToText(const std::string& s)
{
    // Byte 0 is the zero that marks an ordered text, which the caller has checked. After it come
    // the number of conversions, one byte per argument, the formats and finally the literal
    // pieces.
    size_t at = 1;
    int n = s[at++];
    // The stored bytes give, for each argument, its place in the text; this turns them round. For
    // "%2$*d and %1$s" the bytes are 1, 0, so argOf is {1, 0}: the first conversion in the text
    // reads argument 2.
    std::vector<int> argOf(n);
    for (int a = 0; a < n; ++a) argOf[(unsigned char)s[at++]] = a;
    // n conversions have n + 1 literal pieces around them, some possibly empty. Formats and pieces
    // each end with a zero byte, which the steps of size() + 1 pass over.
    std::vector<std::string> fmt(n), piece(n + 1);
    for (int p = 0; p < n; ++p) {
        at += 2;                               // star count and value kind
        fmt[p] = s.c_str() + at;
        at += fmt[p].size() + 1;
    }
    for (int p = 0; p <= n; ++p) { piece[p] = s.c_str() + at; at += piece[p].size() + 1; }
    // A piece holds a literal percent sign once, while the catalogue text has it doubled. Stepping
    // by 2 passes the inserted sign and the original, without which the loop would find the same
    // one again for ever.
    auto esc = [](std::string t) {
        for (size_t i = 0; (i = t.find('%', i)) != std::string::npos; i += 2) t.insert(i, "%");
        return t;
    };
    std::string t;
    // substr(1) drops the format's own "%" so that the position can go in between: "%*d" for
    // argument 2 becomes "%2$*d".
    for (int p = 0; p < n; ++p) t += esc(piece[p]) + "%" + std::to_string(argOf[p] + 1) + "$" + fmt[p].substr(1);
    return t + esc(piece[n]);
}

// Walks all 65535 possible numbers, not just the catalogued ones, so a message in the repository
// that no catalogue has fails as well as one that is absent or altered.
TEST(Catalogue, RepositoryHoldsExactlyTheCatalogue)
{
    auto cat = readCatalogues();
    ASSERT_FALSE(cat.empty());
    std::string f = zqtReadFile(std::string(ZQ_BINARY_DIR) + "/zqcameng.txt");
    // A 64-byte header, then a two-byte index entry for each number from 1 to 65535: at least
    // 131134 bytes. The index reads in the loop below rely on this check.
    ASSERT_GE(f.size(), 64u + 2 * 65535);
    EXPECT_EQ(f.substr(0, 4), "1R3V");
    EXPECT_EQ(f[20], 1);
    EXPECT_EQ(f[21], 1);
    EXPECT_EQ(f[22], 1);
    for (unsigned n = 1; n <= 65535; ++n) {
        // The index holds a record number counted from 1, in units of 64 bytes, with 0 for no
        // message. Record 3 therefore starts at byte 128.
        unsigned r = le16(f, 64 + 2 * (n - 1));
        auto it = cat.find(n);
        if (it == cat.end()) { EXPECT_EQ(r, 0u) << n; continue; }
        const CatEntry& c = it->second;
        ASSERT_NE(r, 0u) << c.where;
        size_t at = (size_t)(r - 1) * 64;
        std::string stored, resp;
        // A message is a chain of adjoining chunks, each with a two-byte head: the top bit says
        // another follows, then three bits of severity, three of response length and nine of text
        // length. Severity E (6), response "yn" and five bytes of text give 0x6405. The texts of
        // the chunks are joined, and each chunk must repeat the severity.
        for (bool more = true; more;) {
            ASSERT_LE(at + 2, f.size()) << c.where;
            unsigned h = le16(f, at);
            at += 2;
            EXPECT_EQ((int)((h >> 12) & 7), c.severity) << c.where;
            size_t rl = (h >> 9) & 7, tl = h & 0x1FF;
            // Chunks without a response leave the one already read in place.
            if (rl) resp = f.substr(at, rl);
            at += rl;
            stored += f.substr(at, tl);
            at += tl;
            more = h & 0x8000;
        }
        EXPECT_EQ(resp, c.response) << c.where;
        if (c.form == "plain") {
            EXPECT_EQ(stored, c.text) << c.where;
        } else {
            // A leading zero byte tells an ordered layout from plain text, and orderedBackToText
            // skips it unchecked.
            ASSERT_EQ(stored[0], '\0') << c.where;
            EXPECT_EQ(orderedBackToText(stored), c.text) << c.where;
        }
    }
}

// Runs the compiler on catalogues in a fresh folder; its exit status.
int compile(const TempDir& d, const std::vector<std::string>& files)
{
    // Names all three outputs, so a test can check that a refused catalogue left none behind. The
    // files are passed in the order given, which decides which of two clashing entries is
    // reported.
    std::string cmd = std::string(ZQ_BINARY_DIR) + "/tools/mkmsgrepo -o " + d.file("out.txt") +
                      " -s " + d.file("sig.cpp") + " -m " + d.file("names.h");
    for (const auto& f : files) cmd += " " + d.file(f);
    cmd += " 2>" + d.file("err");
    int st = std::system(cmd.c_str());
    // -1 when the compiler did not exit by itself, for example after a signal, so a crash is never
    // taken for the exit status 1 of a refusal.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(Catalogue, CompilerRefusesBadEntries)
{
    const char* bad[] = {
        "0 E - plain zero is no number",
        "100 MSG_lower E - plain a name in small letters",
        "100 NAME E - plain a name without MSG_",
        "100 MSG_ E - plain a name that is only the prefix",
        "65536 E - plain too large",
        "12x E - plain not a number",
        "100 X - plain unknown severity",
        "100 E abcdefgh plain responses too long",
        "100 E - fancy unknown form",
        "100 E - plain",
        "100 E - plain uses %n",
        "100 E - plain wide %ls",
        "100 E - plain positional %1$s in plain",
        "100 E - plain bad escape \\q",
        "100 E - plain ends inside %",
        "100 E - plain huge width %2147483647s",
        "100 E - plain huge precision %.99999d",
        "100 E - ordered missing position %s",
        "100 E - ordered twice %1$s %1$s",
        "100 E - ordered gap %1$s %3$s",
        "100 E - ordered pointer %1$p",
        "100 E - ordered long %1$ld",
        "100 E - ordered %1$d%2$d%3$d%4$d%5$d%6$d%7$d%8$d%9$d%10$d%11$d%12$d%13$d%14$d%15$d%16$d",
    };
    // A folder of its own for each line, so that an out.txt found afterwards can only come from
    // this run.
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        TempDir d;
        zqtWriteFile(d.file("a.msgs"), std::string("# comment\n\n") + line + "\n");
        EXPECT_EQ(compile(d, {"a.msgs"}), 1);
        EXPECT_FALSE(fs::exists(d.file("out.txt")));
        EXPECT_NE(zqtReadFile(d.file("err")).find("a.msgs:3:"), std::string::npos);
    }
    {
        // The line is well formed; only the length of its text is at fault.
        TempDir d;
        std::string big = "100 E - plain " + std::string(3575, 'x');
        zqtWriteFile(d.file("a.msgs"), big + "\n");
        EXPECT_EQ(compile(d, {"a.msgs"}), 1);
    }
    {
        TempDir d;
        zqtWriteFile(d.file("a.msgs"), "100 E - plain one\n");
        zqtWriteFile(d.file("b.msgs"), "7 I - plain fine\n100 W - plain two\n");
        EXPECT_EQ(compile(d, {"a.msgs", "b.msgs"}), 1);
        EXPECT_NE(zqtReadFile(d.file("err")).find("b.msgs:2: message 100 already defined at"), std::string::npos);
        EXPECT_FALSE(fs::exists(d.file("out.txt")));
    }
    {
        TempDir d;
        // The numbers differ, so only the shared name can cause the refusal.
        zqtWriteFile(d.file("a.msgs"), "100 MSG_ONE E - plain one\n");
        zqtWriteFile(d.file("b.msgs"), "101 MSG_ONE W - plain two\n");
        EXPECT_EQ(compile(d, {"a.msgs", "b.msgs"}), 1);
        EXPECT_NE(zqtReadFile(d.file("err")).find("b.msgs:1: name MSG_ONE already given at"), std::string::npos);
        EXPECT_FALSE(fs::exists(d.file("names.h")));
    }
    {
        // The header holds every name with its number; a message without a
        // name (and a one-letter text) still compiles.
        TempDir d;
        zqtWriteFile(d.file("a.msgs"), "7 MSG_SEVEN I - plain fine\n8 E - plain x\n65535 MSG_LAST_1 S - plain z\n");
        EXPECT_EQ(compile(d, {"a.msgs"}), 0) << zqtReadFile(d.file("err"));
        std::string h = zqtReadFile(d.file("names.h"));
        EXPECT_NE(h.find("constexpr int MSG_SEVEN = 7;\n"), std::string::npos) << h;
        EXPECT_NE(h.find("constexpr int MSG_LAST_1 = 65535;\n"), std::string::npos) << h;
        // Message 8 has no name and so must have no constant.
        EXPECT_EQ(h.find("= 8;"), std::string::npos) << h;
    }
    {
        TempDir d;
        zqtWriteFile(d.file("a.msgs"), "100 E yn ordered \\sgap %2$*d and %1$-8.3s\\s\\s\n"
                                       "101 S - plain %lu %5.2lf %c %p %%\n");
        EXPECT_EQ(compile(d, {"a.msgs"}), 0) << zqtReadFile(d.file("err"));
        std::string sig = zqtReadFile(d.file("sig.cpp"));
        EXPECT_NE(sig.find("{100, \"SII\"}"), std::string::npos) << sig;
        EXPECT_NE(sig.find("{101, \"LDIP\"}"), std::string::npos) << sig;
    }
}

// ---- The code's use of message numbers ----

struct Call {
    // where is the file and line of the function's name, which may be above the line of the
    // message number.
    std::string fn, where;
    unsigned    number;       // 0 for a name the catalogue does not hold
    std::string name;         // the message's name, empty when the call gives a bare number
    std::vector<std::string> inserts;
    // False for functions whose inserts cannot be counted from the call; only the message's
    // existence is checked then.
    bool        countInserts;
};

// Comments blanked, string and character literals kept.
std::string stripComments(const std::string& s)
{
    // Characters are overwritten, never removed, and newlines stay, so offsets and line numbers
    // still match the source.
    std::string o = s;
    for (size_t i = 0; i < o.size(); ++i) {
        if (o[i] == '"' || o[i] == '\'') {
            char q = o[i];
            // Literals are skipped whole, so "//" inside a string starts no comment. A backslash
            // skips the next character, which keeps an escaped quote from ending the literal.
            for (++i; i < o.size() && o[i] != q; ++i) if (o[i] == '\\') ++i;
        } else if (o.compare(i, 2, "//") == 0) {
            while (i < o.size() && o[i] != '\n') o[i++] = ' ';
        } else if (o.compare(i, 2, "/*") == 0) {
            size_t e = o.find("*/", i + 2);
            // An unclosed comment runs to the end of the text.
            e = e == std::string::npos ? o.size() : e + 2;
            for (; i < e; ++i) if (o[i] != '\n') o[i] = ' ';
            // The loop left i just past the comment; stepping back makes up for the outer loop's
            // ++i.
            --i;
        }
    }
    return o;
}

// Top-level arguments of the call whose "(" is at open; false if unbalanced.
bool splitArgs(const std::string& s, size_t open, std::vector<std::string>* args)
{
    int depth = 0;
    std::string cur;
    for (size_t i = open; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            // Copied whole, so commas and brackets inside a literal neither split an argument nor
            // change the depth.
            size_t st = i;
            for (++i; i < s.size() && s[i] != c; ++i) if (s[i] == '\\') ++i;
            cur += s.substr(st, i - st + 1);
            continue;
        }
        // The call's own "(" is dropped, while inner brackets are kept as part of the argument.
        if (c == '(' || c == '[' || c == '{') { if (depth++ == 0) continue; }
        if (c == ')' || c == ']' || c == '}') {
            // The last argument has no comma after it and is added here. An empty list therefore
            // gives one empty argument, not none.
            if (--depth == 0) { args->push_back(cur); return true; }
        }
        // Only commas at depth 1 separate: "(500, name, f(a, b))" gives three arguments, the last
        // being " f(a, b)".
        if (c == ',' && depth == 1) { args->push_back(cur); cur.clear(); continue; }
        cur += c;
    }
    return false;
}

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\n"), b = s.find_last_not_of(" \t\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Accepts decimal digits with an optional u suffix, such as 500u. Expressions, signs and
// hexadecimal are refused, and *out is then left as it was.
bool isNumber(const std::string& s, unsigned* out)
{
    std::string t = s;
    while (!t.empty() && (t.back() == 'u' || t.back() == 'U')) t.pop_back();
    // At most six digits, so stoul cannot go out of range.
    if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = (unsigned)std::stoul(t);
    return true;
}

// The prefix alone is no name; at least one character must follow it.
bool isName(const std::string& s) { return s.size() > 4 && s.compare(0, 4, "MSG_") == 0 &&
                                           s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
                                               std::string::npos; }

// names: the catalogue's names and their numbers.
void scanText(const std::string& raw, const std::string& where, std::vector<Call>* calls,
              const std::map<std::string, unsigned>& names = {})
{
    // Function, where its inserts start after the number (0: no inserts), counted or not.
    static const struct { const char* fn; int after; bool counted; } fns[] = {
        {"nlprintf", 1, true}, {"nlfprintf", 1, true}, {"nlcprintf", 1, true},
        {"nlsprintf", 1, true}, {"nlmessage", 1, true}, {"nlMessage", 2, true},
        {"nlresponse", 0, false}, {"nlapimsg", 0, false},
        {"nlvfprintf", 0, false}, {"nlvsprintf", 0, false},
        {"trNlsPrintf", 1, true}, {"trNlsTracePoint", 1, true}, {"trNlsLogPrintf", 1, true},
        {"trNlsvLogPrintf", 0, false}, {"TRNLSLOG", 1, true},
    };
    // Calls in comments must not count, and the line numbers worked out below need the newlines
    // kept.
    std::string s = stripComments(raw);
    for (const auto& f : fns) {
        std::string name = f.fn;
        // Steps on by the name only, not past the call, so a call nested in another's arguments is
        // found as well.
        for (size_t at = 0; (at = s.find(name, at)) != std::string::npos; at += name.size()) {
            // Refuses a match inside a longer identifier, as in mynlprintf. On the right, the "("
            // required below does the same job.
            if (at > 0 && (isalnum((unsigned char)s[at - 1]) || s[at - 1] == '_')) continue;
            size_t p = at + name.size();
            while (p < s.size() && isspace((unsigned char)s[p])) ++p;
            if (p >= s.size() || s[p] != '(') continue;
            std::vector<std::string> args;
            if (!splitArgs(s, p, &args)) continue;
            // The first argument that is a bare number or a MSG_ name is taken as the message, so
            // a leading buffer or stream needs no entry in the table. A declaration such as
            // nlprintf(unsigned msgNum, ...) has no such argument and adds no call.
            for (size_t i = 0; i < args.size(); ++i) {
                unsigned n = 0;
                std::string msgName = trim(args[i]);
                if (isName(msgName)) {
                    auto it = names.find(msgName);
                    // 0 is never a catalogued number, so checkCalls reports an unknown name as not
                    // catalogued.
                    n = it == names.end() ? 0 : it->second;
                } else if (isNumber(msgName, &n)) {
                    msgName.clear();
                } else {
                    continue;
                }
                Call c{name, where + ":" + std::to_string(std::count(s.begin(), s.begin() + at, '\n') + 1),
                       n, msgName, {}, f.counted};
                // The offset counts from the message argument: nlMessage has 2 because a buffer
                // stands between the number and the inserts.
                if (f.after > 0)
                    for (size_t k = i + f.after; k < args.size(); ++k) c.inserts.push_back(trim(args[k]));
                calls->push_back(c);
                // One entry for each call; later numbers are inserts.
                break;
            }
        }
    }
}

// The problems of the calls against the catalogue, one line each.
std::vector<std::string> checkCalls(const std::vector<Call>& calls, const std::map<unsigned, CatEntry>& cat)
{
    std::vector<std::string> bad;
    for (const Call& c : calls) {
        auto it = cat.find(c.number);
        if (it == cat.end()) {
            bad.push_back(c.where + ": message " + (c.name.empty() ? std::to_string(c.number) : c.name) +
                          " is not catalogued");
            continue;
        }
        if (!c.countInserts) continue;
        const std::string& a = it->second.args;
        // args has a letter for each value read, stars included, so its length is the number of
        // inserts needed.
        if (c.inserts.size() != a.size()) {
            bad.push_back(c.where + ": " + c.fn + "(" + std::to_string(c.number) + ") passes " +
                          std::to_string(c.inserts.size()) + " inserts, the message reads " + std::to_string(a.size()));
            continue;
        }
        // Only literals show their type in the text. A string literal needs class s and a number
        // must not meet s; variables and expressions pass unchecked.
        for (size_t k = 0; k < a.size(); ++k) {
            bool literalString = !c.inserts[k].empty() && c.inserts[k][0] == '"';
            unsigned dummy;
            bool literalNumber = isNumber(c.inserts[k], &dummy);
            if ((literalString && a[k] != 's') || (literalNumber && a[k] == 's'))
                bad.push_back(c.where + ": insert " + std::to_string(k + 1) + " of message " +
                              std::to_string(c.number) + " does not fit its conversion");
        }
    }
    return bad;
}

TEST(Catalogue, ScannerFindsCallsAndTheirInserts)
{
    std::map<unsigned, CatEntry> cat;
    cat[500].args = "sn";
    cat[501].args = "";
    std::vector<Call> calls;
    scanText("int nlprintf(unsigned msgNum, ...);\n"
             "// nlprintf(999) in a comment\n"
             "x = nlprintf(500, name, f(a, b));\n"
             "nlsprintf(buf, 501);\n"
             "nlMessage(500, buf, \"lit\", \"wrong\");\n"
             "TRNLSLOG(TR_GENERAL, 502, x);\n"
             "trNlsTracePoint(__FILE_NAME__, __LINE__, TR_NLS, 501, 7);\n"
             "mynlprintf(503);\n"
             "nlfprintf(stderr, MSG_FIVE, \"lit\");\n"
             "nlprintf(MSG_UNKNOWN);\n", "t.cpp", &calls, {{"MSG_FIVE", 500}});
    ASSERT_EQ(calls.size(), 7u);
    // Calls are listed function by function in table order, not by line, so this one is searched
    // for; calls[0] below is the first nlprintf call.
    auto named = std::find_if(calls.begin(), calls.end(), [](const Call& c) { return c.fn == "nlfprintf"; });
    ASSERT_NE(named, calls.end());
    EXPECT_EQ(named->number, 500u);
    EXPECT_EQ(named->name, "MSG_FIVE");
    EXPECT_EQ(calls[0].name, "");
    auto bad = checkCalls(calls, cat);
    std::string all;
    for (const auto& b : bad) all += b + "\n";
    EXPECT_EQ(bad.size(), 5u) << all;
    for (const char* want : {"t.cpp:5: insert 2 of message 500", "t.cpp:6: message 502 is not catalogued",
                             "t.cpp:7: trNlsTracePoint(501) passes 1 inserts",
                             "t.cpp:9: nlfprintf(500) passes 1 inserts", "t.cpp:10: message MSG_UNKNOWN is not catalogued"})
        EXPECT_NE(all.find(want), std::string::npos) << want;
}

TEST(Catalogue, EveryMessageHasAName)
{
    // Collected into one string so that a failure lists every unnamed message at once.
    std::string unnamed;
    for (const auto& [number, c] : readCatalogues())
        if (c.name.empty()) unnamed += c.where + ": message " + std::to_string(number) + "\n";
    EXPECT_EQ(unnamed, "");
}

TEST(Catalogue, EveryMessageTheCodeUsesIsCataloguedAndFitsAndNamed)
{
    auto cat = readCatalogues();
    // Turns the catalogue round so that scanText can resolve a name to its number.
    std::map<std::string, unsigned> names;
    for (const auto& [number, c] : cat)
        if (!c.name.empty()) names[c.name] = number;
    std::vector<Call> calls;
    for (const std::string& file : zqtCodeFiles())
        scanText(zqtReadFile(std::string(ZQ_SOURCE_DIR) + "/" + file), file, &calls, names);
    std::string report, numbered;
    for (const auto& line : checkCalls(calls, cat)) report += line + "\n";
    // Covers the functions whose inserts are not counted too: a bare number fails even when the
    // message exists and its inserts fit.
    for (const Call& c : calls)
        if (c.name.empty()) numbered += c.where + ": " + c.fn + "(" + std::to_string(c.number) + ")\n";
    EXPECT_TRUE(report.empty()) << report;
    EXPECT_EQ(numbered, "") << "calls that name a message by its number";
    // Both checks would also pass if the scan found no calls, so the count is put in the test's
    // XML report.
    RecordProperty("calls", (int)calls.size());
}

}   // namespace
