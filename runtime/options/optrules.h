// The general callback's rules, and the hexadecimal helpers of the IPX rows.
#pragma once
#include "runtime/options/optcallbacks.h"

constexpr int OPT_HEX_ERROR = -1;

// Value of one hexadecimal digit, or OPT_HEX_ERROR.
int opthctouc(int c);
// Byte of two digits, the first the high half; OPT_HEX_ERROR for a bad digit.
int opthcpairtouc(int high, int low);

// Rule 20: include and exclude statements (in optlists.cpp).
int optInclExclRule(optionObject* obj, char** value, char* keyword, int lineNumber,
                    const optionTableEntry* row, int kind, uint8_t source);
