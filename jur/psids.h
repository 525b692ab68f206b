// Process identities of this system: real and effective ids, user and
// group names, the supplementary groups, the host name, and whether a
// directory name is the directory's own path.
#pragma once
#include <cstddef>
#include <sys/types.h>

// 1 when the real and effective user or group ids differ (set-id program).
int psIsSetIdProcess();
uid_t psRealUid();
gid_t psRealGid();
uid_t psEffectiveUid();
// Name of a user (kind 0) or group (kind 1) into buf; the id in decimal when
// the system has no name for it. 0; 109 for a bad argument, 119 when the
// name does not fit.
int psIdName(unsigned id, int kind, char* buf, size_t size);
// Id of the user (kind 0) or group (kind 1) of that name: 0, or 104 when
// the system knows no such name.
int psIdFromName(const char* name, int kind, unsigned* id);
// All supplementary groups of the process, however many; the caller frees
// *groups with ZQ_FREE. 0, 102 when memory runs out, 131 when the call fails.
int psGetGroups(gid_t** groups, int* count);
// The host name, at most size - 1 characters. 0 or 131.
int psGetHostName(char* buf, size_t size);
// 1 when changing into dir succeeds and the working directory read there is
// dir itself; 0 when it is not; -1 when the directory cannot be entered.
// The working directory is restored.
int psDirIsOwnPath(const char* dir);
