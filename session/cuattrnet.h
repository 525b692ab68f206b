// The attribute block of an object as the server keeps it, read back into
// the local attribute record: the current form (first byte 5 or 6, a
// header that gives its own length and the dependent part's) and the old
// form (first byte 1 or 2).
#pragma once
#include "fileaccess/fioattrib.h"

#include <cstdint>

constexpr uint8_t ATTR_OLD_FORM_BIT = 0x08;   // flags bit 3: the block was of the old form
constexpr uint8_t ATTR_PLATFORM_OWN = 12;     // dependent parts of this platform are read

// Converts the block (length bytes; every inner length is checked against
// it). 0, or 122 for a block of neither form, a version the program does
// not take, inner lengths beyond the block, or a dependent part of this
// platform shorter than its fields (77 bytes, 28 in the old form).
int NetToAttrib(Attrib* attr, const uint8_t* wire, uint16_t length);
