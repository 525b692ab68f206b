// Bounded token and number reading for option values: every token the
// option module reads goes through here, so a value never overruns the
// keyword buffer and a number never overflows unnoticed.
#pragma once
#include <cstddef>
#include <cstdint>

// Next blank-delimited word into out. 0, or 400 when it does not fit.
int  optGetWord(char** cursor, char* out, size_t outSize);
// Next word, a quoted one running to its closing quote. 0, 402 for a quote
// error, 400 when it does not fit.
int  optGetQuotedWord(char** cursor, char* out, size_t outSize);
// The rest of the value without leading (and, with trimEnd, trailing) blanks.
char* optRestOfValue(char* cursor, bool trimEnd);
// Every comma (or, with firstOnly, the first) becomes a blank.
void optCommasToBlanks(char* text, bool firstOnly);

// Largest value a numeric option text may give before it counts as overflow.
constexpr int64_t OPT_NUMBER_MAX = 999999999999LL;
// A non-empty run of decimal digits, at most OPT_NUMBER_MAX.
bool optParseDigits(const char* text, int64_t* out);
// The same with an optional leading sign.
bool optParseInteger(const char* text, int64_t* out);
// Stores v into a field of the given value type; 400 when it does not fit.
int  optStoreNumber(void* field, uint32_t type, int64_t v);
// Whether v fits the value type.
bool optFitsType(uint32_t type, int64_t v);
