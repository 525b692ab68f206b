// Reading an attribute block from the server into an Attrib.
#include "session/cuattrnet.h"
#include "runtime/bigendian.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"

#include <cstring>

namespace {

constexpr uint16_t kCurrentHeaderMin = 19;   // through the flag byte at +18
constexpr uint16_t kOldHeader = 10;
constexpr uint16_t kWordsDep = 28;           // the older dependent part: seven words

// This platform's dependent part is read by the attribute layer once it is
// known to be there whole: 77 bytes for the current form of version 1,
// seven words for the others.
int dependent(Attrib* a, const uint8_t* block, const uint8_t* dep, uint16_t length)
{
    if (a->platform != ATTR_PLATFORM) {
        fioClearAttribDep(a);   // another platform's part is not read
        return RC_OK;
    }
    bool full = (block[0] == 5 || block[0] == 6) && block[7] == 1;
    if (length < (full ? ATTR_DEP_WIRE_LEN : kWordsDep)) return RC_BAD_ATTRIB;
    return transSrvAttribDep(block, a, dep);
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
        return dependent(a, w, w + header, depLen);
    }
    if (w[0] == 1 || w[0] == 2) {
        if (length < kOldHeader || uint32_t(kOldHeader) + w[1] > length) return RC_BAD_ATTRIB;
        a->flags = uint8_t((a->flags | ATTR_FLAG_OLD) & 0x1F);
        a->flags2 = uint8_t(a->flags2 & ~0x07);
        a->platform = w[2];
        a->fsType = w[3];
        a->attrVersion = 1;
        a->size.hi = 0;
        a->size.lo = GetFour(w + 4);
        a->objType = GetTwo(w + 8);
        return dependent(a, w, w + kOldHeader, w[1]);
    }
    return RC_BAD_ATTRIB;
}
