// Big-endian 16-bit and 32-bit fields of verbs and files, at any byte
// address (no alignment needed).
#pragma once
#include <cstdint>

// Writes and reads numbers highest byte first by shifting single bytes, so the host's own byte
// order does not matter: 0x1234 is stored as 12 34.
inline void SetTwo(void* at, uint16_t value)
{
    unsigned char* p = static_cast<unsigned char*>(at);
    p[0] = (unsigned char)(value >> 8);
    p[1] = (unsigned char)value;
}

inline uint16_t GetTwo(const void* at)
{
    const unsigned char* p = static_cast<const unsigned char*>(at);
    return (uint16_t)((p[0] << 8) | p[1]);
}

inline void SetFour(void* at, uint32_t value)
{
    unsigned char* p = static_cast<unsigned char*>(at);
    p[0] = (unsigned char)(value >> 24);
    p[1] = (unsigned char)(value >> 16);
    p[2] = (unsigned char)(value >> 8);
    p[3] = (unsigned char)value;
}

inline uint32_t GetFour(const void* at)
{
    const unsigned char* p = static_cast<const unsigned char*>(at);
    // Each byte is widened before its shift; as an int, a top byte from 0x80 up would run into the
    // sign bit.
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
