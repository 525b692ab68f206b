// Integer fields: the typed-character check, the range clamp and the adjust
// hook, and the arrowed form.
#include "gui/motif/intfield.h"
#include "gui/motif/button.h"

#include <Xm/TextF.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Judges text still being typed, so a lone '-' has to pass or no negative number could be started.
// It is stricter than MotifIntParse: "+5" and " 5" are refused here although they would parse.
int MotifIntTextAcceptable(const char* text)
{
    if (!text) return 1;
    if (*text == '-') ++text;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return 0;
    return 1;
}

int MotifIntParse(const char* text, int* value)
{
    int v = 0, found = 0;
    if (text) {
        char* end = nullptr;
        errno = 0;
        // Parsing in long long lets an oversized number be seen and held: "3000000000" becomes
        // 2147483647. Text after the digits is ignored, so "12abc" gives 12.
        long long n = strtoll(text, &end, 10);
        // end stays at text when no digits were found, which separates "no number" from a real 0.
        if (end != text) {
            found = 1;
            // strtoll itself saturates at the long long range.
            if (n > INT_MAX) n = INT_MAX;
            if (n < INT_MIN) n = INT_MIN;
            v = (int)n;
        }
    }
    if (value) *value = v;
    return found;
}

MotifIntField::MotifIntField(MotifComponent* parent, const char* name, int columns, int value, MotifCallback cb,
                             void* data)
    : MotifTextLine(parent, name, cb, data, value), adjustHook(nullptr), adjustData(nullptr), rangeCheck(0),
      maximum(2147483647), minimum(-2147483647)
{
    if (!_widget) return;
    // A bounded field: no paste can outgrow the number or the hook's buffer.
    XtVaSetValues(_widget, XmNcolumns, (short)columns, XmNmaxLength, MOTIF_INT_MAXLENGTH, nullptr);
    // Both callbacks receive this as client data, which the static handlers cast back to
    // MotifIntField.
    XtAddCallback(_widget, XmNmodifyVerifyCallback, modify_verifyCB, this);
    XtAddCallback(_widget, XmNlosingFocusCallback, loosing_focusCB, this);
}

MotifIntField::~MotifIntField() {}

void MotifIntField::setAdjustCB(MotifIntAdjust hook, void* data)
{
    adjustHook = hook;
    adjustData = data;
}

// With the check off the value passes unchanged. The maximum is applied last, so it wins if the
// two limits are crossed.
int MotifIntField::clamp(int v) const
{
    if (!rangeCheck) return v;
    if (v < minimum) v = minimum;
    if (v > maximum) v = maximum;
    return v;
}

// Sets the text only when it differs, so an unchanged number does not run the field's text
// callbacks again.
void MotifIntField::show(const char* text)
{
    if (!_widget) return;
    char* old = XmTextFieldGetString(_widget);
    if (!old || strcmp(old, text) != 0) XmTextFieldSetString(_widget, (char*)text);
    XtFree(old);
}

// The clamped number is shown first, because the hook run by adjustNumber starts from the text in
// the field.
void MotifIntField::setInt(int value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", clamp(value));
    show(text);
    if (adjustHook) adjustNumber();
}

// Reading is not passive: it also rewrites the field with the adjusted number.
int MotifIntField::getInt() { return adjustNumber(); }

// Text without a number counts as 0 and is then clamped, so "abc" with the range on and a minimum
// of 5 shows 5. The hook is not run here, and null leaves the field alone.
void MotifIntField::setText(const char* text)
{
    if (!text) return;
    int v = 0;
    MotifIntParse(text, &v);
    char out[16];
    snprintf(out, sizeof out, "%d", clamp(v));
    show(out);
}

// Turns whatever is in the field into a number, shows the result and returns it. Without a hook
// the number is clamped; with one, the hook's text decides and clamp is not applied.
int MotifIntField::adjustNumber()
{
    if (!_widget) return 0;
    char* text = XmTextFieldGetString(_widget);
    if (!text) return 0;
    int number = 0;
    char work[MOTIF_INT_WORK];
    if (!adjustHook) {
        MotifIntParse(text, &number);
        number = clamp(number);
        snprintf(work, sizeof work, "%d", number);
    } else {
        snprintf(work, sizeof work, "%s", text);
        // The number typed stands if the hook leaves text that holds no number.
        MotifIntParse(text, &number);
        adjustHook(work, adjustData);
        // Ends the string even if the hook filled the whole buffer, since it is parsed and shown
        // next.
        work[sizeof work - 1] = '\0';
        int rewritten = 0;
        if (MotifIntParse(work, &rewritten)) number = rewritten;
    }
    XtFree(text);
    show(work);
    return number;
}

void MotifIntField::modify_verifyCB(Widget, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifIntField*>(client)->ModifyVerifyCB(call);
}

// Leaving the field tidies unfinished input: without a hook or range, a lone '-' becomes 0.
void MotifIntField::loosing_focusCB(Widget, XtPointer client, XtPointer)
{
    if (client) static_cast<MotifIntField*>(client)->adjustNumber();
}

// Builds the text as it would be after the edit and refuses the edit if that is not acceptable.
// Replacing the 2 of "120" with "x" would give "1x0", so doit becomes False and the field keeps
// "120". An edit already refused is left so.
void MotifIntField::ModifyVerifyCB(void* callData)
{
    auto* cbs = static_cast<XmTextVerifyCallbackStruct*>(callData);
    if (!cbs || !cbs->doit || !_widget) return;
    char* old = XmTextFieldGetString(_widget);
    std::string now = old ? old : "";
    XtFree(old);
    size_t start = (size_t)(cbs->startPos < 0 ? 0 : cbs->startPos);
    size_t end = (size_t)(cbs->endPos < 0 ? 0 : cbs->endPos);
    // Positions are held inside the text because substr throws when its start lies beyond the end.
    if (start > now.size()) start = now.size();
    if (end > now.size()) end = now.size();
    if (end < start) end = start;
    std::string candidate = now.substr(0, start);
    // The inserted text is taken by its length, not up to a terminator. A deletion brings no text
    // and only removes the range.
    if (cbs->text && cbs->text->ptr && cbs->text->length > 0) candidate.append(cbs->text->ptr, (size_t)cbs->text->length);
    candidate += now.substr(end);
    if (!MotifIntTextAcceptable(candidate.c_str())) cbs->doit = False;
}

// Creates the number field first, then a column with the two arrows. Each child may be null if its
// allocation failed, so the setters and arrow handlers test intField before use.
MotifArrowedInt::MotifArrowedInt(MotifComponent* parent, const char* name, int columns, int value,
                                 MotifCallback cb, void* data)
    : MotifLineForm(parent, name, 'R', 0), arrowColumn(nullptr), intField(nullptr), upArrow(nullptr),
      downArrow(nullptr)
{
    if (!_widget) return;
    intField = new ("MotifArrowedInt", "MotifIntField", "intField") MotifIntField(this, name, columns, value, cb, data);
    if (intField) *this += intField;
    arrowColumn = new ("MotifArrowedInt", "MotifLineForm", "arrowColumn") MotifLineForm(this, name, 'C', 0);
    if (arrowColumn) {
        *this += arrowColumn;
        // The arrows pass this as data, which up_CB and down_CB cast back to MotifArrowedInt.
        upArrow = new ("MotifArrowedInt", "MotifArrowButton", "up") MotifArrowButton(arrowColumn, nullptr, 'U', up_CB, this);
        if (upArrow) *arrowColumn += upArrow;
        downArrow = new ("MotifArrowedInt", "MotifArrowButton", "down") MotifArrowButton(arrowColumn, nullptr, 'D', down_CB, this);
        if (downArrow) *arrowColumn += downArrow;
        arrowColumn->Arrange(-1);
    }
    Arrange(0);
    manage();
}

MotifArrowedInt::~MotifArrowedInt() {}

void MotifArrowedInt::up_CB(Widget, void* data, void*)
{
    if (data) static_cast<MotifArrowedInt*>(data)->UpCB();
}

void MotifArrowedInt::down_CB(Widget, void* data, void*)
{
    if (data) static_cast<MotifArrowedInt*>(data)->DownCB();
}

// The step stops at the ends of the int range.
void MotifArrowedInt::UpCB()
{
    if (!intField) return;
    // getInt takes in text typed but not yet adjusted, so the step starts from what the user sees.
    // setInt then applies the range: at a maximum of 10 with the check on, 11 is shown as 10
    // again.
    int v = intField->getInt();
    intField->setInt(v == INT_MAX ? v : v + 1);
}

void MotifArrowedInt::DownCB()
{
    if (!intField) return;
    int v = intField->getInt();
    // Stepping below INT_MIN would be signed overflow, which is undefined, so the value is kept
    // there.
    intField->setInt(v == INT_MIN ? v : v - 1);
}
