// Declarations of the least versions in pending_stubs.cpp, for operations
// whose own modules (and headers) have not landed yet. Each group leaves
// this file when its header arrives; the file goes when it is empty.
#pragma once
#include "runtime/zqtypes.h"

#include <cstdint>

// Big-endian packing (runtime/int64.h).
void     SetTwo(unsigned char* p, uint16_t v);
uint16_t GetTwo(const unsigned char* p);
void     SetFour(unsigned char* p, uint32_t v);
uint32_t GetFour(const unsigned char* p);
