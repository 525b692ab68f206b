// The cell list's drawing: rows that meet an exposed rectangle, the blank
// rest below the last row, the column header, and the row geometry.
#include "gui/motif/celllist.h"

// Paints the rows and the header straight into their windows and maps between row numbers and
// pixels. Expose events, scrolling and explicit refreshes all end in the same steps: make sure the
// area has a window and a graphics context, point the one shared drawing context at that area,
// then hand each row or the header to the caller's draw function. Because the context is shared
// between the two areas, it is set again before every drawing pass.
void MotifCellList::prepareContext(MotifDrawingArea* area)
{
    drawingContext->font = font;
    drawingContext->fontSet = fontSet;
    drawingContext->application = area->application;
    drawingContext->display = area->application ? area->application->display : nullptr;
    drawingContext->drawable = area->window;
    drawingContext->gc = area->gc;
}

void MotifCellList::rowRange(int k, Range* r)
{
    // Starts left of the window by the scroll offset and is wider by the same amount, so the right
    // edge stays at the area's edge. An offset of 40 in an area of 300 gives x -40 and width 340.
    r->setXYWH(-horizontalOffset, k * cellHeight, areaWidth() + horizontalOffset, cellHeight);
}

void MotifCellList::drawRow(int index, Range* r)
{
    MotifCellListEntry* e = cellListPP[index];
    // A row's own function takes precedence, but it receives the list's drawData, not data of its
    // own.
    if (e->drawFunction) e->drawFunction(drawData, e->data, r, index);
    else if (drawFunction) drawFunction(drawData, e->data, r, index);
    else {
        // The default cell: palette colour 3 without the bottom two pixels.
        XSetForeground(drawingContext->display, drawingContext->gc, application->getPixelForIndex(3));
        // Without this test a height below 2 would wrap to a huge unsigned value.
        if (r->height > 2)
            XFillRectangle(drawingContext->display, drawingContext->drawable, drawingContext->gc, r->x1, r->y1,
                           (unsigned)r->width, (unsigned)(r->height - 2));
    }
}

void MotifCellList::do_expose(const Range& exposed)
{
    if (!cellArea || !drawingContext || !application) return;
    cellArea->ensureGC();
    // A refresh may come before the window exists; there is then nothing to paint on.
    if (!cellArea->window || !cellArea->gcCreated) return;
    prepareContext(cellArea);
    Range r;
    // k counts rows on screen and topRow + k is the index in the list. A row that touches the
    // exposed area is drawn whole.
    for (int k = 0; k < visibleRows + partialRow && topRow + k < numberOfCells; ++k) {
        rowRange(k, &r);
        if (r.hasIntersection(exposed)) drawRow(topRow + k, &r);
    }
    // Clears what lies under the last row: 3 rows of 20 from topRow 0 leave the area from y 60
    // down. When rows fill the area the rectangle has no height left and is skipped.
    int below = (numberOfCells - topRow) * cellHeight;
    if (below < 0) below = 0;
    r.setXYWH(0, below, areaWidth(), areaHeight() - below);
    if (!r.isEmpty() && r.hasIntersection(exposed)) {
        XSetForeground(drawingContext->display, drawingContext->gc, application->getPixelForIndex(0));
        XFillRectangle(drawingContext->display, drawingContext->drawable, drawingContext->gc, r.x1, r.y1,
                       (unsigned)r.width, (unsigned)r.height);
    }
}

void MotifCellList::Refresh()
{
    Range all;
    all.setXYWH(0, 0, areaWidth(), areaHeight());
    do_expose(all);
}

void MotifCellList::refreshCell(int index)
{
    // Rows scrolled out of view are skipped; they get their current state when they are next
    // exposed or scrolled in.
    if (!cellArea || index < topRow || index >= numberOfCells || index - topRow >= visibleRows + partialRow) return;
    cellArea->ensureGC();
    if (!cellArea->window || !cellArea->gcCreated) return;
    prepareContext(cellArea);
    Range r;
    rowRange(index - topRow, &r);
    drawRow(index, &r);
}

void MotifCellList::do_column_expose()
{
    if (!columnArea || !drawingContext) return;
    columnArea->ensureGC();
    if (!columnArea->window || !columnArea->gcCreated || !columnDrawFunction) return;
    prepareContext(columnArea);
    Range r;
    // Shifted by the same offset as the rows, which keeps the header columns above the cell
    // columns.
    r.setXYWH(-horizontalOffset, 0, (int)columnArea->width + horizontalOffset, (int)columnArea->height);
    columnDrawFunction(columnDrawData, nullptr, &r, 0);
}

void MotifCellList::RefreshColumn() { do_column_expose(); }

int MotifCellList::getColumnHeight() { return columnArea ? (int)columnArea->height : 0; }

// Gives an empty range for a row that is not on screen. Unlike the drawing rectangle it begins at
// x 0 and is contentWidth wide, without the horizontal offset.
void MotifCellList::getRangeForCellIndex(int index, Range* r)
{
    if (!r) return;
    if (index >= topRow && index < numberOfCells && index - topRow < visibleRows + partialRow)
        r->setXYWH(0, (index - topRow) * cellHeight, contentWidth, cellHeight);
    else r->setEmpty();
}

// Returns -1 for a point outside the rows, including the blank part below the last one.
int MotifCellList::getCellforCoordinates(int x, int y)
{
    Range r;
    for (int k = 0; k < visibleRows + partialRow && topRow + k < numberOfCells; ++k) {
        r.setXYWH(0, k * cellHeight, areaWidth(), cellHeight);
        if (r.hasCoordinates(x, y)) return topRow + k;
    }
    return -1;
}

void MotifCellList::ExposeCallback(XmDrawingAreaCallbackStruct* cbs)
{
    if (!cbs || !cbs->event || cbs->event->type != Expose) return;
    // The event is borrowed from the toolkit for the length of this call, so the pointer is
    // cleared again before returning.
    lastEvent = cbs->event;
    const XExposeEvent& e = cbs->event->xexpose;
    Range exposed;
    exposed.setXYWH(e.x, e.y, e.width, e.height);
    do_expose(exposed);
    lastEvent = nullptr;
}

void MotifCellList::ResizeCallback(XmDrawingAreaCallbackStruct* cbs)
{
    lastEvent = cbs ? cbs->event : nullptr;
    int h = areaHeight();
    visibleRows = h / cellHeight;
    partialRow = h % cellHeight > 0 ? 1 : 0;
    bool changed = false;
    // After growing, the view may reach past the last row. With 10 rows, topRow 6 and now 5
    // visible, 6 + 5 exceeds 10, so topRow drops to 5.
    if (topRow > 0 && topRow + visibleRows > numberOfCells) {
        int t = numberOfCells - visibleRows;
        if (t < 0) t = 0;
        changed = changed || t != topRow;
        topRow = t;
    }
    int w = areaWidth();
    if (horizontalOffset > 0 && w + horizontalOffset > contentWidth) {
        // Keeps the right end of the content in view: content 500 in an area widened to 350 limits
        // the offset to 150.
        int o = contentWidth - w;
        if (o < 0) o = 0;
        changed = changed || o != horizontalOffset;
        horizontalOffset = o;
    }
    if (changed) {
        Refresh();
        RefreshColumn();
    }
    // The bars come last, since they are set from the corrected topRow and horizontalOffset.
    adjustVerticalScrollbar();
    adjustBottomScrollbar();
    lastEvent = nullptr;
}

void MotifCellList::ColumnExposeCallback(XmDrawingAreaCallbackStruct* cbs)
{
    if (!cbs || !cbs->event || cbs->event->type != Expose) return;
    lastEvent = cbs->event;
    do_column_expose();
    lastEvent = nullptr;
}

void MotifCellList::ColumnResizeCallback(XmDrawingAreaCallbackStruct*) { do_column_expose(); }

void MotifCellList::expose_CB(Widget, void* list, void* call)
{
    if (list) static_cast<MotifCellList*>(list)->ExposeCallback((XmDrawingAreaCallbackStruct*)call);
}

void MotifCellList::resize_CB(Widget, void* list, void* call)
{
    if (list) static_cast<MotifCellList*>(list)->ResizeCallback((XmDrawingAreaCallbackStruct*)call);
}

void MotifCellList::column_expose_CB(Widget, void* list, void* call)
{
    if (list) static_cast<MotifCellList*>(list)->ColumnExposeCallback((XmDrawingAreaCallbackStruct*)call);
}

void MotifCellList::column_resize_CB(Widget, void* list, void* call)
{
    if (list) static_cast<MotifCellList*>(list)->ColumnResizeCallback((XmDrawingAreaCallbackStruct*)call);
}
