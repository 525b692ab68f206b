// MotifOptionMenu: a Motif option menu whose options are push buttons in a
// pull-down, each identified by an integer the caller chooses.
#pragma once
#include "gui/motif/button.h"

#include <cstddef>

// Option texts are kept to this many bytes with the terminator, which is
// the buffer getActualOption(char*, int*) needs.
constexpr size_t MOTIF_OPTION_TEXT_SIZE = 256;

struct MotifOptionMenuEntry : public MemObject {
    MotifPushButton* button;
    char*            text;   // owned copy
    int              id;

    MotifOptionMenuEntry() : button(nullptr), text(nullptr), id(0) {}
    ~MotifOptionMenuEntry();   // deletes the button
};

class MotifOptionMenu : public MotifComponent {
public:
    Widget                 pulldownMenu;
    MotifOptionMenuEntry*  selectedEntry;   // null when none
    MotifOptionMenuEntry** entries;
    int                    entryCount;
    int                    entryCapacity;
    MotifCallback          callback;
    void*                  data;

    static constexpr int GROW_STEP = 10;

    MotifOptionMenu(MotifComponent* parent, const char* name, const char* caption);
    MotifOptionMenu(MotifComponent* parent, const char* name, int message);
    ~MotifOptionMenu() override;

    // The first option becomes the selected one. Null when it cannot be stored.
    MotifOptionMenuEntry* addOption(const char* text, int id);
    MotifOptionMenuEntry* addOption(int message, int id);
    void addSeparator(char style, int margin);
    void setCallback(MotifCallback cb, void* data);
    // Shows the first entry with the id; the callback is not run.
    void setActualOption(int id);
    // The selected text (at most size - 1 bytes) and id; "" and -1 without
    // one. Either pointer may be null.
    void getActualOption(char* text, size_t size, int* id);
    // text must hold MOTIF_OPTION_TEXT_SIZE bytes.
    void getActualOption(char* text, int* id) { getActualOption(text, MOTIF_OPTION_TEXT_SIZE, id); }

    static void pushbuttonchangeCB(Widget w, void* client, void* call);
    void ButtonChange(Widget w, void* callData);

private:
    void create(MotifComponent* parent, const char* caption);
};
