// Canonical paths, the path tokenizer, UNC names and the growing array of
// parsed operands.
#include "fileaccess/opparse.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

// Tidies delimited paths in place and cuts text into parts. DoCanon splits on the delimiter, drops
// empty and . parts, lets .. remove the part before it and joins the rest, so /a/./b/../c/ becomes
// /a/c/; a .. with nothing before it vanishes, even in a relative path. parsePath walks through a
// path with a state the caller owns, parseUncName separates a server from a share, and
// getParsingSpace keeps room in a growing pointer array.
char* DoCanon(char* path, char d)
{
    if (!path || !*path) return path;
    size_t len = strlen(path);
    bool trailing = path[len - 1] == d;
    // One leading delimiter, or exactly two (a network name); more count as one.
    size_t lead = 0;
    if (path[0] == d) lead = (path[1] == d && path[2] != d) ? 2 : 1;
    std::vector<std::string> kept;
    size_t i = 0;
    while (i < len) {
        while (i < len && path[i] == d) i++;
        size_t start = i;
        while (i < len && path[i] != d) i++;
        std::string comp(path + start, i - start);
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(comp);
    }
    std::string out(lead, d);
    for (size_t k = 0; k < kept.size(); k++) {
        if (k) out += d;
        out += kept[k];
    }
    if (trailing && !kept.empty()) out += d;
    memcpy(path, out.c_str(), out.size() + 1);   // never longer than the input
    return path;
}

// A call with a path only loads it and returns null. Later calls with null return one part each,
// delimiter in front, so /a//b gives /a, /b and then null. The result lies in the state, and the
// next part overwrites it.
const char* parsePath(parsePathState* st, const char* path)
{
    if (!st) return nullptr;
    if (path) {
        snprintf(st->path, sizeof st->path, "%s", path);
        st->pos = 0;
        st->delim = st->path[0];
        return nullptr;
    }
    const char* p = st->path + st->pos;
    while (*p == st->delim && *p) p++;
    if (!*p) return nullptr;
    const char* end = strchr(p, st->delim);
    size_t n = end ? (size_t)(end - p) : strlen(p);
    st->out[0] = st->delim;
    memcpy(st->out + 1, p, n);
    st->out[n + 1] = '\0';
    st->pos = (size_t)(p - st->path) + n;
    TRACE(TR_DIRDETAIL, "parsePath: Returning '%s'\n", st->out);
    return st->out;
}

static bool isUncDelim(char c) { return c == '/' || c == '\\'; }

// Lowercases both names and cuts each to size - 1 characters. SRV/Vol/x gives srv, vol and rest at
// /x; without rest, the share takes everything after the server.
int parseUncName(const char* text, char* server, char* share, size_t size, const char** rest)
{
    if (!text || !server || !share || size == 0) return RC_INVALID_KEYWORD;
    const char* p = text;
    size_t n = 0;
    while (*p && !isUncDelim(*p)) {
        if (n + 1 < size) server[n++] = (char)tolower((unsigned char)*p);
        p++;
    }
    server[n] = '\0';
    if (*p) p++;
    n = 0;
    while (*p && !(rest && isUncDelim(*p))) {
        if (n + 1 < size) share[n++] = (char)tolower((unsigned char)*p);
        p++;
    }
    share[n] = '\0';
    if (rest) *rest = p;
    return RC_OK;
}

// Call this before adding an element; new slots are null. On failure the array has been freed and
// both counts are zero.
int getParsingSpace(char*** array, int* used, int* capacity)
{
    constexpr int STEP = 20;
    if (!*array || *capacity == 0) {
        *array = static_cast<char**>(ZQ_CALLOC(STEP, sizeof(char*)));
        if (!*array) {
            *used = 0;
            *capacity = 0;
            return RC_NO_MEMORY;
        }
        *capacity = STEP;
        return RC_OK;
    }
    if (*used < *capacity) return RC_OK;
    char** grown = static_cast<char**>(ZQ_REALLOC(*array, (long)(*capacity + STEP) * (long)sizeof(char*)));
    if (!grown) {
        ZQ_FREE(*array);
        *array = nullptr;
        *used = 0;
        *capacity = 0;
        return RC_NO_MEMORY;
    }
    memset(grown + *capacity, 0, STEP * sizeof(char*));
    *array = grown;
    *capacity += STEP;
    return RC_OK;
}
