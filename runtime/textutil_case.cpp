// Case conversion of texts and counted buffers (StrUpper, StrLower,
// MemUpper, MemLower) through the national-language character classes.
#include "runtime/textutil_case.h"
#include "runtime/nlsinfo.h"

// A text ends at its zero byte; a counted buffer runs over all n bytes.
static void convert(char* p, size_t n, bool upper, bool counted)
{
    size_t i = 0;
    while (i < n && (counted || p[i])) {
        if (p[i] && nls.CharSize(p + i) == 2) {   // a double-byte character stays
            i += 2;
            continue;
        }
        int c = (unsigned char)p[i];
        if (upper && nls.IsLower(c))
            p[i] = (char)nls.ToUpper(c);
        else if (!upper && nls.IsUpper(c))
            p[i] = (char)nls.ToLower(c);
        i++;
    }
}

char* StrUpper(char* text)
{
    if (text)
        convert(text, (size_t)-1, true, false);
    return text;
}

char* StrLower(char* text)
{
    if (text)
        convert(text, (size_t)-1, false, false);
    return text;
}

char* MemUpper(char* buffer, size_t n)
{
    if (buffer)
        convert(buffer, n, true, true);
    return buffer;
}

char* MemLower(char* buffer, size_t n)
{
    if (buffer)
        convert(buffer, n, false, true);
    return buffer;
}
