// mkmsgrepo: compiles the text message catalogues (messages/*.msgs, format
// in docs/messages.md) into the binary message repository and writes the
// table of message signatures that the client library checks stored
// messages against, and the header of the messages' names. Refuses
// duplicate numbers and names and malformed lines; on any error it writes
// nothing.
//
//   mkmsgrepo -o zqcameng.txt -s msgsignatures.cpp -m msgnames.h [-d N] [-t N] [-n N] file.msgs...
#include "runtime/msgfile.h"
#include "runtime/msgform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    unsigned    number = 0;
    std::string name;        // MSG_..., or empty
    int         severity = 0;
    std::string response;
    std::string stored;      // the message text as the repository holds it
    std::string signature;
    std::string where;       // file:line
};

int errors = 0;

void fail(const std::string& where, const std::string& what)
{
    fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
    ++errors;
}

bool parseNumber(const std::string& s, unsigned long lo, unsigned long hi, unsigned long* out)
{
    if (s.empty() || s.size() > 6) return false;
    for (char c : s) if (c < '0' || c > '9') return false;
    unsigned long v = strtoul(s.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Next blank-separated word of line from *at.
std::string word(const std::string& line, size_t* at)
{
    size_t i = line.find_first_not_of(" \t", *at);
    if (i == std::string::npos) { *at = line.size(); return ""; }
    size_t j = line.find_first_of(" \t", i);
    if (j == std::string::npos) j = line.size();
    *at = j;
    return line.substr(i, j - i);
}

bool unescape(const std::string& in, std::string* out, std::string* why)
{
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') { out->push_back(in[i]); continue; }
        if (++i >= in.size()) { *why = "text ends with a lone backslash"; return false; }
        switch (in[i]) {
        case 'n':  out->push_back('\n'); break;
        case 't':  out->push_back('\t'); break;
        case 's':  out->push_back(' '); break;
        case '\\': out->push_back('\\'); break;
        default:   *why = std::string("unknown escape \\") + in[i]; return false;
        }
    }
    return true;
}

// Plain form: the text is its own printf format.
bool compilePlain(const std::string& text, Entry* e, std::string* why)
{
    char sig[NL_MAX_SIGNATURE];
    int rc = nlPlainSignature(text.data(), text.size(), sig);
    if (rc != NL_FORM_OK) { *why = nlFormErrorText(rc); return false; }
    e->stored = text;
    e->signature = sig;
    return true;
}

// Ordered form: every conversion "%N$..." names the argument that fills it;
// "%N$*d" and "%N$*.*s" take their stars from the same argument, before it.
bool compileOrdered(const std::string& text, Entry* e, std::string* why)
{
    struct Ins { int arg; int stars; int kind; std::string format; };
    std::vector<Ins> inserts;
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') { pieces.back().push_back(text[i]); continue; }
        if (i + 1 < text.size() && text[i + 1] == '%') { pieces.back().push_back('%'); ++i; continue; }
        NlConversion c;
        int rc = nlParseConversion(text.data(), text.size(), i, true, &c);
        if (rc != NL_FORM_OK) { *why = nlFormErrorText(rc); return false; }
        if (c.position == 0) { *why = "every conversion of an ordered message needs its N$"; return false; }
        char cls = nlConversionClass(c);
        int kind;
        if (cls == NL_ARG_STRING) kind = NL_KIND_STRING;
        else if (cls == NL_ARG_DOUBLE) kind = NL_KIND_DOUBLE;
        else if (cls == NL_ARG_INT) kind = strchr("dic", c.letter) ? NL_KIND_SIGNED : NL_KIND_UNSIGNED;
        else { *why = std::string("an ordered message takes no %") + c.letter +
                      " of that width (use a plain message)"; return false; }
        // The insert's own format: the conversion without its "N$".
        std::string conv = text.substr(c.start, c.end - c.start);
        size_t dollar = conv.find('$');
        inserts.push_back({c.position, c.stars, kind, "%" + conv.substr(dollar + 1)});
        pieces.emplace_back();
        i = c.end - 1;
    }
    int n = (int)inserts.size();
    if (n > NL_MAX_INSERTS) { *why = "more than 15 inserts"; return false; }
    std::vector<int> order(n, -1);
    for (int p = 0; p < n; ++p) {
        int a = inserts[p].arg - 1;
        if (a >= n) { *why = "argument numbers must run from 1 to the number of inserts"; return false; }
        if (order[a] >= 0) { *why = "an argument is used twice"; return false; }
        order[a] = p;
    }
    std::string s;
    s.push_back('\0');
    s.push_back((char)n);
    for (int a = 0; a < n; ++a) s.push_back((char)order[a]);
    for (const Ins& ins : inserts) {
        s.push_back((char)ins.stars);
        s.push_back((char)ins.kind);
        s += ins.format;
        s.push_back('\0');
    }
    for (const std::string& p : pieces) {
        if (p.find('\0') != std::string::npos) { *why = "zero byte in the text"; return false; }
        s += p;
        s.push_back('\0');
    }
    NlOrderedForm f;
    int rc = nlDecodeOrdered(s.data(), s.size(), &f);
    if (rc != NL_FORM_OK) { *why = nlFormErrorText(rc); return false; }
    char sig[NL_MAX_SIGNATURE];
    nlOrderedSignature(f, sig);
    e->stored = s;
    e->signature = sig;
    return true;
}

// Where each name was given, over all catalogues.
std::map<std::string, std::string> names;

void readCatalogue(const char* path, std::map<unsigned, Entry>* entries)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) { fail(path, std::string("cannot read: ") + strerror(errno)); return; }
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        std::string where = std::string(path) + ":" + std::to_string(lineNo);
        while (!line.empty() && strchr(" \t\r", line.back())) line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;

        size_t at = 0;
        std::string num = word(line, &at);
        // The name is optional: the only field that is more than one letter here.
        size_t afterNumber = at;
        std::string name = word(line, &at);
        if (name.size() <= 1) {
            name.clear();
            at = afterNumber;
        }
        std::string sev = word(line, &at);
        std::string resp = word(line, &at), form = word(line, &at);
        size_t textAt = line.find_first_not_of(" \t", at);
        std::string raw = textAt == std::string::npos ? "" : line.substr(textAt);

        Entry e;
        e.where = where;
        unsigned long v;
        if (!parseNumber(num, 1, NLF_MAX_NUMBER, &v)) { fail(where, "number must be 1 to 65535"); continue; }
        e.number = (unsigned)v;
        if (!name.empty()) {
            bool ok = name.size() > 4 && name.compare(0, 4, "MSG_") == 0;
            for (char c : name) ok = ok && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
            if (!ok) { fail(where, "a name is MSG_ and capital letters, digits and underscores"); continue; }
            e.name = name;
        }
        const char* letter = sev.size() == 1 ? strchr("ZTRKIWES", sev[0]) : nullptr;
        if (!letter || !*letter) { fail(where, "severity must be one of Z T R K I W E S"); continue; }
        e.severity = (int)(letter - "ZTRKIWES");
        if (resp != "-") {
            if (resp.empty() || resp.size() > NLF_MAX_RESPONSE) { fail(where, "responses: 1 to 7 characters or -"); continue; }
            e.response = resp;
        }
        if (form != "plain" && form != "ordered") { fail(where, "form must be plain or ordered"); continue; }
        std::string text, why;
        if (!unescape(raw, &text, &why)) { fail(where, why); continue; }
        if (text.empty()) { fail(where, "empty text"); continue; }
        bool ok = form == "plain" ? compilePlain(text, &e, &why) : compileOrdered(text, &e, &why);
        if (!ok) { fail(where, why); continue; }
        size_t assembled = e.stored.size() + 1 + (e.severity >= NLF_FIRST_ID_SEVERITY ? NL_ID_LEN : 0);
        if (assembled > (size_t)NL_MSGBUF_LEN) { fail(where, "text longer than the message buffer"); continue; }

        auto old = entries->find(e.number);
        if (old != entries->end()) {
            fail(where, "message " + std::to_string(e.number) + " already defined at " + old->second.where);
            continue;
        }
        auto named = names.find(e.name);
        if (!e.name.empty() && named != names.end()) {
            fail(where, "name " + e.name + " already given at " + named->second);
            continue;
        }
        if (!e.name.empty()) names[e.name] = where;
        (*entries)[e.number] = e;
    }
}

void put16(std::string* s, size_t at, unsigned v)
{
    (*s)[at] = (char)(v & 0xFF);
    (*s)[at + 1] = (char)((v >> 8) & 0xFF);
}

bool buildRepository(const std::map<unsigned, Entry>& entries, int dateFmt, int timeFmt,
                     int numberFmt, std::string* out)
{
    size_t indexEnd = NLF_INDEX_AT + 2 * (size_t)NLF_MAX_NUMBER;
    size_t firstRecord = (indexEnd + NLF_BLOCK_LEN - 1) / NLF_BLOCK_LEN * NLF_BLOCK_LEN;
    std::string f(firstRecord, '\0');
    uint32_t ctl = NLF_CONTROL;
    for (int i = 0; i < 4; ++i) f[i] = (char)((ctl >> (8 * i)) & 0xFF);
    f[NLF_DATE_FMT_AT] = (char)dateFmt;
    f[NLF_TIME_FMT_AT] = (char)timeFmt;
    f[NLF_NUMBER_FMT_AT] = (char)numberFmt;

    for (const auto& [number, e] : entries) {
        size_t record = f.size() / NLF_BLOCK_LEN + 1;
        if (record > NLF_MAX_RECORD) { fail(e.where, "repository is full (16-bit record numbers)"); return false; }
        put16(&f, NLF_INDEX_AT + 2 * (number - 1), (unsigned)record);
        size_t done = 0;
        bool first = true;
        while (done < e.stored.size()) {
            size_t len = std::min<size_t>(NLF_SEG_MAX_TEXT, e.stored.size() - done);
            bool more = done + len < e.stored.size();
            size_t resp = first ? e.response.size() : 0;
            unsigned hdr = (unsigned)len | (unsigned)(resp << NLF_SEG_RESP_SHIFT) |
                           ((unsigned)e.severity << NLF_SEG_SEV_SHIFT) | (more ? NLF_SEG_MORE : 0);
            size_t at = f.size();
            f.append(2, '\0');
            put16(&f, at, hdr);
            if (resp) f += e.response;
            f.append(e.stored, done, len);
            done += len;
            first = false;
        }
        f.append((NLF_BLOCK_LEN - f.size() % NLF_BLOCK_LEN) % NLF_BLOCK_LEN, '\0');
    }
    *out = f;
    return true;
}

std::string signatureSource(const std::map<unsigned, Entry>& entries)
{
    std::ostringstream s;
    s << "// Generated by mkmsgrepo from the message catalogues; do not edit.\n"
         "#include \"runtime/msgform.h\"\n\n"
         "extern const NlMsgSignature nlCatalogueSignatures[] = {\n";
    for (const auto& [number, e] : entries)
        s << "    {" << number << ", \"" << e.signature << "\"},\n";
    if (entries.empty()) s << "    {0, \"\"},\n";
    s << "};\nextern const unsigned nlCatalogueSignatureCount = " << entries.size() << ";\n";
    return s.str();
}

std::string namesHeader(const std::map<unsigned, Entry>& entries)
{
    std::ostringstream s;
    s << "// Generated by mkmsgrepo from the message catalogues; do not edit. The\n"
         "// names of the messages, for the calls of the message family.\n"
         "#pragma once\n\n";
    for (const auto& [number, e] : entries)
        if (!e.name.empty()) s << "constexpr int " << e.name << " = " << number << ";\n";
    return s.str();
}

// The header is rewritten only when a name changed, so that a new text
// does not rebuild every source that names messages.
bool sameContent(const std::string& path, const std::string& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream now;
    now << in.rdbuf();
    return now.str() == data;
}

bool writeFile(const std::string& path, const std::string& data)
{
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) { fail(path, strerror(errno)); return false; }
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        fail(path, "cannot write");
        remove(tmp.c_str());
        return false;
    }
    return true;
}

int usage()
{
    fprintf(stderr, "usage: mkmsgrepo -o repository -s signatures.cpp -m names.h [-d 1-5] [-t 1-4] [-n 1-6] "
                    "catalogue...\n");
    return 2;
}

}   // namespace

int main(int argc, char** argv)
{
    std::string repoPath, sigPath, namesPath;
    unsigned long dateFmt = 1, timeFmt = 1, numberFmt = 1;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool takes = a == "-o" || a == "-s" || a == "-m" || a == "-d" || a == "-t" || a == "-n";
        if (takes && i + 1 >= argc) return usage();
        if (a == "-o") repoPath = argv[++i];
        else if (a == "-s") sigPath = argv[++i];
        else if (a == "-m") namesPath = argv[++i];
        else if (a == "-d") { if (!parseNumber(argv[++i], 1, 5, &dateFmt)) return usage(); }
        else if (a == "-t") { if (!parseNumber(argv[++i], 1, 4, &timeFmt)) return usage(); }
        else if (a == "-n") { if (!parseNumber(argv[++i], 1, 6, &numberFmt)) return usage(); }
        else if (!a.empty() && a[0] == '-') return usage();
        else files.push_back(argv[i]);
    }
    if (repoPath.empty() || files.empty()) return usage();

    std::map<unsigned, Entry> entries;
    for (const char* f : files) readCatalogue(f, &entries);
    if (errors) return 1;
    std::string repo;
    if (!buildRepository(entries, (int)dateFmt, (int)timeFmt, (int)numberFmt, &repo)) return 1;
    if (!writeFile(repoPath, repo)) return 1;
    if (!sigPath.empty() && !writeFile(sigPath, signatureSource(entries))) return 1;
    if (!namesPath.empty()) {
        std::string header = namesHeader(entries);
        if (!sameContent(namesPath, header) && !writeFile(namesPath, header)) return 1;
    }
    return 0;
}
