// Case conversion in place that steps over double-byte characters unchanged
// and changes only letters of the system's character classes.
#pragma once
#include <cstddef>

char* StrUpper(char* text);
char* StrLower(char* text);
char* MemUpper(char* buffer, size_t n);   // the first n bytes
char* MemLower(char* buffer, size_t n);
