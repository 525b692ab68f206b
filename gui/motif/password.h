// MotifTextPassword: a text field that shows an asterisk for every typed
// character and keeps the real text aside, wiped whenever it is let go.
#pragma once
#include "gui/motif/textline.h"

// The hidden text and its buffer; growth copies it and wipes the old block.
struct MotifHiddenText {
    char* text;       // NUL-terminated, capacity bytes
    int   length;
    int   capacity;
};

// Starts with capacity bytes; 0 when they cannot be had.
int  MotifHiddenInit(MotifHiddenText* h, int capacity);
// Replaces the characters start..end with count characters of inserted, as
// one edit of the field: when the new length plus 2 reaches the capacity it
// becomes the new length plus 10. 0 (nothing changed) when memory fails.
int  MotifHiddenReplace(MotifHiddenText* h, int start, int end, const char* inserted, int count);
void MotifHiddenClear(MotifHiddenText* h);   // wipes the whole buffer, length 0
void MotifHiddenFree(MotifHiddenText* h);    // wipes, then frees

class MotifTextPassword : public MotifTextLine {
public:
    MotifHiddenText hidden;

    static constexpr int START_CAPACITY = 20;

    // size is not used: the hidden text grows as needed.
    MotifTextPassword(MotifComponent* parent, const char* name, int size, MotifCallback cb, void* data);
    ~MotifTextPassword() override;   // wipes the hidden text

    // At most size - 1 characters, terminated; nothing for a null buffer or size below 1.
    void getPassword(char* buffer, int size);
    const char* getPassword() { return hidden.text ? hidden.text : ""; }   // stays the component's
    void clearLine();

    static void modify_verifyCB(Widget w, XtPointer client, XtPointer call);
    void ModifyVerifyCB(void* callData);
};
