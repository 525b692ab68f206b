// Names from the server before anything is written under them: a path or
// name that could climb out of the destination is refused; and the length
// of the restore's root that every destination begins with.
#include "engine/restcore.h"
#include "runtime/retcodes.h"

#include <cstring>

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
