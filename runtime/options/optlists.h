// The list options: include-exclude statements, directory and file-space
// excludes, DOMAIN with the local file systems, FILESPACE, AUTOMOUNT,
// VIRTUALMOUNTPOINT and FSTYPES; and the queries on those lists.
#pragma once
#include "runtime/options/optentries.h"
#include "runtime/options/opttypes.h"

// Compiles pattern; with add 1 puts a new entry at the head of the
// include-exclude list unless an entry of the same mode, function and
// pattern text is there. 0, 411 or 412 (or 148, 149, 176) for a bad
// pattern, 102 when memory runs out.
int optAddIncludeExcludeEntry(optionObject* obj, int add, const char* pattern, int mode, int func);
// Through the process's object, with add 1.
int AddIncludeExcludeEntry(const char* pattern, int mode, int func);
// A new entry at the head of dirExList (which 1) or fsExList (which 0).
int optAddExcludeEntry(optionObject* obj, const char* pattern, int which);
int optAddDirExcludeEntry(optionObject* obj, const char* pattern);
int optAddFsExcludeEntry(optionObject* obj, const char* pattern);
// 1 when name is in the list already or was appended; 0 when memory ran out.
int optAddDomainEntry(optionObject* obj, const char* name, DomainEntry** list);
// Takes the mounted local file systems (not /tmp, /vrm) into the domain,
// first dropping those an earlier call added. 0, 1 when an entry could not
// be added, 109 without object parts.
int optGetLocalFS(optionObject* obj);
// 1 when name is one of the domain entries named explicitly in DOMAIN.
int optFSNotAllLocal(optionObject* obj, const char* name);
// 0 when an EXCLUDE.FS pattern matches name, else 3.
int optCheckFsExclude(optionObject* obj, const char* name);
// Writes the lists (or, with a pattern, its compiled form) to the trace.
int optDispInclExclList(optionObject* obj, const char* pattern);
// Sets the object's pattern characters when they are not set yet.
void optEnsurePatternChars(optionObject* obj);
