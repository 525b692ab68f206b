// Captures what a call reports, through the real error log and trace: for
// the call the error log is a scratch file and the trace goes to another,
// without line prefixes. A report that reached both counts once, and a line
// that renders a catalogued message is named "message <number>".
#include "tests/support/reports.h"
#include "runtime/msgrepo.h"
#include "runtime/options/opttypes.h"
#include "runtime/trace.h"
#include "tests/support/msgfixture.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <fnmatch.h>
#include <unistd.h>

bool ZqtReports::has(const std::string& line) const
{
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

bool ZqtReports::hasMessage(unsigned number) const
{
    return has("message " + std::to_string(number));
}

std::string ZqtReports::text() const
{
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

// Drops a leading "%-10s(%4u): " (source file and line).
static std::string withoutPrefix(const std::string& line)
{
    size_t open = line.find('(');
    size_t close = line.find("): ");
    if (open == std::string::npos || close == std::string::npos || close < open) return line;
    if (line.find_first_of(" \t") < line.find_last_not_of(' ', open - 1)) return line;
    for (size_t i = open + 1; i < close; ++i)
        if (line[i] != ' ' && (line[i] < '0' || line[i] > '9')) return line;
    return line.substr(close + 3);
}

// One catalogued message as an fnmatch pattern of the line it renders
// (conversions become "*"), with the number of literal characters in it.
struct MessagePattern {
    unsigned    number;
    std::string pattern;
    size_t      literal;
};

static std::string unescape(const std::string& t)
{
    std::string o;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\' && i + 1 < t.size()) {
            char c = t[++i];
            o += c == 'n' ? '\n' : c == 't' ? '\t' : c == 's' ? ' ' : c;
        } else o += t[i];
    }
    return o;
}

// Read from the catalogues themselves (never through the heap under test,
// which a test may have damaged on purpose), once.
static const std::vector<MessagePattern>& patterns()
{
    static std::vector<MessagePattern> all;
    static bool made = false;
    if (made) return all;
    made = true;
    for (const auto& e : std::filesystem::directory_iterator(std::string(ZQ_SOURCE_DIR) + "/messages")) {
        if (e.path().extension() != ".msgs") continue;
        std::istringstream in(zqtReadFile(e.path().string()));
        for (std::string line; std::getline(in, line);) {
            std::istringstream ls(line);
            unsigned n = 0;
            std::string sev, resp, form, rest;
            if (!(ls >> n >> sev) || line[0] == '#') continue;
            if (sev.size() > 1 && !(ls >> sev)) continue;   // the name comes before the severity
            if (!(ls >> resp >> form)) continue;
            std::getline(ls, rest);
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
            std::string text = unescape(rest.substr(rest.find_first_not_of(" \t") == std::string::npos
                                                        ? rest.size() : rest.find_first_not_of(" \t")));
            MessagePattern m{n, "", 0};
            int severity = (int)(strchr("ZTRKIWES", sev[0]) - "ZTRKIWES");
            char id[16] = "";
            if (severity >= 3) snprintf(id, sizeof id, "QEL%04u%c ", n % 10000, sev[0]);
            std::string full = id + text;
            for (size_t i = 0; i < full.size(); ++i) {
                char c = full[i];
                if (c == '%' && i + 1 < full.size() && full[i + 1] == '%') { m.pattern += '%'; ++m.literal; ++i; continue; }
                if (c == '%') {
                    size_t j = i + 1;
                    while (j < full.size() && !strchr("cdeEfgGiopsuxX", full[j])) ++j;
                    m.pattern += '*';
                    i = j;
                    continue;
                }
                if (strchr("*?[\\", c)) m.pattern += '\\';
                m.pattern += c;
                ++m.literal;
            }
            while (!m.pattern.empty() && m.pattern.back() == '\n') { m.pattern.pop_back(); --m.literal; }
            if (m.pattern.find('\n') == std::string::npos) all.push_back(m);
        }
    }
    return all;
}

// "message <number>" for a line that renders a catalogued message (the most
// specific one), else the line itself.
static std::string asMessage(const std::string& line)
{
    unsigned best = 0;
    size_t bestLiteral = 3;                 // a pattern of almost nothing names nothing
    for (const MessagePattern& m : patterns())
        if (m.literal > bestLiteral && fnmatch(m.pattern.c_str(), line.c_str(), 0) == 0) {
            best = m.number;
            bestLiteral = m.literal;
        }
    return best ? "message " + std::to_string(best) : line;
}

static std::vector<std::string> splitLines(const std::string& text, bool stamped)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        if (stamped) {                      // "date time " of the error log
            size_t first = line.find(' ');
            size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
            line = second == std::string::npos ? line : line.substr(second + 1);
        }
        line = withoutPrefix(line);
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

ZqtReports zqtCaptureReports(const std::function<void()>& call)
{
    // Whatever this makes it takes down again, so that heap tests find the
    // heap as they left it; the trace flags survive.
    TempDir dir;
    unsigned char flags[TR_CLASS_COUNT];
    memcpy(flags, Trace, sizeof flags);
    // Without an option object, a stand-in that holds only a record (a real
    // one would come from the heap).
    static clientOptions record{};
    static optionObject standIn{};
    optionObject* objWas = optionObjectP;
    bool ownRecord = !optGetThreadOptionP();
    if (ownRecord) {
        record = clientOptions{};
        record.errorLogRetDays = 10000;
        standIn = optionObject{};
        standIn.options = &record;
        optionObjectP = &standIn;
    }
    bool ownMessages = !nlPriv();
    std::string oldLog;
    bool hadLog = false;
    if (ownMessages) {
        newNlsGlobalObject(nullptr);
        nlinit(zqtBuiltRepository().c_str(), 10, nullptr);
    } else if (nlPriv()->errorLogName) {
        oldLog = nlPriv()->errorLogName;
        hadLog = true;
    }
    nlResetErrorLogName(dir.file("zqverror.log").c_str());
    bool ownTrace = !isTraceInitialized();
    if (ownTrace) new_TraceObject();
    memcpy(Trace, flags, sizeof flags);

    TraceObject* t = getGlobalTraceObject();
    TraceObject saved = *t;
    const int quiet[] = {TR_PREFIX, TR_TIMESTAMP, TR_PID, TR_TID};
    for (int c : quiet) Trace[c] = 0;
    FILE* sink = fopen(dir.file("trace").c_str(), "w+");
    t->stream = sink;
    t->wrap = 0;
    t->consoleMode = 0;
    t->active = 1;
    t->fileName[0] = '\0';

    call();

    fflush(sink);
    if (getGlobalTraceObject() == t) *t = saved;
    fclose(sink);
    for (int c : quiet) Trace[c] = flags[c];

    ZqtReports r;
    std::vector<std::string> traced = splitLines(zqtReadFile(dir.file("trace")), false);
    std::vector<std::string> logged = splitLines(zqtReadFile(dir.file("zqverror.log")), true);
    r.lines = traced;
    for (const std::string& l : logged) {
        auto it = std::find(traced.begin(), traced.end(), l);
        if (it != traced.end()) traced.erase(it);   // reached both: once
        else r.lines.push_back(l);
    }
    for (std::string& l : r.lines) l = asMessage(l);

    memcpy(flags, Trace, sizeof flags);
    if (ownTrace) delete_TraceObject();
    if (ownMessages) destroyNlsGlobalObject();
    else if (hadLog) nlResetErrorLogName(oldLog.c_str());
    else if (NlsInstanceData* p = nlPriv()) p->errorLogName = nullptr;
    if (ownRecord) optionObjectP = objWas;
    memcpy(Trace, flags, sizeof flags);
    return r;
}
