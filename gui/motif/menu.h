// MotifMenu: a menu bar of pull-downs whose entries carry ids and an
// optional check indicator; an activated entry calls its own callback, then
// the menu's, both with a pointer to the entry's id.
#pragma once
#include "gui/motif/button.h"

struct MotifMenuEntry : public MemObject {
    MotifCallback      callback;
    MotifToggleButton* component;       // owned
    void*              data;
    char               indicatorShown;
    Widget             widget;
    int                id;

    MotifMenuEntry() : callback(nullptr), component(nullptr), data(nullptr), indicatorShown(0), widget(nullptr), id(0) {}
    ~MotifMenuEntry();                  // deletes the toggle button

    void EnableIndicator(char on);      // only when the flag changes
    void EnableIndicator(char on, char state);
    void setIndicatorState(char state); // only while the indicator is shown
    char getIndicatorState();           // 0 while it is hidden
    void DisableItem();
    void EnableItem();
};

class MotifMenu : public MotifComponent {
public:
    MotifComponent*  pulldownHolder;    // its widget: the pull-down new entries go into
    MotifMenuEntry** entries;
    MotifCallback    menuCallback;
    void*            menuData;
    Widget           menuBar;
    int              entryCapacity;
    int              entryCount;
    int              lastActivatedId;

    static constexpr int GROW_STEP = 10;

    MotifMenu(MotifComponent* parent, const char* name);
    ~MotifMenu() override;

    // '&' marks the mnemonic. The cascade button's widget, or null.
    Widget AddMenuPulldown(const char* text, const char* name);
    Widget AddMenuPulldown(int message, const char* name);
    Widget AddHelpMenuPulldown(const char* text, const char* name);
    Widget AddHelpMenuPulldown(int message, const char* name);
    // Into the current pull-down; null without one or when it cannot be stored.
    MotifMenuEntry* AddMenuEntry(const char* text, int id, MotifCallback cb, void* data, const char* name);
    MotifMenuEntry* AddMenuEntry(int message, int id, MotifCallback cb, void* data, const char* name);
    void AddSeparator();
    void setCallback(MotifCallback cb, void* data);
    Widget getWidget(int id);           // -1: the menu bar

    static void menuactivateCB(Widget w, void* client, void* call);
    void MenuActivate(Widget w, void* callData);
};

// Sets the mnemonic keysym of the character text points at (none for null).
void MotifSetMnemonic(Widget w, const char* at);
