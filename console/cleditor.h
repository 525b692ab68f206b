// The console line editor: one command line edited in place after the
// caller's prompt, wrapping onto further rows, with insert and overwrite,
// word moves and a history of the last 20 lines.
#pragma once
#include "console/clterm.h"

constexpr int EDITOR_HISTORY_MAX = 20;

struct EditorNode {
    char*       text;   // own copy; null for the line being typed
    EditorNode* next;   // newer
    EditorNode* prev;   // older
};

struct EditorObj {
    EditorNode* history;     // oldest node; the list ends with one empty node
    EditorNode* current;     // the node the arrow keys last showed
    int         maxLines;
    int         lines;
    int         plainRead;   // read with fgets, no editing
    TermState   term;
};

// 0 and the editor in *editor; 102 when memory runs out (*editor null when
// the editor itself could not be had).
int   StartEditor(EditorObj** editor, int plainRead);
void  EndEditor(EditorObj* editor);
// One line into buffer (size bytes) after a prompt of promptWidth columns;
// the buffer, or null at end of input or when the terminal cannot be used.
char* Edit(EditorObj* editor, char* buffer, int size, int promptWidth);
void  DeleteLinesInMemory(EditorObj* editor);
void  DeleteFirst(EditorObj* editor);
// Tests: the history lines, oldest first (index 0 .. lines - 1), or null.
const char* edHistoryLine(const EditorObj* editor, int index);
