// SUBDIR as the commands read it: the option holds 1 for yes and 2 for no.
#pragma once
#include "runtime/options/optrecord.h"

#include <cstdint>

constexpr int32_t SUBDIR_YES = 1;

inline bool clSubdirOn(const clientOptions* o) { return o && o->subdir == SUBDIR_YES; }
