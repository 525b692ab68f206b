// Time and integer displays on fixed labels, with their caps.
#include "gui/motif/fixeddisplay.h"

#include <cstdio>
#include <string>

// Turns seconds and integers into text of a limited width and shows it on fixed labels. The two
// text functions hold a value to what the cells can show, and the classes pass the result to
// setLabel. Values equal to the stored one are dropped early. For time, the stored value is the
// capped one: 360000 seconds is kept as 359999.
void MotifTimeText(long long seconds, char* out, size_t size, int* kept)
{
    if (seconds < 0) seconds = 0;
    if (seconds / 3600 > 99) seconds = MotifTimeDisplay::LIMIT;
    int s = (int)seconds;
    snprintf(out, size, "%2d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
    if (kept) *kept = s;
}

void MotifFixedIntText(int value, int digits, char leadingZeros, char* out, size_t size)
{
    long long v = value;
    if (digits >= 1 && digits <= 18) {
        long long top = 1;
        for (int i = 0; i < digits; ++i) top *= 10;
        // Three digits allow -99 to 999. A single digit has no room for a sign, so negative values
        // show as 0.
        long long largest = top - 1, smallest = -(top / 10 - 1);   // a '-' takes one cell
        if (v > largest) v = largest;
        if (v < smallest) v = smallest;
    }
    char fmt[16];
    // Builds the format first: 3 digits with zeros gives "%03lld", which prints -7 as "-07".
    snprintf(fmt, sizeof fmt, leadingZeros ? "%%0%dlld" : "%%%dlld", digits > 0 ? digits : 1);
    snprintf(out, size, fmt, v);
}

MotifTimeDisplay::MotifTimeDisplay(MotifComponent* parent, const char* name, int secs, char align)
    : MotifFixedLabel(parent, name, "^0^0:^0^0:^0^0", "00:00:00", align), seconds(0)
{
    show(secs);
}

MotifTimeDisplay::~MotifTimeDisplay() {}

void MotifTimeDisplay::show(long long total)
{
    char text[16];
    MotifTimeText(total, text, sizeof text, &seconds);
    setLabel(text);
}

void MotifTimeDisplay::setTime(int secs)
{
    if (secs < 0 || secs == seconds) return;
    show(secs);
}

// The total is taken wide: hours near the int limit must not wrap.
void MotifTimeDisplay::setTime(int hours, int minutes, int secs)
{
    if (hours < 0 || minutes < 0 || minutes > 59 || secs < 0 || secs > 59) return;
    long long total = (long long)hours * 3600 + minutes * 60 + secs;
    if (total == seconds) return;
    show(total);
}

MotifFixedIntDisplay::MotifFixedIntDisplay(MotifComponent* parent, const char* name, int v, int n, char zeros,
                                           char align)
    : MotifFixedLabel(parent, name, align), leadingZeros(zeros), value(v), digits(n > MAX_DIGITS ? MAX_DIGITS : n)
{
    std::string fmt;
    // One widest-digit cell per digit; a minus sign also lands in such a cell.
    for (int i = 0; i < digits; ++i) fmt += "^0";
    char text[32];
    MotifFixedIntText(value, digits, leadingZeros, text, sizeof text);
    setFormat(fmt.c_str(), text);
}

MotifFixedIntDisplay::~MotifFixedIntDisplay() {}

void MotifFixedIntDisplay::setInt(int v)
{
    if (v == value) return;
    // Keeps the value as given, before the cut: with 3 digits, 1500 is stored while 999 is shown.
    value = v;
    char text[32];
    MotifFixedIntText(value, digits, leadingZeros, text, sizeof text);
    setLabel(text);
}
