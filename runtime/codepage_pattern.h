// Server patterns: the client's "*" and "?" become the server wildcard bytes
// 0x18 and 0x19, and a name is matched against such an encoded pattern.
#pragma once
#include <cstddef>

// Every single-byte "*" to 0x18 and "?" to 0x19, in place.
void EncodePattern(char* buffer, size_t length);

// Only a final "*" that is the whole text or follows a "/" becomes 0x18.
void SelectiveEncodePattern(char* buffer, size_t length);

// 1 when the name (n bytes) matches the encoded pattern (m bytes): 0x18 any
// run of characters, "/" included, 0x19 any one character. Runs in
// O(n x m) steps whatever the number of 0x18 runs.
int Match(const char* name, int n, const char* pattern, int m);
