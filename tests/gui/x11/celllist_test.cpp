// The owner-drawn cell list on a real display: scripted presses, drags and
// releases against the (row, kind) reports they give, auto-scrolling, the
// popup and its row guard, row storage and growth, the batch that sets each
// scroll bar once, and exposes that draw only the rows they meet.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/celllist.h"
#include "gui/motif/motutil.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <Xm/ScrollBar.h>
#include <Xm/Label.h>
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

using Log = std::vector<std::pair<int, int>>;   // (row, kind)

struct Recorder {
    Log clicks;
    std::vector<int> drawn;
    std::vector<int> ownDrawn;
    std::vector<std::pair<int, int>> popups;   // (row, item)
    std::vector<Range> cells;                  // the rectangles rows were drawn in
    std::vector<Range> headers;
    int clickedPositionCalls = 0;
    int clickedX = -1;
    MotifCellList* list = nullptr;

    static void click(void* d, void*, int index, int kind)
    {
        auto* r = static_cast<Recorder*>(d);
        r->clicks.push_back({index, kind});
        int x, y;
        if (r->list && r->list->getClickedPosition(&x, &y)) {
            ++r->clickedPositionCalls;
            r->clickedX = x;
        }
    }
    static void header(void* d, void*, Range* area, int) { static_cast<Recorder*>(d)->headers.push_back(*area); }
    static void draw(void* d, void*, Range* cell, int index)
    {
        auto* r = static_cast<Recorder*>(d);
        r->drawn.push_back(index);
        r->cells.push_back(*cell);
        MotifDrawingContext* dc = r->list->drawingContext;
        bool on = r->list->getHighlight(index);
        XSetForeground(dc->display, dc->gc, dc->application->getPixelForIndex(on ? 1 : 0));
        XFillRectangle(dc->display, dc->drawable, dc->gc, cell->x1, cell->y1, cell->width, cell->height);
        char text[32];
        int n = snprintf(text, sizeof text, "row %d", index);
        XSetForeground(dc->display, dc->gc, dc->application->getPixelForIndex(on ? 0 : 1));
        if (dc->font) XSetFont(dc->display, dc->gc, dc->font->fid);
        XDrawString(dc->display, dc->drawable, dc->gc, cell->x1 + 6, cell->y2 - 3, text, n);
    }
    static void ownDraw(void* d, void*, Range*, int index) { static_cast<Recorder*>(d)->ownDrawn.push_back(index); }
    static int width(void*, void* row) { return 100 + (int)(intptr_t)row % 700; }
    static int popup(void* d, void*, int index, int item)
    {
        static_cast<Recorder*>(d)->popups.push_back({index, item});
        return 0;
    }
};

class CellList : public XTestBase {
protected:
    std::unique_ptr<ZqxHost> host;
    MotifCellList* list = nullptr;
    Recorder rec;

    void SetUp() override
    {
        XTestBase::SetUp();
        if (HasFatalFailure()) return;
        host = std::make_unique<ZqxHost>(app, "cells", 0, 0);
        list = new MotifCellList(host->parent(), "cells", app, 300, 250);
        rec.list = list;
        list->setDrawFunction(Recorder::draw, &rec);
        list->setClickFunction(Recorder::click, &rec);
        list->setDoMotionScroll(1);
        fill(40);
        ASSERT_TRUE(host->show());
        zqxPump(app);
        rec.drawn.clear();
    }
    void TearDown() override
    {
        delete list;
        host.reset();
        XTestBase::TearDown();
    }
    void fill(int rows)
    {
        list->startAdding();
        list->removeAllCellEntries();
        for (int i = 0; i < rows; ++i) list->addCellEntry((void*)(intptr_t)i, nullptr, i);
        list->endAdding();
        list->Refresh();
    }
    Widget area() { return list->cellArea->_widget; }
    // The middle of a visible row, or a point above (-1) or below (-2) the area.
    void moveTo(int row)
    {
        int y = row == -1 ? -12 : row == -2 ? list->cellArea->height + 12 : (row - list->topRow) * list->cellHeight + list->cellHeight / 2;
        moveToPoint(40, y);
    }
    void moveToPoint(int x, int y)
    {
        int rx, ry;
        zqxRootGeometry(area(), &rx, &ry, nullptr, nullptr);
        zqxMoveToRoot(app, rx + x, ry + y);
    }
    // As a user's drag of the vertical bar would: the change callback runs.
    void wheelBarTo(int value)
    {
        int slider = 1;
        XtVaGetValues(list->verticalScrollbar->_widget, XmNsliderSize, &slider, nullptr);
        XmScrollBarSetValues(list->verticalScrollbar->_widget, value, slider, 1, slider, True);
        zqxPump(app);
    }
};

}  // namespace

TEST_F(CellList, RowHeightAndVisibleRowsFollowTheFont)
{
    short w, h, lb, rb, ascent = 0, descent = 0;
    XFontSet set;
    Widget label = XmCreateLabel(list->_widget, (char*)"probe", nullptr, 0);
    ASSERT_NE(GetDefaultFont(label, &w, &h, &lb, &rb, &ascent, &descent, &set), nullptr);
    EXPECT_EQ(list->cellHeight, (ascent + descent) * 130 / 100);
    EXPECT_EQ(list->cellArea->height, 250);
    EXPECT_EQ(list->visibleRows, 250 / list->cellHeight);
    EXPECT_EQ(list->partialRow, 250 % list->cellHeight ? 1 : 0);
    if (ascent + descent == 13) {   // "fixed", the C locale's default
        EXPECT_EQ(list->cellHeight, 16);
        EXPECT_EQ(list->visibleRows, 15);
        EXPECT_EQ(list->partialRow, 1);
    }
    EXPECT_EQ(list->cellArea->minimumHeight, 2 * list->cellHeight);
    EXPECT_EQ(list->getColumnHeight(), list->cellHeight);
    XtDestroyWidget(label);
}

// Steps of a script: press (button 1 unless given), move, release,
// move with the button held beyond the top or bottom, and waits.
struct Step {
    enum Kind { Press, Move, Release, Wait } kind;
    int row;          // -1 above the area, -2 below it, -3 below the last row
    unsigned button;
};

TEST_F(CellList, PressDragAndReleaseReportRowsAndKinds)
{
    using S = Step;
    struct Case {
        const char* what;
        int rows;
        std::vector<Step> script;
        Log want;
    } cases[] = {
        {"press 3, drag to 6, release there", 40,
         {{S::Press, 3, 1}, {S::Move, 4, 1}, {S::Move, 5, 1}, {S::Move, 6, 1}, {S::Release, 6, 1}},
         {{3, 1}, {4, 2}, {5, 2}, {6, 2}}},
        {"one move across three rows", 40, {{S::Press, 3, 1}, {S::Move, 6, 1}, {S::Release, 6, 1}},
         {{3, 1}, {4, 2}, {5, 2}, {6, 2}}},
        {"upwards", 40, {{S::Press, 6, 1}, {S::Move, 3, 1}, {S::Release, 3, 1}}, {{6, 1}, {5, 2}, {4, 2}, {3, 2}}},
        {"there and back", 40, {{S::Press, 2, 1}, {S::Move, 4, 1}, {S::Move, 3, 1}, {S::Release, 3, 1}},
         {{2, 1}, {3, 2}, {4, 2}, {3, 2}}},
        {"a click", 40, {{S::Press, 8, 1}, {S::Release, 8, 1}}, {{8, 1}}},
        // Button 2 drags without motion reports: the release fills the gap.
        {"released elsewhere", 40, {{S::Press, 2, 2}, {S::Move, 5, 2}, {S::Release, 5, 2}},
         {{2, 1}, {3, 2}, {4, 2}, {5, 3}}},
        {"released elsewhere, upwards", 40, {{S::Press, 9, 3}, {S::Move, 7, 3}, {S::Release, 7, 3}},
         {{9, 1}, {8, 2}, {7, 3}}},
        {"pressed below the rows, dragged onto them", 5,
         {{S::Press, -3, 1}, {S::Move, 3, 1}, {S::Move, 1, 1}, {S::Release, 1, 1}}, {{3, 1}, {2, 2}, {1, 2}}},
        {"pressed below the rows, released on one", 5, {{S::Press, -3, 2}, {S::Move, 2, 2}, {S::Release, 2, 2}},
         {{2, 1}}},
        {"pressed and released below the rows", 5, {{S::Press, -3, 1}, {S::Release, -3, 1}}, {}},
        {"above the area at the top: the time-out extends to row 0, then stops", 40,
         {{S::Press, 5, 1}, {S::Move, -1, 1}, {S::Wait, 600, 0}, {S::Release, -1, 1}},
         {{5, 1}, {4, 2}, {3, 2}, {2, 2}, {1, 2}, {0, 2}}},
    };
    for (const Case& c : cases) {
        fill(c.rows);
        wheelBarTo(0);
        rec.clicks.clear();
        for (const Step& s : c.script) {
            if (s.kind == S::Wait) {
                zqxPumpFor(app, s.row);
                continue;
            }
            if (s.row == -3) moveToPoint(40, c.rows * list->cellHeight + 20);
            else moveTo(s.row);
            if (s.kind != S::Move) zqxButton(app, s.button, s.kind == S::Press);
        }
        zqxPumpFor(app, 250);   // time-outs would show by now
        EXPECT_EQ(rec.clicks, c.want) << c.what;
        EXPECT_EQ(list->lastClickedIndex, -1) << c.what;
        EXPECT_FALSE(list->timerActive) << c.what;
    }
    EXPECT_GT(rec.clickedPositionCalls, 0) << "a press's position is readable inside the callback";
    int x, y;
    EXPECT_EQ(list->getClickedPosition(&x, &y), 0);
    EXPECT_EQ(list->getClickedMouseButton(&x), 0);
    EXPECT_EQ(list->getShiftIsPressed(), 0);
}

// Below the area the list goes on scrolling one row per time-out, each new
// row reported once and in order, until the release.
TEST_F(CellList, DragBelowTheAreaAutoScrollsDown)
{
    moveTo(10);
    zqxButton(app, 1, true);
    moveTo(-2);
    ASSERT_TRUE(zqxWaitFor(app, 5000, [&] { return list->lastClickedIndex >= 20; }))
        << "stopped at row " << list->lastClickedIndex;
    zqxButton(app, 1, false);
    zqxPumpFor(app, 250);
    ASSERT_GE(rec.clicks.size(), 11u);
    EXPECT_EQ(rec.clicks[0], std::make_pair(10, 1));
    for (size_t i = 1; i < rec.clicks.size(); ++i) EXPECT_EQ(rec.clicks[i], std::make_pair(10 + (int)i, 2));
    int last = rec.clicks.back().first;
    EXPECT_EQ(list->topRow + list->visibleRows + list->partialRow - 1, last) << "the last row reported is in view";
    EXPECT_EQ(list->verticalScrollbar->getBarPosition(), list->topRow);
    EXPECT_FALSE(list->timerActive);

    // At the end of the list it stops on the last row.
    rec.clicks.clear();
    wheelBarTo(list->getNumberOfCells() - list->visibleRows);
    moveTo(30);
    zqxButton(app, 1, true);
    moveTo(-2);
    zqxPumpFor(app, 500);
    zqxButton(app, 1, false);
    ASSERT_FALSE(rec.clicks.empty());
    EXPECT_EQ(rec.clicks.back(), std::make_pair(39, 2));
    EXPECT_EQ(rec.clicks.front(), std::make_pair(30, 1));
    EXPECT_EQ(rec.clicks.size(), 10u);
}

TEST_F(CellList, PopupTakesItsButtonAndChecksItsRow)
{
    list->enablePopupMenu(1, 3, Recorder::popup, &rec);
    MotifPushButton* first = list->getPopupMenu()->addButton("First");
    MotifPushButton* second = list->getPopupMenu()->addButton("Second");
    ASSERT_TRUE(first && second);

    // Pressed on row 4, dragged onto the second entry and released there.
    moveTo(4);
    zqxButton(app, 3, true);
    ASSERT_TRUE(zqxWaitPosted(app, second->_widget));
    EXPECT_TRUE(rec.clicks.empty()) << "the popup's button calls no click function";
    zqxMoveTo(app, second->_widget);
    zqxButton(app, 3, false);
    zqxPumpFor(app, 100);
    EXPECT_EQ(rec.popups, (std::vector<std::pair<int, int>>{{4, 1}}));
    EXPECT_TRUE(rec.clicks.empty());

    // Posted with no row pressed, or after its row went away: ignored.
    rec.popups.clear();
    list->lastClickedIndex = -1;
    list->HandlePopupCallback(0);
    list->lastClickedIndex = 39;
    list->removeCellEntry(39);
    list->HandlePopupCallback(0);
    EXPECT_TRUE(rec.popups.empty());

    // A press outside the rows neither shows the menu nor clicks.
    fill(3);
    moveToPoint(40, 200);
    zqxButton(app, 3, true);
    zqxPumpFor(app, 200);
    EXPECT_FALSE(zqxIsViewable(display, XtWindow(XtParent(list->getPopupMenu()->_widget))));
    zqxButton(app, 3, false);
    EXPECT_TRUE(rec.clicks.empty());
    EXPECT_TRUE(rec.popups.empty());
}

TEST_F(CellList, RowsInsertGrowAndStayInView)
{
    ZqxHost other(app, "fresh", 0, 0);
    auto* fresh = new MotifCellList(other.parent(), "fresh", app, 0, 0);
    EXPECT_EQ(fresh->cellArea->width, 300);
    EXPECT_EQ(fresh->cellArea->height, 260);
    std::vector<int> capacities{fresh->cellCapacity};
    for (int i = 0; i < 20; ++i) {
        fresh->addCellEntry((void*)(intptr_t)i, nullptr, fresh->getNumberOfCells());
        if (fresh->cellCapacity != capacities.back()) capacities.push_back(fresh->cellCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<int>{0, 2, 6, 14, 30}));
    delete fresh;

    fill(3);
    list->addCellEntry((void*)100, nullptr, 0);
    list->addCellEntry((void*)107, nullptr, 7);
    list->addCellEntry((void*)99, nullptr, -1);
    std::vector<intptr_t> order;
    for (int i = 0; i < list->getNumberOfCells(); ++i) order.push_back((intptr_t)list->cellListPP[i]->data);
    EXPECT_EQ(order, (std::vector<intptr_t>{100, 0, 1, 2, 107, 99}));

    // Removing at the end pulls the top row back: the last row stays at the bottom.
    fill(40);
    wheelBarTo(40 - list->visibleRows);
    ASSERT_EQ(list->topRow, 25);
    list->removeCellEntry(39);
    EXPECT_EQ(list->topRow, 39 - list->visibleRows);
    EXPECT_EQ(list->verticalScrollbar->getBarPosition(), list->topRow);
    list->removeCellEntry(39);   // out of range: nothing
    EXPECT_EQ(list->getNumberOfCells(), 39);

    void* data = (void*)1;
    EXPECT_EQ(list->getFirstHighlight(&data), -1);
    EXPECT_EQ(data, nullptr);
    list->setHighlight(7, 1);
    list->setHighlight(3, 1);
    list->setHighlight(500, 1);
    EXPECT_EQ(list->getFirstHighlight(&data), 3);
    EXPECT_EQ(data, (void*)3);
    EXPECT_EQ(list->getNextHighlight(3, &data), 7);
    EXPECT_EQ(list->getNextHighlight(7, &data), -1);
    EXPECT_EQ(list->getHighlight(-1), 0);
    EXPECT_EQ(list->clearAllHighlight(), 1);
    EXPECT_EQ(list->clearAllHighlight(), 0);
}

TEST_F(CellList, BatchSetsEachScrollBarOnceAndExposesDrawOnlyWhatTheyMeet)
{
    list->setGetCellWidthFunction(Recorder::width, &rec);
    list->startAdding();
    list->removeAllCellEntries();
    list->verticalAdjustments = list->bottomAdjustments = 0;
    for (int i = 0; i < 10000; ++i) list->addCellEntry((void*)(intptr_t)i, nullptr, i);
    EXPECT_EQ(list->verticalAdjustments + list->bottomAdjustments, 0) << "nothing set during the batch";
    list->endAdding();
    EXPECT_EQ(list->verticalAdjustments, 1);
    EXPECT_EQ(list->bottomAdjustments, 1);
    EXPECT_EQ(list->contentWidth, 799);
    int maximum = 0, slider = 0;
    XtVaGetValues(list->verticalScrollbar->_widget, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    EXPECT_EQ(maximum, 10000);
    EXPECT_EQ(slider, list->visibleRows);
    XtVaGetValues(list->bottomScrollbar->_widget, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    EXPECT_EQ(maximum, 799);
    EXPECT_EQ(slider, list->cellArea->width);

    // The whole area exposed: the visible rows and the partial one.
    rec.drawn.clear();
    XClearArea(display, XtWindow(area()), 0, 0, 0, 0, True);
    zqxPump(app);
    EXPECT_LE((int)rec.drawn.size(), list->visibleRows + 1);
    EXPECT_EQ(std::set<int>(rec.drawn.begin(), rec.drawn.end()).size(), rec.drawn.size()) << "a row drawn twice";
    EXPECT_EQ(*std::max_element(rec.drawn.begin(), rec.drawn.end()), list->visibleRows + list->partialRow - 1);

    // A band inside row 2 draws row 2 alone; one across rows 4 and 5 those two.
    int h = list->cellHeight;
    struct Band {
        int y, height;
        std::vector<int> rows;
    } bands[] = {{2 * h + 3, h - 6, {2}}, {5 * h - 2, 4, {4, 5}}};
    for (const Band& b : bands) {
        rec.drawn.clear();
        XClearArea(display, XtWindow(area()), 0, b.y, 50, b.height, True);
        zqxPump(app);
        EXPECT_EQ(rec.drawn, b.rows) << "band at " << b.y;
    }

    // Scrolled by its bar: the rows from the new top.
    rec.drawn.clear();
    wheelBarTo(5000);
    EXPECT_EQ(list->topRow, 5000);
    EXPECT_LE((int)rec.drawn.size(), list->visibleRows + 1);
    ASSERT_FALSE(rec.drawn.empty());
    EXPECT_EQ(rec.drawn.front(), 5000);

    // A row with a draw function of its own is drawn with it.
    list->addCellEntry((void*)-1, Recorder::ownDraw, 5001);
    rec.drawn.clear();
    list->Refresh();
    EXPECT_EQ(rec.ownDrawn, std::vector<int>{5001});
    EXPECT_EQ(std::count(rec.drawn.begin(), rec.drawn.end(), 5001), 0);
    rec.ownDrawn.clear();
    list->refreshCell(5001);
    list->refreshCell(2);   // not in view: nothing
    EXPECT_EQ(rec.ownDrawn, std::vector<int>{5001});

    // For people: a few rows highlighted, the view scrolled part way.
    wheelBarTo(120);
    for (int row : {122, 123, 124, 128}) list->setHighlight(row, 1);
    list->Refresh();
    zqxScreenshot(display, XtWindow(host->shell()), "motif-cell-list");
}

// Scrolled sideways by the bottom bar: rows and header are drawn shifted
// left by the offset, a press reports its place in the content, and a
// narrower content than the area brings the offset back to 0.
TEST_F(CellList, HorizontalScrollShiftsRowsHeaderAndPressPositions)
{
    list->setGetCellWidthFunction(Recorder::width, &rec);
    list->setColumnDrawFunction(Recorder::header, &rec);
    fill(40);   // widths 100 to 139
    list->setCellWidth(50);
    ASSERT_EQ(list->contentWidth, 139);
    list->startAdding();
    list->addCellEntry((void*)(intptr_t)699, nullptr, 40);   // 799 wide
    list->endAdding();
    ASSERT_EQ(list->contentWidth, 799);
    rec.cells.clear();
    rec.headers.clear();
    int slider = 1;
    Widget bar = list->bottomScrollbar->_widget;
    XtVaGetValues(bar, XmNsliderSize, &slider, nullptr);
    XmScrollBarSetValues(bar, 100, slider, 1, slider, True);
    zqxPump(app);
    EXPECT_EQ(list->horizontalOffset, 100);
    ASSERT_FALSE(rec.cells.empty());
    EXPECT_EQ(rec.cells[0].x1, -100);
    EXPECT_EQ(rec.cells[0].width, list->cellArea->width + 100);
    ASSERT_FALSE(rec.headers.empty());
    EXPECT_EQ(rec.headers.back().x1, -100);
    EXPECT_EQ(rec.headers.back().height, list->getColumnHeight());

    rec.clicks.clear();
    moveToPoint(40, list->cellHeight / 2);
    zqxButton(app, 1, true);
    zqxButton(app, 1, false);
    EXPECT_EQ(rec.clicks, (Log{{0, 1}}));
    EXPECT_EQ(rec.clickedX, 140);

    list->removeCellEntry(40);   // back to 139 wide: narrower than the area
    EXPECT_EQ(list->contentWidth, 139);
    EXPECT_EQ(list->horizontalOffset, 0);
    int maximum = 0;
    XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    EXPECT_EQ(maximum, 1);
    EXPECT_EQ(slider, 1);
}
