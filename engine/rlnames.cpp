// Checks of object names that came from the server.
#include "engine/rlnames.h"

#include "fileaccess/opparse.h"

#include <cstring>
#include <string>

namespace {

// Components of text, each led by the delimiter; at most one when single.
bool components(const char* text, char d, bool single)
{
    // An empty path is accepted but an empty name is not, because single is set for ll alone.
    if (!text || !*text) return !single;
    if (*text != d) return false;
    int count = 0;
    const char* p = text;
    while (*p) {
        const char* start = ++p;   // past the delimiter
        while (*p && *p != d) ++p;
        size_t n = size_t(p - start);
        // A zero length catches both "/a//b" and a trailing delimiter as in "/a/", where the
        // component starts at the terminator.
        if (n == 0) return false;
        if ((n == 1 && start[0] == '.') || (n == 2 && start[0] == '.' && start[1] == '.')) return false;
        ++count;
    }
    return !single || count == 1;
}

} // namespace

bool rlServerNameSafe(const char* hl, const char* ll, char delimiter)
{
    return components(hl, delimiter, false) && components(ll, delimiter, true);
}

bool rlWithin(const char* full, const char* base, char delimiter)
{
    std::string f = full ? full : "", b = base ? base : "";
    std::string canon = f;
    canon.push_back('\0');
    // DoCanon works in place on a terminated buffer, hence the pushed zero; the string is then cut
    // to the length that remains.
    DoCanon(canon.data(), delimiter);
    canon.resize(strlen(canon.c_str()));
    while (b.size() > 1 && b.back() == delimiter) b.pop_back();
    if (b.empty() || b == std::string(1, delimiter)) return !canon.empty() && canon[0] == delimiter;
    if (canon.compare(0, b.size(), b) != 0) return false;
    // The character after the prefix must end a component: base "/a/b" accepts "/a/b/c" but
    // refuses "/a/bc".
    return canon.size() == b.size() || canon[b.size()] == delimiter;
}
