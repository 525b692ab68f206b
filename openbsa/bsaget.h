// The end of a get, for BSAEndData.
#pragma once
#include "openbsa/include/zqvbsatypes.h"

#include <cstdint>

// Ends the object and the get of BSAGetObject, unless an error ended them
// already; the layer's code of the last failure, or 0.
int16_t bsaEndGet(BSAHandle handle);
