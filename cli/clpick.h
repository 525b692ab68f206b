// The full-screen pick list: the user marks, on a numbered list of found
// objects, the ones a command acts on, pages and scrolls the list, and
// confirms or cancels.
#pragma once
#include <cstddef>
#include <cstdint>

// The list the pick list works on: entry numbers from 1 to count.
struct pkSource {
    void* data;
    int   count;
    int   (*chosen)(void* data, int number);
    void  (*mark)(void* data, int number, int chosen);
    // The entry's text for the mode (0 RESTORE, 1 RETRIEVE, 2 DELETE ARCHIVE).
    void  (*text)(void* data, int number, int mode, char* out, size_t size);
};

constexpr int PK_ENTRY_TEXT_LEN = 1055;
constexpr int PK_MAX_OFFSET = 1053;

// how: 0 drops the entry, 1 chooses it, 2 toggles; other numbers or ways
// change nothing.
void pkHighlightEntry(pkSource* list, int number, int how);
// Applies an answer of entry numbers: "3 7 12" toggles, "4:9+" chooses 4
// to 9, "5-" drops 5. Ranges are clamped to the list first.
void ProcessAnswer(pkSource* list, const char* answer);
void FitStringToScreenSize(char* out, const char* text, int offset, int width);
// The 13-character size text of an object stored through the programming
// interface.
void ScaleFileSizeForPick(uint64_t size, char out[14]);
// Draws one screen; the page size (rows - 8).
int  DisplayList(pkSource* list, int mode, int first, int rows, int columns, int offset);
// The answer loop over a built list: 1 when the user confirmed with O; 0 on
// C or Q, end of input, an empty list or a screen that is too small.
int  pkRunList(pkSource* list, int mode);
