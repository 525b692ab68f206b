// Motif3LinePushButton: a push button (plain or with icons) beside a column
// of three text lines; the large function buttons of the main window.
#pragma once
#include "gui/motif/iconbutton.h"
#include "gui/motif/label.h"
#include "gui/motif/lineform.h"

// Joins a button and three labels in one row form and keeps pointers to them, so that texts and
// callback can be changed after construction. The constructors differ in the kind of button and in
// where the texts come from; the private steps hold what they share. A part that could not be made
// leaves its pointer null, so code that uses these fields has to test them first.
class Motif3LinePushButton : public MotifLineForm {
public:
    // Held as the base type, so setCallback handles the plain and the icon button alike.
    MotifPushButton* button;       // a MotifIconButton in the icon forms
    MotifLineForm*   textColumn;
    MotifLabel*      lines[3];
    MotifCallback    callback;
    void*            data;

    Motif3LinePushButton(MotifComponent* parent, const char* name, const char* text1, const char* text2,
                         const char* text3, MotifCallback cb, void* data);
    Motif3LinePushButton(MotifComponent* parent, const char* name, MotifApplication* app, const char* iconName,
                         const char* text1, const char* text2, const char* text3, MotifCallback cb, void* data);
    // The message numbers are looked up with MotifMessage during construction, one after the
    // other.
    Motif3LinePushButton(MotifComponent* parent, const char* name, MotifApplication* app, const char* iconName,
                         int message1, int message2, int message3, MotifCallback cb, void* data);
    Motif3LinePushButton(MotifComponent* parent, const char* name, MotifApplication* app, const char* normalIcon,
                         const char* pressedIcon, const char* insensitiveIcon, int message1, int message2,
                         int message3, MotifCallback cb, void* data);
    ~Motif3LinePushButton() override;

    void setText(int line, const char* text);   // lines 0 to 2; others ignored
    void setCallback(MotifCallback cb, void* data);

private:
    // Has to run before the other steps: it sets the callback that buildIcon passes on and the
    // nulls that later tests rely on.
    void init(MotifCallback cb, void* data);
    void buildIcon(MotifApplication* app, const char* normal, const char* pressed, const char* insensitive,
                   bool threeIcons);
    void buildText(const char* text1, const char* text2, const char* text3);
    // app may be null, which gives a margin of 0 in the icon form.
    void finish(MotifApplication* app, bool iconForm);
};
