// MotifScrollbar: a Motif scroll bar in the terms of a scrolled view (total
// size, visible part, position), reporting every change and drag step.
#pragma once
#include "gui/motif/callback.h"
#include "gui/motif/component.h"

class MotifScrollbar : public MotifComponent {
public:
    MotifCallback callback;
    void*         data;

    // 'R' horizontal, 'C' vertical, any other the widget's default; managed.
    MotifScrollbar(MotifComponent* parent, const char* name, char orientation);
    ~MotifScrollbar() override;

    // Maximum total, slider and page visible, value position in one call;
    // sizes below 1 count as 1, the slider never exceeds the total and the
    // position is kept between 0 and total - visible.
    void setScrollbar(int total, int visible, int position);
    void setTotalSize(int total);
    void setBarSize(int size);
    void setBarPosition(int position);
    void setArrowIncrement(int step);
    void setPageIncrement(int step);
    int  getBarPosition();
    // Called with (widget, data, XmScrollBarCallbackStruct*) on every change.
    void setChangeCallback(MotifCallback cb, void* data);

    static void value_change_cb(Widget w, XtPointer client, XtPointer call);
    void ValueChangeCB(Widget w, void* callData);
};
