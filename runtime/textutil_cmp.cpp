// strStrCmpFS, strStrnCmpFS, stricmp, clmMemCmpN and clmAnyWildCards.
#include "runtime/textutil_cmp.h"
#include "runtime/nlsinfo.h"

#include <cctype>
#include <cstring>

// Compares names and counted buffers byte by byte or through the nls object, with results that
// order the operands, except that clmMemCmpN tells only equal from different.
int strStrCmpFS(const char* a, const char* b)
{
    return nls.StrCmp(a, b);
}

int strStrnCmpFS(const char* a, const char* b, size_t n)
{
    size_t i = 0;
    for (; i < n && a[i]; i++)
        if (a[i] != b[i])
            return (unsigned char)a[i] - (unsigned char)b[i];
    // With n = 3, "abcde" against "abcd" gives 0 - 'd' = -100; against "abc" it gives 0.
    return 0 - (unsigned char)b[i];   // the prefix ends here; b may go on
}

int stricmp(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    for (;; a++, b++) {
        int x = toupper((unsigned char)*a), y = toupper((unsigned char)*b);
        if (x != y || x == 0)
            return x - y;
    }
}

int clmMemCmpN(const void* a, size_t lengthA, const void* b, size_t lengthB)
{
    return lengthA == lengthB && memcmp(a, b, lengthA) == 0 ? 0 : 1;
}

int clmAnyWildCards(const char* name, size_t n)
{
    size_t i = 0;
    while (i < n && name[i]) {
        if (name[i] == '*' || name[i] == '?')
            return 1;
        // Stepping by whole characters keeps the second byte of a double-byte character from being
        // taken for a wildcard.
        i += nls.CharSize(name + i);
    }
    return 0;
}
