// MotifList: a scrolled single-selection list of texts addressed by 0-based
// positions; a pick calls back with a pointer to the position.
#pragma once
#include "gui/motif/callback.h"
#include "gui/motif/component.h"

class MotifList : public MotifComponent {
public:
    MotifCallback callback;
    Widget        listWidget;   // inside the scrolled window, which is the component's widget
    void*         data;

    MotifList(MotifComponent* parent, const char* name);
    ~MotifList() override;

    void addItem(const char* text);                 // at the end
    void addItem(int position, const char* text);   // becomes item position
    void changeItem(int position, const char* text);
    void deleteItem(int position);
    void deleteAll();
    int  getSelected();                             // -1 when none
    // Selects the item and scrolls it into view; the callback is not run.
    void selectPosition(int position);
    void setVisibleLines(int lines);
    void setCallback(MotifCallback cb, void* data);
    Widget getListWidget() { return listWidget; }

    static void selectCB(Widget w, XtPointer client, XtPointer call);
    void ItemSelected(Widget w, void* callData);

private:
    int itemCount();
};
