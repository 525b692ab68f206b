// References to environment variables in option values: ${NAME}.
#pragma once
#include <cstddef>

constexpr int OPT_ENV_VALUE_MAX = 1024;   // characters taken from one variable
constexpr int OPT_ENV_NAME_MAX  = 63;     // longest variable name

// Copies value into out (outSize bytes), each ${NAME} replaced by the
// variable's value. A dollar sign not followed by a brace is dropped and
// the next character copied ("$$" gives "$"). 0; 144 for an unset variable
// (message 1044); a value longer than 1024 characters is cut there
// (message 1046); 400 for a reference without its closing brace (message
// 1045), a name longer than 63 characters, or a result that does not fit.
int optGetEnvString(const char* value, char* out, size_t outSize);
