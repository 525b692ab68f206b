// Object names of the interface: the delimiter check and the full path.
#pragma once
#include "api/include/zqvapitypes.h"

#include <cstddef>

// The joined name with runs of "/" made single and a trailing "/" dropped
// (out holds outSize bytes); 114 for a null out, 2017 for an empty joined
// name or one without its leading "/", 119 when it does not fit.
int getFullPath(char* out, size_t outSize, const ApiObjectName* name);
// 2016 fs empty or without "/", 2028 hl neither empty nor beginning with
// "/", "*" or "?", 2018 ll empty or without "/"; 0.
int checkDirDel(const ApiObjectName* name);
