// MotifBubbleElement: bubble help for one component of a dialog shell, a
// small yellow label shown below the component's middle 800 ms after the
// pointer entered it and hidden when it leaves.
#pragma once
#include "gui/motif/component.h"

class MotifDialogShell;

class MotifBubbleElement : public MemObject {
public:
    MotifComponent*   component;
    Widget            widget;            // the component's widget when the element was made
    Widget            bubbleShell;       // an override shell; null until first drawn
    Widget            bubbleRowColumn;
    char              shown;
    char              timerActive;
    XtIntervalId      timer;
    MotifDialogShell* dialogShell;
    char*             text;              // own copy

    static constexpr unsigned long DELAY_MS = 800;

    MotifBubbleElement(MotifComponent* component, MotifDialogShell* shell, const char* text);
    // Cancels the time-out, removes the handler, destroys the bubble and
    // frees the text, so that no bubble outlives its element.
    ~MotifBubbleElement();

    static void enter_cb(Widget w, XtPointer element, XEvent* event, Boolean* more);
    void HandleEnter(Widget w, XEvent* event);
    void drawTheBubble(Widget w);
    void hideTheBubble(Widget w);
    void TimerCallback();
    static void timeoutfunction_CB(XtPointer element, XtIntervalId* id);
    void deactivate();

    MotifBubbleElement(const MotifBubbleElement&) = delete;
    MotifBubbleElement& operator=(const MotifBubbleElement&) = delete;

private:
    void cancelTimer();
    void place(int x, int y);
};
