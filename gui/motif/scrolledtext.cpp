// Scrolled log and help texts.
#include "gui/motif/scrolledtext.h"

#include <Xm/Text.h>
#include <cstring>

// Builds a scrolled text area and keeps two widgets apart: the text itself in textWidget, and its
// scrolled-window parent as the component's own widget. appendText writes at the tracked
// endPosition and moves it on, while scrollToLine moves only the view and the cursor.
MotifText::MotifText(MotifComponent* parent, const char* name, char editable)
    : MotifComponent(name), textWidget(nullptr), endPosition(0)
{
    if (!parent || !parent->_widget) return;
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNrows, (short)20); ++n;
    XtSetArg(args[n], XmNcolumns, (short)80); ++n;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
    XtSetArg(args[n], XmNautoShowCursorPosition, True); ++n;
    if (!editable) {
        XtSetArg(args[n], XmNeditable, False); ++n;
        XtSetArg(args[n], XmNblinkRate, 0); ++n;
    }
    textWidget = XmCreateScrolledText(parent->_widget, (char*)(_name ? _name : "text"), args, n);
    XtManageChild(textWidget);
    // XmCreateScrolledText returns the inner text, so the window around it has to be fetched as
    // its parent.
    setWidget(XtParent(textWidget));
    manage();
}

MotifText::~MotifText() { textWidget = nullptr; }

int MotifText::appendText(const char* text, int)
{
    if (!textWidget || !text) return endPosition;
    XmTextInsert(textWidget, endPosition, (char*)text);
    // A text of 4 bytes added at 10 moves the end to 14, where the next call inserts.
    endPosition += (int)strlen(text);
    XtVaSetValues(textWidget, XmNcursorPosition, (XmTextPosition)endPosition, nullptr);
    XmTextShowPosition(textWidget, endPosition);
    return endPosition;
}

void MotifText::scrollToLine(int line)
{
    if (!textWidget) return;
    XmTextShowPosition(textWidget, 0);
    XmTextSetTopCharacter(textWidget, 0);
    if (line > 1) XmTextScroll(textWidget, line - 1);
    XmTextSetInsertionPosition(textWidget, XmTextGetTopCharacter(textWidget));
}
