// Splitting a path at its last "/" after the first character.
#include "openbsa/bsapath.h"
#include "runtime/trace.h"

#include <cstring>

int xparsePath(BSAHandle, const char* path, char* highLevel, size_t hlRoom, char* lowLevel, size_t llRoom)
{
    highLevel[0] = '\0';
    lowLevel[0] = '\0';
    size_t len = std::strlen(path);
    if (len == 0) return BSA_RC_OK;
    size_t split = len - 1;
    while (split > 0 && path[split] != '/') --split;
    size_t slash = path[split] == '/' ? 0 : 1;   // a "/" is put in front of the low-level name
    if (split >= hlRoom || slash + len - split >= llRoom) {
        TRACE(TR_API, "xparsePath: a name of '%.100s' does not fit\n", path);
        return BSA_RC_PATH_PART_TOO_LONG;
    }
    std::memcpy(highLevel, path, split);
    highLevel[split] = '\0';
    if (slash) lowLevel[0] = '/';
    std::memcpy(lowLevel + slash, path + split, len - split + 1);
    return BSA_RC_OK;
}
