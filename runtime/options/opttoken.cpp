// Bounded tokens and overflow-checked numbers for option values.
#include "runtime/options/opttoken.h"
#include "runtime/options/opttypes.h"
#include "runtime/textutil_token.h"
#include "runtime/retcodes.h"

#include <cctype>
#include <cstring>

// Cuts option values into bounded tokens and turns number texts into range-checked fields. The
// word readers pass the cursor to the shared tokenizer and translate its result into this module's
// return codes, while the blank and comma helpers edit the caller's buffer in place. Numbers take
// two steps: the text becomes an int64_t under one ceiling, then the value type of the field
// decides whether it fits before anything is written. No state is kept between calls.
static bool isBlank(char c) { return isspace((unsigned char)c) != 0; }

int optGetWord(char** cursor, char* out, size_t outSize)
{
    if (!cursor || !*cursor || !out || outSize == 0) return RC_INVALID_OPTION;
    return GetToken(cursor, out, outSize) == 0 ? RC_OK : RC_INVALID_OPTION;
}

int optGetQuotedWord(char** cursor, char* out, size_t outSize)
{
    if (!cursor || !*cursor || !out || outSize == 0) return RC_INVALID_OPTION;
    int rc = GetQuotedToken(cursor, out, outSize);
    if (rc == RC_QUOTE_UNBALANCED) return RC_OPT_QUOTE;
    return rc == 0 ? RC_OK : RC_INVALID_OPTION;
}

char* optRestOfValue(char* cursor, bool trimEnd)
{
    if (!cursor) return cursor;
    while (*cursor && isBlank(*cursor)) cursor++;
    if (trimEnd) {
        // Trimming writes zeros into the caller's buffer, so it must be writable. A value of
        // blanks alone is already at its end here and n is 0.
        size_t n = strlen(cursor);
        while (n > 0 && isBlank(cursor[n - 1])) cursor[--n] = '\0';
    }
    return cursor;
}

void optCommasToBlanks(char* text, bool firstOnly)
{
    for (char* p = text; p && *p; p++) {
        if (*p != ',') continue;
        *p = ' ';
        if (firstOnly) return;
    }
}

bool optParseDigits(const char* text, int64_t* out)
{
    if (!text || !*text) return false;
    int64_t v = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Tested after each digit, so v is at most 999999999999 before the next multiplication and
        // cannot overflow int64_t. The text 1000000000000 fails at its thirteenth digit, while
        // leading zeros cost nothing.
        if (v > OPT_NUMBER_MAX) return false;
    }
    *out = v;
    return true;
}

bool optParseInteger(const char* text, int64_t* out)
{
    if (!text) return false;
    bool neg = false;
    // One sign at most is taken: "-5" gives -5, but "+-5" and a lone "-" fail in optParseDigits.
    if (*text == '-' || *text == '+') neg = (*text++ == '-');
    int64_t v;
    if (!optParseDigits(text, &v)) return false;
    *out = neg ? -v : v;
    return true;
}

bool optFitsType(uint32_t type, int64_t v)
{
    switch (type) {
    case zqInt8Type:   return v >= INT8_MIN && v <= INT8_MAX;
    case zqUint8Type:
    case uCharType:    return v >= 0 && v <= UINT8_MAX;
    case zqInt16Type:  return v >= INT16_MIN && v <= INT16_MAX;
    case zqUint16Type: return v >= 0 && v <= UINT16_MAX;
    case zqInt32Type:  return v >= INT32_MIN && v <= INT32_MAX;
    case zqUint32Type: return v >= 0 && v <= (int64_t)UINT32_MAX;
    case zqBoolType:   return v == 0 || v == 1;
    default:           return false;
    }
}

int optStoreNumber(void* field, uint32_t type, int64_t v)
{
    // The range test comes before the casts below, so none of them can drop bits. Types without a
    // numeric range, such as charType, are refused here too.
    if (!field || !optFitsType(type, v)) return RC_INVALID_OPTION;
    switch (type) {
    case zqInt8Type:   *(int8_t*)field = (int8_t)v; break;
    case zqUint8Type:
    case uCharType:    *(uint8_t*)field = (uint8_t)v; break;
    case zqInt16Type:  *(int16_t*)field = (int16_t)v; break;
    case zqUint16Type: *(uint16_t*)field = (uint16_t)v; break;
    case zqInt32Type:
    case zqBoolType:   *(int32_t*)field = (int32_t)v; break;
    case zqUint32Type: *(uint32_t*)field = (uint32_t)v; break;
    default:           return RC_INVALID_OPTION;
    }
    return RC_OK;
}
