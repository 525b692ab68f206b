// Command texts of the administrative client: copying with macro comments
// dropped, upper-casing outside quotes, tokens, continuation lines and
// joined quotes, output redirection, %n substitution from the MACRO line,
// command-line keywords, and the command rebuilt from its tokens.
#pragma once
#include <cstddef>

constexpr int ADM_CMD_MAX      = 1500;   // a command of this length or more is refused
constexpr int ADM_LINE_MAX     = 256;    // longest input line
constexpr int ADM_TOKEN_MAX    = 999;
constexpr int ADM_VERB_MAX     = 29;
constexpr int ADM_FILENAME_MAX = 100;
constexpr int ADM_MACRO_LEVELS = 10;

// Copies src to dst (dst holds strlen(src) + 1); in a macro, comments
// "/* ... */" outside quotes are dropped. The length, -1 when a quote is
// left open, -2 when a comment is.
int  admParseString(char* dst, const char* src, bool inMacro);
void admUpperCase(char* text);
// The n-th token (from 1) into out (size bytes); out, empty when none.
char* admGetAToken(char* out, const char* text, int n, size_t size);

// Removes trailing control characters (the newline) in place.
void admTrimControl(char* line);
// True when the line's last non-blank character is "-" or a backslash;
// the line is then cut at that character.
bool admCutContinuation(char* line);
// Appends a line to the command so far (cap bytes), joining a quoted
// string that runs over the line end: 0, or -1 when the command would
// reach ADM_CMD_MAX characters (or cap).
int  admJoinLine(char* cmd, size_t cap, const char* line);

// Redirection of a command: 0 none, 1 write, 2 append (file then holds
// the name, at most ADM_FILENAME_MAX characters), -1 a ">" without a name.
int  admFindRedirection(const char* cmd, char* file, size_t size);
// Cuts the redirection off the command; "\>" becomes " >" and stays.
void admCutRedirection(char* cmd);

// %n of a macro line: outside quotes "%" and digits become token n + 2 of
// the MACRO line. 0, or -1 when the result would reach ADM_CMD_MAX.
int  admSubstitute(char* out, size_t size, const char* text, const char* macroLine);

// The command rebuilt from its tokens joined by one blank (none after a
// token ending in "="): 0, or -1 when it does not fit.
int  admRebuildTokens(char* out, size_t size, const char* text);

// A command-line word (without its leading "-" or "/") against a keyword:
// the part before "=" upper-cased must be a prefix of keyword at least
// minLen long; maxValue 0 for a keyword without value (no "=" then), else
// the value must be non-empty and at most maxValue long. value (may be
// null) gets the value as written.
bool admMatchKeyword(const char* word, const char* keyword, int minLen, int maxValue, char* value,
                     size_t valueSize);
// A verb against a keyword: a prefix of it at least minLen long, any case.
bool admMatchVerb(const char* word, const char* keyword, int minLen);
