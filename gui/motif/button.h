// Push, toggle and arrow buttons, each with one caller callback run when
// the user activates the button (or changes a toggle's state).
#pragma once
#include "gui/motif/callback.h"
#include "gui/motif/component.h"

class MotifButton : public MotifComponent {
public:
    MotifCallback callback;   // null: activation is ignored
    void*         data;

    explicit MotifButton(const char* name);
    ~MotifButton() override;

    void setCallback(MotifCallback function, void* data);
    void setText(const char* text);   // null is ignored
    void setText(int message);

    static void buttonactivateCB(Widget w, XtPointer client, XtPointer call);
    void ButtonActivate(Widget w, void* callData);
};

class MotifPushButton : public MotifButton {
public:
    // A null text leaves the widget's own label.
    MotifPushButton(MotifComponent* parent, const char* name, const char* text, MotifCallback cb, void* data);
    MotifPushButton(Widget parent, const char* name, const char* text, MotifCallback cb, void* data);
    // The message's text; a single blank for a message below 1.
    MotifPushButton(MotifComponent* parent, const char* name, int message, MotifCallback cb, void* data);
    ~MotifPushButton() override;

private:
    void create(Widget parent, const char* text);
};

class MotifToggleButton : public MotifButton {
public:
    MotifToggleButton(MotifComponent* parent, const char* name, const char* text, char state, MotifCallback cb,
                      void* data, char alignment);
    MotifToggleButton(MotifComponent* parent, const char* name, int message, char state, MotifCallback cb,
                      void* data, char alignment);
    ~MotifToggleButton() override;

    void setState(char state);   // the callback is not run
    char getState();

private:
    void create(Widget parent, const char* text, char state, char alignment);
};

class MotifArrowButton : public MotifButton {
public:
    // 'U', 'D', 'L', 'R'; any other direction points right.
    MotifArrowButton(MotifComponent* parent, const char* name, char direction, MotifCallback cb, void* data);
    ~MotifArrowButton() override;
};
