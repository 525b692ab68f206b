// Password fields: the hidden text kept beside a widget of asterisks.
#include "gui/motif/password.h"

#include <Xm/TextF.h>
#include <cstring>

namespace {
// A wipe the compiler cannot drop as a dead store.
void wipe(char* p, size_t n)
{
    volatile char* v = p;
    while (n--) *v++ = 0;
}
}  // namespace

int MotifHiddenInit(MotifHiddenText* h, int capacity)
{
    // Zeroed before the allocation, so that a failure leaves null text with zero sizes, which the
    // other functions here accept.
    h->length = 0;
    h->capacity = 0;
    h->text = new ("MotifTextPassword", "char", "hidden text") char[capacity];
    if (!h->text) return 0;
    h->capacity = capacity;
    return 1;
}

int MotifHiddenReplace(MotifHiddenText* h, int start, int end, const char* inserted, int count)
{
    if (!h->text) return 0;
    // The order of these tests matters: start is brought into the text first, then end is held
    // between start and the length, so the tail size cannot be negative.
    if (start < 0) start = 0;
    if (start > h->length) start = h->length;
    if (end < start) end = start;
    if (end > h->length) end = h->length;
    if (count < 0 || !inserted) count = 0;
    int tail = h->length - end;
    int newLength = start + count + tail;
    // With a capacity of 20, a new length of 17 still fits, while 18 moves the text to a block of
    // 28 bytes.
    if (newLength + 2 >= h->capacity) {
        int capacity = newLength + 10;
        // The old block is untouched until the new one exists, so a failure leaves text, length
        // and capacity as they were.
        char* larger = new ("MotifTextPassword", "char", "hidden text") char[capacity];
        if (!larger) return 0;
        memcpy(larger, h->text, (size_t)start);
        if (count) memcpy(larger + start, inserted, (size_t)count);
        memcpy(larger + start + count, h->text + end, (size_t)tail);
        larger[newLength] = '\0';
        // Must come before delete[], or the old characters would remain in freed memory.
        wipe(h->text, (size_t)h->capacity);
        delete[] h->text;
        h->text = larger;
        h->capacity = capacity;
    } else {
        // The tail moves before the insertion, which could otherwise overwrite it, and memmove is
        // needed because the ranges may overlap. Replacing 1..3 of "abcdef" with "XYZ" moves "def"
        // from 3 to 4 and gives "aXYZdef".
        memmove(h->text + start + count, h->text + end, (size_t)tail);
        if (count) memcpy(h->text + start, inserted, (size_t)count);   // a deletion passes no text
        // What a shorter text leaves behind is wiped too.
        if (newLength < h->length) wipe(h->text + newLength, (size_t)(h->length - newLength));
        h->text[newLength] = '\0';
    }
    h->length = newLength;
    return 1;
}

void MotifHiddenClear(MotifHiddenText* h)
{
    // The block and its capacity are kept for further typing, and the zeros also terminate the now
    // empty text.
    if (h->text) wipe(h->text, (size_t)h->capacity);
    h->length = 0;
}

void MotifHiddenFree(MotifHiddenText* h)
{
    MotifHiddenClear(h);
    delete[] h->text;
    h->text = nullptr;
    h->capacity = 0;
}

MotifTextPassword::MotifTextPassword(MotifComponent* parent, const char* name, int, MotifCallback cb, void* data)
    : MotifTextLine(parent, name, cb, data), hidden{nullptr, 0, 0}
{
    // If this fails, text stays null and MotifHiddenReplace returns 0, so ModifyVerifyCB refuses
    // every edit.
    MotifHiddenInit(&hidden, START_CAPACITY);
    if (_widget) XtAddCallback(_widget, XmNmodifyVerifyCallback, modify_verifyCB, this);
}

MotifTextPassword::~MotifTextPassword() { MotifHiddenFree(&hidden); }

void MotifTextPassword::getPassword(char* buffer, int size)
{
    if (!buffer || size < 1) return;
    // One byte is kept for the terminator: a size of 8 takes at most 7 characters.
    int n = hidden.length < size - 1 ? hidden.length : size - 1;
    if (n > 0) memcpy(buffer, hidden.text, (size_t)n);
    buffer[n] = '\0';
}

void MotifTextPassword::clearLine()
{
    if (hidden.length < 1) return;
    // Setting the string runs the modify-verify callback, which removes the hidden characters as
    // well. The clear afterwards wipes the whole buffer and also covers the case without a widget.
    if (_widget) XmTextFieldSetString(_widget, (char*)"");
    MotifHiddenClear(&hidden);
}

void MotifTextPassword::modify_verifyCB(Widget, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifTextPassword*>(client)->ModifyVerifyCB(call);
}

// Positions in the widget and in the hidden text match, so a deletion
// deletes the matching hidden characters.
void MotifTextPassword::ModifyVerifyCB(void* callData)
{
    auto* cbs = static_cast<XmTextVerifyCallbackStruct*>(callData);
    // An edit already refused by another callback will not reach the widget, so the hidden text
    // must not change either.
    if (!cbs || !cbs->doit) return;
    const char* in = cbs->text ? cbs->text->ptr : nullptr;
    int count = in && cbs->text->length > 0 ? cbs->text->length : 0;
    if (!MotifHiddenReplace(&hidden, (int)cbs->startPos, (int)cbs->endPos, in, count)) {
        cbs->doit = False;   // widget and hidden text stay in step
        return;
    }
    // The asterisks go in only after the real characters were copied, and their number is the
    // same, which keeps positions matching.
    for (int i = 0; i < count; ++i) cbs->text->ptr[i] = '*';
}
