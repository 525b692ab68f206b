// Control bytes of a text made visible before it reaches a terminal.
#include "runtime/textutil_show.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Replaces control bytes by octal escapes; the copying form does the work, and the in-place form
// hands it a private copy of the text when something needs escaping.
bool hidden(unsigned char c) { return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F; }

}   // namespace

size_t utShowControls(const char* text, char* out, size_t size)
{
    if (!out || size == 0) return 0;
    size_t at = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        if (!hidden(*p)) {
            if (at + 1 >= size) break;
            out[at++] = char(*p);
            continue;
        }
        // An escape takes four bytes plus the zero byte (ESC becomes \033), so one that does not
        // fit is left out whole.
        if (at + 4 >= size) break;
        snprintf(out + at, 5, "\\%03o", unsigned(*p));
        at += 4;
    }
    out[at] = '\0';
    return at;
}

size_t utShowControlsInPlace(char* text, size_t size)
{
    if (!text || size == 0) return 0;
    size_t n = strnlen(text, size - 1), extra = 0;
    for (size_t i = 0; i < n; ++i) extra += hidden((unsigned char)text[i]) ? 3 : 0;
    if (!extra) return n;
    // Each escape is longer than the byte it replaces, so writing directly into text would
    // overwrite input not yet read.
    const std::string copy(text, n);
    return utShowControls(copy.c_str(), text, size);
}
