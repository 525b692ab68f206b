// Notebooks: page buttons, page switching, and the scrolled window's size
// fixed at the first map.
#include "gui/motif/notebook.h"
#include "gui/motif/motmess.h"

#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <cstdio>
#include <string>

// A notebook puts two rows of page buttons above a scrolled window, whose single form holds all
// pages. A click arrives in page_button_cb, is matched to its page by widget, and setActivePage
// unmanages the old page and manages the new one. Arrange leaves every page hidden, so
// setActivePage has to follow it. The first map event measures the pages, gives them one common
// size and fits the scrolled window around that, within its share of the screen.
MotifScrolledWindow::MotifScrolledWindow(MotifComponent* parent, const char* name) : MotifComponent(name)
{
    if (!parent || !parent->_widget) return;
    Arg args[3];
    XtSetArg(args[0], XmNwidth, (Dimension)300);
    XtSetArg(args[1], XmNheight, (Dimension)300);
    XtSetArg(args[2], XmNscrollingPolicy, XmAUTOMATIC);
    setWidget(XmCreateScrolledWindow(parent->_widget, (char*)(_name ? _name : "scrolled"), args, 3));
    manage();
}

MotifScrolledWindow::~MotifScrolledWindow() {}

MotifNoteBook::MotifNoteBook(MotifComponent* parent, const char* name, int count)
    : MotifLineForm(parent, name, 'C', 5), scrolledWindow(nullptr), pages(nullptr), topButtons(nullptr),
      lowButtons(nullptr), buttonColumn(nullptr), pageForm(nullptr), sizePending(0), pageCount(0), activePage(-1),
      foreground(0), background(0), topShadow(0), bottomShadow(0)
{
    if (!_widget) return;
    std::string base = XtName(_widget);
    if (count > 0) pages = new ("MotifNoteBook", "MotifNoteBookEntry", "pageP-array") MotifNoteBookEntry[count];
    if (pages) pageCount = count;
    addColumnForm(buttonColumn, nullptr);
    if (buttonColumn) {
        topButtons = new ("MotifNoteBook", "MotifLineForm", "top") MotifLineForm(buttonColumn, (base + ":topbuttons").c_str(), 'R', 0);
        if (topButtons) *buttonColumn += topButtons;
        lowButtons = new ("MotifNoteBook", "MotifLineForm", "low") MotifLineForm(buttonColumn, (base + ":lowbuttons").c_str(), 'R', 0);
        if (lowButtons) *buttonColumn += lowButtons;
    }
    addSpace(2);
    addSeparator('S');
    addSpace(2);
    scrolledWindow = new ("MotifNoteBook", "MotifScrolledWindow", "scrolledWindow") MotifScrolledWindow(this, "Scrollwindow");
    if (scrolledWindow) *this += scrolledWindow;
    if (scrolledWindow) pageForm = new ("MotifNoteBook", "MotifLineForm", "pageForm") MotifLineForm(scrolledWindow, (base + ":pageform").c_str(), 'C', 0);
    for (int i = 0; i < pageCount; ++i) {
        MotifLineForm* row = i % 2 == 0 ? topButtons : lowButtons;
        char text[16];
        snprintf(text, sizeof text, "%d", i);
        std::string n = base + ":button:" + std::to_string(i);
        if (row) {
            pages[i].button = new ("MotifNoteBook", "MotifPushButton", "button") MotifPushButton(row, n.c_str(), text, page_button_cb, this);
            if (pages[i].button) {
                *row += pages[i].button;
                if (pages[i].button->_widget)
                    XtVaSetValues(pages[i].button->_widget, XmNshadowThickness, (Dimension)2, XmNmarginWidth,
                                  (Dimension)2, XmNmarginHeight, (Dimension)2, nullptr);
            }
        }
        if (pageForm) {
            std::string p = base + ":page:" + std::to_string(i);
            pages[i].page = new ("MotifNoteBook", "MotifLineForm", "page") MotifLineForm(pageForm, p.c_str(), 'C', 0);
            if (pages[i].page) {
                *pageForm += pages[i].page;
                // Pages start hidden; setActivePage brings one up.
                pages[i].page->unmanage();
            }
        }
    }
    // Read while no button is pressed yet, because pressed() swaps the two shadow colours. Page
    // 0's colours serve for all buttons.
    if (pageCount > 0 && pages[0].button && pages[0].button->_widget)
        XtVaGetValues(pages[0].button->_widget, XmNforeground, &foreground, XmNbackground, &background,
                      XmNtopShadowColor, &topShadow, XmNbottomShadowColor, &bottomShadow, nullptr);
    if (topButtons) topButtons->Arrange(-1);
    if (lowButtons) lowButtons->Arrange(-1);
    if (buttonColumn) buttonColumn->Arrange(-1);
    // The base class is named because this class's own Arrange() hides the overload that takes a
    // component.
    MotifLineForm::Arrange(scrolledWindow);
    manage();
    sizePending = 1;
    XtAddEventHandler(_widget, StructureNotifyMask | SubstructureNotifyMask, False, map_cb, this);
}

MotifNoteBook::~MotifNoteBook()
{
    // Xt finds a handler by its function and client data, so these must match the constructor's. A
    // handler left behind would be called with a deleted notebook.
    if (_widget) XtRemoveEventHandler(_widget, StructureNotifyMask | SubstructureNotifyMask, False, map_cb, this);
    // pageForm was not handed to a container with +=, so it is deleted here.
    delete pageForm;   // and with it the pages
    pageForm = nullptr;
    delete[] pages;
    pages = nullptr;
}

MotifLineForm* MotifNoteBook::getPageForm(int i)
{
    return i >= 0 && i < pageCount ? pages[i].page : nullptr;
}

void MotifNoteBook::setPageButton(int i, const char* text)
{
    if (i >= 0 && i < pageCount && pages[i].button) pages[i].button->setText(text);
}

void MotifNoteBook::setPageButton(int i, int message) { setPageButton(i, MotifMessage(message)); }

void MotifNoteBook::pressed(int i, bool in)
{
    if (i < 0 || i >= pageCount || !pages[i].button || !pages[i].button->_widget) return;
    // Swapping the light and dark edges makes the button look pushed in; swapping them back
    // releases it.
    XtVaSetValues(pages[i].button->_widget, XmNtopShadowColor, in ? bottomShadow : topShadow,
                  XmNbottomShadowColor, in ? topShadow : bottomShadow, nullptr);
}

void MotifNoteBook::setActivePage(int i)
{
    if (i < 0 || i >= pageCount) return;
    MotifLineForm* page = pages[i].page;
    // Choosing the page already shown skips the switch and only repeats the pressed look.
    if (activePage != i) {
        bool first = activePage < 0;
        if (!first) {
            pressed(activePage, false);
            if (pages[activePage].page) pages[activePage].page->unmanage();
        }
        if (page) {
            // All pages share the origin of pageForm, each taking the place of the one just
            // hidden.
            page->setPosition(0, 0);
            page->manage();
            // Focus can only go to a managed widget, so this comes after manage(). The first page
            // shown sends it to the home position.
            if (page->_widget) XmProcessTraversal(page->_widget, first ? XmTRAVERSE_HOME : XmTRAVERSE_CURRENT);
        }
    }
    activePage = i;
    pressed(i, true);
}

void MotifNoteBook::Arrange()
{
    for (int i = 0; i < pageCount; ++i) {
        if (!pages[i].page) continue;
        // Each page is managed while it is laid out and hidden again afterwards.
        pages[i].page->manage();
        pages[i].page->MotifLineForm::Arrange(0);
        pages[i].page->unmanage();
    }
    // With -1 the next setActivePage manages its page even if that page was the one shown before.
    activePage = -1;
}

void MotifNoteBook::page_button_cb(Widget w, void* data, void* call)
{
    if (data) static_cast<MotifNoteBook*>(data)->PageButtonCB(w, call);
}

void MotifNoteBook::PageButtonCB(Widget w, void*)
{
    for (int i = 0; i < pageCount; ++i)
        if (pages[i].button && pages[i].button->_widget == w) {
            setActivePage(i);
            return;
        }
}

void MotifNoteBook::map_cb(Widget w, XtPointer client, XEvent* event, Boolean* more)
{
    if (client) static_cast<MotifNoteBook*>(client)->MapCB(w, event);
    // True lets Xt go on to the remaining handlers for this event.
    if (more) *more = True;
}

namespace {
Dimension scrollBarSize(Widget sw, const char* which, bool width)
{
    Widget bar = nullptr;
    XtVaGetValues(sw, which, &bar, nullptr);
    // Without a scroll bar widget, 20 pixels are assumed.
    if (!bar) return 20;
    Dimension w = 0, h = 0;
    XtVaGetValues(bar, XmNwidth, &w, XmNheight, &h, nullptr);
    return width ? w : h;
}
}  // namespace

// Sized once, when the notebook is first mapped.
void MotifNoteBook::MapCB(Widget, void* e)
{
    auto* event = static_cast<XEvent*>(e);
    // The handler also gets other structure events, including those of child windows. Only the
    // first map notice passes, and only once pageForm has a widget.
    if (!sizePending || !event || event->type != MapNotify || !pageForm || !pageForm->_widget) return;
    // Cleared before any resizing, so that the events this causes find nothing left to do.
    sizePending = 0;
    Dimension maxW = 0, maxH = 0;
    auto measure = [&](Widget w) {
        if (!w) return;
        Dimension wd = 0, ht = 0;
        XtVaGetValues(w, XmNwidth, &wd, XmNheight, &ht, nullptr);
        if (wd > maxW) maxW = wd;
        if (ht > maxH) maxH = ht;
    };
    measure(pageForm->_widget);
    for (int i = 0; i < pageCount; ++i) if (pages[i].page) measure(pages[i].page->_widget);
    auto fix = [&](Widget w) {
        // XmRESIZE_NONE keeps a form from following its children, so the scrolled area stays the
        // same size when pages are switched.
        if (w) XtVaSetValues(w, XmNwidth, maxW, XmNheight, maxH, XmNresizePolicy, XmRESIZE_NONE, nullptr);
    };
    fix(pageForm->_widget);
    for (int i = 0; i < pageCount; ++i) if (pages[i].page) fix(pages[i].page->_widget);
    if (!scrolledWindow || !scrolledWindow->_widget) return;
    Widget sw = scrolledWindow->_widget;
    // A vertical bar takes away width and a horizontal one height, so room for both is added to
    // the largest page.
    int barW = scrollBarSize(sw, XmNverticalScrollBar, true);
    int barH = scrollBarSize(sw, XmNhorizontalScrollBar, false);
    int screenW = WidthOfScreen(XtScreen(sw)), screenH = HeightOfScreen(XtScreen(sw));
    int capW = screenW * MAX_WIDTH_PERCENT / 100, capH = screenH * MAX_HEIGHT_PERCENT / 100;
    // On a 1000 x 1000 screen the caps are 800 and 600. A 700 x 650 page with 20 pixel bars gets a
    // width of 720, but its height of 670 is cut to 600 and the rest is scrolled.
    int w = maxW + barW < capW ? maxW + barW : capW;
    int h = maxH + barH < capH ? maxH + barH : capH;
    XtVaSetValues(sw, XmNwidth, (Dimension)w, XmNheight, (Dimension)h, nullptr);
}
