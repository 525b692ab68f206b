// The attributes of an object in their network form (the header; the
// dependent block is the attribute layer's), and the management-class
// binding kept across a fresh status call.
#include "engine/sendobj.h"

#include "runtime/bigendian.h"

namespace {
// Offsets in the attribute header.
enum : int {
    HDR_FORM = 0, HDR_FORM2 = 1, HDR_LEN = 2, HDR_DEP_LEN = 3, HDR_PLATFORM = 5, HDR_FSTYPE = 6,
    HDR_VERSION = 7, HDR_SIZE_HI = 8, HDR_SIZE_LO = 12, HDR_OBJTYPE = 16, HDR_BITS = 18, HDR_ZERO = 19,
};
constexpr uint8_t kHeaderForm = 6;
constexpr uint8_t kBindingBits = 0x87;   // binding state (bits 0 to 2) and bit 7 of flags

inline uint8_t bit(uint8_t v, int from, int to) { return uint8_t(((v >> from) & 1) << to); }
}   // namespace

int AttribToNet(uint8_t* w, const Attrib* a)
{
    w[HDR_FORM] = kHeaderForm;
    w[HDR_FORM2] = kHeaderForm;
    w[HDR_LEN] = ATTR_HDR_WIRE_LEN;
    SetTwo(w + HDR_DEP_LEN, ATTR_DEP_WIRE_LEN);
    w[HDR_PLATFORM] = a->platform;
    w[HDR_FSTYPE] = a->fsType;
    w[HDR_VERSION] = a->attrVersion;
    SetFour(w + HDR_SIZE_HI, a->size.hi);
    SetFour(w + HDR_SIZE_LO, a->size.lo);
    SetTwo(w + HDR_OBJTYPE, a->objType);
    w[HDR_BITS] = uint8_t(bit(a->flags, 6, 1) | bit(a->flags, 7, 2) | bit(a->flags2, 0, 3) | bit(a->flags2, 1, 4) |
                          bit(a->flags2, 2, 5));
    w[HDR_ZERO] = 0;
    return ATTR_HDR_WIRE_LEN;
}

int AttribDepToNetDep(uint8_t* w, const Attrib* a) { return transCliAttribDep(w, a); }

void SaveAttrState(sdAttrSave* save, const Attrib* a)
{
    save->mcP = a->mcP;
    save->mcNum = a->mcNum;
    save->cgNum = a->cgNum;
    save->insDate = a->insDate;
    save->flagBits = uint8_t(a->flags & kBindingBits);
}

void RestoreAttrState(Attrib* a, const sdAttrSave* save)
{
    a->mcP = save->mcP;
    a->mcNum = save->mcNum;
    a->cgNum = save->cgNum;
    a->insDate = save->insDate;
    a->flags = uint8_t((a->flags & ~kBindingBits) | save->flagBits);
}
