// The interface's object name of a BSA object space and path.
#pragma once
#include "api/include/zqvapitypes.h"

#include <cstdint>

// The name (the space's length was checked by the caller); 0, or 24 when a
// part of the path does not fit the interface's names.
int bsaObjectName(uint32_t handle, const char* objectSpace, const char* path, uint8_t objType, ApiObjectName* out);
// The interface's object type of a stored object's BSA type (1, 2, 4 a
// file, 3 a directory); false for another.
bool bsaStoreType(uint32_t bsaType, uint8_t* apiType);
