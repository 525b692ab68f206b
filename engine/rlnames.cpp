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

std::string canonical(const std::string& path, char d)
{
    std::string canon = path;
    canon.push_back('\0');
    DoCanon(canon.data(), d);
    canon.resize(strlen(canon.c_str()));
    return canon;
}

std::string trimmedBase(const char* base, char d)
{
    std::string b = base ? base : "";
    while (b.size() > 1 && b.back() == d) b.pop_back();
    return b;
}

// Whether canon (never empty) lies at or below the trimmed base b.
template <typename At>
bool atOrBelow(const std::string& b, char d, size_t size, At at)
{
    if (b.empty() || (b.size() == 1 && b[0] == d)) return at(0) == d;
    if (size < b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (at(i) != b[i]) return false;
    return size == b.size() || at(b.size()) == d;
}

} // namespace

bool rlServerNameSafe(const char* hl, const char* ll, char delimiter)
{
    return components(hl, delimiter, false) && components(ll, delimiter, true);
}

bool rlWithin(const char* full, const char* base, char delimiter)
{
    const std::string canon = canonical(full ? full : "", delimiter), b = trimmedBase(base, delimiter);
    if (canon.empty()) return false;
    return atOrBelow(b, delimiter, canon.size(), [&](size_t i) { return canon[i]; });
}

void rlWithinSetBase(RlWithinBase* w, const char* base, char delimiter)
{
    w->base = trimmedBase(base, delimiter);
    w->delimiter = delimiter;
    w->folderKnown = false;
}

bool rlWithinBase(RlWithinBase* w, const std::string& fs, const std::string& hl, const std::string& ll)
{
    const char d = w->delimiter;
    // A name of one proper component adds just itself to its folder's
    // canonical form, whatever the folder holds; anything else is
    // made canonical whole.
    if (!components(ll.c_str(), d, true)) return rlWithin((fs + hl + ll).c_str(), w->base.c_str(), d);
    if (!w->folderKnown || w->folderFs != fs || w->folderHl != hl) {
        // The folder with a component after it, that component taken off again.
        std::string canon = canonical(fs + hl + d + (d == 'x' ? 'y' : 'x'), d);
        canon.pop_back();
        w->canonFolder = std::move(canon);
        w->folderFs = fs;
        w->folderHl = hl;
        w->folderKnown = true;
    }
    const std::string& f = w->canonFolder;
    const char* c = ll.c_str() + 1;   // past its delimiter
    return atOrBelow(w->base, d, f.size() + ll.size() - 1,
                     [&](size_t i) { return i < f.size() ? f[i] : c[i - f.size()]; });
}
