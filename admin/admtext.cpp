/*
 * Cuts one display line at a time from a longer text, and pads lines to a width. admFormatText
 * copies characters until the line is full or a break is met; when it stops inside a word it goes
 * back to the last blank or puts in a hyphen. An escaped "~" takes two source characters but one
 * in the output, so admSourceOf walks the source again to find where the next line starts.
 */
#include "admin/admtext.h"

#include <cstring>

static bool admIsBreak(char c) { return c == '~' || (uint8_t)c == 0xB4; }

static bool admIsEscape(const char* p, int left) { return p[0] == '\\' && left > 2 && p[1] == '~'; }

// The source position of output character k of a line that began at start.
static void admSourceOf(const char* start, int startLeft, int k, const char** pos, int* left)
{
    const char* p = start;
    int l = startLeft;
    for (int i = 0; i < k; ++i) {
        int step = admIsEscape(p, l) ? 2 : 1;
        p += step;
        l -= step;
    }
    *pos = p;
    *left = l;
}

int admFormatText(char hyphen, char* out, int width, const char** cursor, int* left, bool* brk)
{
    bool lineBreak = false;
    int n = 0;
    out[0] = '\0';
    if (brk) *brk = false;
    if (width < 1) return 0;

    const char* start = *cursor;
    const int startLeft = *left;
    const char* p = start;
    int l = startLeft;
    while (n < width && l > 0) {
        if (admIsEscape(p, l)) {
            out[n++] = '~';
            p += 2;
            l -= 2;
        } else if (admIsBreak(*p)) {
            ++p;
            --l;
            lineBreak = true;
            break;
        } else {
            out[n++] = *p++;
            --l;
        }
    }
    if (!lineBreak && n == width && l > 0) {
        if (*p == ' ') {
            ++p;
            --l;
        } else {
            // Width 9 on "one two three" first gives "one two t"; the blank at index 7 cuts it to
            // "one two", and the next line starts at "three". "abcdefgh" at width 5 has no blank:
            // it gives "abcd-" and goes on at "e".
            int lastBlank = -1;
            for (int i = 0; i < n; ++i)
                if (out[i] == ' ') lastBlank = i;
            if (lastBlank >= 0) {
                admSourceOf(start, startLeft, lastBlank + 1, &p, &l);
                n = lastBlank;
            } else if (width >= 2) {
                // A one-character line cannot give a character back for the
                // hyphen: it would never advance.
                admSourceOf(start, startLeft, n - 1, &p, &l);
                out[n - 1] = hyphen;
            }
        }
    }
    if (lineBreak) out[n++] = '\n';
    out[n] = '\0';
    *cursor = p;
    *left = l;
    if (brk) *brk = lineBreak;
    return n;
}

void admAlignText(char* text, int width, int alignment)
{
    int len = (int)strlen(text);
    if (len >= width) return;
    int pad = width - len;
    int front = alignment == 1 ? 0 : alignment == 2 ? pad : pad / 2;
    // The old and new places overlap when front is smaller than len, hence memmove.
    memmove(text + front, text, (size_t)len);
    memset(text, ' ', (size_t)front);
    memset(text + front + len, ' ', (size_t)(pad - front));
    text[width] = '\0';
}
