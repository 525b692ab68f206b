// Object names and types as the interface takes them.
#include "openbsa/bsaname.h"
#include "openbsa/bsapath.h"
#include "openbsa/include/zqvbsatypes.h"

#include <cstdio>
#include <cstring>

// Builds the interface's object name from a cleared record, leaving the path split to xparsePath;
// on its 24 the object space and type are already set while both path names are empty.
int bsaObjectName(uint32_t handle, const char* objectSpace, const char* path, uint8_t objType, ApiObjectName* out)
{
    std::memset(out, 0, sizeof *out);
    std::snprintf(out->fs, sizeof out->fs, "%s", objectSpace);
    out->objType = objType;
    return xparsePath(handle, path, out->hl, sizeof out->hl, out->ll, sizeof out->ll);
}

bool bsaStoreType(uint32_t bsaType, uint8_t* apiType)
{
    switch (bsaType) {
    // An unspecific or other type is stored as a file.
    case BSA_OBJ_ANY: case BSA_OBJ_FILE: case BSA_OBJ_OTHER: *apiType = ZQV_OBJ_FILE; return true;
    case BSA_OBJ_DIRECTORY: *apiType = ZQV_OBJ_DIRECTORY; return true;
    default: return false;
    }
}
