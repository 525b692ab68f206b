// The cell list's rows: construction, adding and removing, content widths,
// the two scroll bars, highlight flags and teardown.
#include "gui/motif/celllist.h"
#include "gui/motif/motutil.h"

#include <Xm/Label.h>
#include <cstring>
#include <string>

namespace {
// Builds the scrolling list and keeps its rows, scroll positions and content width consistent.
// Rows live in a growable array of entry pointers; topRow and horizontalOffset say which part is
// on view, and both the scroll bars and the drawing code work from them. Adding or removing a row
// updates the counts first and then the scroll bars. Between startAdding and endAdding most of
// that scroll bar work is held back, and endAdding makes up for it with one pass over all rows.
constexpr int DEFAULT_WIDTH = 300;
constexpr int DEFAULT_HEIGHT = 260;
constexpr int COLUMN_WIDTH = 200;
constexpr int DEFAULT_CELL_WIDTH = 50;

// A null name counts as empty, since a std::string must not be built from a null pointer.
std::string suffixed(const char* name, const char* suffix) { return std::string(name ? name : "") + suffix; }
}  // namespace

MotifCellList::MotifCellList(MotifComponent* parent, const char* name, MotifApplication* app, int width, int height)
    : MotifLineForm(parent, name, 'C', 0), numberOfCells(0), topRow(0), visibleRows(0), partialRow(0),
      cellHeight(1), drawingContext(nullptr), cellArea(nullptr), columnArea(nullptr), verticalScrollbar(nullptr),
      bottomScrollbar(nullptr), internalForm(nullptr), popupMenu(nullptr), application(app), scrollTimer(0),
      font(nullptr), fontSet(nullptr), adding(0), allCellsHaveWidth(0), lastEvent(nullptr), contentWidth(0),
      horizontalOffset(0), lastClickedIndex(-1), scrollDirection(0), timerActive(0), doMotionScroll(0),
      defaultCellWidth(DEFAULT_CELL_WIDTH), popupEnabled(0), popupButton(-1), cellListPP(nullptr), cellCapacity(0),
      drawFunction(nullptr), drawData(nullptr), columnDrawFunction(nullptr), columnDrawData(nullptr),
      clickFunction(nullptr), clickData(nullptr), columnClickFunction(nullptr), columnClickData(nullptr),
      cellWidthFunction(nullptr), cellWidthData(nullptr), popupFunction(nullptr), popupData(nullptr),
      verticalAdjustments(0), bottomAdjustments(0), fontHeight(-1)
{
    if (width <= 0) width = DEFAULT_WIDTH;
    if (height <= 0) height = DEFAULT_HEIGHT;
    drawingContext = new ("MotifCellList", "MotifDrawingContext", "drawingContext") MotifDrawingContext(app);
    // Leaves the list without child widgets. The null area and scroll bar pointers and the initial
    // cellHeight of 1 keep later calls from dereferencing null or dividing by zero.
    if (!_widget || !app) return;

    // A row is 130 percent of the font height in whole numbers: a font of 15 gives 1950 / 100 = 19
    // pixels. The header needs this before the cell area exists, so calculateCellHeight repeats
    // the sum later.
    int rowHeight = measureFontHeight() * 130 / 100;
    if (rowHeight < 1) rowHeight = 1;
    app->printInfoNumber("Cell Height", rowHeight);

    std::string n = suffixed(_name, ".LabelDA");
    columnArea = new ("MotifCellList", "MotifDrawingArea", "columnArea")
        MotifDrawingArea(this, n.c_str(), app, COLUMN_WIDTH, rowHeight);
    *this += columnArea;
    n = suffixed(_name, ".InternalForm");
    internalForm = new ("MotifCellList", "MotifLineForm", "internalForm") MotifLineForm(this, n.c_str(), 'R', 0);
    *this += internalForm;
    if (internalForm) {
        n = suffixed(_name, ".GraphicDA");
        cellArea = new ("MotifCellList", "MotifDrawingArea", "cellArea")
            MotifDrawingArea(internalForm, n.c_str(), app, width, height);
        *internalForm += cellArea;
        n = suffixed(_name, ".VerticalScrollbar");
        verticalScrollbar = new ("MotifCellList", "MotifScrollbar", "vertical") MotifScrollbar(internalForm, n.c_str(), 'C');
        *internalForm += verticalScrollbar;
        internalForm->Arrange(cellArea);
    }
    n = suffixed(_name, ".BottomScrollbar");
    bottomScrollbar = new ("MotifCellList", "MotifScrollbar", "bottom") MotifScrollbar(this, n.c_str(), 'R');
    *this += bottomScrollbar;
    Arrange(internalForm);
    manage();

    if (drawingContext) {
        // The context was created before any font was known; measureFontHeight has filled both
        // fields by now.
        drawingContext->font = font;
        drawingContext->fontSet = fontSet;
    }
    // Has to come after the cell area is created, because the visible row count is taken from its
    // height.
    calculateCellHeight();
    if (cellArea) {
        cellArea->setMinimumHeight(2 * cellHeight);
        cellArea->setExposeCallback(expose_CB, this);
        cellArea->setResizeCallback(resize_CB, this);
        cellArea->setInputCallback(input_CB, this);
        popupMenu = new ("MotifCellList", "MotifPopupMenu", "popupMenu")
            MotifPopupMenu(cellArea, "popupmenu", popupfunction_CB, this);
    }
    if (columnArea) {
        columnArea->setExposeCallback(column_expose_CB, this);
        columnArea->setResizeCallback(column_resize_CB, this);
        columnArea->setInputCallback(column_input_CB, this);
    }
    if (verticalScrollbar) verticalScrollbar->setChangeCallback(right_scrollbar_CB, this);
    if (bottomScrollbar) {
        bottomScrollbar->setChangeCallback(bottom_scrollbar_CB, this);
        // One arrow click moves by an average character and a page by ten of them, so a width of 7
        // gives steps of 7 and 70. The floor of 1 keeps the increments positive.
        int step = app->getAverageCharWidth() > 0 ? app->getAverageCharWidth() : 1;
        bottomScrollbar->setArrowIncrement(step);
        bottomScrollbar->setPageIncrement(10 * step);
    }
    adjustVerticalScrollbar();
    // The counters start from zero after construction, so the adjustment just made is not counted.
    verticalAdjustments = bottomAdjustments = 0;
}

MotifCellList::~MotifCellList()
{
    // Comes first, so that no pending autoscroll timeout is left to call back into a list being
    // torn down.
    cancelTimer();
    delete drawingContext;
    drawingContext = nullptr;
    // Frees the entries only; the data pointers in them belong to the caller.
    for (int i = numberOfCells - 1; i >= 0; --i) delete cellListPP[i];
    delete[] cellListPP;
    cellListPP = nullptr;
    numberOfCells = cellCapacity = 0;
    delete popupMenu;   // its widget goes with the cell area's
    popupMenu = nullptr;
}

// The default font's height (ascent plus descent), measured on a label
// that is never shown.
int MotifCellList::measureFontHeight()
{
    // fontHeight starts at -1, meaning not measured yet, so the label is created once. The first
    // call also sets font and fontSet, which drawing relies on.
    if (fontHeight >= 0) return fontHeight;
    Widget label = XmCreateLabel(_widget, (char*)"cellListFont", nullptr, 0);
    short w = 0, h = 0, lb = 0, rb = 0, ascent = 0, descent = 0;
    font = GetDefaultFont(label, &w, &h, &lb, &rb, &ascent, &descent, &fontSet);
    fontHeight = ascent + descent;
    return fontHeight;
}

void MotifCellList::calculateCellHeight()
{
    cellHeight = measureFontHeight() * 130 / 100;
    if (cellHeight < 1) cellHeight = 1;   // no font: never divide by 0
    int h = areaHeight();
    // A height of 105 with rows of 20 gives 5 whole rows and, with 5 pixels left over, one partial
    // row. Paging uses the whole rows, while drawing and hit tests include the partial one.
    visibleRows = h / cellHeight;
    partialRow = h % cellHeight > 0 ? 1 : 0;
}

int MotifCellList::areaWidth() { return cellArea ? (int)cellArea->width : 0; }
int MotifCellList::areaHeight() { return cellArea ? (int)cellArea->height : 0; }

// Stores the caller's pointer without taking ownership. The entry is fully set up and the array
// enlarged before anything moves, so a failed allocation leaves the list as it was.
void MotifCellList::addCellEntry(void* data, MotifCellDrawFunction rowDraw, int index)
{
    if (index < 0 || index > numberOfCells) index = numberOfCells;
    auto* entry = new ("MotifCellList:addCellEntry", "MotifCellListEntry", "new entry") MotifCellListEntry;
    if (!entry) return;
    entry->data = data;
    entry->drawFunction = rowDraw;
    entry->highlight = 0;
    entry->width = -1;
    // Grows while a spare slot remains, so the shift below has room for one more pointer. Capacity
    // runs 0, 2, 6, 14, which keeps the copying rare when many rows are appended.
    if (numberOfCells + 1 >= cellCapacity) {
        int capacity = 2 * cellCapacity + 2;
        auto** larger = new ("MoifCellList:addCellEntry", "MotifCellListEntry *", "pointer-array")
            MotifCellListEntry*[capacity];
        if (!larger) {
            delete entry;
            return;
        }
        if (numberOfCells) memcpy(larger, cellListPP, numberOfCells * sizeof *cellListPP);
        delete[] cellListPP;
        cellListPP = larger;
        cellCapacity = capacity;
    }
    // The ranges overlap, so this must be memmove. Appending moves nothing, as index then equals
    // the count.
    memmove(cellListPP + index + 1, cellListPP + index, (numberOfCells - index) * sizeof *cellListPP);
    cellListPP[index] = entry;
    ++numberOfCells;

    if (cellWidthFunction) {
        int w = cellWidthFunction(cellWidthData, data);
        if (w > 0) {
            entry->width = w;
            // contentWidth follows the widest row only while every row has a known width.
            // Otherwise the width is merely stored in the entry, and the next setCellWidth or
            // endAdding takes it into account.
            if (w > contentWidth && allCellsHaveWidth) {
                contentWidth = w;
                if (!adding) adjustBottomScrollbar();
            }
        } else {
            // One row without a usable width puts the whole list back on the default width, since
            // the true maximum is no longer known.
            allCellsHaveWidth = 0;
            if (contentWidth != defaultCellWidth) {
                contentWidth = defaultCellWidth;
                adjustBottomScrollbar();
            }
        }
    }
    if (!adding) adjustVerticalScrollbar();
}

void MotifCellList::removeCellEntry(int index)
{
    if (index < 0 || index >= numberOfCells) return;
    delete cellListPP[index];
    memmove(cellListPP + index, cellListPP + index + 1, (numberOfCells - index - 1) * sizeof *cellListPP);
    --numberOfCells;
    // Pulls the view back so that no gap opens below the last row. With 10 rows, 4 visible and
    // topRow 6, removing one leaves 9 and topRow becomes 5. A list shorter than the view ends at
    // 0.
    if (topRow > 0 && topRow + visibleRows >= numberOfCells) {
        topRow = numberOfCells - visibleRows;
        if (topRow < 0) topRow = 0;
    }
    if (adding) return;
    adjustVerticalScrollbar();
    // The removed row may have been the widest, so the maximum is worked out again from the
    // remaining rows.
    if (allCellsHaveWidth) setCellWidth(defaultCellWidth);
}

void MotifCellList::removeAllCellEntries()
{
    // The pointer array and its capacity are kept for the rows added next.
    for (int i = numberOfCells - 1; i >= 0; --i) delete cellListPP[i];
    numberOfCells = 0;
    topRow = 0;
    if (adding) return;
    adjustVerticalScrollbar();
    if (allCellsHaveWidth) {
        // With no rows left the maximum restarts at 1, so the next reported width above that
        // replaces it. The small value also resets any horizontal scrolling in the adjustment
        // below.
        contentWidth = 1;
        adjustBottomScrollbar();
    }
}

void MotifCellList::changeData(int index, void* data)
{
    if (index >= 0 && index < numberOfCells) cellListPP[index]->data = data;
}

// Brings both scroll bars up to date after a batch. The flag is cleared first, and the full width
// scan covers whatever was added or removed meanwhile.
void MotifCellList::endAdding()
{
    adding = 0;
    adjustVerticalScrollbar();
    setCellWidth(defaultCellWidth);
}

// Sets the fallback width and recomputes contentWidth. Rows of 80, 120 and 95 give 120; if one of
// them is -1, or the list is empty, the result is w.
void MotifCellList::setCellWidth(int w)
{
    defaultCellWidth = w;
    int widest = numberOfCells ? 0 : -1;
    for (int i = 0; i < numberOfCells; ++i) {
        if (cellListPP[i]->width == -1) {
            widest = -1;
            break;
        }
        if (cellListPP[i]->width > widest) widest = cellListPP[i]->width;
    }
    if (widest > 0) {
        allCellsHaveWidth = 1;
        contentWidth = widest;
    } else {
        allCellsHaveWidth = 0;
        contentWidth = w;
    }
    adjustBottomScrollbar();
}

void MotifCellList::adjustVerticalScrollbar()
{
    ++verticalAdjustments;
    if (!verticalScrollbar) return;
    // When the rows do not fill the view, a range of 1 with a slider of 1 fills the whole bar, so
    // there is nothing to scroll.
    if (numberOfCells >= visibleRows) verticalScrollbar->setScrollbar(numberOfCells, visibleRows, topRow);
    else verticalScrollbar->setScrollbar(1, 1, 0);
}

// Matches the bar to contentWidth and drops an offset that no longer fits. Rows and header share
// the offset, so both are redrawn whenever it changes.
void MotifCellList::adjustBottomScrollbar()
{
    ++bottomAdjustments;
    if (!bottomScrollbar) return;
    int w = areaWidth();
    if (contentWidth == 0) {
        bottomScrollbar->setScrollbar(1, 1, 0);
    } else if (contentWidth < w) {
        if (horizontalOffset > 0) {
            horizontalOffset = 0;
            Refresh();
            RefreshColumn();
        }
        bottomScrollbar->setScrollbar(1, 1, 0);
    } else {
        // Scrolling past the right edge goes back to the start: content 500, area 300 and offset
        // 250 reach 550, so the offset becomes 0. ResizeCallback clamps its offset beforehand and
        // so keeps its place.
        if (w + horizontalOffset > contentWidth) {
            horizontalOffset = 0;
            Refresh();
            RefreshColumn();
        }
        bottomScrollbar->setScrollbar(contentWidth, w, horizontalOffset);
    }
}

void MotifCellList::RightScrollbarCallback(XmScrollBarCallbackStruct* cbs)
{
    // An unchanged value is ignored, which saves a full redraw when the bar reports the same
    // position again.
    if (!cbs || cbs->value == topRow) return;
    topRow = cbs->value;
    Refresh();
}

void MotifCellList::BottomScrollbarCallback(XmScrollBarCallbackStruct* cbs)
{
    if (!cbs || cbs->value == horizontalOffset) return;
    horizontalOffset = cbs->value;
    Refresh();
    RefreshColumn();
}

// Changes the flag only; the row looks different once it is redrawn, for instance by refreshCell.
void MotifCellList::setHighlight(int index, char on)
{
    if (index >= 0 && index < numberOfCells) cellListPP[index]->highlight = on;
}

char MotifCellList::getHighlight(int index)
{
    return index >= 0 && index < numberOfCells ? cellListPP[index]->highlight : 0;
}

// Returns 1 if at least one row was highlighted, which tells the caller whether a redraw is
// worthwhile.
int MotifCellList::clearAllHighlight()
{
    int any = 0;
    for (int i = 0; i < numberOfCells; ++i) {
        if (cellListPP[i]->highlight) any = 1;
        cellListPP[i]->highlight = 0;
    }
    return any;
}

int MotifCellList::getFirstHighlight(void** data) { return getNextHighlight(-1, data); }

// Searches after index, so passing each result back in walks all highlighted rows. With rows 2 and
// 5 set, the calls give 2, 5 and then -1, the last with a null data pointer.
int MotifCellList::getNextHighlight(int index, void** data)
{
    if (data) *data = nullptr;
    for (int i = index < -1 ? 0 : index + 1; i < numberOfCells; ++i)
        if (cellListPP[i]->highlight) {
            if (data) *data = cellListPP[i]->data;
            return i;
        }
    return -1;
}

void MotifCellList::right_scrollbar_CB(Widget, void* list, void* call)
{
    if (list) static_cast<MotifCellList*>(list)->RightScrollbarCallback((XmScrollBarCallbackStruct*)call);
}

void MotifCellList::bottom_scrollbar_CB(Widget, void* list, void* call)
{
    if (list) static_cast<MotifCellList*>(list)->BottomScrollbarCallback((XmScrollBarCallbackStruct*)call);
}
