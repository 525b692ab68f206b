// The scrolled list: items by 0-based position and the selection report.
#include "gui/motif/list.h"

#include <Xm/List.h>

// Wraps a Motif scrolled list and keeps two widgets: the list, which the item methods work on, and
// the scrolled window around it, which is the component's widget. Callers count from 0 while Motif
// counts from 1 and reads 0 as the last position, so the methods check the range and then convert.
// A pick by the user goes from selectCB through ItemSelected to the callback given to setCallback.
MotifList::MotifList(MotifComponent* parent, const char* name)
    : MotifComponent(name), callback(nullptr), listWidget(nullptr), data(nullptr)
{
    if (!parent || !parent->_widget) return;
    Arg args[5];
    XtSetArg(args[0], XmNvisibleItemCount, 5);
    XtSetArg(args[1], XmNscrollBarDisplayPolicy, XmSTATIC);
    XtSetArg(args[2], XmNlistSizePolicy, XmRESIZE_IF_POSSIBLE);
    XtSetArg(args[3], XmNautomaticSelection, True);
    XtSetArg(args[4], XmNselectionPolicy, XmSINGLE_SELECT);
    listWidget = XmCreateScrolledList(parent->_widget, (char*)(_name ? _name : ""), args, 5);
    XtManageChild(listWidget);
    // XmCreateScrolledList returns the inner list, so the scrolled window is reached as its
    // parent; manage then works on that window.
    setWidget(XtParent(listWidget));
    manage();
    XtAddCallback(listWidget, XmNsingleSelectionCallback, selectCB, this);
}

MotifList::~MotifList() {}

// Gives 0 without a list widget, so range checks built on it refuse every position.
int MotifList::itemCount()
{
    int n = 0;
    if (listWidget) XtVaGetValues(listWidget, XmNitemCount, &n, nullptr);
    return n;
}

void MotifList::addItem(const char* text)
{
    if (!listWidget) return;
    XmString s = XmStringCreateLocalized((char*)(text ? text : ""));
    XmListAddItem(listWidget, s, 0);
    // The list keeps its own copy of the string, so this one is freed at once.
    XmStringFree(s);
}

void MotifList::addItem(int position, const char* text)
{
    if (!listWidget) return;
    XmString s = XmStringCreateLocalized((char*)(text ? text : ""));
    // Past the end appends.
    XmListAddItem(listWidget, s, position >= 0 && position < itemCount() ? position + 1 : 0);
    XmStringFree(s);
}

void MotifList::changeItem(int position, const char* text)
{
    if (!listWidget || position < 0 || position >= itemCount()) return;
    XmString s = XmStringCreateLocalized((char*)(text ? text : ""));
    XmListReplaceItemsPos(listWidget, &s, 1, position + 1);
    XmStringFree(s);
}

void MotifList::deleteItem(int position)
{
    // The range test matters here: -1 would become Motif position 0 and delete the last item.
    if (!listWidget || position < 0 || position >= itemCount()) return;
    XmListDeleteItemsPos(listWidget, 1, position + 1);
}

void MotifList::deleteAll() { if (listWidget) XmListDeleteAllItems(listWidget); }

int MotifList::getSelected()
{
    int* positions = nullptr;
    int count = 0;
    if (!listWidget || !XmListGetSelectedPos(listWidget, &positions, &count) || count < 1) return -1;
    int first = positions[0] - 1;
    // The positions array is allocated for the caller, who has to free it.
    XtFree((char*)positions);
    return first;
}

void MotifList::setVisibleLines(int lines)
{
    if (listWidget && lines > 0) XtVaSetValues(listWidget, XmNvisibleItemCount, lines, nullptr);
}

void MotifList::setCallback(MotifCallback cb, void* d)
{
    callback = cb;
    data = d;
}

void MotifList::selectCB(Widget w, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifList*>(client)->ItemSelected(w, call);
}

void MotifList::ItemSelected(Widget w, void* callData)
{
    auto* cbs = static_cast<XmListCallbackStruct*>(callData);
    int position = cbs ? cbs->item_position - 1 : -1;
    // The position is a local variable, so the callback must copy the number and not keep the
    // pointer.
    if (callback) callback(w, data, &position);
}

void MotifList::selectPosition(int position)
{
    if (!listWidget || position < 0 || position >= itemCount()) return;
    XmListSelectPos(listWidget, position + 1, False);
    int top = 0, visible = 0;
    XtVaGetValues(listWidget, XmNtopItemPosition, &top, XmNvisibleItemCount, &visible, nullptr);
    // Scrolls only when the item is out of view. With top 3 and 5 visible lines, items 3 to 7
    // show: Motif position 2 is moved to the top, 8 to the bottom, and 5 moves nothing.
    if (position + 1 < top) XmListSetPos(listWidget, position + 1);
    else if (visible > 0 && position + 1 >= top + visible) XmListSetBottomPos(listWidget, position + 1);
}
