// Exclusion and binding of scanned objects through the policy object.
#include "filespace/fsregbind.h"
#include "runtime/options/optentries.h"
#include "runtime/sysinfo.h"
#include "runtime/wildpat.h"
#include "session/mcbind.h"
#include "session/policy.h"

namespace {

// Checks paths against a policy's directory-exclude list and packs that check, with the two
// binding calls, into a fioBinder for a directory scan. The binder carries the policy as an
// untyped pointer, which each hook casts back.
constexpr int DIR_NOT_EXCLUDED = 3;

// The character set is filled on the first call and reused afterwards.
const mxCharSet* localChars()
{
    static mxCharSet set;
    static bool ready = false;
    if (!ready) {
        mxSetSpecialChars(MX_PLATFORM_LOCAL, &set);
        ready = true;
    }
    return &set;
}

int excludedHook(void* policy, const char* path, uint8_t fsType)
{
    return fioCheckDirExclude(static_cast<PolicyObject*>(policy), path, fsType);
}

int bindDirHook(void* policy, const char* name, Attrib* attr, int function)
{
    return pbDirBindWithName(static_cast<PolicyObject*>(policy), name, attr, function);
}

int bindFileHook(void* policy, const char* name, Attrib* attr, int function)
{
    return pbFileBind(static_cast<PolicyObject*>(policy), name, attr, function);
}

} // namespace

int fioCheckDirExclude(PolicyObject* policy, const char* path, uint8_t fsType)
{
    if (!policy || !path) return DIR_NOT_EXCLUDED;
    const gosSystemInfo_t* si = zqGetSystemInfo();
    // The DFS list needs one of the two platform flags as well as the DFS type; without system
    // information the ordinary list is used.
    bool dfs = si && (si->platformFlags[0] || si->platformFlags[1]) && fsType == FSTYPE_DFS;
    const mxCharSet* set = localChars();
    for (OptDirExcl* e = policy->psqGetOptDirExcl(policy, dfs ? PSQ_DFSDIREXCL : PSQ_DIREXCL); e; e = e->next)
        if (e->pattern && mxMatch(e->pattern, path, set)) return 0;
    return DIR_NOT_EXCLUDED;
}

// The binder keeps the pointer, so the policy must outlive it.
fioBinder fioPolicyBinder(PolicyObject* policy)
{
    return fioBinder{policy, excludedHook, bindDirHook, bindFileHook};
}
