// MotifNoteBook: pages chosen by numbered buttons in two rows, living in one
// scrolled window sized to the largest page at first map;
// MotifScrolledWindow: the automatic scrolled window that holds them.
#pragma once
#include "gui/motif/button.h"
#include "gui/motif/lineform.h"

class MotifScrolledWindow : public MotifComponent {
public:
    MotifScrolledWindow(MotifComponent* parent, const char* name);   // 300 x 300, managed
    ~MotifScrolledWindow() override;
};

struct MotifNoteBookEntry {
    MotifPushButton* button;
    MotifLineForm*   page;
};

class MotifNoteBook : public MotifLineForm {
public:
    MotifScrolledWindow* scrolledWindow;
    MotifNoteBookEntry*  pages;
    MotifLineForm*       topButtons;    // even pages
    MotifLineForm*       lowButtons;    // odd pages
    MotifLineForm*       buttonColumn;
    MotifLineForm*       pageForm;      // inside the scrolled window
    unsigned char        sizePending;   // until the first map
    int                  pageCount;
    int                  activePage;    // -1: none shown
    Pixel                foreground, background, topShadow, bottomShadow;

    // At most a share of the screen at first map, in percent.
    static constexpr int MAX_WIDTH_PERCENT = 80;
    static constexpr int MAX_HEIGHT_PERCENT = 60;

    MotifNoteBook(MotifComponent* parent, const char* name, int pageCount);
    ~MotifNoteBook() override;

    MotifLineForm* getPageForm(int i);   // null out of range
    void setPageButton(int i, const char* text);   // ignored out of range
    void setPageButton(int i, int message);
    void setActivePage(int i);   // ignored out of range
    void Arrange();              // lays out every page; none shown afterwards

    static void page_button_cb(Widget w, void* data, void* call);
    void PageButtonCB(Widget w, void* call);
    static void map_cb(Widget w, XtPointer client, XEvent* event, Boolean* more);
    void MapCB(Widget w, void* event);

private:
    void pressed(int i, bool in);
};
