// The hub windows: the normal hub with its menu bar and five large function
// buttons, and the compact hub, a row of icon buttons.
#pragma once
#include "gui/controllers/winseam.h"
#include "gui/motif/menu.h"
#include "gui/windows/basewin.h"

// DBaseWindow supplies the real window and DHubView is the interface through which a controller is
// set. The constructor can fail without a word, so whoever creates the object must test _widget
// before using it.
class DHubNormalWindow : public DBaseWindow, public DHubView {
public:
    explicit DHubNormalWindow(DZqvApplication* app);
    // The qualified name matters: a plain ciShowWindow() would call this override again without
    // end.
    void ciShowWindow() override { DBaseWindow::ciShowWindow(); }
    void ciHideWindow() override { DBaseWindow::ciHideWindow(); }
    void ciSetController(DcgBaseController* c) override { controller = c; }

    // Hub menu entries.
    enum : int {
        // These numbers travel through the menu callback to menuEntry. A number without a case
        // there is handed to the help menu's handler.
        ENTRY_CONNECTION = 2, ENTRY_EXIT = 3, ENTRY_BACKUP = 4, ENTRY_INCREMENTAL = 5, ENTRY_RESTORE = 6,
        ENTRY_RESTARTABLE = 7, ENTRY_ARCHIVE = 8, ENTRY_RETRIEVE = 9, ENTRY_PREFERENCES = 10,
        ENTRY_PASSWORD = 11, ENTRY_ACCESS_RULES = 12, ENTRY_OTHER_NODE = 13, ENTRY_POLICY = 14,
        ENTRY_FILESPACE_DELETE = 15, ENTRY_ARCHIVE_DELETE = 16,
    };
    void menuEntry(int entry);
    void inform(cgInformCode_t code);
    MotifMenu* menu() const { return menuBar; }

    static void menu_cb(Widget, void* data, void* call);
    static void exit_button_cb(Widget, void* data, void*);

private:
    void createMenu();
    DcgBaseController* controller = nullptr;
    DZqvApplication*   app;
    // Null until the constructor makes the bar, and still null when the window got no widget.
    MotifMenu*         menuBar = nullptr;
};

class DHubSmallWindow : public DBaseWindow, public DHubView {
public:
    explicit DHubSmallWindow(DZqvApplication* app);
    void ciShowWindow() override { DBaseWindow::ciShowWindow(); }
    void ciHideWindow() override { DBaseWindow::ciHideWindow(); }
    void ciSetController(DcgBaseController* c) override { controller = c; }
    virtual void ciDoCmd_Backup();
    void inform(cgInformCode_t code);

    static void exit_cb(Widget, void* data, void*);

private:
    // Null until ciSetController is called; inform tests for that.
    DcgBaseController* controller = nullptr;
    DZqvApplication*   app;
};
