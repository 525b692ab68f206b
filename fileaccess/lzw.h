// The LZW coder and expander of object data: one record of operation slots
// for both directions (made by cmNewCompression or cmNewExpansion), driven
// in resumable steps over the caller's buffers.
//
// Stream: F1 D9 (C0 + largest width), then the codes packed least
// significant bit first in groups of eight codes (n bytes at width n).
#pragma once
#include <cstdint>

constexpr int CM_LZW_MAX_CMP_BITS = 12;   // widest code the coder writes; also its least output buffer
constexpr int CM_LZW_MAX_EXP_BITS = 16;   // widest code the expander reads
constexpr int CM_LZW_MIN_BITS     = 9;
constexpr int CM_LZW_CLEAR        = 256;
constexpr int CM_LZW_FIRST        = 257;
constexpr uint8_t CM_MAGIC_1 = 0xF1, CM_MAGIC_2 = 0xD9;
constexpr uint8_t CM_FLAG_CURRENT = 0x40;   // current packing; without it the older one
constexpr uint8_t CM_FLAG_HEADER  = 0xC0;   // what the coder writes above the width
constexpr uint8_t CM_WIDTH_MASK   = 0x1F;

// Step results besides the return code.
enum : int {
    CM_STATUS_NEED_INPUT  = 2,   // every input byte was taken
    CM_STATUS_OUTPUT_FULL = 3,   // the output buffer holds outputLength bytes to pass on
    CM_STATUS_DONE        = 4,   // nothing more
};

// After status 2 the same output buffer goes on filling at the next call
// (the output arguments of that call are not looked at); after status 3
// the next call's output buffer is a new one and, in the middle of the
// data, the input is the same, now partly taken.
struct cmObject {
    int  (*cmInit)(cmObject* obj, int maxBits);
    int  (*cmData)(cmObject* obj, const uint8_t* input, long inputLength,
                   uint8_t* output, long outputSize, long* outputLength, int* status);
    void (*cmEnd)(cmObject* obj);
    void* priv;
};

cmObject* cmNewCompression();
void      cmDeleteCompression(cmObject* obj);
int       cmInitCompress(cmObject* obj, int maxBits);
int       cmCompressData(cmObject* obj, const uint8_t* input, long inputLength,
                         uint8_t* output, long outputSize, long* outputLength, int* status);
void      cmEndCompress(cmObject* obj);

cmObject* cmNewExpansion();
void      cmDeleteExpansion(cmObject* obj);
int       cmInitExpand(cmObject* obj, int maxBits);
int       cmExpandData(cmObject* obj, const uint8_t* input, long inputLength,
                       uint8_t* output, long outputSize, long* outputLength, int* status);
void      cmEndExpand(cmObject* obj);
