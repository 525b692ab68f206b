// XOpenObjectInfo: the 240 bytes the layer stores as the interface's object
// information of each object (resource type 32, size high and low half
// big-endian, description 100, object information 100).
#pragma once
#include "openbsa/include/zqvbsatypes.h"

#include <cstddef>
#include <cstdint>

constexpr size_t XOI_RESOURCE_LEN = 32;
constexpr size_t XOI_TEXT_LEN = 100;
constexpr size_t XOI_LEN = XOI_RESOURCE_LEN + 8 + 2 * XOI_TEXT_LEN;   // 240

// The descriptor's resource type, size, description and object
// information into out (XOI_LEN bytes).
void xoiWrite(const ObjectDescriptor* desc, uint8_t* out);
// The same fields of desc from a stored block of len bytes (a short or
// foreign block leaves what it lacks empty).
void xoiRead(const uint8_t* in, size_t len, ObjectDescriptor* desc);
