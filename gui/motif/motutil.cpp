// Text widths, drawing, default-font metrics and mnemonic labels.
#include "gui/motif/motutil.h"
#include "runtime/nlsinfo.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// nls.envKind picks how text is measured and drawn: as single bytes with the core font, as wide
// characters, or as multibyte text with the context's font set. Measuring turns to the core font
// when there is no font set. The font lookup walks a Motif font list for a core font and, on
// request, again for the first entry's font set, and ends at a cached "fixed" font. Mnemonic
// labels are copied with their marker taken out.
enum { KIND_SINGLE = 1, KIND_WIDE = 2, KIND_MULTI = 3 };

// Byte length of a text, stepped character by character by the runtime.
int multiByteLength(const char* text)
{
    const char* p = text;
    while (*p) {
        // A step that does not move forward is replaced by one byte, so the loop cannot get stuck.
        const char* next = nls.CharAdv ? nls.CharAdv(p) : p + 1;
        p = next > p ? next : p + 1;
    }
    return (int)(p - text);
}

XFontStruct* fixedFont(Display* display)
{
    static XFontStruct* fixed = nullptr;   // one per process, never freed
    static Display* loadedOn = nullptr;
    // The font belongs to one display, so a call for another display loads it again. A failed load
    // leaves fixed null and is tried again at the next call.
    if (!fixed || loadedOn != display) {
        fixed = display ? XLoadQueryFont(display, "fixed") : nullptr;
        loadedOn = display;
    }
    return fixed;
}

}  // namespace

int MotUtilTextWidth(MotifDrawingContext* dc, const char* text)
{
    if (!dc || !text) return 0;
    int len = (int)strlen(text);
    switch (nls.envKind) {
    case KIND_SINGLE:
        return dc->font ? XTextWidth(dc->font, text, len) : 0;
    case KIND_WIDE:
        if (dc->fontSet) {
            // With a null destination mbstowcs only counts. (size_t)-1 means the bytes are not
            // valid in the current locale, and the core font then gives the width.
            size_t n = mbstowcs(nullptr, text, 0);
            if (n != (size_t)-1) {
                wchar_t* wide = new ("MotUtilTextWidth", "wchar_t", "wide") wchar_t[n + 1];
                if (!wide) return 0;
                mbstowcs(wide, text, n + 1);
                XRectangle ink, logical;
                XwcTextExtents(dc->fontSet, wide, (int)n, &ink, &logical);
                delete[] wide;
                return logical.width;
            }
        }
        return dc->font ? XTextWidth(dc->font, text, len) : 0;
    case KIND_MULTI:
        if (dc->fontSet) {
            XRectangle ink, logical;
            XmbTextExtents(dc->fontSet, text, multiByteLength(text), &ink, &logical);
            return logical.width;
        }
        return dc->font ? XTextWidth(dc->font, text, len) : 0;
    default:
        return 1;
    }
}

void MotUtilDrawString(MotifDrawingContext* dc, int x, int y, const char* text)
{
    if (!dc || !text || !dc->display || !dc->drawable || !dc->gc) return;
    int len = (int)strlen(text);
    switch (nls.envKind) {
    case KIND_SINGLE:
        XDrawString(dc->display, dc->drawable, dc->gc, x, y, text, len);
        break;
    case KIND_WIDE:
        if (dc->fontSet) {
            size_t n = mbstowcs(nullptr, text, 0);
            if (n == (size_t)-1) break;
            wchar_t* wide = new ("MotUtilDrawString", "wchar_t", "wide") wchar_t[n + 1];
            if (!wide) break;
            mbstowcs(wide, text, n + 1);
            XwcDrawString(dc->display, dc->drawable, dc->fontSet, dc->gc, x, y, wide, (int)n);
            delete[] wide;
        }
        break;
    case KIND_MULTI:
        if (dc->fontSet)
            XmbDrawString(dc->display, dc->drawable, dc->fontSet, dc->gc, x, y, text, multiByteLength(text));
        break;
    default:
        break;
    }
}

XFontStruct* MotUtilFirstFont(Display* display, XmFontList fontList, XFontSet* fontSet)
{
    XFontStruct* font = nullptr;
    XmFontContext context;
    if (fontList && XmFontListInitFontContext(&context, fontList)) {
        XmStringCharSet charset = nullptr;
        // The charset string belongs to the caller and must be freed. On failure font is reset, so
        // that the "fixed" fallback applies.
        if (XmFontListGetNextFont(context, &charset, &font)) XtFree(charset);
        else font = nullptr;
        XmFontListFreeFontContext(context);
    }
    // The search above has already moved its context on, so a new one is needed to start at the
    // first entry again.
    if (fontSet && fontList && XmFontListInitFontContext(&context, fontList)) {
        XmFontListEntry entry = XmFontListNextEntry(context);
        if (entry) {
            XmFontType type;
            XtPointer f = XmFontListEntryGetFont(entry, &type);
            // f is an XFontStruct or an XFontSet depending on type, so it may be cast only after
            // this test.
            if (type == XmFONT_IS_FONT) *fontSet = nullptr;
            else if (type == XmFONT_IS_FONTSET) *fontSet = (XFontSet)f;
        }
        XmFontListFreeFontContext(context);
    }
    return font ? font : fixedFont(display);
}

XFontStruct* GetDefaultFont(Widget w, short* width, short* height, short* lbearing, short* rbearing,
                            short* ascent, short* descent, XFontSet* fontSet)
{
    for (short* out : {width, height, lbearing, rbearing, ascent, descent})
        if (out) *out = 0;
    if (!w) return nullptr;
    XmFontList fontList = nullptr;
    XtVaGetValues(w, XmNfontList, &fontList, nullptr);
    XFontStruct* font = MotUtilFirstFont(XtDisplay(w), fontList, fontSet);
    if (!font) return nullptr;
    // max_bounds holds the largest value of each metric over the whole font: an ascent of 11 and a
    // descent of 3 give a height of 14.
    const XCharStruct& b = font->max_bounds;
    if (width) *width = b.width;
    if (height) *height = (short)(b.ascent + b.descent);
    if (lbearing) *lbearing = b.lbearing;
    if (rbearing) *rbearing = b.rbearing;
    if (ascent) *ascent = b.ascent;
    if (descent) *descent = b.descent;
    return font;
}

int MotUtilPrepareMnemonic(const char* label, char marker, char* out, size_t outSize, const char** mnemonic)
{
    if (!label || !out || outSize == 0) return 0;
    size_t n = strlen(label);
    if (n >= outSize) n = outSize - 1;
    memcpy(out, label, n);
    out[n] = '\0';
    const char* at = strchr(label, marker);
    // strchr finds the terminator when marker is '\0', which must not count as a marker.
    if (!at || marker == '\0') return 0;
    if (mnemonic) *mnemonic = at + 1;
    size_t pos = (size_t)(at - label);
    // The moved n - pos bytes include the terminator: for "&File", pos is 0 and n is 5, so "File"
    // and its '\0' move down by one. A marker cut off by the truncation needs no removal, but
    // still counts for the result.
    if (pos < n) memmove(out + pos, out + pos + 1, n - pos);
    return 1;
}
