// Options the server supplies after sign-on: which may override a local
// value, applying them with the server's source bits, and dropping them
// before they are fetched again.
#pragma once
#include "runtime/options/opttypes.h"

// 1 for the options the server always sets: DOMAIN, the include and
// exclude statements, QUIET and VERBOSE.
int optAlwaysForceOpt(optionObject* obj, int id);
// out 1 when the option's value came forced from the server. 400 for id
// 999, 109 without object parts.
int optIsOptServerForced(optionObject* obj, int id, int* out);
// Applies one server option: 400 when the id has no keyword, 417 when the
// server may not set it, 418 when a local value stays (not forced), else
// the validation result (stored with source 4 forced, 2 not).
int optApplyServerOption(optionObject* obj, int id, const char* value, int forced);
// Drops the list entries whose source shares a bit with sources.
int optTypeFreeOptions(optionObject* obj, uint8_t sources);
