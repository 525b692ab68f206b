// MotifSeparator: a separator line or invisible spacer, optionally draggable
// with a double-arrow cursor; MotifRowColumn: a Motif row column.
#pragma once
#include "gui/motif/component.h"

// Called while a draggable separator is pressed (kind 1), dragged (2) and
// released (3), with the pointer's root position.
typedef void (*MotifSeparatorMotion)(void* data, int kind, int rootX, int rootY);

// Separator type of a style character: 'S' single, 'D' double, 'N' none,
// any other the toolkit's etched line.
unsigned char MotifSeparatorType(char style);

class MotifSeparator : public MotifComponent {
public:
    char                 movingType;    // 0: not draggable
    Cursor               cursor;        // shown over a draggable separator; 0 when none
    char                 orientation;   // 'R': vertical line; otherwise horizontal
    MotifSeparatorMotion motionFunction;
    void*                motionData;

    MotifSeparator(MotifComponent* parent, const char* name, char orientation, char style, int margin);
    ~MotifSeparator() override;

    void setMovingType(char type);
    void setMotionFunction(MotifSeparatorMotion function, void* data);

    static void SeparatorEventFunction_EF(Widget w, XtPointer client, XEvent* event, Boolean* more);
    void SeparatorEventFunction(XEvent* event);

private:
    void dropCursor();
};

class MotifRowColumn : public MotifComponent {
public:
    int   first;      // stored, not read again
    int   columns;
    void* unused[3];

    // Packed in columns, horizontal.
    MotifRowColumn(MotifComponent* parent, const char* name);
    // Vertical, packed in columns, with that many columns.
    MotifRowColumn(MotifComponent* parent, const char* name, int a, int columns);
    ~MotifRowColumn() override;
};
