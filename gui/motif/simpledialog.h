// MotifSimpleDialog: a modal message box with a symbol, a wrapped text and
// up to three buttons; MotifDoSimpleDialog shows one and returns the number
// of the button pressed.
#pragma once
#include "gui/motif/dialogshell.h"
#include "gui/motif/label.h"

enum { MotifSimpleWarning = 1, MotifSimpleError = 2, MotifSimpleInformation = 3, MotifSimpleQuestion = 4 };

class MotifSimpleDialog : public MotifDialogShell {
public:
    MotifApplication* application;
    MotifIcon*        icon;
    int               answer;   // 0 until a button is pressed, then 1 to 3

    // The shell goes under parent (the application when null) and is named
    // by the title. Buttons as far as their texts are given in order;
    // without a first one nothing more is built.
    MotifSimpleDialog(MotifApplication* app, MotifComponent* parent, int type, const char* title, const char* text,
                      const char* button1, const char* button2, const char* button3);
    ~MotifSimpleDialog() override;

    // The pressed button's number; 0 at once for a dialog without buttons,
    // which nothing could answer.
    int WaitForButton();

private:
    static void button1CB(Widget w, void* data, void* call);
    static void button2CB(Widget w, void* data, void* call);
    static void button3CB(Widget w, void* data, void* call);
    void build(int type, const char* text);
};

// Shows the dialog modally and returns 1 to 3; 0 without button texts (the
// dialog is then not shown).
int MotifDoSimpleDialog(MotifApplication* app, MotifComponent* parent, int type, const char* title, const char* text,
                        const char* button1, const char* button2, const char* button3);
