// Trace classes and aggregates by name: trEnable resolves a list of class
// and aggregate names (a leading minus switches one off), trStatus prints
// the classes' states and trQuery writes them as trace lines.
#include "runtime/trace.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// Switches entries of the shared Trace array on and off by name and reports their state. A list
// goes through trEnable into resolve, which upper-cases each token, tries it as ALL, then as an
// aggregate whose own list it resolves recursively, then as a single class. Tokens take effect
// from left to right, so a later one overrides an earlier one. trEnable then derives the
// communication flag from the resulting array. trStatus and trQuery only read the array and turn
// codes back into names, the first as messages, the second as trace output. The guard declared
// here puts errno back when each of the three public calls returns.
struct KeepErrno {
    int saved = errno;
    ~KeepErrno() { errno = saved; }
};

struct ClassRow { const char* name; int code; bool comm; };

const ClassRow ClassTable[] = {
    {"ADMIN", TR_ADMIN, false}, {"API", TR_API, false}, {"AUDIT", TR_AUDIT, false},
    {"COMM", TR_COMM, true}, {"COMMDETAIL", TR_COMMDETAIL, true}, {"COMMFULL", TR_COMMFULL, true},
    {"COMPRESS", TR_COMPRESS, false}, {"CONFIG", TR_CONFIG, false}, {"DIRDETAIL", TR_DIRDETAIL, false},
    {"DIROPS", TR_DIROPS, false}, {"ENTER", TR_ENTER, false}, {"ERROR", TR_ERROR, false},
    {"EXIT", TR_EXIT, false}, {"FILELISTS", TR_FILELISTS, false}, {"FILEOPS", TR_FILEOPS, false},
    {"FIOATTRIBS", TR_FIOATTRIBS, false}, {"FS", TR_FS, false}, {"GENERAL", TR_GENERAL, false},
    {"INCR", TR_INCR, false}, {"INSTR", TR_INSTR, false}, {"INSTR_CLIENT", TR_INSTR_CLIENT, false},
    {"INSTR_VERBOSE", TR_INSTR_VERBOSE, false}, {"INSTR_CLIENT_DETAIL", TR_INSTR_CLIENT_DETAIL, false},
    {"LINK", TR_LINK, false}, {"MEMDETAIL", TR_MEMDETAIL, false}, {"MEMORY", TR_MEMORY, false},
    {"MESSAGES", TR_MESSAGES, false}, {"NLS", TR_NLS, false}, {"NTREGISTRY", TR_NTREGISTRY, false},
    {"PID", TR_PID, false}, {"POLICY", TR_POLICY, false}, {"PREFIX", TR_PREFIX, false},
    {"SESSION", TR_SESSION, false}, {"SESSVERB", TR_SESSVERB, false}, {"SM", TR_SM, false},
    {"SMSDEBUG", TR_SMSDEBUG, false}, {"SMVERBOSE", TR_SMVERBOSE, false}, {"TIMESTAMP", TR_TIMESTAMP, false},
    {"TRUSTED", TR_TRUSTED, false}, {"TXN", TR_TXN, false}, {"VERBADMIN", TR_VERBADMIN, false},
    {"VERBINFO", TR_VERBINFO, false}, {"WINUAETRAP", TR_WINUAETRAP, false}, {"INSTR_API", TR_INSTR_API, false},
    {"FSPS", TR_FSPS, false}, {"TEST", TR_TEST, false}, {"STATS", TR_STATS, false},
    {"CONFIRM", TR_CONFIRM, false}, {"EVENT", TR_EVENT, false}, {"SMLOG", TR_SMLOG, false},
    {"DMI", TR_DMI, false}, {"THREAD", TR_THREAD, false}, {"95REGISTRY", TR_95REGISTRY, false},
    {"EVENTLOG", TR_EVENTLOG, false}, {"TID", TR_TID, false}, {"DFS", TR_DFS, false},
    {"API_DETAIL", TR_API_DETAIL, false},
};

// Codes 0, 1 and 12: another platform's terminal-link classes, without names;
// nothing here tests them, but they count as communication classes.
const int TerminalLinkCodes[] = {0, 1, 12};

struct AggrRow { const char* name; const char* list; };

// "#TL" stands for the three terminal-link codes.
const AggrRow AggrTable[] = {
    {"ALLCOMM", "COMM #TL"},
    {"ALLSESS", "SESSION VERBINFO SESSVERB VERBADMIN"},
    {"ALLFILE", "DIROPS FILEOPS FIOATTRIBS"},
    {"ALLBACK", "INCR TXN POLICY"},
    {"ALLPROC", "ALLBACK ALLFILE ALLSESS"},
    {"NETOS", "SMSDEBUG"},
    {"SERVICE", "ALL -NLS -COMMDETAIL -COMMFULL -DIRDETAIL -MEMORY -MEMDETAIL"},
    {"DEVELOP", "SERVICE -TIMESTAMP"},
    {"OPTIONS", "CONFIG"},
    {"PERFORM", "CONFIG STATS INSTR_CLIENT_DETAIL"},
};

constexpr int NAME_MAX_LEN = 64;

const char* className(int code)
{
    // A linear search, where null means that the code has no row; callers must supply a substitute
    // text before printing.
    for (const ClassRow& r : ClassTable) if (r.code == code) return r.name;
    return nullptr;
}

// Resolves a blank-separated list with a value; false at an unknown name
// (told with message 1823), which ends the list.
bool resolve(const char* list, unsigned char value, int depth)
{
    const char* p = list;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        // The length runs to the next separator or the terminator. Separators were skipped just
        // before, so a length of 0 can only mean the end of the string.
        size_t n = strcspn(p, " \t,");
        if (n == 0) return true;                     // an empty token ends the list
        char token[NAME_MAX_LEN];
        // An overlong token is cut to 63 characters for the comparison, but p still advances by
        // the full length, so its tail is not read as another name.
        size_t k = n < sizeof token - 1 ? n : sizeof token - 1;
        for (size_t i = 0; i < k; ++i) token[i] = (char)toupper((unsigned char)p[i]);
        token[k] = '\0';
        p += n;
        const char* name = token;
        unsigned char v = value;
        // The sign sets v to 0, it does not invert it. In "-SERVICE" the inner "-NLS" therefore
        // also writes 0, and NLS is not switched on by a double minus.
        if (*name == '-') { ++name; v = 0; }

        if (strcmp(name, "ALL") == 0) {
            // TIMESTAMP and PREFIX shape the output lines, so ALL and -ALL leave them as they are;
            // they change only when named themselves.
            for (const ClassRow& r : ClassTable)
                if (r.code != TR_TIMESTAMP && r.code != TR_PREFIX) Trace[r.code] = v;
            // These four end up off even after a plain ALL. To have one of them on, name it after
            // ALL, as in "ALL INSTR".
            Trace[TR_INSTR] = Trace[TR_INSTR_CLIENT] = Trace[TR_INSTR_VERBOSE] = Trace[TR_INSTR_CLIENT_DETAIL] = 0;
            continue;
        }
        // Accepted only inside an aggregate's list. At depth 0 the same token falls through to the
        // lookups and is reported as unknown.
        if (strcmp(name, "#TL") == 0 && depth > 0) {
            for (int c : TerminalLinkCodes) Trace[c] = v;
            continue;
        }
        const AggrRow* ag = nullptr;
        // Aggregates may name other aggregates: ALLPROC reaches INCR through ALLBACK at depth 2.
        // The table must stay free of cycles, because depth does not limit the recursion.
        for (const AggrRow& a : AggrTable) if (strcmp(a.name, name) == 0) ag = &a;
        if (ag) {
            // A negated aggregate switches its whole list off.
            if (!resolve(ag->list, v, depth + 1)) return false;
            continue;
        }
        const ClassRow* row = nullptr;
        for (const ClassRow& r : ClassTable) if (strcmp(r.name, name) == 0) row = &r;
        if (!row) {
            // The name is shown upper-cased and without its minus. Classes set by earlier tokens
            // keep their new values; nothing is rolled back.
            nlprintf(MSG_TRACE_CLASS_AGGREGATE_NOT_KNOWN, name);
            return false;
        }
        Trace[row->code] = v;
    }
}

}   // namespace

int trEnable(const char* list)
{
    KeepErrno keep;
    TraceObject* t = traceObj;
    // The defaults are set before the list is resolved, so that a first list such as "DEVELOP" or
    // "-TIMESTAMP" can still switch the time stamp off.
    if (t && t->firstEnable) {
        Trace[TR_TIMESTAMP] = Trace[TR_PREFIX] = 1;
        t->firstEnable = 0;
    }
    bool ok = resolve(list ? list : "", 1, 0);
    if (t) {
        // Computed from the whole array rather than from the list: after "-COMM" the flag stays 1
        // while COMMDETAIL is still on. This block also runs when resolve failed, since part of
        // the list may have taken effect.
        int comm = 0;
        for (const ClassRow& r : ClassTable) if (r.comm && Trace[r.code]) comm = 1;
        for (int c : TerminalLinkCodes) if (Trace[c]) comm = 1;
        t->commTracing = comm;
        ++t->seqNum;
        t->active = 1;
    }
    return ok ? 0 : -1;
}

int trStatus(int kind)
{
    KeepErrno keep;
    if (kind != TR_STATUS_ON && kind != TR_STATUS_OFF && kind != TR_STATUS_ALL) return -1;
    // The kind was checked above, so the last choice can only be the heading for all classes.
    nlprintf(kind == TR_STATUS_ON ? 11230 : kind == TR_STATUS_OFF ? 11231 : 11232);
    int shown = 0;
    char line[NAME_MAX_LEN + 16];
    for (int code = 0; code < TR_CLASS_COUNT; ++code) {
        const char* name = className(code);
        if (!name) name = "UNKNOWN";                // a code without a table row
        bool on = Trace[code] != 0;
        if (kind == TR_STATUS_ALL) {
            nlprintf(on ? MSG_11233 : MSG_OFF, name);
            // Two classes share a line: an even count is followed by blanks, an odd one by a
            // newline.
            nlShowText(0, shown++ % 2 == 0 ? "        " : "\n");
        } else if (on == (kind == TR_STATUS_ON)) {
            snprintf(line, sizeof line, "          %s\n", name);
            nlShowText(0, line);
        }
    }
    if (kind == TR_STATUS_ALL) nlShowText(0, "\n");
    return 0;
}

void trQuery()
{
    KeepErrno keep;
    TraceObject* t = traceObj;
    trNlsPrintf(__FILE_NAME__, __LINE__, MSG_TRACING_CLASSES);
    bool any = false;
    for (int code = 0; code < TR_CLASS_COUNT; ++code) {
        if (!Trace[code]) continue;
        const char* name = className(code);
        // The first name opens an indented line and later ones follow after a comma, giving "\n
        // API, ERROR".
        trPrint(any ? ", %s" : "\n  %s", name ? name : "UNKNOWN");
        any = true;
    }
    if (!any) {
        trNlsPrintf(__FILE_NAME__, __LINE__, MSG_NO_TRACE_CLASS);
        return;
    }
    trPrint("\n");
    // Without a trace object nothing is printed at all; testing t first keeps the later branches
    // from dereferencing null.
    if (!t || t->stream == stderr) trNlsPrintf(__FILE_NAME__, __LINE__, MSG_TRACE_OUTPUT_GOES_STANDARD_ERROR);
    else if (t->stream == stdout) trNlsPrintf(__FILE_NAME__, __LINE__, MSG_TRACE_OUTPUT_GOES_STANDARD_OUTPUT);
    else trNlsPrintf(__FILE_NAME__, __LINE__, MSG_TRACE_OUTPUT_GOES_FILE, t->fileName);
}
