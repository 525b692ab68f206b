// Key-by-key typing and a PRIMARY selection owner for the field tests.
#include "tests/gui/support/xtype.h"
#include "tests/gui/support/xharness.h"

#include <X11/Shell.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <Xm/TextF.h>

// Turns text into keystrokes and sets up a text field that holds the PRIMARY selection, so that
// fields can be tested by typing and by pasting. The owner shows its shell first and then selects
// its whole text; a paste moves the pointer into the target field and clicks button 2. The owner
// must live until the paste is done, since its field supplies the text.
void zqxType(MotifApplication* app, const std::string& text)
{
    for (char c : text) {
        KeySym k = c == '-' ? XK_minus : c == '/' ? XK_slash : c == '.' ? XK_period : c == ' ' ? XK_space
                 : c == '_' ? XK_underscore : (KeySym)(unsigned char)c;
        bool upper = c >= 'A' && c <= 'Z';
        // A capital is sent as its small letter's key under Shift: 'A' becomes 'a' with Shift_L
        // held.
        if (upper) k = (KeySym)(c - 'A' + 'a');
        zqxKey(app, k, c == '_' || upper ? XK_Shift_L : NoSymbol);
    }
}

std::string zqxFieldText(Widget field)
{
    char* s = XmTextFieldGetString(field);
    std::string out = s ? s : "";
    XtFree(s);
    return out;
}

ZqxPrimaryOwner::ZqxPrimaryOwner(MotifApplication* app, const std::string& text) : app_(app)
{
    Arg args[2];
    XtSetArg(args[0], XmNx, (Position)900);
    XtSetArg(args[1], XmNy, (Position)900);
    shell_ = XtAppCreateShell("primary", "ZqxPrimary", topLevelShellWidgetClass, app->display, args, 2);
    field_ = XmCreateTextField(shell_, (char*)"source", nullptr, 0);
    XtVaSetValues(field_, XmNmaxLength, 100000, XmNcolumns, (short)20, nullptr);
    XmTextFieldSetString(field_, (char*)text.c_str());
    XtManageChild(field_);
    XtRealizeWidget(shell_);
    zqxWaitViewable(app, shell_);
    zqxPump(app);
    // Done after the shell is viewable, because a selection is owned by a window, which exists
    // once the field is realised.
    XmTextFieldSetSelection(field_, 0, XmTextFieldGetLastPosition(field_), XtLastTimestampProcessed(app->display));
    zqxPump(app);
}

ZqxPrimaryOwner::~ZqxPrimaryOwner()
{
    XtDestroyWidget(shell_);
    zqxPump(app_);
}

bool ZqxPrimaryOwner::owns() const
{
    return XGetSelectionOwner(app_->display, XA_PRIMARY) == XtWindow(field_);
}

void zqxPastePrimary(MotifApplication* app, Widget field, int dx)
{
    int x, y, w, h;
    zqxRootGeometry(field, &x, &y, &w, &h);
    // By default 4 pixels from the right edge, so a text that ends before that point is pasted
    // behind.
    zqxMoveToRoot(app, x + (dx < 0 ? w - 4 : dx), y + h / 2);
    zqxButton(app, 2, true);
    zqxButton(app, 2, false);
    // The transfer runs through the server: let it finish.
    zqxPumpFor(app, 200);
}
