// The policy side of a directory scan: the directory-exclude list and the
// management-class binding of the scanned objects.
#pragma once
#include "fileaccess/dirscan.h"

struct PolicyObject;

// 0 when path matches an entry of the policy's directory-exclude list, else 3.
int fioCheckDirExclude(PolicyObject* policy, const char* path, uint8_t fsType);
// A binder for fioGetDirEntries2 over policy.
fioBinder fioPolicyBinder(PolicyObject* policy);
