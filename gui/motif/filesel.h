// MotifFileSelectionDialog: the Motif file selection dialog with the
// caller's labels and no Help button, and the modal DoFileSelection.
#pragma once
#include "gui/motif/application.h"
#include "gui/motif/callback.h"

// What the dialog lists: the toolkit's default (regular files), regular
// files only, or directories.
enum : char { MOTIF_SELECT_DEFAULT = 0, MOTIF_SELECT_REGULAR = 1, MOTIF_SELECT_DIRECTORY = 2 };

class MotifFileSelectionDialog : public MotifComponent {
public:
    MotifCallback okCallback;
    MotifCallback cancelCallback;
    void*         data;             // shared by both callbacks
    char*         selection;        // the toolkit's text; null until OK
    int           modalResult;      // 0 open, 1 OK, 2 Cancel
    int           selectionLimit;   // OK refuses longer choices; 0: no limit

    // Null labels keep the toolkit's; the dialog is not managed.
    MotifFileSelectionDialog(MotifComponent* parent, const char* name, MotifCallback ok, MotifCallback cancel,
                             void* data, char mode, const char* filterLabel, const char* directoryListLabel,
                             const char* fileListLabel, const char* selectionLabel, const char* okLabel,
                             const char* filterButtonLabel, const char* cancelLabel);
    ~MotifFileSelectionDialog() override;   // frees the selection

    void setOKCallback(MotifCallback cb, void* data);
    void setCancelCallback(MotifCallback cb, void* data);
    void setTitel(const char* title);      // null is ignored
    void setPath(const char* directory);   // "" is the root
    void setSelection(const char* path);   // directory before the last '/', and the whole path
    void getSelection(char* buffer);       // the buffer must hold it
    void getSelection(char* buffer, int size);

    // Runs the dialog modally from the text in buffer (size bytes). 1 after
    // OK with the choice in buffer, 0 after Cancel or a window close with
    // the buffer empty. A choice that does not fit is refused: the dialog
    // stays open.
    static int DoFileSelection(MotifComponent* parent, MotifApplication* application, char* buffer, int size,
                               char mode, const char* title, const char* filterLabel,
                               const char* directoryListLabel, const char* fileListLabel,
                               const char* selectionLabel, const char* okLabel, const char* filterButtonLabel,
                               const char* cancelLabel);

    static void ok_cb(Widget w, XtPointer client, XtPointer call);
    static void cancel_cb(Widget w, XtPointer client, XtPointer call);
    void OkCB(Widget w, void* call);
    void CancelCB(Widget w, void* call);
    static void DoOKCB(Widget w, void* data, void* call);
    static void DoCancelCB(Widget w, void* data, void* call);
};
