// The test server's big-endian codec: bounded field readers and the builder.
#include "srvcodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace zqs {

// Reads fields out of received verbs and lays out outgoing ones, in big-endian order. A view holds
// a reference to the caller's bytes, which must outlive it. Its readers do not stop the caller on
// a bad access: they return zero or nothing and record a fault to be looked up later. Descriptor
// fields and claimed runs are also noted in a region list, which the layout check, called last,
// compares with the data area. The builder grows a single buffer, filling in descriptors as data
// is appended, and writes the header when the verb is taken out.
VerbView::VerbView(const Bytes& verb, uint32_t code, size_t fixedLen)
    : bytes_(verb), code_(code), fixed_(fixedLen)
{
    if (bytes_.size() < fixed_)
        fail("verb of " + std::to_string(bytes_.size()) + " bytes is shorter than its fixed part of "
             + std::to_string(fixed_));
}

void VerbView::fail(const std::string& what, bool isVchar)
{
    // The first fault is kept, since later reads of a malformed verb may fail merely as a
    // consequence of it.
    if (fault_.empty()) { fault_ = what; badVchar_ = isVchar; }
}

uint8_t VerbView::u8(size_t off)
{
    // The second bound matters when the verb is shorter than its fixed part: the constructor
    // records that, but the readers can still be called.
    if (off + 1 > fixed_ || off + 1 > bytes_.size()) { fail("field at +" + std::to_string(off) + " outside the fixed part"); return 0; }
    return bytes_[off];
}

uint16_t VerbView::u16(size_t off)
{
    if (off + 2 > fixed_ || off + 2 > bytes_.size()) { fail("field at +" + std::to_string(off) + " outside the fixed part"); return 0; }
    return getU16(&bytes_[off]);
}

uint32_t VerbView::u32(size_t off)
{
    if (off + 4 > fixed_ || off + 4 > bytes_.size()) { fail("field at +" + std::to_string(off) + " outside the fixed part"); return 0; }
    return getU32(&bytes_[off]);
}

Bytes VerbView::raw(size_t off, size_t len)
{
    if (off + len > fixed_ || off + len > bytes_.size()) { fail("field at +" + std::to_string(off) + " outside the fixed part"); return {}; }
    return Bytes(bytes_.begin() + off, bytes_.begin() + off + len);
}

size_t VerbView::field(size_t off, const uint8_t*& p)
{
    p = nullptr;
    if (off + 4 > fixed_ || off + 4 > bytes_.size()) { fail("descriptor at +" + std::to_string(off) + " outside the fixed part"); return 0; }
    // With a fixed part of 20 and a verb of 12 bytes, a descriptor at 4 passes the check above,
    // but the subtraction below would wrap.
    if (bytes_.size() < fixed_) return 0;   // already reported: no data area
    size_t voff = getU16(&bytes_[off]);
    size_t vlen = getU16(&bytes_[off + 2]);
    size_t dataLen = bytes_.size() - fixed_;
    // Comparing with the rest of the area avoids a sum that could overflow. In 10 data bytes,
    // offset 4 with length 7 fails (7 > 6), while an empty field at offset 10 passes.
    if (voff > dataLen || vlen > dataLen - voff) {
        fail("vchar at +" + std::to_string(off) + " (offset " + std::to_string(voff) + ", length "
             + std::to_string(vlen) + ") outside the data area of " + std::to_string(dataLen) + " bytes", true);
        return 0;
    }
    p = bytes_.data() + fixed_ + voff;
    // Room for the fields of the widest layouts in one allocation.
    if (regions_.empty()) regions_.reserve(8);
    // Reading the same nonempty field twice lists it twice, which layoutSound() then reports as an
    // overlap.
    regions_.push_back({off, voff, vlen, true});
    return vlen;
}

Bytes VerbView::vchar(size_t off)
{
    const uint8_t* p = nullptr;
    size_t n = field(off, p);
    return p ? Bytes(p, p + n) : Bytes();
}

void VerbView::vchar(size_t off, Bytes& into)
{
    const uint8_t* p = nullptr;
    size_t n = field(off, p);
    if (p) into.assign(p, p + n);
    else into.clear();
}

Bytes VerbView::claim(size_t dataOff, size_t len)
{
    if (bytes_.size() < fixed_) return {};
    size_t dataLen = bytes_.size() - fixed_;
    if (dataOff > dataLen || len > dataLen - dataOff) {
        fail("a run of " + std::to_string(len) + " bytes at " + std::to_string(dataOff) + " outside the data area of "
             + std::to_string(dataLen) + " bytes", true);
        return {};
    }
    // SIZE_MAX as position sorts the run behind the described fields, and the false flag exempts
    // it from the descriptor order.
    regions_.push_back({SIZE_MAX, dataOff, len, false});
    const uint8_t* p = bytes_.data() + fixed_ + dataOff;
    return Bytes(p, p + len);
}

bool VerbView::layoutSound()
{
    if (bad()) return false;
    size_t dataLen = bytes_.size() - fixed_;
    // Sorted in place: checked once per verb, after its last field was read.
    // Fields named by descriptors follow the order of the descriptors (the
    // runs no descriptor names sort last).
    std::sort(regions_.begin(), regions_.end(), [](const Region& a, const Region& b) { return a.pos < b.pos; });
    size_t lastOff = 0, lastPos = 0;
    bool any = false;
    for (const auto& x : regions_) {
        // Empty fields take no room, so their offsets are not held to any order.
        if (!x.described || !x.len) continue;
        if (any && x.off < lastOff) {
            fail("the field of the descriptor at +" + std::to_string(x.pos) + " lies before that of +" + std::to_string(lastPos));
            badLayout_ = true;
            return false;
        }
        lastOff = x.off;
        lastPos = x.pos;
        any = true;
    }
    // Now by place in the data area: lengths 3 and 5 at offsets 0 and 3 fill 8 bytes, while a
    // second offset of 4 leaves a gap of 1 at 3. A nonempty field that was not read shows up as a
    // gap or as trailing bytes.
    std::sort(regions_.begin(), regions_.end(), [](const Region& a, const Region& b) { return a.off < b.off; });
    size_t end = 0;
    for (const auto& x : regions_) {
        if (!x.len) continue;
        if (x.off != end) {
            fail(x.off > end ? "a gap of " + std::to_string(x.off - end) + " bytes at " + std::to_string(end) + " of the data area"
                             : "fields overlap at " + std::to_string(x.off) + " of the data area");
            badLayout_ = true;
            return false;
        }
        end = x.off + x.len;
    }
    if (end != dataLen) {
        fail(std::to_string(dataLen - end) + " bytes past the fields of the verb");
        badLayout_ = true;
        return false;
    }
    return true;
}

std::string VerbView::vtext(size_t off)
{
    const uint8_t* p = nullptr;
    size_t n = field(off, p);
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

VerbBuilder::VerbBuilder(uint32_t code, size_t fixedLen) : code_(code), fixedLen_(fixedLen)
{
    // Room for the usual names and attributes: one allocation per verb.
    buf_.reserve(fixedLen + 256);
    buf_.resize(fixedLen, 0);
}

uint8_t* VerbBuilder::slot(size_t off, size_t n)
{
    if (off + n > fixedLen_) throw std::out_of_range("field outside the fixed part");
    return buf_.data() + off;
}

VerbBuilder& VerbBuilder::u8(size_t off, uint8_t v) { *slot(off, 1) = v; return *this; }
VerbBuilder& VerbBuilder::u16(size_t off, uint16_t v) { putU16(slot(off, 2), v); return *this; }
VerbBuilder& VerbBuilder::u32(size_t off, uint32_t v) { putU32(slot(off, 4), v); return *this; }

VerbBuilder& VerbBuilder::raw(size_t off, const uint8_t* p, size_t n)
{
    uint8_t* to = slot(off, n);
    // An empty field may come with a null pointer, which memcpy must not get.
    if (n) memcpy(to, p, n);
    return *this;
}

VerbBuilder& VerbBuilder::vchar(size_t off, const uint8_t* p, size_t n)
{
    // The offset is taken before the append: fields of 3 and 5 bytes get offsets 0 and 3. Since
    // the append may move the buffer, p must not point into it.
    size_t at = dataLength();
    if (at > 0xFFFF || n > 0xFFFF) overflow_ = true;
    u16(off, uint16_t(at));
    u16(off + 2, uint16_t(n));
    buf_.insert(buf_.end(), p, p + n);
    return *this;
}

// Works on the mutable buffer and can be repeated, as the header is rewritten from the current
// size. The fixed part must have room for it: 4 bytes, or 12 for a code above 0xFF.
const Bytes& VerbBuilder::sealed() const
{
    Bytes& v = buf_;
    if (code_ > 0xFF) {
        // Codes that do not fit the byte travel in the extended header; its
        // fixed part then starts with the 12 header bytes.
        v[2] = kExtendedMarker;
        v[3] = kMagic;
        putU32(&v[4], code_);
        putU32(&v[8], uint32_t(v.size()));
        putU16(&v[0], 0);
    } else {
        putU16(&v[0], uint16_t(v.size()));
        v[2] = uint8_t(code_);
        v[3] = kMagic;
    }
    return v;
}

std::string hexOf(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) { s += digits[p[i] >> 4]; s += digits[p[i] & 15]; }
    return s;
}

} // namespace zqs
