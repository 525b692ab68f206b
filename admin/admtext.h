// Word wrapping and alignment of the texts of the response stream: a "~"
// (or the byte 0xB4) ends a line, a backslash right before a "~" makes it
// an ordinary character; a full line is cut at its last blank, or a word
// longer than the line is broken with the hyphen character.
#pragma once
#include <cstdint>

// The next line of the text at *cursor (*left characters) into out, which
// holds width + 2 bytes: at most width characters, then a newline when the
// line ended at a line break, then a zero. Advances *cursor and *left;
// returns the length written. *brk (may be null) tells whether the line
// ended at a line break. A width below 1 gives an empty line.
int admFormatText(char hyphen, char* out, int width, const char** cursor, int* left, bool* brk);

// Pads text in place to width characters (text holds width + 1 bytes):
// 1 blanks after, 2 blanks in front, else centred with the smaller half in
// front. A text already as long as width or longer stays as it is.
void admAlignText(char* text, int width, int alignment);
