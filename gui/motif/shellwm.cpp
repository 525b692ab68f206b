// A dialog shell and the window manager: decoration and function bits of
// the Motif window-manager hints, and the close request.
#include "gui/motif/dialogshell.h"

#include <Xm/MwmUtil.h>
#include <Xm/Protocols.h>

namespace {
// The decoration and function bits are the Motif window manager's own.
static_assert(MWM_DECOR_ALL == 1 && MWM_DECOR_RESIZEH == 4 && MWM_DECOR_MENU == 16 && MWM_DECOR_MINIMIZE == 32
              && MWM_DECOR_MAXIMIZE == 64);
static_assert(MWM_FUNC_ALL == 1 && MWM_FUNC_RESIZE == 2 && MWM_FUNC_MINIMIZE == 8 && MWM_FUNC_MAXIMIZE == 16
              && MWM_FUNC_CLOSE == 32);
}  // namespace

// The toolkit's -1 (not set) means every one: spelt out, so that the
// property holds the bits alone.
void MotifDialogShell::changeBits(const char* resource, const int* values, const long* bits, int count, long all)
{
    Widget s = shell();
    if (!s) return;
    int value = 0;
    XtVaGetValues(s, resource, &value, nullptr);
    if (value == -1) value = (int)all;
    for (int i = 0; i < count; ++i) {
        if (values[i] == 0) value &= ~(int)bits[i];
        else if (values[i] == 1) value |= (int)bits[i];
    }
    value &= ~1;   // the all-bit: only the bits named count
    XtVaSetValues(s, resource, value, nullptr);
}

void MotifDialogShell::setWMStyle(int resize, int menu, int maximize, int minimize)
{
    const int values[] = {resize, menu, maximize, minimize};
    const long bits[] = {MWM_DECOR_RESIZEH, MWM_DECOR_MENU, MWM_DECOR_MAXIMIZE, MWM_DECOR_MINIMIZE};
    changeBits(XmNmwmDecorations, values, bits, 4,
               MWM_DECOR_BORDER | MWM_DECOR_RESIZEH | MWM_DECOR_TITLE | MWM_DECOR_MENU | MWM_DECOR_MINIMIZE
                   | MWM_DECOR_MAXIMIZE);
    if (resize == 0) {
        setMinimalSize(1, 1);
        fixedSize = 1;
        setWMFunctions(-1, 0, 0, 0);
        setWMFunctions(deleteFunction ? 1 : 0, -1, -1, -1);
    }
}

void MotifDialogShell::setWMFunctions(int close, int resize, int minimize, int maximize)
{
    const int values[] = {close, resize, minimize, maximize};
    const long bits[] = {MWM_FUNC_CLOSE, MWM_FUNC_RESIZE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE};
    changeBits(XmNmwmFunctions, values, bits, 4,
               MWM_FUNC_RESIZE | MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE | MWM_FUNC_CLOSE);
}

void MotifDialogShell::setShellDeleteFunction(MotifCallback function, void* data)
{
    deleteFunction = function;
    deleteData = data;
    setWMFunctions(function ? 1 : 0, -1, -1, -1);
}

void MotifDialogShell::addDeleteFunction()
{
    Widget s = shell();
    if (!s) return;
    XtVaSetValues(s, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    if (!application) return;
    Atom deleteWindow = XmInternAtom(XtDisplay(s), (char*)"WM_DELETE_WINDOW", False);
    XmAddWMProtocolCallback(s, deleteWindow, delete_function_cb, this);
}

void MotifDialogShell::delete_function_cb(Widget w, XtPointer client, XtPointer call)
{
    auto* self = static_cast<MotifDialogShell*>(client);
    if (!self) return;
    if (self->deleteFunction) self->deleteFunction(w, self->deleteData, call);
    else if (self->actionAreaP) self->actionAreaP->callCloseButton();
}
