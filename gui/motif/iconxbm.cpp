// The X bitmap file reader: size lines, then the "bits" array of hex bytes,
// lowest bit first, each row padded to whole bytes.
#include "gui/motif/icon.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int XBM_LINE = 100;   // lines of up to 98 characters, newline, terminator

int hexDigit(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c = tolower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The hex values of a file, read across lines on demand.
class HexStream {
public:
    explicit HexStream(FILE* f) : f_(f) { line_[0] = '\0'; }
    // The next value after an 'x' (one or two hex digits); -1 at the end.
    int next()
    {
        for (;;) {
            const char* x = strchr(cursor_, 'x');
            if (!x) {
                if (!fgets(line_, sizeof line_, f_)) return -1;
                cursor_ = line_;
                continue;
            }
            cursor_ = x + 1;
            int hi = hexDigit((unsigned char)cursor_[0]);
            if (hi < 0) continue;
            int lo = hexDigit((unsigned char)cursor_[1]);
            if (lo < 0) {
                cursor_ += 1;
                return hi;
            }
            cursor_ += 2;
            return hi << 4 | lo;
        }
    }

private:
    FILE* f_;
    char line_[XBM_LINE];
    const char* cursor_ = line_;
};

}  // namespace

Icon::Icon(const char*, const char* bitmapFile) : Icon()
{
    width = height = -1;
    FILE* f = bitmapFile ? fopen(bitmapFile, "r") : nullptr;
    if (!f) return;
    char line[XBM_LINE];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\n")] = '\0';
        if (const char* p = strstr(line, "_width")) width = atoi(p + 6);
        else if (const char* q = strstr(line, "_height")) height = atoi(q + 7);
        else if (strstr(line, "bits")) {
            long n = IconDataSize(ICON_KIND_BITMAP, width, height);
            if (!n) break;   // sizes missing or outside the bounds
            data = new ("Icon", "uint8_t", "xbm") uint8_t[n];
            if (!data) break;
            kind = ICON_KIND_BITMAP;
            colorCount = 2;
            palette[0] = 0xFFFFFF;
            HexStream hex(f);
            int rowBytes = (width + 7) / 8;
            for (int y = 0; y < height; ++y)
                for (int k = 0; k < rowBytes; ++k) {
                    int v = hex.next();
                    if (v < 0) {
                        y = height;
                        break;
                    }
                    for (int b = 0; b < 8 && 8 * k + b < width; ++b) SetIconPoint(8 * k + b, y, (v >> b) & 1);
                }
            break;
        }
    }
    fclose(f);
    if (!data && width > 0 && height > 0) width = height = 0;   // no pixels could be read
}
