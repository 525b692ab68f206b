// Single-byte string functions: every character is one byte, classified
// by the system's character classes.
#include "jur/pssbcs.h"
#include "runtime/memheap.h"

#include <cctype>
#include <cstring>

// Character-class calls take an unsigned byte; a plain char may be negative.
static bool isByte(int c) { return c >= -128 && c <= 255; }
// Maps a negative char to its byte: -28 and 228 both become 228.
static int asByte(int c) { return (unsigned char)c; }

int psSBCSStrIsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

char* psSBCSStrChr(const char* text, int c)
{
    // An empty text gives null even when c is 0, whereas a non-empty text then gives its
    // terminating zero.
    if (psSBCSStrIsEmpty(text)) return nullptr;
    return const_cast<char*>(strchr(text, c));
}

char* psSBCSStrrChr(const char* text, int c)
{
    if (psSBCSStrIsEmpty(text)) return nullptr;
    return const_cast<char*>(strrchr(text, c));
}

char* psSBCSStrDup(const char* text)
{
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    // The copy comes from the runtime's heap, so it is released with ZQ_FREE.
    char* copy = static_cast<char*>(ZQ_MALLOC(n));
    if (copy) memcpy(copy, text, n);
    return copy;
}

// Sorts a null text before any other, and two nulls as equal. Letters are compared in upper case,
// so in the C locale "a" against "_" is 65 - 95 = -30.
int psSBCSStriCmp(const char* a, const char* b)
{
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        int x = toupper(*p), y = toupper(*q);
        if (x != y) return x - y;
        // Reached only when both characters match, so a zero here ends both texts.
        if (*p == '\0') return 0;
    }
}

char* psSBCSStrUpper(char* text)
{
    // Changes the text in place and returns the same pointer, null included.
    if (text)
        for (char* p = text; *p; ++p) *p = (char)toupper((unsigned char)*p);
    return text;
}

char* psSBCSStrLower(char* text)
{
    if (text)
        for (char* p = text; *p; ++p) *p = (char)tolower((unsigned char)*p);
    return text;
}

char* psSBCSCharAdv(const char* pos)
{
    if (!pos) return nullptr;
    // Stays on the terminating zero, so repeated steps cannot leave the text.
    return const_cast<char*>(*pos ? pos + 1 : pos);
}

char* psSBCSCharBack(const char* start, const char* pos)
{
    if (!start || !pos) return nullptr;
    // Stops at start, also when pos lies before it.
    return const_cast<char*>(pos > start ? pos - 1 : start);
}

int psSBCSCharSize(const char*) { return 1; }
int psSBCSIsSpace(const char* pos) { return pos && isspace((unsigned char)*pos) ? 1 : 0; }
int psSBCSIsSBCSStr(const char*) { return 1; }
int psSBCSInitCS(void) { return 0; }
int psSBCSCSSpace(void) { return -1; }
int psSBCSGetcType(const char*) { return 0; }

// The range test must come before the cast: 321 would otherwise become 65 and pass as "A".
int psSBCSIsAlpha(int c) { return isByte(c) && isalpha(asByte(c)) ? 1 : 0; }
int psSBCSIsLower(int c) { return isByte(c) && islower(asByte(c)) ? 1 : 0; }
int psSBCSIsUpper(int c) { return isByte(c) && isupper(asByte(c)) ? 1 : 0; }
// Values outside the byte range come back unchanged. A negative char comes back as a byte value:
// -28 gives 228 in the C locale.
int psSBCSToLower(int c) { return isByte(c) ? tolower(asByte(c)) : c; }
int psSBCSToUpper(int c) { return isByte(c) ? toupper(asByte(c)) : c; }
