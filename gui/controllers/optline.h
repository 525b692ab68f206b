// The pieces of an options-file line the editors work with: tokens, the
// option keyword, and the indentation and comment a replaced line keeps.
#pragma once
#include "runtime/options/opttypes.h"

#include <string>

// Token n (0 the first) of a line split at blanks, tabs and newlines; ""
// when the line has fewer.
std::string oflToken(const char* line, int n);
std::string oflUpper(std::string text);
// The option id the keyword abbreviates (first row of the keyword table),
// or -1 when it names no option.
int oflOptionId(optionObject* options, const char* keyword);
// The leading blanks and tabs of a line, and its comment: the rest of the
// line from the end of the token before the first token that begins with
// "*" (a quoted value is one token, whatever it holds).
void oflLayout(const char* line, std::string* indent, std::string* comment);
