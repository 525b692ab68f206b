// The attribute block of an object stored through the interface: its
// writer and its reader, which also takes the older short form.
#include "api/apisend.h"
#include "runtime/bigendian.h"
#include "runtime/retcodes.h"

#include <cstring>

namespace {
// Writes the 20-byte header of an object's attribute block and reads a stored block back into a
// record, choosing between the present and the older form by the leading bytes.
constexpr uint16_t ATTR_HEADER_LEN = 20;
constexpr uint16_t OLD_HEADER_LEN = 4;
} // namespace

// Fills exactly 20 bytes, which the caller must provide; the object info itself is not written
// here.
void ApiAttribToNet(uint8_t* block, uint16_t objInfoLen, uint32_t sizeHigh, uint32_t sizeLow, uint16_t* headerLength)
{
    block[0] = 5;
    block[1] = 5;
    block[2] = ATTR_HEADER_LEN;
    SetTwo(block + 3, objInfoLen);
    block[5] = 12;
    block[6] = 0xFF;
    block[7] = 2;
    SetFour(block + 8, sizeHigh);
    SetFour(block + 12, sizeLow);
    SetTwo(block + 16, 1);
    SetTwo(block + 18, 0);
    *headerLength = ATTR_HEADER_LEN;
}

int ApiNetToAttrib(ApiAttribRecord* record, const uint8_t* block, uint16_t blockLength)
{
    size_t start = 0, length = 0;
    if (blockLength >= ATTR_HEADER_LEN && block[0] == 5 && block[7] == 2) {
        start = ATTR_HEADER_LEN;
        length = GetTwo(block + 3);
        // The older form carries no size, so record->size then keeps what the caller put there.
        record->size = {GetFour(block + 8), GetFour(block + 12)};
    } else if (blockLength >= OLD_HEADER_LEN && block[0] == 3) {
        start = OLD_HEADER_LEN;
        length = GetTwo(block + 2);
    } else {
        return RC_BAD_ATTRIB;
    }
    // The first test protects the record, the second the block: 20 + 11 bytes in a block of 30 are
    // refused.
    if (length > ZQV_OBJINFO_MAX || start + length > blockLength) return RC_BAD_ATTRIB;
    record->objInfoLen = uint16_t(length);
    if (length) std::memcpy(record->objInfo, block + start, length);
    return RC_OK;
}
