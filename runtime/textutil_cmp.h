// Comparisons of names by the file system's rules, case-blind and counted
// comparisons, and the wildcard test of a name.
#pragma once
#include <cstddef>

// Two names compared as the file system does: case-sensitive here.
int strStrCmpFS(const char* a, const char* b);

// The first n bytes of a (fewer when a is shorter) compared with all of b,
// as StrCmp would compare that prefix as a text of its own.
int strStrnCmpFS(const char* a, const char* b, size_t n);

// Ignoring case (toupper): the difference of the first differing upper-cased
// characters, 0 when equal; a null text sorts before any other.
int stricmp(const char* a, const char* b);

// 0 when the lengths and the bytes are equal, else 1.
int clmMemCmpN(const void* a, size_t lengthA, const void* b, size_t lengthB);

// 1 when one of the first n bytes (up to the end of the text) is "*" or "?".
int clmAnyWildCards(const char* name, size_t n);
