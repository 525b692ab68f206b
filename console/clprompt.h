// Small prompting functions of the console programs: reading a short
// answer, matching it against the response characters of a numbered
// message, numbers, yes/no, clearing the screen, the screen size.
#pragma once

// Reads one line of standard input (at most 79 characters), drops its
// newline and leading blanks, copies at most size characters into answer
// (size + 1 bytes). 0, or -1 at end of input.
int  ReadAnswer(char* answer, int size);
// Asks until an answer matches a response character of the message: the
// position of that character (from 1); for "*" 256 plus the answer's first
// character; for "#" the number negated. 101 at end of input or when the
// message has no response characters.
int  CheckResp(unsigned msgNum);
// The same over a given list of response characters (tests, and messages
// whose responses are known).
int  CheckRespList(const char* responses, unsigned listMsg);
// 0 when the text is a non-negative decimal number that fits an int, else 1;
// *number is stored either way.
int  Num2Int(const char* text, int* number);
// Message 11166; 1 for its first response, else 0.
int  PromptYN();
void ClearScrn();
void clcGetScreenSize(int* rows, int* columns);
