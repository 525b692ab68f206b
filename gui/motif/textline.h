// MotifTextLine: a single-line text field with changed, Enter and focus
// callbacks; gaining the focus selects the whole text.
#pragma once
#include "gui/motif/callback.h"
#include "gui/motif/component.h"

class MotifTextLine : public MotifComponent {
public:
    MotifCallback changedCallback;   // null until set
    void*         changedData;
    MotifCallback enterCallback;
    void*         enterData;

    MotifTextLine(MotifComponent* parent, const char* name, MotifCallback cb, void* data);
    // The decimal text of value as the initial text.
    MotifTextLine(MotifComponent* parent, const char* name, MotifCallback cb, void* data, int value);
    ~MotifTextLine() override;

    virtual void setText(const char* text);   // 13: null is ignored
    // At most size - 1 characters, terminated; nothing for a null buffer or size below 1.
    void getText(char* buffer, int size);
    void getText(char* buffer);               // the whole text: the buffer must hold it
    void setCallback(MotifCallback cb, void* data);
    void setEnterKeyCallback(MotifCallback cb, void* data);

    static void textchangedCB(Widget w, XtPointer client, XtPointer call);
    static void textenterkeyCB(Widget w, XtPointer client, XtPointer call);
    static void textfocusinCB(Widget w, XtPointer client, XtPointer call);
    void TextChanged(Widget w, void* callData);
    void EnterKey(Widget w, void* callData);
    void TextFocusIn();

private:
    void create(MotifComponent* parent, const char* text);
};
