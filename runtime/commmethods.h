// The communication method table: keyword, shortest abbreviation, method
// code, display name and platform mask of each method. Option processing
// reads it for COMMMETHOD; the communication layer dispatches on the codes.
#pragma once
#include <cstdint>

struct commMethodRow {
    const char* keyword;
    uint16_t    minLen;
    uint16_t    code;
    const char* displayName;
    uint32_t    envMask;    // platforms the method is offered on
};
// Ends with the row whose display name is "INVALID" and code 0.
extern const commMethodRow commMethodTable[];
