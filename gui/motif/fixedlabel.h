// MotifFixedLabel: a row of one-character label cells whose widths are
// fixed once from a format, so the text never moves; an update touches
// only the cells whose character changed.
#pragma once
#include "gui/motif/label.h"
#include "gui/motif/lineform.h"

// Cell widths of a format by the font's metrics: "^0" the widest digit, "^a"
// lowercase, "^A" uppercase, "^Z" either case, '^' with any other character
// (or at the end) the maximum width, any other character its own width.
// Fills at most max widths; the number of cells.
int MotifFixedCellWidths(XFontStruct* font, const char* format, int* widths, int max);
// The width of one character in the font; the maximum width when the font
// does not list it.
int MotifFixedCharWidth(XFontStruct* font, unsigned char c);

class MotifFixedLabel : public MotifLineForm {
public:
    XFontStruct* cellFont;     // null until measured
    MotifLabel*  firstFiller;
    MotifLabel*  lastFiller;
    MotifLabel** cells;        // null until the format is set
    char*        format;
    char*        shown;        // the character each cell shows
    char         alignment;    // 'R': cells at the right edge
    int          cellCount;
    int*         cellWidths;
    long         cellUpdates;  // label changes since construction (tests read it)

    MotifFixedLabel(MotifComponent* parent, const char* name, const char* format, const char* text, char alignment);
    MotifFixedLabel(MotifComponent* parent, const char* name, char alignment);
    ~MotifFixedLabel() override;

    void setFormat(const char* format, const char* text);   // once; later calls change nothing
    // Cell i shows character i, a blank past the text's end.
    void setLabel(const char* text);
    void setForegroundColor(unsigned long pixel);

private:
    void init(char alignment);
    const char* formName();
};
