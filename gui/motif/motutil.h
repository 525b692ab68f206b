// Text helpers of the component library: widths and drawing by the code-page
// kind of the runtime, the default font of a widget with its metrics, and
// label texts with a mnemonic marker.
#pragma once
#include "gui/motif/application.h"

// Width in pixels of text in the context's font (1 for an unknown kind).
int  MotUtilTextWidth(MotifDrawingContext* dc, const char* text);
// Draws text with its baseline origin at (x, y) on the context's drawable.
void MotUtilDrawString(MotifDrawingContext* dc, int x, int y, const char* text);

// The first font of the widget's font list and its maximum bounds. Every
// metric output is set to 0 first; a list without a core font (a render
// table of Xft faces) gives the server's "fixed" font instead. Null only
// when even that cannot be loaded. fontSet receives the first entry's font
// set, or null for a plain font.
XFontStruct* GetDefaultFont(Widget w, short* width, short* height, short* lbearing, short* rbearing,
                            short* ascent, short* descent, XFontSet* fontSet);
// The first core font of a font list, with the same fallback; fontSet as above.
XFontStruct* MotUtilFirstFont(Display* display, XmFontList fontList, XFontSet* fontSet);

// Copies label into out (outSize bytes, truncated to fit) and removes the
// first marker from the copy; *mnemonic then points into label at the
// character after the marker. 1 when there was a marker; 0 otherwise, or
// when label or out is null (*mnemonic untouched).
int MotUtilPrepareMnemonic(const char* label, char marker, char* out, size_t outSize, const char** mnemonic);
