// The delimiter check of an object name and its full path.
#include "api/apiname.h"
#include "runtime/retcodes.h"

#include <cstring>
#include <string>

// Builds one path from an object name's three parts, and separately checks the character each part
// starts with. The parts are read up to their array sizes, so a full array needs no terminating
// zero.
int getFullPath(char* out, size_t outSize, const ApiObjectName* name)
{
    if (!out || !outSize) return RC_INTERNAL_ERROR;
    std::string joined;
    joined.append(name->fs, strnlen(name->fs, sizeof name->fs));
    joined.append(name->hl, strnlen(name->hl, sizeof name->hl));
    joined.append(name->ll, strnlen(name->ll, sizeof name->ll));
    if (joined.empty() || joined[0] != '/') return RC_API_BAD_FULL_PATH;
    if (joined.size() > 1 && joined.back() == '/') joined.pop_back();
    size_t n = 0;
    for (size_t i = 0; i < joined.size(); ++i) {
        // Runs of slashes shrink to one: "/home", "/" and "/a" join to "/home//a" and come out as
        // "/home/a".
        if (joined[i] == '/' && n && out[n - 1] == '/') continue;
        if (n + 1 >= outSize) return RC_NAME_TOO_LONG;
        out[n++] = joined[i];
    }
    out[n] = '\0';
    return RC_OK;
}

int checkDirDel(const ApiObjectName* name)
{
    if (name->fs[0] != '/') return RC_API_BAD_FS_NAME;
    char h = name->hl[0];
    // The middle part may be empty or start with a wildcard.
    if (h && h != '/' && h != '*' && h != '?') return RC_API_BAD_HL_NAME;
    if (name->ll[0] != '/') return RC_API_BAD_LL_NAME;
    return RC_OK;
}
