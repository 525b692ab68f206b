// The one display routine of the listings that page: lines cut to the
// screen width, the heading of the current command at the top of each
// page, and the scroll prompt every SCROLLLINES lines.
#pragma once

constexpr int DISPLAY_LINE_MAX = 2046;   // characters of one listing line
constexpr int DISPLAY_EMPTY = 999;       // an empty text was given

// 0, 101 (the user quit), 121 (stop) or DISPLAY_EMPTY; lineCount counts
// the pieces shown on the current page.
int ZqcDisplayResp(const char* text, int* lineCount);
// The scroll prompt once lineCount reaches SCROLLLINES: 0, or 101 when the
// user quit. Its second answer turns the prompts off for the command.
int CheckPrompt(int* lineCount, int* firstPage, int* noMorePrompts);
