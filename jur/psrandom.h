// Random bytes from the system's generator.
#pragma once
#include <cstddef>

// Fills buf with n random bytes, again after interruptions; 0, or -1 with
// errno when the generator fails.
int psRandomBytes(void* buf, size_t n);
