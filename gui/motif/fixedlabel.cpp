// Fixed-format labels: cell widths from the format and the font, and
// updates of changed cells only.
#include "gui/motif/fixedlabel.h"
#include "gui/motif/motutil.h"

#include <Xm/Label.h>
#include <cstdio>
#include <cstring>
#include <string>

// Lays out text as a row of one-character labels at fixed positions and redraws the ones that
// change. setFormat does the setup once: it measures the font, sizes the cells from the format,
// and creates them from left to right between two fillers. Until then cells is null, which
// setLabel and setForegroundColor take as nothing to do. Afterwards shown mirrors the characters
// on screen, and setLabel compares new text against it.
int MotifFixedCharWidth(XFontStruct* font, unsigned char c)
{
    if (!font) return 0;
    // Without a per_char table the font's characters share the same metrics. A font with a nonzero
    // first row is indexed by two bytes, so the lookup below would not fit it. With a first
    // character of 32, 'A' (65) is entry 33.
    if (!font->per_char || font->min_byte1 != 0 || c < font->min_char_or_byte2 || c > font->max_char_or_byte2)
        return font->max_bounds.width;
    return font->per_char[c - font->min_char_or_byte2].width;
}

namespace {
int widest(XFontStruct* font, char from, char to)
{
    int w = 0;
    for (int c = from; c <= to; ++c) {
        int cw = MotifFixedCharWidth(font, (unsigned char)c);
        if (cw > w) w = cw;
    }
    return w;
}
}  // namespace

// A '^' pair makes one cell, so "^0^0:^0^0:^0^0" gives 8. The full count is returned even when
// widths is null or max is smaller, which lets setFormat count first and fill later.
int MotifFixedCellWidths(XFontStruct* font, const char* format, int* widths, int max)
{
    if (!format) return 0;
    int digit = widest(font, '0', '9'), lower = widest(font, 'a', 'z'), upper = widest(font, 'A', 'Z');
    int letter = lower > upper ? lower : upper;
    int maxWidth = font ? font->max_bounds.width : 0;
    int n = 0;
    for (const char* p = format; *p; ++p, ++n) {
        int w;
        if (*p == '^') {
            char k = p[1];
            // A '^' at the end must not step over the terminator, or the loop would run past the
            // string.
            if (k) ++p;
            w = k == '0' ? digit : k == 'a' ? lower : k == 'A' ? upper : k == 'Z' ? letter : maxWidth;
        } else {
            w = MotifFixedCharWidth(font, (unsigned char)*p);
        }
        if (widths && n < max) widths[n] = w;
    }
    return n;
}

// Has to run before setFormat, which takes a non-null cells as already set up, and before the
// destructor can free the pointers.
void MotifFixedLabel::init(char align)
{
    cellFont = nullptr;
    firstFiller = lastFiller = nullptr;
    cells = nullptr;
    format = shown = nullptr;
    alignment = align;
    cellCount = 0;
    cellWidths = nullptr;
    cellUpdates = 0;
}

MotifFixedLabel::MotifFixedLabel(MotifComponent* parent, const char* name, const char* fmt, const char* text,
                                 char align)
    : MotifLineForm(parent, name, 'R', 0)
{
    init(align);
    setFormat(fmt, text);
}

MotifFixedLabel::MotifFixedLabel(MotifComponent* parent, const char* name, char align)
    : MotifLineForm(parent, name, 'R', 0)
{
    init(align);
}

MotifFixedLabel::~MotifFixedLabel()
{
    delete[] cells;
    delete[] cellWidths;
    delete[] format;
    delete[] shown;
    cells = nullptr;
    cellWidths = nullptr;
    format = shown = nullptr;
}

const char* MotifFixedLabel::formName() { return _widget ? XtName(_widget) : ""; }

namespace {
void fixCell(MotifLabel* l, int x, int width)
{
    if (!l || !l->_widget) return;
    // Zero margins leave the full width to the character, and recomputeSize off stops a cell from
    // resizing when its text changes. Width 0, as the fillers ask for, becomes 1 because X windows
    // cannot have zero width.
    XtVaSetValues(l->_widget, XmNmarginHeight, (Dimension)0, XmNmarginWidth, (Dimension)0, XmNrecomputeSize, False,
                  XmNx, (Position)x, XmNy, (Position)0, XmNwidth, (Dimension)(width > 0 ? width : 1), nullptr);
}
}  // namespace

void MotifFixedLabel::setFormat(const char* fmt, const char* text)
{
    // Without a widget nothing is set up, so a later call can still succeed.
    if (cells || !fmt || !_widget) return;
    if (!text) text = "";
    if (!cellFont) {
        // Stays as an unmanaged child: the font belongs to its font list.
        Widget probe = XmCreateLabel(_widget, (char*)"", nullptr, 0);
        cellFont = GetDefaultFont(probe, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    int count = MotifFixedCellWidths(cellFont, fmt, nullptr, 0);
    size_t fl = strlen(fmt);
    size_t slots = (fl > (size_t)count ? fl : (size_t)count) + 1;
    format = new ("MotifFixedLabel", "char", "format") char[fl + 1];
    shown = new ("MotifFixedLabel", "char", "shown") char[slots];
    cellWidths = new ("MotifFixedLabel", "int", "cellWidths") int[count + 1];
    cells = new ("MotifFixedLabel", "MotifLabel*", "cells") MotifLabel*[count + 1];
    // If one allocation fails, the others are released and the pointers reset, so cells stays null
    // and the label counts as not set up.
    if (!format || !shown || !cellWidths || !cells) {
        delete[] format; delete[] shown; delete[] cellWidths; delete[] cells;
        format = shown = nullptr;
        cellWidths = nullptr;
        cells = nullptr;
        return;
    }
    memcpy(format, fmt, fl + 1);
    size_t tl = strlen(text);
    // Pads short text with blanks and drops characters beyond the slots, so a cell has a defined
    // character from the start.
    for (size_t i = 0; i + 1 < slots; ++i) shown[i] = i < tl ? text[i] : ' ';
    shown[slots - 1] = '\0';
    MotifFixedCellWidths(cellFont, fmt, cellWidths, count);
    cellCount = count;

    std::string base = formName();
    firstFiller = new ("MotifFixedLabel", "MotifLabel", "first") MotifLabel(this, (base + ":first").c_str(), "", 'R');
    if (firstFiller) *this += firstFiller;
    fixCell(firstFiller, 0, 0);
    int x = 0;
    for (int i = 0; i < count; ++i) {
        char one[2] = {shown[i], '\0'};
        cells[i] = new ("MotifFixedLabel", "MotifLabel", "cell")
            MotifLabel(this, (base + ":" + std::to_string(i)).c_str(), one, 'R');
        if (cells[i]) *this += cells[i];
        fixCell(cells[i], x, cellWidths[i]);
        // The next cell starts where this one ends; after the loop x is the total width, used for
        // the last filler and the form.
        x += cellWidths[i];
    }
    lastFiller = new ("MotifFixedLabel", "MotifLabel", "last") MotifLabel(this, (base + ":last").c_str(), "", 'R');
    if (lastFiller) *this += lastFiller;
    fixCell(lastFiller, x, 0);
    int height = cellFont ? cellFont->max_bounds.ascent + cellFont->max_bounds.descent : 1;
    XtVaSetValues(_widget, XmNwidth, (Dimension)(x > 0 ? x : 1), XmNheight, (Dimension)(height > 0 ? height : 1),
                  nullptr);
    // For 'R' this passes index 0, otherwise the index of the last element.
    Arrange('R', alignment == 'R' ? 0 : elementCount - 1);
}

void MotifFixedLabel::setLabel(const char* text)
{
    if (!cells || !shown) return;
    if (!text) text = "";
    size_t tl = strlen(text);
    for (int i = 0; i < cellCount; ++i) {
        char c = (size_t)i < tl ? text[i] : ' ';
        // Going from " 0:00:09" to " 0:00:10" changes two cells and leaves the other six alone.
        if (c == shown[i]) continue;
        // Recorded even when the cell has no label or widget, so the same character is not tried
        // again.
        shown[i] = c;
        if (!cells[i] || !cells[i]->_widget) continue;
        char one[2] = {c, '\0'};
        cells[i]->setLabel(one);
        ++cellUpdates;
    }
}

void MotifFixedLabel::setForegroundColor(unsigned long pixel)
{
    // The null test covers a label whose format was not set; the fillers carry no text and are
    // left out.
    for (int i = 0; cells && i < cellCount; ++i)
        if (cells[i]) cells[i]->setForegroundColor(pixel);
}
