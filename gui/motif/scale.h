// MotifScale: a Motif scale (slider) whose value is kept inside its range;
// read-only scales are the progress bars of the graphical client.
#pragma once
#include "gui/motif/callback.h"
#include "gui/motif/component.h"

class MotifScale : public MotifComponent {
public:
    MotifCallback callback;
    void*         data;

    // 'R' horizontal, 'C' vertical, any other the default; showValue
    // non-zero shows the number, readOnly non-zero makes it insensitive.
    MotifScale(MotifComponent* parent, const char* name, char orientation, char showValue, char readOnly);
    ~MotifScale() override;

    void setPosition(int value);   // raised to the minimum, lowered to the maximum
    int  getPosition();
    // Called with (widget, data, XmScaleCallbackStruct*) on every change.
    void setChangeCallback(MotifCallback cb, void* data);

    static void value_change_cb(Widget w, XtPointer client, XtPointer call);
    void ValueChangeCB(Widget w, void* callData);
};
