// The parser of zqvc: every command (the program's arguments, a loop line,
// a macro line, a schedule's command text) goes through clcParseCmdLine.
#pragma once
#include "fileaccess/opparse.h"

#include <cstddef>

// The next token of *cursor into out (size bytes): white space skipped, a
// double-quoted token or option value keeps its blanks without the quotes.
// 0 (an empty out at the end of the line); 177 after message 1125 for a
// quote that is not closed or a quote inside an unquoted token; 119 after
// message 1038 for a token over the limit. *quoted (when given) tells
// whether the token was a quoted one.
int  clcNextToken(const char** cursor, char* out, size_t size, int* quoted);

// 0 a command is ready in zqvcCB; 1 an empty line or a line refused at its
// end; otherwise the refusal's code. With a pre-scan table only the
// pre-scan runs.
int  clcParseCmdLine(int argc, char** argv, clPreScanRow* preScan);
// The line the next parse takes in scheduler mode (a schedule's command).
void clcSetSchedulerLine(const char* text);

// 0 a line is ready, 1 an empty line, -1 a macro file ended; at the end of
// standard input the program ends (status 0), or -2 when a signal asked it
// to end.
int  argSetup(char* line);
// The program's arguments as one line, each followed by a blank; an
// argument with a blank or tab is quoted (an option's value only). The
// value of a PASSWORD option and the passwords of SET PASSWORD are wiped
// from the argument vector. 0, or -1 when the line would pass its limit.
int  remakeCmdLine(int argc, char** argv, char* line);
// Mode 1 puts the saved REPLACE, SUBDIR, SCROLLPROMPT and SCROLLLINES
// back into the option record; any other mode saves them.
void SetPersistentOptionBlock(int mode);
void clcParseCheckSession();
// Whether operand i of the parsed command is a password (SET PASSWORD).
bool clcOperandIsSecret(int i);
// The line as it may be shown: SET PASSWORD operands and PASSWORD values
// replaced by "****" (into out, size bytes).
void clcMaskLine(const char* line, char* out, size_t size);
// Frees the operand texts and empties the array.
void clcFreeOperands();
