// DSignOnDialog: the common frame of the sign-on dialogs: an icon and an
// explanation, lines of a caption beside a field, three buttons (confirm,
// cancel, help) and a modal wait for the result.
#pragma once
#include "gui/motif/password.h"
#include "gui/windows/basewin.h"
#include "gui/windows/zqvapp.h"

#include <vector>

enum : int { SIGNON_OPEN = 0, SIGNON_OK = 1, SIGNON_CANCEL = 2 };

class DSignOnDialog : public DBaseWindow {
public:
    DSignOnDialog(MotifApplication* app, const char* name, int title);
    ~DSignOnDialog() override;

    // The icon and the centred explanation above the lines; the label.
    MotifLabel* addIntro(const char* icon, int message);
    // A line of a right-aligned caption and a value component made by make
    // under the line's form; the value.
    template <class C, class Make> C* addLine(int caption, const char* captionName, Make make)
    {
        MotifLineForm* line = newLine(caption, captionName);
        C* value = make(line);
        finishLine(line, value);
        return value;
    }
    MotifLabel*        addLabelLine(int caption, const char* captionName, const char* text);
    MotifTextPassword* addPasswordLine(int caption, const char* captionName, const char* fieldName);
    MotifTextLine*     addTextLine(int caption, const char* captionName, const char* fieldName);
    // Buttons; a null name leaves the widget unnamed. Then lays the form out.
    void finish(const char* okName, int okText, const char* cancelName, int cancelText, const char* helpName);

    // Shows the dialog modally (at geometry, when given) and waits for a
    // button; the result. The dialog stays shown.
    int  wait();
    void show(const char* geometry);
    int  result = SIGNON_OPEN;

    static void ok_cb(Widget, void* data, void*) { static_cast<DSignOnDialog*>(data)->result = SIGNON_OK; }
    static void cancel_cb(Widget, void* data, void*) { static_cast<DSignOnDialog*>(data)->result = SIGNON_CANCEL; }

protected:
    MotifLineForm* newLine(int caption, const char* captionName);
    void           finishLine(MotifLineForm* line, MotifComponent* value);

    MotifLineForm*           lines = nullptr;
    std::vector<MotifLabel*> captions;
};

// Copies a text into a caller's buffer of size characters (and the end
// mark), wiping what the buffer held before.
void signonCopy(char* buffer, int size, const char* text);
// Upper-cases a text in place (passwords are stored so).
void signonUpper(char* text);
