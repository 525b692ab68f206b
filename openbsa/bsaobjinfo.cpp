// The layer's object information, written and read field by field.
#include "openbsa/bsaobjinfo.h"
#include "runtime/bigendian.h"

#include <cstring>

namespace {

// Packs four descriptor fields into a fixed block and unpacks them again. Both directions use
// these offsets (32, 36, 40 and 140), so moving one changes how blocks already stored are read.
constexpr size_t OFF_SIZE_HI = XOI_RESOURCE_LEN;
constexpr size_t OFF_SIZE_LO = OFF_SIZE_HI + 4;
constexpr size_t OFF_DESC = OFF_SIZE_LO + 4;
constexpr size_t OFF_INFO = OFF_DESC + XOI_TEXT_LEN;

// At most room - 1 characters of a field of max bytes that need not end
// in a zero.
void readText(const uint8_t* field, size_t max, char* out, size_t room)
{
    // The smaller of field and room less one, so the zero written at out[n] stays inside out.
    size_t n = strnlen(reinterpret_cast<const char*>(field), max < room - 1 ? max : room - 1);
    std::memcpy(out, field, n);
    out[n] = '\0';
}

} // namespace

void xoiWrite(const ObjectDescriptor* desc, uint8_t* out)
{
    std::memset(out, 0, XOI_LEN);
    std::memcpy(out, desc->resourceType, strnlen(desc->resourceType, XOI_RESOURCE_LEN - 1));
    SetFour(out + OFF_SIZE_HI, desc->size.hi);
    SetFour(out + OFF_SIZE_LO, desc->size.lo);
    // A text of 100 characters fills its field with no closing zero, whereas the resource type
    // keeps at most 31.
    std::memcpy(out + OFF_DESC, desc->desc, strnlen(desc->desc, XOI_TEXT_LEN));
    std::memcpy(out + OFF_INFO, desc->objectInfo, strnlen(desc->objectInfo, XOI_TEXT_LEN));
}

void xoiRead(const uint8_t* in, size_t len, ObjectDescriptor* desc)
{
    // Zeros stand in for missing bytes: with len 36 the low size half reads 0 and both texts come
    // out empty.
    uint8_t block[XOI_LEN] = {};
    std::memcpy(block, in, len < XOI_LEN ? len : XOI_LEN);
    readText(block, XOI_RESOURCE_LEN, desc->resourceType, sizeof desc->resourceType);
    desc->size.hi = GetFour(block + OFF_SIZE_HI);
    desc->size.lo = GetFour(block + OFF_SIZE_LO);
    readText(block + OFF_DESC, XOI_TEXT_LEN, desc->desc, sizeof desc->desc);
    readText(block + OFF_INFO, XOI_TEXT_LEN, desc->objectInfo, sizeof desc->objectInfo);
}
