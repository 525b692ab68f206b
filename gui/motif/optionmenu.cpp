// The option menu: its pull-down of option buttons, the selected entry and
// the pick report.
#include "gui/motif/optionmenu.h"
#include "gui/motif/motmess.h"
#include "gui/motif/separator.h"

#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <cstring>

// The menu owns an array of entries, each with its push button and a bounded copy of its text;
// selectedEntry points at one of them or is null. A pick arrives in pushbuttonchangeCB and is
// matched by widget. It is stored before the registered callback runs, so getActualOption already
// gives the new choice there. setActualOption moves the selection from code and does not call that
// callback.
MotifOptionMenuEntry::~MotifOptionMenuEntry()
{
    delete button;
    button = nullptr;
    MemFree(text, "MotifOptionMenuEntry");
    text = nullptr;
}

void MotifOptionMenu::create(MotifComponent* parent, const char* caption)
{
    // Set before the early return, so that a menu without a parent can still be used and
    // destroyed; addOption then returns null.
    pulldownMenu = nullptr;
    selectedEntry = nullptr;
    entries = nullptr;
    entryCount = entryCapacity = 0;
    callback = nullptr;
    data = nullptr;
    if (!parent || !parent->_widget) return;
    char* name = (char*)(_name ? _name : "");
    // The pull-down has to exist first, because the option menu takes it as its submenu at
    // creation.
    pulldownMenu = XmCreatePulldownMenu(parent->_widget, name, nullptr, 0);
    XmString s = XmStringCreateLocalized((char*)(caption ? caption : ""));
    Arg args[2];
    XtSetArg(args[0], XmNsubMenuId, pulldownMenu);
    XtSetArg(args[1], XmNlabelString, s);
    setWidget(XmCreateOptionMenu(parent->_widget, name, args, 2));
    // The widget keeps its own copy of the caption.
    XmStringFree(s);
    manage();
}

MotifOptionMenu::MotifOptionMenu(MotifComponent* parent, const char* name, const char* caption)
    : MotifComponent(name)
{
    create(parent, caption);
}

MotifOptionMenu::MotifOptionMenu(MotifComponent* parent, const char* name, int message) : MotifComponent(name)
{
    create(parent, MotifMessage(message));
}

MotifOptionMenu::~MotifOptionMenu()
{
    for (int i = 0; i < entryCount; ++i) delete entries[i];
    delete[] entries;
    entries = nullptr;
    entryCount = entryCapacity = 0;
    selectedEntry = nullptr;
}

MotifOptionMenuEntry* MotifOptionMenu::addOption(const char* text, int id)
{
    if (!pulldownMenu) return nullptr;
    // Only the pointers are copied into the larger array. The entries stay where they are, so
    // selectedEntry and pointers returned earlier remain valid.
    if (entryCount == entryCapacity) {
        int capacity = entryCapacity + GROW_STEP;
        auto** larger = new ("MotifOptionMenu", "MotifOptionMenuEntry *", "entries") MotifOptionMenuEntry*[capacity];
        if (!larger) return nullptr;
        if (entryCount) memcpy(larger, entries, entryCount * sizeof *entries);
        delete[] entries;
        entries = larger;
        entryCapacity = capacity;
    }
    auto* entry = new ("MotifOptionMenu", "MotifOptionMenuEntry", "entry") MotifOptionMenuEntry;
    if (!entry) return nullptr;
    if (!text) text = "";
    // The stored copy is limited to MOTIF_OPTION_TEXT_SIZE - 1 bytes, while the button gets the
    // whole text.
    size_t n = strnlen(text, MOTIF_OPTION_TEXT_SIZE - 1);
    entry->text = static_cast<char*>(MemAlloc(n + 1, 1, "MotifOptionMenu", "char", "text"));
    if (entry->text) memcpy(entry->text, text, n);
    entry->id = id;
    entry->button = new ("MotifOptionMenu", "MotifPushButton", "option")
        MotifPushButton(pulldownMenu, "", text, pushbuttonchangeCB, this);
    // Deleting the entry also releases whichever of the two parts was made. The array has not been
    // touched yet.
    if (!entry->text || !entry->button) {
        delete entry;
        return nullptr;
    }
    // The first option counts as selected, so getActualOption has an answer before the user picks
    // anything.
    if (entryCount == 0) selectedEntry = entry;
    entries[entryCount++] = entry;
    return entry;
}

MotifOptionMenuEntry* MotifOptionMenu::addOption(int message, int id) { return addOption(MotifMessage(message), id); }

void MotifOptionMenu::addSeparator(char style, int margin)
{
    if (!pulldownMenu) return;
    Arg args[2];
    XtSetArg(args[0], XmNseparatorType, MotifSeparatorType(style));
    // Dimension is unsigned, so a margin of -1 would become 65535 without this limit.
    XtSetArg(args[1], XmNmargin, (Dimension)(margin > 0 ? margin : 0));
    XtManageChild(XmCreateSeparator(pulldownMenu, (char*)"", args, 2));
}

void MotifOptionMenu::setCallback(MotifCallback cb, void* d)
{
    callback = cb;
    data = d;
}

void MotifOptionMenu::setActualOption(int id)
{
    for (int i = 0; i < entryCount; ++i) {
        if (entries[i]->id != id) continue;
        // XmNmenuHistory is what makes the option menu display this button as its choice.
        if (_widget && entries[i]->button->_widget)
            XtVaSetValues(_widget, XmNmenuHistory, entries[i]->button->_widget, nullptr);
        selectedEntry = entries[i];
        // The first entry wins when ids repeat; an unknown id leaves the selection as it was.
        return;
    }
}

void MotifOptionMenu::getActualOption(char* text, size_t size, int* id)
{
    const char* t = selectedEntry && selectedEntry->text ? selectedEntry->text : "";
    if (text && size > 0) {
        // One byte is kept for the terminator: "Large" with size 4 gives "Lar".
        size_t n = strnlen(t, size - 1);
        memcpy(text, t, n);
        text[n] = '\0';
    }
    // -1 stands for no selection, so an option with that id could not be told apart from it.
    if (id) *id = selectedEntry ? selectedEntry->id : -1;
}

void MotifOptionMenu::pushbuttonchangeCB(Widget w, void* client, void* call)
{
    if (client) static_cast<MotifOptionMenu*>(client)->ButtonChange(w, call);
}

void MotifOptionMenu::ButtonChange(Widget w, void* callData)
{
    // A widget that matches no entry leaves the selection null, but the callback still runs.
    selectedEntry = nullptr;
    for (int i = 0; i < entryCount; ++i)
        if (entries[i]->button->_widget == w) {
            selectedEntry = entries[i];
            break;
        }
    if (callback) callback(w, data, callData);
}
