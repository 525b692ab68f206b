// Management-class binding: every object backed up or archived is bound to
// a class of the policy set, and through it to a copy group whose numbers
// travel with the object; the include-exclude statements decide the class
// and whether the object is excluded.
#pragma once
#include "session/policy.h"
#include "filedesc/fioattrib.h"

#include <cstdint>

// Binding states (bits 0 to 2 of an attribute record's flags).
enum : int {
    BIND_EXCLUDED = 0, BIND_INCLUDED = 1, BIND_DEFAULT = 2, BIND_SERVER = 3, BIND_SPACEMGMT_EXCLUDED = 4,
};
constexpr uint8_t BIND_STATE_MASK = 0x07;

// Operations of the callers: 0 to 2 backup, 3 and 4 archive, 7 space management.
enum : int { BIND_OP_BACKUP_LAST = 2, BIND_OP_ARCHIVE = 3, BIND_OP_ARCHIVE2 = 4, BIND_OP_SPACEMGMT = 7 };
constexpr uint8_t FSTYPE_DFS = 7;

int  IncludeObj(PolicyObject* policy, const char* name, pmMgmtClass** classOut, int operation, uint8_t fsType);
int  pbFileBind(PolicyObject* policy, const char* name, Attrib* entry, int operation);
int  pbDirBind(PolicyObject* policy, Attrib* entry, int operation);
int  pbDirBindWithName(PolicyObject* policy, const char* name, Attrib* entry, int operation);
int  pbIsConsideredExcluded(const Attrib* entry, int operation);
inline int pbBindState(const Attrib* entry) { return entry->flags & BIND_STATE_MASK; }
