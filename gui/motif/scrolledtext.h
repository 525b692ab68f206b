// MotifText: a scrolled multi-line text area for logs and help texts, with
// appending at the end and scrolling to a line.
#pragma once
#include "gui/motif/component.h"

class MotifText : public MotifComponent {
public:
    Widget textWidget;    // inside the scrolled window, which is _widget
    int    endPosition;   // after the last appended text

    // editable 0: read-only, no blinking cursor. 20 rows of 80 columns.
    MotifText(MotifComponent* parent, const char* name, char editable);
    ~MotifText() override;

    Widget getTextWidget() { return textWidget; }
    // Inserts at the end (position is not used), shows it; the new end.
    int  appendText(const char* text, int position);
    void scrollToLine(int line);   // lines count from 1
};
