// Duplicate indexes over the include-exclude list and the domain lists of an
// option object, so that loading a long list stays near-linear. An index is
// a hint kept beside its list: it is rebuilt from the list whenever an entry
// of any list was freed since, or the list's head is not the one it last saw.
#pragma once
#include "runtime/options/opttypes.h"

struct OptInclExcl;
struct DomainEntry;
struct optListIndex;

// Bumped by every free of an include-exclude or domain entry.
extern uint32_t optListGeneration;

// The identical include-exclude statement in the list, or null.
OptInclExcl* optFindInclExcl(optionObject* obj, OptInclExcl* const* list, int mode, int func, const char* raw);
// After e was put at the head of the list.
void optNoteInclExcl(optionObject* obj, OptInclExcl* const* list, OptInclExcl* e);

// The entry of the domain list with name, or null; *tail the list's last
// entry (null for an empty list).
DomainEntry* optFindDomain(optionObject* obj, DomainEntry* const* list, const char* name, DomainEntry** tail);
// After e was appended to the list.
void optNoteDomain(optionObject* obj, DomainEntry* const* list, DomainEntry* e);

void optFreeListIndexes(optPrivateData* pd);
