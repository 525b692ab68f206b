// Names from the server before anything is written under them: a path or
// name that could climb out of the destination is refused, and so is a
// destination reached through a symbolic link below the restore's root.
#include "engine/restcore.h"
#include "jur/psfile.h"
#include "runtime/retcodes.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Every component after a delimiter must be a real name.
bool componentsSound(const char* text, uint32_t length)
{
    if (length == 0) return true;
    if (text[0] != '/') return false;
    uint32_t i = 0;
    while (i < length) {
        uint32_t start = ++i;   // past the delimiter
        while (i < length && text[i] != '/') {
            if (text[i] == '\0') return false;
            ++i;
        }
        uint32_t n = i - start;
        if (n == 0) return false;
        if (n == 1 && text[start] == '.') return false;
        if (n == 2 && text[start] == '.' && text[start + 1] == '.') return false;
    }
    return true;
}

}   // namespace

int rcCheckServerName(const char* path, uint32_t pathLength, const char* name, uint32_t nameLength)
{
    if ((pathLength && !path) || (nameLength && !name)) return RC_INVALID_VERB;
    if (!componentsSound(path, pathLength)) return RC_INVALID_VERB;
    if (!componentsSound(name, nameLength)) return RC_INVALID_VERB;
    // The name is one component.
    for (uint32_t i = 1; i < nameLength; ++i)
        if (name[i] == '/') return RC_INVALID_VERB;
    return RC_OK;
}

size_t rcDestRootLength(const RestoreSpec* spec)
{
    const fileSpec_t* root = spec->dest ? spec->dest : spec->source;
    if (!root || !root->fs) return 0;
    const char d = root->dirDelimiter ? root->dirDelimiter : '/';
    // A file space that is the root directory adds no text of its own: its
    // full names begin with the path.
    size_t n = root->fs[0] == d && !root->fs[1] ? 0 : strlen(root->fs);
    if (spec->dest && root->hl) {
        size_t h = strlen(root->hl);
        while (h && root->hl[h - 1] == d) --h;
        n += h;
    }
    return n;
}

bool rcLinkBelowRoot(const char* full, size_t rootLength, char delimiter, bool finalToo)
{
    if (!full) return false;
    const size_t n = strlen(full);
    if (rootLength > n) return false;
    const char d = delimiter ? delimiter : '/';
    std::string prefix;
    prefix.reserve(n);
    // Each directory below the root that exists must be a real directory;
    // one not there yet is made by the restore, so nothing past it exists.
    for (size_t i = rootLength + 1; i < n; ++i) {
        if (full[i] != d) continue;
        prefix.assign(full, i);
        struct stat st;
        if (psStatPath(prefix.c_str(), 0, &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) return true;
    }
    struct stat st;
    return finalToo && n > rootLength && psStatPath(full, 0, &st) == 0 && S_ISLNK(st.st_mode);
}
