// The test server's own big-endian codec: bounded readers over a received
// verb and a builder that lays out the fixed part and the data area.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zqs {

using Bytes = std::vector<uint8_t>;

inline uint16_t getU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t getU32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void putU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void putU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}

constexpr size_t kHeaderLen = 4;        // 16-bit length, code, magic
constexpr size_t kExtHeaderLen = 12;    // code byte 8: 32-bit code and length follow
constexpr uint8_t kMagic = 0xA5;
constexpr uint8_t kExtendedMarker = 8;

// A received verb whose framing has been checked. Field readers check their
// bounds; a failed read sets bad() and names the field, so that a malformed
// verb is reported once and never read past.
class VerbView {
public:
    VerbView(const Bytes& verb, uint32_t code, size_t fixedLen);
    uint32_t code() const { return code_; }
    size_t length() const { return bytes_.size(); }
    const Bytes& bytes() const { return bytes_; }

    uint8_t u8(size_t off);
    uint16_t u16(size_t off);
    uint32_t u32(size_t off);
    Bytes raw(size_t off, size_t len);
    // The variable field whose descriptor sits at off; its offset counts from
    // the start of the data area, which follows the fixed part.
    Bytes vchar(size_t off);
    // The same into a buffer of the caller's, which keeps its capacity.
    void vchar(size_t off, Bytes& into);
    std::string vtext(size_t off);
    // The same field in place: p points into the verb (nullptr when the
    // field cannot be read); returns its length.
    size_t field(size_t off, const uint8_t*& p);

    // A run of the data area that no descriptor names (a layout of its own
    // inside the data area), so that the layout check counts it.
    Bytes claim(size_t dataOff, size_t len);
    // After every field was read: the data area must be exactly the fields,
    // one after the other in the order of their descriptors, without gaps
    // and with nothing behind them. Sets the fault when it is not.
    bool layoutSound();

    bool bad() const { return !fault_.empty(); }
    const std::string& fault() const { return fault_; }
    bool badVchar() const { return badVchar_; }
    bool badLayout() const { return badLayout_; }

private:
    void fail(const std::string& what, bool isVchar = false);
    struct Region { size_t pos, off, len; bool described; };
    std::vector<Region> regions_;
    bool badLayout_ = false;
    const Bytes& bytes_;
    uint32_t code_;
    size_t fixed_;
    std::string fault_;
    bool badVchar_ = false;
};

// Builds one verb: a zero-filled fixed part of fixedLen bytes (header
// included), then the variable fields in the order they are added, all in
// one buffer, so that the verb goes out from where it was built.
class VerbBuilder {
public:
    VerbBuilder(uint32_t code, size_t fixedLen);
    VerbBuilder& u8(size_t off, uint8_t v);
    VerbBuilder& u16(size_t off, uint16_t v);
    VerbBuilder& u32(size_t off, uint32_t v);
    VerbBuilder& raw(size_t off, const uint8_t* p, size_t n);
    VerbBuilder& vchar(size_t off, const uint8_t* p, size_t n);
    VerbBuilder& vchar(size_t off, const Bytes& b) { return vchar(off, b.data(), b.size()); }
    VerbBuilder& vchar(size_t off, const std::string& s)
    {
        return vchar(off, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    // Appends to the data area without a descriptor (for item runs laid out
    // by the caller); returns the offset in the data area.
    size_t dataLength() const { return buf_.size() - fixedLen_; }
    // A field that a 16-bit descriptor cannot describe (offset or length
    // past 65535): the verb must not be sent.
    bool overflow() const { return overflow_; }
    size_t length() const { return buf_.size(); }
    // Whether the verb can go out in its plain header within a buffer of
    // maxLen bytes: no field past a descriptor's reach, no 16-bit length cut.
    bool fits(size_t maxLen) const { return !overflow_ && length() <= maxLen && (code_ > 0xFF || length() <= 0xFFFF); }
    // The whole verb, its header written; valid until the builder changes.
    const Bytes& sealed() const;
    Bytes finish() const { return sealed(); }

private:
    // The fixed part's bytes at off, n of them; out_of_range past its end.
    uint8_t* slot(size_t off, size_t n);
    uint32_t code_;
    size_t fixedLen_;
    mutable Bytes buf_;   // the fixed part, then the data area
    bool overflow_ = false;
};

std::string hexOf(const uint8_t* p, size_t n);
inline std::string hexOf(const Bytes& b) { return hexOf(b.data(), b.size()); }

} // namespace zqs
