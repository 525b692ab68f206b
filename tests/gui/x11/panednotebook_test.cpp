// Paned forms and notebooks on a real display: separator drags by XTest
// with the pane sizes read back, the notebook's button rows, page switching
// by clicks, and the scrolled window's size at the first map.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/label.h"
#include "gui/motif/notebook.h"
#include "gui/motif/panedform.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <X11/Shell.h>
#include <Xm/ScrolledW.h>

namespace {

class Paned : public XTestBase {};

// Presses on the separator, moves the pointer to offset along the outer
// form (x side by side, y stacked) and lets go.
void dragSeparator(MotifApplication* app, MotifPanedForm* p, int offset)
{
    int ox, oy, ow, oh;
    zqxRootGeometry(p->outerForm->_widget, &ox, &oy, &ow, &oh);
    zqxMoveTo(app, p->separator->_widget);
    zqxButton(app, 1, true);
    int sx, sy, sw, sh;
    zqxRootGeometry(p->separator->_widget, &sx, &sy, &sw, &sh);
    if (p->paneOrientation == 'R') zqxMoveToRoot(app, ox + offset, sy + sh / 2);
    else zqxMoveToRoot(app, sx + sw / 2, oy + offset);
    zqxButton(app, 1, false);
}

}  // namespace

TEST_F(Paned, SeparatorDragsSetTheSplit)
{
    struct Case {
        char orientation;
        int offset;
        int value;
    };
    const Case cases[] = {
        {'R', 100, 25}, {'R', 160, 40}, {'R', 200, 50}, {'R', 300, 75}, {'R', 390, 75}, {'R', 0, 25},
        {'R', -30, 25}, {'C', 120, 40}, {'C', 30, 25},  {'C', 270, 75},
    };
    for (char orientation : {'R', 'C'}) {
        ZqxHost host(app, "paned", 400, 300);
        auto* p = new MotifPanedForm(host.parent(), nullptr, orientation);
        ASSERT_TRUE(host.show());
        ZqxGeometry outer = zqxGeometry(p->outerForm->_widget);
        ASSERT_EQ(outer.width, 400);
        ASSERT_EQ(outer.height, 300);
        EXPECT_EQ(p->getScaleValue(), 50);
        EXPECT_STREQ(XtName(p->getForm(0)->_widget), orientation == 'R' ? "aPanedForm:leftForm" : "aPanedForm:upperForm");
        EXPECT_EQ(p->getForm(2), nullptr);
        for (const Case& c : cases) {
            if (c.orientation != orientation) continue;
            SCOPED_TRACE(std::string(1, orientation) + " to " + std::to_string(c.offset));
            dragSeparator(app, p, c.offset);
            EXPECT_EQ(p->getScaleValue(), c.value);
            zqxPump(app);
            ZqxGeometry first = zqxGeometry(p->firstPane->_widget);
            ZqxGeometry rest = zqxGeometry(p->rightOuterForm->_widget);
            if (orientation == 'R') {
                EXPECT_EQ(first.width, 400 * c.value / 100);
                EXPECT_EQ(rest.x, 400 * c.value / 100);
                EXPECT_EQ(rest.x + rest.width, 400);
            } else {
                EXPECT_EQ(first.height, 300 * c.value / 100);
                EXPECT_EQ(rest.y, 300 * c.value / 100);
                EXPECT_EQ(rest.y + rest.height, 300);
            }
        }
        const std::pair<int, int> set[] = {{10, 25}, {90, 75}, {60, 60}};
        for (auto [asked, value] : set) {
            p->setScaleValue(asked);
            EXPECT_EQ(p->getScaleValue(), value);
        }
        delete p;
    }
}

namespace {

class NoteBook : public XTestBase {};

// A shell that follows its child's size.
struct GrowingShell {
    Widget shell;
    MotifComponent parent;
    MotifApplication* app;
    explicit GrowingShell(MotifApplication* a) : parent("growing"), app(a)
    {
        shell = XtAppCreateShell("notebook", "ZqxHost", topLevelShellWidgetClass, a->display, nullptr, 0);
        XtVaSetValues(shell, XmNallowShellResize, True, nullptr);
        parent.setWidget(shell);
    }
    ~GrowingShell()
    {
        parent.setWidget(nullptr);
        XtDestroyWidget(shell);
        zqxPump(app);
    }
};

// Every page holds one spacer of that size.
MotifNoteBook* filledNoteBook(MotifComponent* parent, int pages, int width, int height)
{
    auto* nb = new MotifNoteBook(parent, "book", pages);
    for (int i = 0; i < pages; ++i) {
        MotifLineForm* page = nb->getPageForm(i);
        *page += new MotifLabel(page, nullptr, ("Page " + std::to_string(i)).c_str());
        MotifSeparator* s = page->addSpace(height);
        XtVaSetValues(s->_widget, XmNwidth, (Dimension)width, nullptr);
    }
    nb->Arrange();
    return nb;
}

Pixel topShadowOf(Widget w)
{
    Pixel p = 0;
    XtVaGetValues(w, XmNtopShadowColor, &p, nullptr);
    return p;
}

}  // namespace

TEST_F(NoteBook, ButtonRowsAndPageSwitching)
{
    GrowingShell host(app);
    MotifNoteBook* nb = filledNoteBook(&host.parent, 5, 200, 100);
    XtRealizeWidget(host.shell);
    ASSERT_TRUE(zqxWaitViewable(app, host.shell));
    // Even pages above, odd pages below, each row in equal shares.
    ASSERT_EQ(nb->topButtons->elementCount, 3);
    ASSERT_EQ(nb->lowButtons->elementCount, 2);
    for (int i = 0; i < 5; ++i) {
        MotifLineForm* row = i % 2 ? nb->lowButtons : nb->topButtons;
        EXPECT_EQ(row->elementListPP[i / 2], nb->pages[i].button) << i;
        EXPECT_EQ(zqxLabelText(nb->pages[i].button->_widget), std::to_string(i));
    }
    int rowWidth = zqxGeometry(nb->topButtons->_widget).width;
    for (MotifLineForm* row : {nb->topButtons, nb->lowButtons})
        for (int k = 0; k < row->elementCount; ++k) {
            ZqxGeometry g = zqxGeometry(row->elementListPP[k]->_widget);
            // The toolkit rounds positions its own way: within a pixel.
            EXPECT_NEAR(g.x, rowWidth * k / row->elementCount, 1);
            EXPECT_NEAR(g.x + g.width, rowWidth * (k + 1) / row->elementCount, 1);
        }
    EXPECT_EQ(nb->activePage, -1);
    // The kept colours are those every button has before it is pressed.
    Pixel bottom = 0, background = 0;
    XtVaGetValues(nb->pages[4].button->_widget, XmNbottomShadowColor, &bottom, XmNbackground, &background, nullptr);
    EXPECT_EQ(nb->topShadow, topShadowOf(nb->pages[4].button->_widget));
    EXPECT_EQ(nb->bottomShadow, bottom);
    EXPECT_EQ(nb->background, background);
    EXPECT_NE(nb->topShadow, nb->bottomShadow);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(XtIsManaged(nb->pages[i].page->_widget));

    nb->setActivePage(0);
    EXPECT_EQ(nb->activePage, 0);
    EXPECT_TRUE(XtIsManaged(nb->pages[0].page->_widget));
    EXPECT_EQ(topShadowOf(nb->pages[0].button->_widget), nb->bottomShadow);

    // A click on button 3 shows page 3 alone, pressed in; button 0 is raised.
    zqxClick(app, nb->pages[3].button->_widget);
    EXPECT_EQ(nb->activePage, 3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(XtIsManaged(nb->pages[i].page->_widget), i == 3) << i;
    EXPECT_EQ(topShadowOf(nb->pages[3].button->_widget), nb->bottomShadow);
    EXPECT_EQ(topShadowOf(nb->pages[0].button->_widget), topShadowOf(nb->pages[2].button->_widget));
    EXPECT_TRUE(zqxWaitViewable(app, nb->pages[3].page->_widget));
    ZqxGeometry g = zqxGeometry(nb->pages[3].page->_widget);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);

    // Out of range: nothing; the active page again: still pressed.
    nb->setActivePage(5);
    nb->setActivePage(-1);
    EXPECT_EQ(nb->activePage, 3);
    nb->setActivePage(3);
    EXPECT_EQ(nb->activePage, 3);
    EXPECT_TRUE(XtIsManaged(nb->pages[3].page->_widget));
    EXPECT_EQ(topShadowOf(nb->pages[3].button->_widget), nb->bottomShadow);
    nb->setPageButton(1, "General");
    nb->setPageButton(7, "ignored");
    EXPECT_EQ(zqxLabelText(nb->pages[1].button->_widget), "General");
    EXPECT_EQ(nb->getPageForm(5), nullptr);
    zqxPumpFor(app, 300);
    zqxScreenshot(display, XtWindow(host.shell), "notebook");
    delete nb;
}

// At the first map the scrolled window takes the largest page plus a
// scroll bar, at most 80 % of the screen's width and 60 % of its height.
TEST_F(NoteBook, FirstMapSizesTheScrolledWindow)
{
    struct Case {
        int width, height;
        int expectW, expectH;   // -1: page plus bar
    };
    const int screenW = WidthOfScreen(app->screen), screenH = HeightOfScreen(app->screen);
    const Case cases[] = {{200, 150, -1, -1}, {1200, 100, screenW * 80 / 100, -1}, {150, 900, -1, screenH * 60 / 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        GrowingShell host(app);
        MotifNoteBook* nb = filledNoteBook(&host.parent, 2, c.width, c.height);
        nb->setActivePage(1);
        XtRealizeWidget(host.shell);
        ASSERT_TRUE(zqxWaitViewable(app, host.shell));
        zqxPump(app);
        EXPECT_EQ(nb->sizePending, 0);
        Widget sw = nb->scrolledWindow->_widget;
        Widget vbar = nullptr, hbar = nullptr;
        XtVaGetValues(sw, XmNverticalScrollBar, &vbar, XmNhorizontalScrollBar, &hbar, nullptr);
        int barW = vbar ? zqxGeometry(vbar).width : 20, barH = hbar ? zqxGeometry(hbar).height : 20;
        ZqxGeometry page = zqxGeometry(nb->pages[0].page->_widget);
        EXPECT_GE(page.width, c.width);
        EXPECT_GE(page.height, c.height);
        EXPECT_EQ(zqxGeometry(nb->pages[1].page->_widget).width, page.width);
        ZqxGeometry g = zqxGeometry(sw);
        EXPECT_EQ(g.width, c.expectW < 0 ? page.width + barW : c.expectW);
        EXPECT_EQ(g.height, c.expectH < 0 ? page.height + barH : c.expectH);
        delete nb;
    }
}
