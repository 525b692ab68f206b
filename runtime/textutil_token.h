// Keywords and tokens: the abbreviation rule, blank- and quote-delimited
// tokens of a command or options line, and the yes and no words.
#pragma once
#include <cstddef>

constexpr int UT_TOGGLE_NONE = -9999;   // utilParseToggle: neither a yes nor a no word
constexpr int UT_YES_WORDS   = 19;
constexpr int UT_NO_WORDS    = 14;

extern const char* const yesToggles[UT_YES_WORDS];
extern const char* const noToggles[UT_NO_WORDS];

// 1 for a null or empty text, else 0.
int utIsEmptyString(const char* text);

// 1 when the token is not empty, not longer than the keyword and equal to it
// in its first max(token length, minimum) bytes. Case matters.
int Abbrev(const char* token, const char* keyword, unsigned minimum);

// Skip white space and copy the next blank-delimited token into out (always
// ended with a zero byte; an empty out means no token is left); the cursor
// moves to the character after the token. A token longer than outSize - 1
// bytes is cut there and gives RC_NAME_TOO_LONG; the cursor still moves
// past all of it. Else 0.
int GetToken(char** cursor, char* out, size_t outSize);

// As GetToken, but a token that opens with a double or single quote runs to
// the same quote, which is consumed (not copied). RC_QUOTE_UNBALANCED when
// the closing quote is missing or a quote occurs inside an unquoted token
// (which ends it there, the cursor left on that quote); RC_NAME_TOO_LONG when
// the token was cut to fit out; else 0.
int GetQuotedToken(char** cursor, char* out, size_t outSize);

// Upper-cases the text in place; yesValue for a yes word, noValue for a no
// word (exact), else UT_TOGGLE_NONE.
int utilParseToggle(char* text, int yesValue, int noValue);
