// The attribute block of an object as the server keeps it, read back into
// the local attribute record: the current form (first byte 5 or 6, a
// header that gives its own length and the dependent part's) and the old
// form (first byte 1 or 2).
#pragma once
#include "filedesc/fioattrib.h"

#include <cstdint>

// Converts the block (length bytes; every inner length is checked against
// it). 0, or 122 for a block of neither form, a version the program does
// not take, inner lengths beyond the block, or a dependent part of this
// platform shorter than its fields (77 bytes in the current form of
// version 1, seven words otherwise).
int NetToAttrib(Attrib* attr, const uint8_t* wire, uint16_t length);
