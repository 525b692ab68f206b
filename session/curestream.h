// The verbs of a server's restore stream, read from a received verb: the
// start and end of an object's data (BeginObjData, EndObjData), the object
// headers of a no-query restore (BackInsNorm, MigrInsNorm), the media
// mount request and the end of a no-query restore. Every field is checked
// against the verb before anything is handed out: 0, 136 for a verb that
// is short or whose fields lie outside it, 119 for a name that does not
// fit the caller's record.
#pragma once
#include "session/cuobjname.h"
#include "runtime/zqtypes.h"

#include <cstdint>

constexpr uint32_t BEGINOBJDATA_LEN     = 12;
constexpr uint32_t ENDOBJDATA_LEN       = 13;
constexpr uint32_t BACKINSNORM_LEN      = 52;
constexpr uint32_t MIGRINSNORM_LEN      = 32;
constexpr uint32_t MEDIAMOUNT_LEN       = 24;
constexpr uint32_t ENDNOQUERYRESTORE_LEN = 5;

constexpr uint8_t OBJDATA_COMPLETE = 0;   // EndObjData status: the data is complete
constexpr uint8_t OBJDATA_NO_DATA  = 5;   // the object has no data

constexpr size_t CU_CLASS_NAME_LEN = 65;
constexpr size_t CU_OWNER_LEN      = 65;
constexpr size_t CU_VOLUME_LEN     = 101;
constexpr size_t CU_DEVICE_LEN     = 107;

// An object header. The attribute block points into the verb buffer and is
// good until the next receive.
struct CuInsNorm {
    uint32_t       fsID;
    uint8_t        objType;
    char           path[CU_PATH_LEN];
    char           name[CU_NAME_LEN];
    uint32_t       cgNum;          // BackInsNorm only
    uint32_t       mcNum;          // BackInsNorm only
    char           className[CU_CLASS_NAME_LEN];
    char           owner[CU_OWNER_LEN];       // BackInsNorm only
    const uint8_t* attrib;
    uint16_t       attribLength;
    zqUint64_t     objId;          // BackInsNorm only
    nfDate         insDate;
    char           alias[CU_PATH_LEN];        // MigrInsNorm only; empty: none
};

struct CuMediaMount {
    char     volume[CU_VOLUME_LEN];
    char     device[CU_DEVICE_LEN];
    char     path[CU_PATH_LEN];
    char     name[CU_NAME_LEN];
    uint32_t value;
};

int cuGetBeginObjData(const uint8_t* verb, zqUint64_t* objId);
int cuGetEndObjData(const uint8_t* verb, zqUint64_t* objId, uint8_t* status);
// BackInsNorm (the server's split undone) or MigrInsNorm (the full name
// split at its last delimiter); texts in the client's code page. 119 when
// a text does not fit: the record is filled, the texts cut to fit (for
// reporting the object, not for restoring it); the same for MediaMount.
int cuGetInsNorm(const uint8_t* verb, int serverCodePage, char delimiter, CuInsNorm* out);
int cuGetMediaMount(const uint8_t* verb, int serverCodePage, CuMediaMount* out);
int cuGetEndNoQryRestore(const uint8_t* verb, uint8_t* status);
