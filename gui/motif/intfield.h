// MotifIntField: a text field for a signed decimal integer with an optional
// range and adjust hook; MotifArrowedInt: the same with up and down arrows.
#pragma once
#include "gui/motif/lineform.h"
#include "gui/motif/textline.h"

class MotifArrowButton;

// Rewrites the field's text in place (a buffer of MOTIF_INT_WORK bytes).
typedef void (*MotifIntAdjust)(char* text, void* data);

// Work buffer of the adjust hook, terminator included.
constexpr int MOTIF_INT_WORK = 40;
// Characters a field takes from the keyboard: "-2147483647".
constexpr int MOTIF_INT_MAXLENGTH = 11;

// 1 when text is an optional '-' and digits only (the empty text and a lone
// '-' included).
int MotifIntTextAcceptable(const char* text);
// The number at the start of text (blanks skipped, optional sign), held to
// the int range; 0 and result 0 when there is none.
int MotifIntParse(const char* text, int* value);

class MotifIntField : public MotifTextLine {
public:
    MotifIntAdjust adjustHook;   // null: none
    void*          adjustData;
    char           rangeCheck;   // 0: off
    int            maximum;
    int            minimum;

    MotifIntField(MotifComponent* parent, const char* name, int columns, int value, MotifCallback cb, void* data);
    ~MotifIntField() override;

    void setMinimum(int v) { minimum = v; }
    void setMaximum(int v) { maximum = v; }
    void setRangeCheck(char on) { rangeCheck = on; }
    void setAdjustCB(MotifIntAdjust hook, void* data);
    void setInt(int value);
    int  getInt();
    void setText(const char* text) override;   // 13: shown as its number

    static void modify_verifyCB(Widget w, XtPointer client, XtPointer call);
    static void loosing_focusCB(Widget w, XtPointer client, XtPointer call);
    void ModifyVerifyCB(void* callData);

private:
    int  clamp(int v) const;
    void show(const char* text);
    int  adjustNumber();
};

class MotifArrowedInt : public MotifLineForm {
public:
    MotifLineForm*    arrowColumn;
    MotifIntField*    intField;
    MotifArrowButton* upArrow;
    MotifArrowButton* downArrow;

    MotifArrowedInt(MotifComponent* parent, const char* name, int columns, int value, MotifCallback cb, void* data);
    ~MotifArrowedInt() override;

    void setInt(int v)              { if (intField) intField->setInt(v); }
    int  getInt()                   { return intField ? intField->getInt() : 0; }
    void setMinimum(int v)          { if (intField) intField->setMinimum(v); }
    void setMaximum(int v)          { if (intField) intField->setMaximum(v); }
    void setRangeCheck(char on)     { if (intField) intField->setRangeCheck(on); }
    void setAdjustCB(MotifIntAdjust hook, void* data) { if (intField) intField->setAdjustCB(hook, data); }

    static void up_CB(Widget w, void* data, void* call);
    static void down_CB(Widget w, void* data, void* call);
    void UpCB();
    void DownCB();
};
