// utCopyCtoPstr, utCopyPtoCstr, strLocalToUcs, strUcsToLocal and PrintStr.
#include "runtime/textutil_conv.h"
#include "runtime/codepage.h"
#include "runtime/memheap.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"

#include <cctype>
#include <cstring>

// Converts texts between zero-terminated, length-prefixed and two-byte forms, and dumps counted
// buffers to a stream. The converters write into the caller's memory and allocate nothing; only
// strLocalToUcs is told the size of its output. PrintStr picks between printText and printHex,
// asking isSingleByteText when the mode leaves the choice to the data.
constexpr size_t PSTR_MAX = 255;   // one length byte

unsigned char* utCopyCtoPstr(unsigned char* dest, const char* text)
{
    size_t n = strlen(text);
    if (n > PSTR_MAX)
        n = PSTR_MAX;
    dest[0] = (unsigned char)n;
    memcpy(dest + 1, text, n);
    return dest;
}

// The length byte alone decides how much is copied, so dest needs up to 256 bytes.
char* utCopyPtoCstr(char* dest, const unsigned char* ptext)
{
    size_t n = ptext[0];
    memcpy(dest, ptext + 1, n);
    dest[n] = '\0';
    return dest;
}

int strLocalToUcs(const char* text, int, unsigned char* out, size_t outSize, size_t* outLen)
{
    size_t n = 0;
    const char* p = text;
    // Only whole units are written: "AB" with outSize 3 gives 0, 'A' and length 2, and p left on
    // 'B' reports the cut.
    for (; *p && n + 2 <= outSize; p++) {
        out[n++] = 0;
        out[n++] = (unsigned char)*p;
    }
    *outLen = n;
    return *p ? RC_NAME_TOO_LONG : 0;
}

int strUcsToLocal(const unsigned char* ucs, size_t byteCount, char* out, int, size_t* outLen)
{
    size_t n = 0;
    // Starting at 1 picks the low bytes; the high bytes are dropped, and an odd last byte is
    // ignored.
    for (size_t i = 1; i < byteCount; i += 2)
        out[n++] = (char)ucs[i];
    out[n] = '\0';
    *outLen = n;
    return 0;
}

static void printText(FILE* stream, const unsigned char* buffer, size_t length, bool ebcdic)
{
    for (size_t i = 0; i < length; i++) {
        unsigned char c = ebcdic ? ebcdictoascii[buffer[i]] : buffer[i];
        if (isprint(c))
            fprintf(stream, "%c", c);
        else
            fputs(".", stream);
    }
}

static void printHex(FILE* stream, const unsigned char* buffer, size_t length, bool grouped)
{
    unsigned blanks = 0;
    for (size_t i = 0; i < length; i++) {
        fprintf(stream, "%.2X", buffer[i]);
        // A separator is written only when more bytes follow, so 32 bytes stay on one line with
        // seven blanks; a 33rd byte brings the eighth blank and the new line.
        if (grouped && (i + 1) % 4 == 0 && i + 1 < length) {
            fputc(' ', stream);
            if (++blanks % 8 == 0)
                fputc('\n', stream);
        }
    }
}

// The single-byte test reads a text, so it gets a terminated copy.
static bool isSingleByteText(const unsigned char* buffer, size_t length)
{
    char* copy = (char*)ZQ_MALLOC(length + 1);
    // Without memory for the copy the answer is false, so PrintStr falls back to hexadecimal.
    if (copy == nullptr)
        return false;
    memcpy(copy, buffer, length);
    copy[length] = '\0';
    bool sbcs = nls.IsSBCSStr(copy) != 0;
    ZQ_FREE(copy);
    return sbcs;
}

void PrintStr(FILE* stream, const unsigned char* buffer, size_t length, int mode)
{
    switch (mode) {
    case PS_EBCDIC_TEXT: printText(stream, buffer, length, true); break;
    case PS_TEXT:        printText(stream, buffer, length, false); break;
    case PS_HEX:         printHex(stream, buffer, length, false); break;
    case PS_HEX_GROUPED: printHex(stream, buffer, length, true); break;
    case PS_TEXT_OR_HEX:
        if (isSingleByteText(buffer, length))
            printText(stream, buffer, length, false);
        else
            printHex(stream, buffer, length, false);
        break;
    // An unknown mode prints nothing.
    default: break;
    }
}
