// MotifCellList: the owner-drawn list of equal rows under every list and
// tree view. The list keeps per row the caller's data pointer and a
// highlight flag; the caller draws rows and header, hears about presses,
// drags and releases, and may attach a popup menu to a mouse button.
#pragma once
#include "gui/motif/drawingarea.h"
#include "gui/motif/lineform.h"
#include "gui/motif/popupmenu.h"
#include "gui/motif/range.h"
#include "gui/motif/scrollbar.h"

typedef void (*MotifCellDrawFunction)(void* data, void* rowData, Range* cell, int index);
// kind: 1 pressed (or entered by a drag from outside the rows), 2 passed
// over during a drag, 3 released on a row other than the last reported.
typedef void (*MotifCellClickFunction)(void* data, void* rowData, int index, int kind);
typedef int (*MotifCellWidthFunction)(void* data, void* rowData);
typedef int (*MotifCellPopupFunction)(void* data, void* rowData, int index, int item);

struct MotifCellListEntry : public MemObject {
    void*                 data;
    MotifCellDrawFunction drawFunction;   // the row's own; null: the list's
    char                  highlight;
    int                   width;          // content width; -1 when not reported
};

class MotifCellList : public MotifLineForm {
public:
    int                  numberOfCells;
    int                  topRow;
    int                  visibleRows;
    int                  partialRow;
    int                  cellHeight;
    MotifDrawingContext* drawingContext;
    MotifDrawingArea*    cellArea;
    MotifDrawingArea*    columnArea;
    MotifScrollbar*      verticalScrollbar;
    MotifScrollbar*      bottomScrollbar;
    MotifLineForm*       internalForm;
    MotifPopupMenu*      popupMenu;
    MotifApplication*    application;
    XtIntervalId         scrollTimer;
    XFontStruct*         font;
    XFontSet             fontSet;
    char                 adding;
    char                 allCellsHaveWidth;
    XEvent*              lastEvent;
    int                  contentWidth;
    int                  horizontalOffset;
    int                  lastClickedIndex;
    int                  scrollDirection;
    int                  timerActive;
    int                  doMotionScroll;
    int                  defaultCellWidth;
    char                 popupEnabled;
    int                  popupButton;
    MotifCellListEntry** cellListPP;
    int                  cellCapacity;

    MotifCellDrawFunction  drawFunction;       void* drawData;
    MotifCellDrawFunction  columnDrawFunction; void* columnDrawData;
    MotifCellClickFunction clickFunction;      void* clickData;
    MotifCellClickFunction columnClickFunction; void* columnClickData;
    MotifCellWidthFunction cellWidthFunction;  void* cellWidthData;
    MotifCellPopupFunction popupFunction;      void* popupData;

    // Test hook: how often each scroll bar was set from the rows.
    int verticalAdjustments;
    int bottomAdjustments;

    static constexpr int AUTOSCROLL_MS = 100;

    // Cell area width and height default to 300 and 260 when not positive.
    MotifCellList(MotifComponent* parent, const char* name, MotifApplication* app, int width, int height);
    ~MotifCellList() override;

    // At index (0 to the count); above the count, or below 0, appends.
    void addCellEntry(void* data, MotifCellDrawFunction rowDraw, int index);
    void removeCellEntry(int index);
    void removeAllCellEntries();
    void changeData(int index, void* data);
    int  getNumberOfCells() { return numberOfCells; }
    void startAdding() { adding = 1; }
    void endAdding();

    void setDrawFunction(MotifCellDrawFunction f, void* d) { drawFunction = f; drawData = d; }
    void setColumnDrawFunction(MotifCellDrawFunction f, void* d) { columnDrawFunction = f; columnDrawData = d; }
    void setClickFunction(MotifCellClickFunction f, void* d) { clickFunction = f; clickData = d; }
    void setColumnClickFunction(MotifCellClickFunction f, void* d) { columnClickFunction = f; columnClickData = d; }
    void setGetCellWidthFunction(MotifCellWidthFunction f, void* d) { cellWidthFunction = f; cellWidthData = d; }
    void setCellWidth(int defaultWidth);
    void setDoMotionScroll(int on) { doMotionScroll = on; }

    void Refresh();
    void RefreshColumn();
    void refreshCell(int index);
    void getRangeForCellIndex(int index, Range* r);
    int  getCellforCoordinates(int x, int y);

    void setHighlight(int index, char on);
    char getHighlight(int index);
    int  clearAllHighlight();
    int  getFirstHighlight(void** data);
    int  getNextHighlight(int index, void** data);

    void enablePopupMenu(char enable, int button, MotifCellPopupFunction f, void* data);
    MotifPopupMenu* getPopupMenu() { return popupMenu; }

    // Valid inside the callbacks only; 0 otherwise.
    int getClickedMouseButton(int* button);
    int getClickedPosition(int* x, int* y);
    int getColumnClickedPosition(int* x, int* y);
    int getClickedEvent(XEvent** event);
    int getShiftIsPressed();
    int getColumnHeight();

    void ExposeCallback(XmDrawingAreaCallbackStruct* cbs);
    void ResizeCallback(XmDrawingAreaCallbackStruct* cbs);
    void InputCallback(XmDrawingAreaCallbackStruct* cbs);
    void ColumnExposeCallback(XmDrawingAreaCallbackStruct* cbs);
    void ColumnResizeCallback(XmDrawingAreaCallbackStruct* cbs);
    void ColumnInputCallback(XmDrawingAreaCallbackStruct* cbs);
    void RightScrollbarCallback(XmScrollBarCallbackStruct* cbs);
    void BottomScrollbarCallback(XmScrollBarCallbackStruct* cbs);
    void TimerCallback();
    void HandlePopupCallback(int item);

    static void expose_CB(Widget w, void* list, void* call);
    static void resize_CB(Widget w, void* list, void* call);
    static void input_CB(Widget w, void* list, void* call);
    static void column_expose_CB(Widget w, void* list, void* call);
    static void column_resize_CB(Widget w, void* list, void* call);
    static void column_input_CB(Widget w, void* list, void* call);
    static void right_scrollbar_CB(Widget w, void* list, void* call);
    static void bottom_scrollbar_CB(Widget w, void* list, void* call);
    static void timeoutfunction_CB(XtPointer list, XtIntervalId* id);
    static void popupfunction_CB(Widget w, void* list, void* call);

private:
    int  fontHeight;   // ascent plus descent of the default font
    int  measureFontHeight();
    void calculateCellHeight();
    void adjustVerticalScrollbar();
    void adjustBottomScrollbar();
    int  areaWidth();
    int  areaHeight();
    void rowRange(int k, Range* r);
    void drawRow(int index, Range* r);
    void do_expose(const Range& exposed);
    void do_column_expose();
    void prepareContext(MotifDrawingArea* area);
    void scrollUp();
    void scrollDown();
    void reportTo(int target);
    void cancelTimer();
    void startTimer();
};
