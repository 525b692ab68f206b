// A dialog shell's cut, copy and paste for the text field that holds the
// selection or receives the paste.
#include "gui/motif/dialogshell.h"

#include <Xm/Text.h>
#include <Xm/TextF.h>

namespace {

bool isText(Widget w) { return w && (XmIsText(w) || XmIsTextField(w)); }

// The text widget of this process that owns the primary selection, or null.
Widget selectionOwner(MotifApplication* app)
{
    if (!app || !app->display) return nullptr;
    Window owner = XGetSelectionOwner(app->display, XA_PRIMARY);
    if (owner == None) return nullptr;
    Widget w = XtWindowToWidget(app->display, owner);
    return isText(w) ? w : nullptr;
}

Time lastTime(MotifApplication* app) { return XtLastTimestampProcessed(app->display); }

}  // namespace

void MotifDialogShell::DoCut()
{
    Widget w = selectionOwner(application);
    if (!w) return;
    if (XmIsTextField(w)) XmTextFieldCut(w, lastTime(application));
    else XmTextCut(w, lastTime(application));
}

void MotifDialogShell::DoCopy()
{
    Widget w = selectionOwner(application);
    if (!w) return;
    if (XmIsTextField(w)) XmTextFieldCopy(w, lastTime(application));
    else XmTextCopy(w, lastTime(application));
}

void MotifDialogShell::DoPaste()
{
    if (!application || !application->display) return;
    Widget w = XmGetDestination(application->display);
    if (!isText(w) || XmGetVisibility(w) == XmVISIBILITY_FULLY_OBSCURED) return;
    if (XmIsTextField(w)) XmTextFieldPaste(w);
    else XmTextPaste(w);
}
