// Local attributes of an object: the record the engine sends with every
// object and the server returns, its comparison with the server's copy, and
// the platform part in its wire form.
#pragma once
#include "runtime/zqtypes.h"

#include <cstdint>

// objType: kind in the low 3 bits, subtype in bits 3 to 5, marks above.
constexpr int ATTR_KIND_FILE = 1, ATTR_KIND_DIR = 2, ATTR_KIND_SPECIAL = 4, ATTR_KIND_OTHER = 6;
constexpr int ATTR_SUB_PLAIN = 1, ATTR_SUB_SYMLINK = 2, ATTR_SUB_LOCAL_ROOT = 3, ATTR_SUB_NET_ROOT = 4;
constexpr uint16_t ATTR_MARKS_STD    = 0x240;   // kinds 1, 2 and 4
constexpr uint16_t ATTR_MARKS_OTHER  = 0x080;
constexpr uint16_t ATTR_MARK_LINKED  = 0x100;   // regular or special file with more than one link
constexpr uint16_t ATTR_TYPE_FAILED  = 0x86;    // kind 6 with its mark: the status call failed
inline int attrKind(uint16_t t) { return t & 7; }
inline int attrSubtype(uint16_t t) { return (t >> 3) & 7; }
inline uint16_t attrMakeType(int kind, int sub) { return (uint16_t)(kind | (sub << 3)); }

constexpr uint8_t ATTR_PLATFORM       = 12;
constexpr uint8_t ATTR_VERSION        = 1;
constexpr uint8_t ATTR_VERSION_API    = 2;   // stored through the programming interface
constexpr uint8_t ATTR_DEP_KIND       = 2;
constexpr uint8_t ATTR_FLAG_OLD       = 0x08;   // server copy in an older form, or fresh times wanted
constexpr uint8_t ATTR_FLAG_SPARSE    = 0x80;   // the file may hold holes
constexpr int     ATTR_DEP_WIRE_LEN   = 77;
constexpr int     ATTR_PLATFORM_WORDS = 7;

// The largest file of this platform: the largest off_t.
constexpr uint64_t FIO_MAX_FILE_SIZE = (uint64_t)INT64_MAX;

enum : int { ATTRIBS_UPDATE = -1, ATTRIBS_EQUAL = 0, ATTRIBS_BACKUP = 1 };

struct pmMgmtClass;

struct Attrib {
    uint8_t      platform;
    uint8_t      fsType;      // file-system type code of the file space (0 without one)
    uint8_t      attrVersion;
    zqUint64_t   size;
    uint16_t     objType;
    pmMgmtClass* mcP;         // binding: the management class, or none
    uint32_t     mcNum;       // its number, sent with the object
    uint32_t     cgNum;       // number of its backup or archive copy group, 0 without
    nfDate       insDate;
    uint8_t      flags;       // bits 0 to 2 the binding state; ATTR_FLAG_*
    uint8_t      flags2;
    uint8_t      depKind;
    // The wire carries these in 32 bits; local values are cut the same way
    // so that a local record and its server copy compare equal.
    uint32_t     inode;
    uint32_t     mode;
    int32_t      uid, gid;
    int32_t      mtime;
    int32_t      ctime;
    uint32_t     aclSize;
    int32_t      aclReserved;
    int32_t      atime;
    zqUint64_t   kbSize;
    uint32_t     platformWords[ATTR_PLATFORM_WORDS];
    uint32_t     aclChecksum;
    int32_t      rdevMajor, rdevMinor;
};

// Comparisons and sizes.
int        fioCmpAttribs(const Attrib* oldA, const Attrib* newA);
int        fioCmpRoot(const Attrib* oldA, const Attrib* newA, const nfDate* date);
int        fioCmpforNewer(const Attrib* a, const Attrib* b);
int        fioAttrToNfdate(const Attrib* attr, nfDate* date, int which);
zqUint64_t fioApproxSize(const Attrib* attr);
int        fioIsFilesizeSupported(const Attrib* attr);
int        fioCmpObjectName(const char* name1, const char* name2, int mode);

// The platform-dependent part on the wire.
int transCliAttribDep(unsigned char* wire, const Attrib* attr);
int transSrvAttribDep(const unsigned char* header, Attrib* attr, const unsigned char* wire);
// Clears the platform-dependent part of a record (none was read).
void fioClearAttribDep(Attrib* attr);
int psCrossClientCnvtAttribs(unsigned char* dep);
