// The cell list's input: presses, drags and releases reported per row,
// auto-scrolling while a drag is beyond the top or bottom edge, the popup
// menu, the header's press, and what the callbacks may ask about the event.
#include "gui/motif/celllist.h"

void MotifCellList::cancelTimer()
{
    if (timerActive) XtRemoveTimeOut(scrollTimer);
    timerActive = 0;
    scrollTimer = 0;
}

void MotifCellList::startTimer()
{
    if (!application) return;
    scrollTimer = XtAppAddTimeOut(application->appContext, AUTOSCROLL_MS, timeoutfunction_CB, this);
    timerActive = 1;
}

void MotifCellList::scrollUp()
{
    --topRow;
    adjustVerticalScrollbar();
    Refresh();
}

void MotifCellList::scrollDown()
{
    ++topRow;
    adjustVerticalScrollbar();
    Refresh();
}

// Rows from the last reported one (exclusive) to target (inclusive) as
// passed over; from no row, target as entered.
void MotifCellList::reportTo(int target)
{
    int from = lastClickedIndex;
    lastClickedIndex = target;
    if (!clickFunction) return;
    if (from == -1) {
        clickFunction(clickData, cellListPP[target]->data, target, 1);
        return;
    }
    int step = target > from ? 1 : -1;
    for (int i = from + step; i != target + step; i += step) {
        if (i >= numberOfCells) break;   // rows removed by an earlier report
        clickFunction(clickData, cellListPP[i]->data, i, 2);
    }
}

void MotifCellList::InputCallback(XmDrawingAreaCallbackStruct* cbs)
{
    if (!cbs || !cbs->event) return;
    XEvent* e = cbs->event;
    lastEvent = e;
    cancelTimer();
    if (e->type == ButtonPress) {
        scrollDirection = 0;
        lastClickedIndex = getCellforCoordinates(e->xbutton.x, e->xbutton.y);
        int row = lastClickedIndex;
        if (row >= 0) {
            if (popupEnabled && (int)e->xbutton.button == popupButton) {
                if (popupMenu) popupMenu->showMenu(e);
            } else if (clickFunction) {
                clickFunction(clickData, cellListPP[row]->data, row, 1);
            }
        }
    } else if (e->type == ButtonRelease) {
        scrollDirection = 0;
        int row = getCellforCoordinates(e->xbutton.x, e->xbutton.y);
        if (row >= 0 && clickFunction && row != lastClickedIndex) {
            int from = lastClickedIndex;
            if (from == -1 || from >= numberOfCells) {
                clickFunction(clickData, cellListPP[row]->data, row, 1);
            } else {
                int step = row > from ? 1 : -1;
                for (int i = from + step; i != row && i < numberOfCells; i += step)
                    clickFunction(clickData, cellListPP[i]->data, i, 2);
                if (row < numberOfCells) clickFunction(clickData, cellListPP[row]->data, row, 3);
            }
        }
        lastClickedIndex = -1;
    } else if (e->type == MotionNotify) {
        int x = e->xmotion.x, y = e->xmotion.y, h = areaHeight();
        int row = y >= 0 && y <= h ? getCellforCoordinates(x, y) : -1;
        if ((row == -1 || row == topRow) && doMotionScroll) {
            scrollDirection = 0;
            if (y < 0) {
                scrollDirection = -1;
                if (topRow > 0) {
                    scrollUp();
                    row = topRow;
                }
            } else if (y > h) {
                scrollDirection = 1;
                if (topRow + visibleRows + partialRow < numberOfCells) {
                    scrollDown();
                    // The row that came into view; the time-out goes on
                    // from the one after it.
                    row = topRow + visibleRows + partialRow - 1;
                }
            }
        }
        if (row >= numberOfCells) row = numberOfCells - 1;
        if (row >= 0 && row != lastClickedIndex) reportTo(row);
        if (scrollDirection && doMotionScroll) startTimer();
    }
    lastEvent = nullptr;
}

void MotifCellList::TimerCallback()
{
    timerActive = 0;
    scrollTimer = 0;
    if (!doMotionScroll || !cellArea || !cellArea->_widget || !XtWindow(cellArea->_widget)) return;
    Window root, child;
    int rx, ry, x = 0, y = 0;
    unsigned int mask;
    XQueryPointer(XtDisplay(cellArea->_widget), XtWindow(cellArea->_widget), &root, &child, &rx, &ry, &x, &y, &mask);
    int target = -1;
    if (y < 0) {
        if (topRow > 0) {
            scrollUp();
            target = topRow;
        } else {
            target = 0;
        }
    } else if (y > areaHeight()) {
        // Below the area: the row after the last visible one; once the last
        // row is in view, the last row.
        if (topRow + visibleRows + partialRow < numberOfCells) {
            target = topRow + visibleRows + partialRow;
            scrollDown();
        } else {
            target = numberOfCells - 1;
        }
    }
    // Back inside the area the drag's own motion reports the rows.
    if (target >= numberOfCells) target = numberOfCells - 1;
    if (target >= 0 && target != lastClickedIndex && clickFunction) {
        reportTo(target);
        startTimer();
    } else {
        scrollDirection = 0;
    }
}

void MotifCellList::ColumnInputCallback(XmDrawingAreaCallbackStruct* cbs)
{
    if (!cbs || !cbs->event) return;
    lastEvent = cbs->event;
    if (cbs->event->type == ButtonPress && columnClickFunction) columnClickFunction(columnClickData, nullptr, 0, 1);
    lastEvent = nullptr;
}

void MotifCellList::enablePopupMenu(char enable, int button, MotifCellPopupFunction f, void* data)
{
    popupEnabled = enable;
    if (button > 0) popupButton = button;
    if (enable && f) {
        popupFunction = f;
        popupData = data;
    }
}

// Only for a row that still exists: the menu can also be posted from the
// keyboard, after a release, or after rows were removed.
void MotifCellList::HandlePopupCallback(int item)
{
    if (!popupEnabled || !popupFunction) return;
    if (lastClickedIndex < 0 || lastClickedIndex >= numberOfCells) return;
    popupFunction(popupData, cellListPP[lastClickedIndex]->data, lastClickedIndex, item);
}

int MotifCellList::getClickedMouseButton(int* button)
{
    if (!lastEvent || lastEvent->type != ButtonPress) return 0;
    if (button) *button = (int)lastEvent->xbutton.button;
    return 1;
}

int MotifCellList::getClickedPosition(int* x, int* y)
{
    if (!lastEvent || lastEvent->type != ButtonPress) return 0;
    if (x) *x = lastEvent->xbutton.x + horizontalOffset;
    if (y) *y = lastEvent->xbutton.y;
    return 1;
}

int MotifCellList::getColumnClickedPosition(int* x, int* y) { return getClickedPosition(x, y); }

int MotifCellList::getClickedEvent(XEvent** event)
{
    if (!lastEvent) return 0;
    if (event) *event = lastEvent;
    return 1;
}

int MotifCellList::getShiftIsPressed()
{
    if (!lastEvent || lastEvent->type != ButtonPress) return 0;
    return (lastEvent->xbutton.state & ShiftMask) ? 1 : 0;
}

void MotifCellList::input_CB(Widget, void* list, void* call)
{
    if (list) static_cast<MotifCellList*>(list)->InputCallback((XmDrawingAreaCallbackStruct*)call);
}

void MotifCellList::column_input_CB(Widget, void* list, void* call)
{
    if (list) static_cast<MotifCellList*>(list)->ColumnInputCallback((XmDrawingAreaCallbackStruct*)call);
}

void MotifCellList::timeoutfunction_CB(XtPointer list, XtIntervalId*)
{
    if (list) static_cast<MotifCellList*>(list)->TimerCallback();
}

void MotifCellList::popupfunction_CB(Widget, void* list, void* call)
{
    if (list && call) static_cast<MotifCellList*>(list)->HandlePopupCallback(*static_cast<int*>(call));
}
