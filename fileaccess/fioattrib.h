// Local attributes of an object (least version: the fields that option
// processing reads, filled from stat or lstat, until the attribute layer
// lands with the file specification it belongs to).
#pragma once
#include "fileaccess/fsmount.h"
#include "runtime/zqtypes.h"

#include <cstdint>

// What a file specification must give the attribute reader and the verbs
// (the file space id, the path and file name and the delimiter).
struct fileSpec_t {
    char*       fullName;
    MountEntry* mountEntry;   // head of the mount list, or null
    MemPool     pool;         // holds the texts
    uint32_t    fsID;         // server file-space id
    char*       fs;
    char*       hl;           // path, beginning with the delimiter when not empty
    char*       ll;           // file name, beginning with the delimiter when not empty
    char        dirDelimiter;
};
const char* fmGetFullName(const fileSpec_t* spec);

// objType: kind in the low 3 bits, subtype in bits 3 to 5, marks above.
constexpr int ATTR_KIND_FILE = 1, ATTR_KIND_DIR = 2, ATTR_KIND_SPECIAL = 4, ATTR_KIND_OTHER = 6;
constexpr int ATTR_SUB_PLAIN = 1, ATTR_SUB_SYMLINK = 2, ATTR_SUB_LOCAL_ROOT = 3, ATTR_SUB_NET_ROOT = 4;
inline int attrKind(uint16_t t) { return t & 7; }
inline int attrSubtype(uint16_t t) { return (t >> 3) & 7; }

struct pmMgmtClass;

struct Attrib {
    uint8_t      platform;
    uint8_t      fsType;      // file-system type of the file space (7: DFS)
    uint8_t      attrVersion;
    zqUint64_t   size;
    uint16_t     objType;
    pmMgmtClass* mcP;         // binding: the management class, or none
    uint32_t     mcNum;       // its number, sent with the object
    uint32_t     cgNum;       // number of its backup or archive copy group, 0 without
    nfDate       insDate;
    uint8_t      flags;       // bits 0 to 2: the binding state
    uint8_t      flags2;
    uint32_t   inode;
    uint32_t   mode;
    int32_t    uid, gid;
    int32_t    mtime, ctime, atime;
};

// Fills attr for the object of spec, following a symbolic link when follow
// is set. 0, 106 for a refused path, else the failed call's return code
// (104 not found, 106 no access, 131 other).
int fioGetAttrib(const fileSpec_t* spec, Attrib* attr, int follow);
