// MotifDialogShell: every window of the graphical client. A form dialog
// laid out as a work area over a separator over an action area, placed with
// the window manager's frame offsets, with window-manager decorations and
// functions, the close request, bubble help and the text clipboard.
#pragma once
#include "gui/motif/actionarea.h"
#include "gui/motif/application.h"
#include "gui/motif/lineform.h"

class MotifBubbleElement;

// One frame-offset record: measured once per kind of shell and process.
struct MotifFrameOffset {
    char state;   // 0 not measured, 1 measured
    int  x, y;
};

class MotifDialogShell : public MotifComponent {
public:
    MotifBubbleElement*       activeBubble;
    MotifApplication*         application;
    char                      bubbleEnabled;
    MotifDialogBoxActionArea* actionAreaP;
    MotifCallback             deleteFunction;
    MotifSeparator*           separatorP;
    MotifLineForm*            controlAreaP;
    void*                     deleteData;
    char                      managed;
    Pixmap                    iconPixmap;
    char                      mapHandlerInstalled;
    char                      fixedSize;
    int                       requestedX, requestedY;
    MotifBubbleElement**      bubbleElements;
    int                       bubbleCapacity;

    static constexpr int BUBBLE_INITIAL = 42;
    static constexpr int OFFSET_LIMIT = 60;   // offsets this large are never used

    // The shell under the parent's widget (the application's top-level
    // widget when the parent is null); the work area has the orientation.
    MotifDialogShell(MotifComponent* parent, const char* name, MotifApplication* app, char orientation);
    // A shell under a bare widget, kept unmapped until shown.
    MotifDialogShell(Widget parent, const char* name, MotifApplication* app);
    ~MotifDialogShell() override;

    void manage() override;
    void unmanage() override;
    void map() override;
    void unmap() override;
    virtual void DoCut();
    virtual void DoCopy();
    virtual void DoPaste();

    Widget shell() const { return _widget ? XtParent(_widget) : nullptr; }
    MotifLineForm* getForm() { return controlAreaP; }
    MotifDialogBoxActionArea* getActionArea() { return actionAreaP; }

    void setTitel(const char* text);
    void setTitel(int message);
    // Per argument: 0 clears its bit, 1 sets it, anything else keeps it.
    void setWMStyle(int resize, int menu, int maximize, int minimize);
    void setWMFunctions(int close, int resize, int minimize, int maximize);
    void setApplicationModal();
    void setShellDeleteFunction(MotifCallback function, void* data);
    void setShellIcon(const char* iconName);
    void setMinimalSize(int width, int height);
    void setPosition(int x, int y, int width, int height);
    void getPosition(int* x, int* y, int* width, int* height);

    // A negative x or y keeps the shell's own place, a width or height
    // below 1 its own size; other places below 1 become 1.
    void manageAt(int x, int y, int width, int height);
    void manageHidden();

    MotifBubbleElement* addToBubble(MotifComponent* c, const char* text);
    void removeFromBubble(MotifComponent* c);
    void enableBubbleHelp() { bubbleEnabled = 1; }
    void disableBubbleHelp();

    static void delete_function_cb(Widget w, XtPointer shell, XtPointer call);
    static void map_cb(Widget w, XtPointer shell, XEvent* event, Boolean* more);
    void MapCB();

    // The process's records: resizable shells, and fixed-size dialogs.
    static MotifFrameOffset resizableOffset;
    static MotifFrameOffset fixedOffset;

private:
    void build(Widget parentWidget, char orientation, bool widgetParent);
    void addDeleteFunction();
    void hideEmptyActionArea();
    void changeBits(const char* resource, const int* values, const long* bits, int count, long all);
    MotifFrameOffset& offsetRecord() { return fixedSize ? fixedOffset : resizableOffset; }
    const char* offsetKeyX() const { return fixedSize ? "MotifDialog.OffsetX" : "MotifShell.OffsetX"; }
    const char* offsetKeyY() const { return fixedSize ? "MotifDialog.OffsetY" : "MotifShell.OffsetY"; }
};
