// The response byte stream of the administrative client: the records of one
// answer may be split over any number of response verbs; the stream hands
// out the bytes in order, fetching the next verb when the current one is
// used up. Where a verb comes from is the caller's (the session, or a
// canned list in tests).
#pragma once
#include <cstdint>

// Hands out the data of the next response verb (after its header): 0, or
// the receive code.
typedef int (*admNextVerb_t)(void* ctx, const uint8_t** data, uint32_t* length);

struct AdmStream {
    admNextVerb_t  nextVerb;
    void*          ctx;
    const uint8_t* pos;        // next byte of the current verb
    uint32_t       left;       // bytes of the current verb not read yet
    int            recvError;  // the code of the last failed fetch, 0 when none
};

void admStreamInit(AdmStream* s, admNextVerb_t nextVerb, void* ctx);
// The next count bytes into dst (dst may be null to skip them): 0, or the
// fetch's code (recvError then holds it).
int admStreamRead(AdmStream* s, void* dst, uint32_t count);
int admStreamU8(AdmStream* s, uint8_t* v);
int admStreamU16(AdmStream* s, uint16_t* v);
int admStreamU32(AdmStream* s, uint32_t* v);
