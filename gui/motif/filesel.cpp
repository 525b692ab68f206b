// File selection dialogs and the modal file choice.
#include "gui/motif/filesel.h"

#include <Xm/DialogS.h>
#include <Xm/FileSB.h>
#include <Xm/MwmUtil.h>
#include <Xm/Protocols.h>
#include <Xm/AtomMgr.h>
#include <cstring>
#include <string>

namespace {
// Wraps the Motif file selection box and adds a blocking call that returns the chosen path.
// DoFileSelection creates a dialog, points its callbacks at DoOKCB and DoCancelCB, and waits on
// modalResult. A click enters through the static ok_cb or cancel_cb, moves to OkCB or CancelCB on
// the object, and from there to the stored callback, which sets modalResult. OkCB fills selection
// first, so the text is ready when the wait ends. It must be copied out before the dialog is
// deleted, because the destructor frees it.
void setLabel(Widget w, const char* resource, const char* text)
{
    // A null text leaves the resource as the toolkit set it.
    if (!text) return;
    XmString s = XmStringCreateLocalized((char*)text);
    XtVaSetValues(w, resource, s, nullptr);
    // The widget keeps its own copy of a compound string, so this one is released here.
    XmStringFree(s);
}

// Cuts the text to size - 1 characters and terminates it; a null text gives an empty string.
void copyBounded(char* buffer, int size, const char* text)
{
    if (!buffer || size < 1) return;
    size_t n = text ? strlen(text) : 0;
    if (n > (size_t)size - 1) n = (size_t)size - 1;
    if (n) memcpy(buffer, text, n);
    buffer[n] = '\0';
}
}  // namespace

MotifFileSelectionDialog::MotifFileSelectionDialog(MotifComponent* parent, const char* name, MotifCallback ok,
                                                   MotifCallback cancel, void* d, char mode,
                                                   const char* filterLabel, const char* directoryListLabel,
                                                   const char* fileListLabel, const char* selectionLabel,
                                                   const char* okLabel, const char* filterButtonLabel,
                                                   const char* cancelLabel)
    : MotifComponent(name ? name : "MotifFileSelectionDialog"), okCallback(ok), cancelCallback(cancel), data(d),
      selection(nullptr), modalResult(0), selectionLimit(0)
{
    if (!parent || !parent->_widget) return;
    Arg args[1];
    int n = 0;
    // The two modes exclude each other, so one Arg slot is enough. For other modes n stays 0 and
    // the toolkit's file type applies.
    if (mode == MOTIF_SELECT_REGULAR) { XtSetArg(args[n], XmNfileTypeMask, XmFILE_REGULAR); ++n; }
    if (mode == MOTIF_SELECT_DIRECTORY) { XtSetArg(args[n], XmNfileTypeMask, XmFILE_DIRECTORY); ++n; }
    setWidget(XmCreateFileSelectionDialog(parent->_widget, _name, args, n));
    setLabel(_widget, XmNfilterLabelString, filterLabel);
    setLabel(_widget, XmNdirListLabelString, directoryListLabel);
    setLabel(_widget, XmNfileListLabelString, fileListLabel);
    setLabel(_widget, XmNselectionLabelString, selectionLabel);
    setLabel(_widget, XmNokLabelString, okLabel);
    setLabel(_widget, XmNapplyLabelString, filterButtonLabel);
    setLabel(_widget, XmNcancelLabelString, cancelLabel);
    if (Widget help = XmFileSelectionBoxGetChild(_widget, XmDIALOG_HELP_BUTTON)) XtUnmanageChild(help);
    XtAddCallback(_widget, XmNcancelCallback, cancel_cb, this);
    XtAddCallback(_widget, XmNokCallback, ok_cb, this);
    // Resize handles, border and title; no menu, minimise or maximise.
    Widget shell = XtParent(_widget);
    int decorations = 0;
    XtVaGetValues(shell, XmNmwmDecorations, &decorations, nullptr);
    decorations &= MWM_DECOR_ALL | MWM_DECOR_BORDER | MWM_DECOR_RESIZEH | MWM_DECOR_TITLE | MWM_DECOR_MENU
                 | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE;
    // MWM_DECOR_ALL has to go too: while it is set, the window manager reads the other bits as
    // decorations to leave out. A value of -1 ends as border, resize handles and title.
    decorations &= ~(MWM_DECOR_ALL | MWM_DECOR_MENU | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE);
    XtVaSetValues(shell, XmNmwmDecorations, decorations | MWM_DECOR_RESIZEH, nullptr);
}

MotifFileSelectionDialog::~MotifFileSelectionDialog()
{
    XtFree(selection);
    selection = nullptr;
}

void MotifFileSelectionDialog::setOKCallback(MotifCallback cb, void* d)
{
    okCallback = cb;
    data = d;
}

// Replaces the data pointer for the OK callback as well, so both callbacks have to work with the
// same object.
void MotifFileSelectionDialog::setCancelCallback(MotifCallback cb, void* d)
{
    cancelCallback = cb;
    data = d;
}

void MotifFileSelectionDialog::setTitel(const char* title)
{
    if (title && _widget) XtVaSetValues(XtParent(_widget), XtNtitle, title, nullptr);
}

void MotifFileSelectionDialog::setPath(const char* directory)
{
    if (!_widget || !directory) return;
    setLabel(_widget, XmNdirectory, *directory ? directory : "/");
}

void MotifFileSelectionDialog::setSelection(const char* path)
{
    if (!path || !*path || !_widget) return;
    const char* slash = strrchr(path, '/');
    // "/data/a.txt" gives the directory "/data". "/a.txt" gives an empty string, which setPath
    // turns into "/".
    std::string dir = slash ? std::string(path, (size_t)(slash - path)) : std::string(path);
    setPath(dir.c_str());
    setLabel(_widget, XmNdirSpec, path);
}

void MotifFileSelectionDialog::getSelection(char* buffer)
{
    if (!buffer) return;
    strcpy(buffer, selection ? selection : "");
}

void MotifFileSelectionDialog::getSelection(char* buffer, int size) { copyBounded(buffer, size, selection); }

void MotifFileSelectionDialog::ok_cb(Widget w, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifFileSelectionDialog*>(client)->OkCB(w, call);
}

void MotifFileSelectionDialog::cancel_cb(Widget w, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifFileSelectionDialog*>(client)->CancelCB(w, call);
}

void MotifFileSelectionDialog::OkCB(Widget w, void* call)
{
    auto* cbs = static_cast<XmFileSelectionBoxCallbackStruct*>(call);
    // OK can be pressed again after a refused choice, so the earlier text is freed first. The new
    // one is allocated by the toolkit and also belongs to XtFree.
    XtFree(selection);
    selection = nullptr;
    if (cbs && cbs->value) XmStringGetLtoR(cbs->value, (char*)XmFONTLIST_DEFAULT_TAG, &selection);
    // With a 500-byte buffer the limit is 499: a path of 499 bytes passes, one of 500 rings the
    // bell. Returning before okCallback leaves modalResult at 0, so the modal wait goes on and the
    // user can choose again.
    if (selectionLimit > 0 && selection && strlen(selection) > (size_t)selectionLimit) {
        XtFree(selection);
        selection = nullptr;
        XBell(XtDisplay(w), 0);
        return;
    }
    if (okCallback) okCallback(w, data, call);
}

void MotifFileSelectionDialog::CancelCB(Widget w, void* call)
{
    if (cancelCallback) cancelCallback(w, data, call);
}

void MotifFileSelectionDialog::DoOKCB(Widget, void* d, void*)
{
    if (d) static_cast<MotifFileSelectionDialog*>(d)->modalResult = 1;
}

void MotifFileSelectionDialog::DoCancelCB(Widget, void* d, void*)
{
    if (d) static_cast<MotifFileSelectionDialog*>(d)->modalResult = 2;
}

namespace {
// The window manager's close counts as Cancel: the modal loop must end.
void closeCB(Widget, XtPointer client, XtPointer)
{
    if (client) static_cast<MotifFileSelectionDialog*>(client)->modalResult = 2;
}
}  // namespace

int MotifFileSelectionDialog::DoFileSelection(MotifComponent* parent, MotifApplication* app, char* buffer, int size,
                                              char mode, const char* title, const char* filterLabel,
                                              const char* directoryListLabel, const char* fileListLabel,
                                              const char* selectionLabel, const char* okLabel,
                                              const char* filterButtonLabel, const char* cancelLabel)
{
    if (!app || !buffer || size < 1) return 0;
    auto* dlg = new ("MotifFileSelectionDialog", "MotifFileSelectionDialog", "modal")
        MotifFileSelectionDialog(parent, nullptr, nullptr, nullptr, nullptr, mode, filterLabel, directoryListLabel,
                                 fileListLabel, selectionLabel, okLabel, filterButtonLabel, cancelLabel);
    if (!dlg) return 0;
    if (!dlg->_widget) {
        delete dlg;
        return 0;
    }
    // Set after construction because the callbacks need the dialog's own address as their data.
    dlg->setOKCallback(DoOKCB, dlg);
    dlg->setCancelCallback(DoCancelCB, dlg);
    dlg->selectionLimit = size - 1;
    Widget shell = XtParent(dlg->_widget);
    if (title) dlg->setTitel(title);
    // Without autoUnmanage off, Motif would take the dialog down at the OK click, even when OkCB
    // refuses the choice.
    XtVaSetValues(dlg->_widget, XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL, XmNautoUnmanage, False, nullptr);
    // Motif's own reaction to a window close is switched off, so closeCB alone decides what it
    // means and the shell survives until the end of this function.
    XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    Atom deleteWindow = XmInternAtom(XtDisplay(shell), (char*)"WM_DELETE_WINDOW", False);
    XmAddWMProtocolCallback(shell, deleteWindow, closeCB, dlg);
    // Ends the caller's text inside the buffer before it is read as a string below.
    buffer[size - 1] = '\0';
    if (*buffer) dlg->setSelection(buffer);
    dlg->manage();
    app->ProcessEventAndWaitFor(&dlg->modalResult);
    int chosen = dlg->modalResult == 1;
    // Copied while the dialog still exists. OkCB has already checked the length, so nothing is
    // cut.
    if (chosen) dlg->getSelection(buffer, size);
    else buffer[0] = '\0';
    dlg->unmanage();
    delete dlg;
    // The shell was fetched earlier because dlg can no longer be asked for it after the delete.
    XtDestroyWidget(shell);
    return chosen;
}
