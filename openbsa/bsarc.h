// The interface's return codes as the layer's own.
#pragma once
#include "openbsa/include/zqvbsatypes.h"

#include <cstdint>

// The layer's code for apiRc into *bsaRcOut (96 for a code without a
// translation, whose text then goes to the error log when a handle is
// given); always 0.
int xlateRC(BSAHandle handle, int16_t apiRc, uint16_t* bsaRcOut);
// xlateRC's result itself.
int16_t bsaRC(BSAHandle handle, int apiRc);
