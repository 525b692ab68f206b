// The menu bar: pull-downs with mnemonics, entries as indicator-less
// toggles with ids, and the two-step activation report.
#include "gui/motif/menu.h"
#include "gui/motif/motmess.h"
#include "gui/motif/motutil.h"

#include <Xm/CascadeB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>
#include <cstring>
#include <string>

namespace {

// The text without its first '&', and the mnemonic character, if any.
std::string prepare(const char* text, const char** mnemonic)
{
    *mnemonic = nullptr;
    if (!text) text = "";
    // The result is no longer than the text, so its length plus the terminator is room enough. The
    // string is then cut at its first zero byte.
    std::string out(strlen(text) + 1, '\0');
    MotUtilPrepareMnemonic(text, '&', out.data(), out.size(), mnemonic);
    out.resize(strlen(out.c_str()));
    // A pointer to the terminator names no character, so it counts as no mnemonic.
    if (*mnemonic && !**mnemonic) *mnemonic = nullptr;
    return out;
}

}  // namespace

void MotifSetMnemonic(Widget w, const char* at)
{
    if (!w || !at || !*at) return;
    char one[2] = {*at, '\0'};
    // XStringToKeysym looks up keysym names. Letters and digits are their own names, so 'F' is
    // found; a comma is named by a word, so ',' gives NoSymbol and the widget stays as it was.
    KeySym k = XStringToKeysym(one);
    if (k != NoSymbol) XtVaSetValues(w, XmNmnemonic, k, nullptr);
}

MotifMenuEntry::~MotifMenuEntry()
{
    delete component;
    component = nullptr;
}

void MotifMenuEntry::EnableIndicator(char on)
{
    // Both sides are reduced to true or false, so any nonzero value counts as on and an unchanged
    // state does not touch the widget.
    if ((on != 0) == (indicatorShown != 0)) return;
    indicatorShown = on ? 1 : 0;
    if (widget) XtVaSetValues(widget, XmNindicatorOn, (unsigned char)(on ? XmINDICATOR_FILL : XmINDICATOR_NONE), nullptr);
}

void MotifMenuEntry::EnableIndicator(char on, char state)
{
    indicatorShown = on ? 1 : 0;
    if (!widget) return;
    XtVaSetValues(widget, XmNindicatorOn, (unsigned char)(on ? XmINDICATOR_FILL : XmINDICATOR_NONE), nullptr);
    // The set state is written only together with a shown indicator; switching the indicator off
    // leaves it as it was.
    if (on) XtVaSetValues(widget, XmNset, (unsigned char)(state ? XmSET : XmUNSET), nullptr);
}

void MotifMenuEntry::setIndicatorState(char state)
{
    if (indicatorShown && component) component->setState(state);
}

char MotifMenuEntry::getIndicatorState()
{
    return indicatorShown && component ? component->getState() : 0;
}

void MotifMenuEntry::DisableItem() { if (component) component->insensitive(); }
void MotifMenuEntry::EnableItem() { if (component) component->sensitive(); }

// The holder is a component whose widget is the pull-down added last. Entries and separators are
// created under it, so a pull-down has to be added before its entries, and entries can no longer
// go into an earlier one. Without a parent widget there is no menu bar, and the Add calls return
// without creating anything.
MotifMenu::MotifMenu(MotifComponent* parent, const char* name)
    : MotifComponent(name), pulldownHolder(nullptr), entries(nullptr), menuCallback(nullptr), menuData(nullptr),
      menuBar(nullptr), entryCapacity(0), entryCount(0), lastActivatedId(-1)
{
    pulldownHolder = new ("MotifMenu", "MotifComponent", "pulldown holder") MotifComponent;
    if (!parent || !parent->_widget) return;
    menuBar = XmCreateMenuBar(parent->_widget, (char*)(_name ? _name : "MotifMenu"), nullptr, 0);
    setWidget(menuBar);
    manage();
}

MotifMenu::~MotifMenu()
{
    for (int i = 0; i < entryCount; ++i) delete entries[i];
    delete[] entries;
    entries = nullptr;
    entryCount = entryCapacity = 0;
    // The holder only borrowed the pull-down, so it lets go of that widget before it is deleted.
    if (pulldownHolder) pulldownHolder->setWidget(nullptr);
    delete pulldownHolder;
    pulldownHolder = nullptr;
}

Widget MotifMenu::AddMenuPulldown(const char* text, const char* name)
{
    if (!menuBar || !pulldownHolder) return nullptr;
    const char* mnemonic = nullptr;
    std::string label = prepare(text, &mnemonic);
    Widget pulldown = XmCreatePulldownMenu(menuBar, (char*)"pulldown-menu", nullptr, 0);
    // From here on, new entries and separators go into this pull-down.
    pulldownHolder->setWidget(pulldown);
    XmString s = XmStringCreateLocalized(label.data());
    Arg args[2];
    // The cascade button opens the pull-down through this resource, which is why the pull-down is
    // created first and is not managed here.
    XtSetArg(args[0], XmNsubMenuId, pulldown);
    XtSetArg(args[1], XmNlabelString, s);
    Widget cascade = XmCreateCascadeButton(menuBar, (char*)(name ? name : ""), args, 2);
    XmStringFree(s);
    MotifSetMnemonic(cascade, mnemonic);
    XtManageChild(cascade);
    return cascade;
}

Widget MotifMenu::AddMenuPulldown(int message, const char* name) { return AddMenuPulldown(MotifMessage(message), name); }

Widget MotifMenu::AddHelpMenuPulldown(const char* text, const char* name)
{
    Widget cascade = AddMenuPulldown(text, name);
    // Motif places the cascade named here as the help menu, at the far end of the bar.
    if (cascade) XtVaSetValues(menuBar, XmNmenuHelpWidget, cascade, nullptr);
    return cascade;
}

Widget MotifMenu::AddHelpMenuPulldown(int message, const char* name)
{
    return AddHelpMenuPulldown(MotifMessage(message), name);
}

// The menu owns the entry; the returned pointer is for changing its state and must not be deleted
// by the caller. Null means that no pull-down exists yet or that a creation step failed.
MotifMenuEntry* MotifMenu::AddMenuEntry(const char* text, int id, MotifCallback cb, void* d, const char* name)
{
    if (!pulldownHolder || !pulldownHolder->_widget) return nullptr;
    // Room is made before the entry is created, so a failure here leaves nothing to undo and the
    // old list stays in use.
    if (entryCount == entryCapacity) {
        int capacity = entryCapacity + GROW_STEP;
        auto** larger = new ("MotifMenu", "MotifMenuEntry *", "entries") MotifMenuEntry*[capacity];
        if (!larger) return nullptr;
        if (entryCount) memcpy(larger, entries, entryCount * sizeof *entries);
        delete[] entries;
        entries = larger;
        entryCapacity = capacity;
    }
    const char* mnemonic = nullptr;
    std::string label = prepare(text, &mnemonic) + " ";
    auto* entry = new ("MotifMenu", "MotifMenuEntry", "entry") MotifMenuEntry;
    if (!entry) return nullptr;
    // Each toggle reports to the menu's own handler with the menu as client data. The caller's
    // callback is kept in the entry and run from MenuActivate.
    entry->component = new ("MotifMenu", "MotifToggleButton", "entry")
        MotifToggleButton(pulldownHolder, name, label.c_str(), 1, menuactivateCB, this, 'L');
    if (!entry->component || !entry->component->_widget) {
        // The entry is not in the list yet, and deleting it also deletes its component.
        delete entry;
        return nullptr;
    }
    entry->widget = entry->component->_widget;
    // Without indicator and fill the toggle looks like a plain menu item; EnableIndicator can show
    // the indicator later.
    XtVaSetValues(entry->widget, XmNindicatorOn, (unsigned char)XmINDICATOR_NONE, XmNfillOnSelect, False, nullptr);
    MotifSetMnemonic(entry->widget, mnemonic);
    entry->id = id;
    entry->callback = cb;
    entry->data = d;
    entries[entryCount++] = entry;
    return entry;
}

MotifMenuEntry* MotifMenu::AddMenuEntry(int message, int id, MotifCallback cb, void* d, const char* name)
{
    return AddMenuEntry(MotifMessage(message), id, cb, d, name);
}

void MotifMenu::AddSeparator()
{
    if (!pulldownHolder || !pulldownHolder->_widget) return;
    Arg args[1];
    XtSetArg(args[0], XmNmargin, (Dimension)1);
    XtManageChild(XmCreateSeparator(pulldownHolder->_widget, (char*)"Separator", args, 1));
}

void MotifMenu::setCallback(MotifCallback cb, void* d)
{
    menuCallback = cb;
    menuData = d;
}

Widget MotifMenu::getWidget(int id)
{
    // Since -1 stands for the menu bar, an entry with that id cannot be found here. Among entries
    // with equal ids the one added first wins.
    if (id == -1) return menuBar;
    for (int i = 0; i < entryCount; ++i)
        if (entries[i]->id == id) return entries[i]->widget;
    return nullptr;
}

void MotifMenu::menuactivateCB(Widget w, void* client, void* call)
{
    if (client) static_cast<MotifMenu*>(client)->MenuActivate(w, call);
}

// Finds the entry by its widget, runs the entry's own callback and then the menu's, both with a
// pointer to lastActivatedId. For an entry with id 7 both see 7; for a widget that is not in the
// list only the menu's callback runs, with -1. The entry's callback must not delete the menu,
// because its members are read again afterwards.
void MotifMenu::MenuActivate(Widget w, void*)
{
    lastActivatedId = -1;
    for (int i = 0; i < entryCount; ++i) {
        if (entries[i]->widget != w) continue;
        lastActivatedId = entries[i]->id;
        if (entries[i]->callback) entries[i]->callback(w, entries[i]->data, &lastActivatedId);
        break;
    }
    if (menuCallback) menuCallback(w, menuData, &lastActivatedId);
}
