// Keywords and tokens: Abbrev, GetToken, GetQuotedToken and the yes and no
// words of utilParseToggle.
#include "runtime/textutil_token.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"

// Splits command text into tokens and matches words against keywords and two fixed tables. The
// token readers skip leading white space, copy through putChar while there is room, and move the
// caller's cursor, so repeated calls walk along a line. Stepping and comparing go through nls,
// which keeps multibyte characters whole.
const char* const yesToggles[UT_YES_WORDS] = {
    "YES", "YE", "Y", "YUP", "TRUE", "T", "ON", "YOUBETCHA", "OUI", "SI",
    "JA", "1", "COOL", "AFFIRMATIVE", "10-4", "WAY", "EXCELLENT", "BODACIOUS",
    "SURE",
};

const char* const noToggles[UT_NO_WORDS] = {
    "NO", "N", "NOPE", "FALSE", "F", "OFF", "OF", "NOWAYMAN", "NON", "NEIN",
    "0", "UNCOOL", "NEGATIVE", "BOGUS",
};

int utIsEmptyString(const char* text)
{
    return text == nullptr || *text == '\0';
}

int Abbrev(const char* token, const char* keyword, unsigned minimum)
{
    if (utIsEmptyString(token) || keyword == nullptr)
        return 0;
    size_t tokenLen = nls.StrLen(token);
    if (tokenLen > nls.StrLen(keyword))
        return 0;
    // Taking the larger length enforces the minimum: token "Q" against "QUERY" with minimum 2
    // compares two bytes, and the token's zero byte differs from "U".
    size_t n = tokenLen > minimum ? tokenLen : minimum;
    return nls.StrNCmp(token, keyword, n) == 0;
}

static char* skipSpace(char* p)
{
    while (*p && nls.IsSpace(p))
        p = nls.CharAdv(p);
    return p;
}

// Appends one character of the token when it fits; returns 0 when it did not.
static int putChar(const char* p, char* out, size_t outSize, size_t* used)
{
    int size = nls.CharSize(p);
    // A character goes in whole or not at all, with one byte held back for the ending zero byte.
    if (*used + size + 1 > outSize)
        return 0;
    for (int i = 0; i < size; i++)
        out[(*used)++] = p[i];
    return 1;
}

int GetToken(char** cursor, char* out, size_t outSize)
{
    if (outSize == 0)
        return RC_NAME_TOO_LONG;
    size_t used = 0;
    int fits = 1;
    char* p = skipSpace(*cursor);
    while (*p && !nls.IsSpace(p)) {
        // Once a character did not fit, copying stops for good; otherwise a shorter one later
        // could slip in behind a gap. The scan itself runs on to the token's end.
        if (fits)
            fits = putChar(p, out, outSize, &used);
        p = nls.CharAdv(p);
    }
    out[used] = '\0';
    *cursor = p;
    return fits ? 0 : RC_NAME_TOO_LONG;
}

int GetQuotedToken(char** cursor, char* out, size_t outSize)
{
    // No room even for the zero byte: out and the cursor both stay untouched.
    if (outSize == 0)
        return RC_NAME_TOO_LONG;
    size_t used = 0;
    int fits = 1;
    int rc = 0;
    char* p = skipSpace(*cursor);
    if (*p == '"' || *p == '\'') {
        char quote = *p++;
        while (*p && *p != quote) {
            if (fits)
                fits = putChar(p, out, outSize, &used);
            p = nls.CharAdv(p);
        }
        // At the end of the text there is no quote to consume, and out still holds what was read.
        if (*p == quote)
            p++;
        else
            rc = RC_QUOTE_UNBALANCED;
    } else {
        while (*p && !nls.IsSpace(p)) {
            if (*p == '"' || *p == '\'') {
                rc = RC_QUOTE_UNBALANCED;
                break;
            }
            if (fits)
                fits = putChar(p, out, outSize, &used);
            p = nls.CharAdv(p);
        }
    }
    out[used] = '\0';
    *cursor = p;
    // A quoting error takes precedence over a cut token.
    if (rc == 0 && !fits)
        rc = RC_NAME_TOO_LONG;
    return rc;
}

int utilParseToggle(char* text, int yesValue, int noValue)
{
    if (text == nullptr)
        return UT_TOGGLE_NONE;
    // The tables are in upper case and compared exactly, so this makes the match ignore case; the
    // caller's text stays changed even when no word matches.
    nls.StrUpper(text);
    for (const char* word : yesToggles)
        if (nls.StrCmp(text, word) == 0)
            return yesValue;
    for (const char* word : noToggles)
        if (nls.StrCmp(text, word) == 0)
            return noValue;
    return UT_TOGGLE_NONE;
}
