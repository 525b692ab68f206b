// Reading an attribute block from the server into an Attrib.
#include "session/cuattrnet.h"
#include "runtime/bigendian.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"

#include <cstring>

namespace {

constexpr uint16_t kCurrentHeaderMin = 19;   // through the flag byte at +18
constexpr uint16_t kOldHeader = 10;
constexpr uint16_t kCurrentDep = 77;         // the dependent part of this platform, current form
constexpr uint16_t kOldDep = 28;             // and old form: seven words

// The dependent part of this platform, current form: kind at +0, then
// inode, mode, uid, gid, mtime, ctime, ACL size and atime (the fields the
// attribute record keeps).
void readCurrentDep(Attrib* a, const uint8_t* dep)
{
    a->inode = GetFour(dep + 1);
    a->mode = GetFour(dep + 5);
    a->uid = int32_t(GetFour(dep + 9));
    a->gid = int32_t(GetFour(dep + 13));
    a->mtime = int32_t(GetFour(dep + 17));
    a->ctime = int32_t(GetFour(dep + 21));
    a->atime = int32_t(GetFour(dep + 29));
}

// Old form: inode, mode, uid, gid, mtime, ctime, ACL size.
void readOldDep(Attrib* a, const uint8_t* dep)
{
    a->inode = GetFour(dep);
    a->mode = GetFour(dep + 4);
    a->uid = int32_t(GetFour(dep + 8));
    a->gid = int32_t(GetFour(dep + 12));
    a->mtime = int32_t(GetFour(dep + 16));
    a->ctime = int32_t(GetFour(dep + 20));
}

void clearDependent(Attrib* a)
{
    a->inode = a->mode = 0;
    a->uid = a->gid = 0;
    a->mtime = a->ctime = a->atime = 0;
}

// This platform's dependent part must be there whole; another platform's
// is not read.
int dependent(Attrib* a, const uint8_t* dep, uint16_t length, bool oldForm)
{
    if (a->platform != ATTR_PLATFORM_OWN) {
        clearDependent(a);
        return RC_OK;
    }
    if (length < (oldForm ? kOldDep : kCurrentDep)) return RC_BAD_ATTRIB;
    if (oldForm) readOldDep(a, dep);
    else readCurrentDep(a, dep);
    return RC_OK;
}

bool versionTaken(uint8_t version)
{
    if (version == 1) return true;
    if (version != 2) return false;
    cliType_t type = ctCLBackup;
    optGetClientType(optGetThreadOptionObjectP(), &type);
    return type != ctGUIBackup;
}

} // namespace

int NetToAttrib(Attrib* a, const uint8_t* w, uint16_t length)
{
    if (!w || length < 1) return RC_BAD_ATTRIB;
    if (w[0] == 5 || w[0] == 6) {
        if (length < kCurrentHeaderMin) return RC_BAD_ATTRIB;
        uint16_t header = w[2], depLen = GetTwo(w + 3);
        if (header < kCurrentHeaderMin || uint32_t(header) + depLen > length) return RC_BAD_ATTRIB;
        if (!versionTaken(w[7])) return RC_BAD_ATTRIB;
        a->platform = w[5];
        a->fsType = w[6];
        a->attrVersion = w[7];
        a->size.hi = GetFour(w + 8);
        a->size.lo = GetFour(w + 12);
        a->objType = GetTwo(w + 16);
        uint8_t f = w[18];
        a->flags = uint8_t((a->flags & 0x1F) | ((f & 0x07) << 5));
        a->flags2 = uint8_t((a->flags2 & ~0x07) | ((f >> 3) & 0x03) | (((f >> 5) & 1) << 2));
        return dependent(a, w + header, depLen, false);
    }
    if (w[0] == 1 || w[0] == 2) {
        if (length < kOldHeader || uint32_t(kOldHeader) + w[1] > length) return RC_BAD_ATTRIB;
        a->flags = uint8_t((a->flags | ATTR_OLD_FORM_BIT) & 0x1F);
        a->flags2 = uint8_t(a->flags2 & ~0x07);
        a->platform = w[2];
        a->fsType = w[3];
        a->attrVersion = 1;
        a->size.hi = 0;
        a->size.lo = GetFour(w + 4);
        a->objType = GetTwo(w + 8);
        return dependent(a, w + kOldHeader, w[1], true);
    }
    return RC_BAD_ATTRIB;
}
