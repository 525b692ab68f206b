// Text conversions: length-prefixed copies, the trivial UCS-2 forms of a
// single-byte text, and the dump of a counted buffer as text or hexadecimal.
#pragma once
#include <cstddef>
#include <cstdio>

// Destination: one length byte (at most 255), then the characters.
unsigned char* utCopyCtoPstr(unsigned char* dest, const char* text);
// The characters of a length-prefixed text, then a zero byte.
char* utCopyPtoCstr(char* dest, const unsigned char* ptext);

// Each byte b becomes the big-endian unit 0, b; no terminator. Stops at the
// end of the text or before the output would pass outSize bytes; *outLen
// counts the bytes written. 0, or RC_NAME_TOO_LONG when the text was cut.
int strLocalToUcs(const char* text, int unused, unsigned char* out, size_t outSize,
                  size_t* outLen);
// The low byte of each big-endian unit, then a zero byte (out holds
// byteCount / 2 + 1 bytes); *outLen counts the characters. Returns 0.
int strUcsToLocal(const unsigned char* ucs, size_t byteCount, char* out, int unused,
                  size_t* outLen);

// Dump modes of PrintStr.
enum : int {
    PS_EBCDIC_TEXT = 0,   // through ebcdictoascii, printable or "."
    PS_TEXT        = 1,   // printable bytes as they are, others "."
    PS_HEX         = 2,   // "%.2X" per byte
    PS_HEX_GROUPED = 3,   // hex, a blank after four bytes, a new line after eight groups
    PS_TEXT_OR_HEX = 4,   // as PS_TEXT, as PS_HEX when not single-byte text
};
void PrintStr(FILE* stream, const unsigned char* buffer, size_t length, int mode);
