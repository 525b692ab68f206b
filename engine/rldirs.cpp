// Whether a restore writes a directory object.
#include "engine/rldirs.h"

#include <cstring>

// Lengths stand in for a comparison of paths, so hl and ll must already lie under the source
// operand. For a source path "/a", the object "/a" has len 2 and equals opLen, while "/a/d" has
// len 4 and lies deeper.
bool rlDirNeeded(const RestoreSpec* spec, size_t destLength, bool atBase, const char* hl, const char* ll)
{
    if (atBase) return false;
    const char* opPath = spec->source && spec->source->hl ? spec->source->hl : "";
    const char* opName = spec->source && spec->source->ll ? spec->source->ll : "";
    hl = hl ? hl : "";
    ll = ll ? ll : "";
    const size_t opLen = strlen(opPath);
    const size_t len = strlen(hl) + strlen(ll);
    if (spec->singleTarget) {
        if (!spec->dest || spec->preservePath == RM_PP_COMPLETE) return true;
        return strcmp(ll, opName) == 0 && strcmp(hl, opPath) == 0;
    }
    if (spec->preservePath != RM_PP_NONE) {
        if (len > opLen || spec->preservePath == RM_PP_COMPLETE) return true;
        if (spec->dest) return spec->preservePath == RM_PP_SUBTREE && len == opLen;
    } else if (spec->dest) {
        return false;
    }
    // What reaches this point is made just when its local name is longer than the part of the
    // target that already exists.
    return destLength > spec->existingTargetLen;
}
