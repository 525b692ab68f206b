// The application object at run time: default font and text widths as the
// server measures them, event loops, the busy cursor's nesting and the
// shell list.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/motutil.h"
#include "runtime/nlsinfo.h"
#include "tests/gui/support/xharness.h"

#include <Xm/Label.h>

namespace {

// Checks the application object against a live X server. Font metrics and text widths are compared
// with what the server or Xlib reports, the event loops are run with timers and sent events, and
// the cursor nesting and shell list are read from the object's own members. The application and
// the display come from XTestBase, whose SetUp has to run before nlsInit and the test body. Shell
// supplies a realized window where a test needs one, and setFlag lets a timer write an int that a
// loop or a check then reads.
class Application : public XTestBase {
protected:
    void SetUp() override
    {
        XTestBase::SetUp();
        nlsInit();   // the single-byte code page of this platform
    }
};

// A real 50 x 40 top-level shell. It is realized at once because sending an event to it needs its
// window.
struct Shell : public MotifComponent {
    explicit Shell(Display* d) : MotifComponent("shell")
    {
        Widget w = XtVaAppCreateShell("shell", "Shell", topLevelShellWidgetClass, d, XmNwidth, 50, XmNheight, 40,
                                      nullptr);
        setWidget(w);
        XtRealizeWidget(w);
    }
    ~Shell() override
    {
        Widget w = _widget;
        // Cleared before the destroy, so the base part, whose destructor runs after this body, no
        // longer sees the widget.
        _widget = nullptr;
        XtDestroyWidget(w);
    }
};

// Xt time-outs fire once. The int behind the pointer must live until the timer has fired or been
// removed.
void setFlag(XtPointer flag, XtIntervalId*) { *static_cast<int*>(flag) = 1; }

}  // namespace

TEST_F(Application, DefaultFontAsTheServerHasIt)
{
    ASSERT_NE(app->font, nullptr);
    // Asks the server by font id, so the expected values do not come from the structure under
    // test.
    XFontStruct* q = XQueryFont(display, app->font->fid);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(app->font->max_bounds.width, q->max_bounds.width);
    EXPECT_EQ(app->font->ascent, q->ascent);
    int sum = 0, n = 0;
    // The expected average covers the codes 32 to 122 that the font has. per_char begins at the
    // font's first character, hence the subtraction in the index; a null per_char means that all
    // characters share one size, and then min_bounds gives the width. The division drops the
    // fraction: a sum of 549 over 91 characters gives 6.
    for (unsigned c = 32; c <= 122; ++c)
        if (c >= q->min_char_or_byte2 && c <= q->max_char_or_byte2 && q->per_char) {
            sum += q->per_char[c - q->min_char_or_byte2].width;
            ++n;
        }
    EXPECT_EQ(app->getAverageCharWidth(), n ? sum / n : q->min_bounds.width);
    EXPECT_GE(app->getAverageCharWidth(), 1);
    // Frees the queried structure only. XFreeFont would also close the font id, which app->font
    // still uses.
    XFreeFontInfo(nullptr, q, 1);

    short w, h, lb, rb, asc, desc;
    // Starts as a non-null value, so the null check below proves that the call wrote to it.
    XFontSet set = (XFontSet)1;
    Widget label = XmCreateLabel(app->toplevelWidget, (char*)"default", nullptr, 0);
    XFontStruct* f = GetDefaultFont(label, &w, &h, &lb, &rb, &asc, &desc, &set);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(set, nullptr);   // a plain font in the C locale
    EXPECT_EQ(w, f->max_bounds.width);
    EXPECT_EQ(h, f->max_bounds.ascent + f->max_bounds.descent);
    XtDestroyWidget(label);
}

// "fixed" is the 6 x 13 cell font of the base X fonts.
TEST_F(Application, FixedFontMetricsAndTextWidths)
{
    XFontStruct* fixed = XLoadQueryFont(display, "fixed");
    ASSERT_NE(fixed, nullptr) << "the base X fonts are missing";
    XmFontList list = XmFontListCreate(fixed, (char*)XmFONTLIST_DEFAULT_TAG);
    Widget label = XtVaCreateWidget("fixed", xmLabelWidgetClass, app->toplevelWidget, XmNfontList, list, nullptr);
    short w = -1, h = -1, lb = -1, rb = -1, asc = -1, desc = -1;
    XFontStruct* f = GetDefaultFont(label, &w, &h, &lb, &rb, &asc, &desc, nullptr);
    ASSERT_NE(f, nullptr);
    // The height is the ascent and descent together: 11 + 2 = 13.
    EXPECT_EQ((std::vector<int>{w, h, asc, desc}), (std::vector<int>{6, 13, 11, 2}));
    EXPECT_EQ(w, fixed->max_bounds.width);
    EXPECT_EQ(asc, fixed->max_bounds.ascent);

    MotifDrawingContext dc(app);
    dc.font = f;
    // The empty string is among the cases and must measure 0, as XTextWidth does.
    for (const char* text : {"", "abc", "Backup-Archive Client", "WWWiii..."})
        EXPECT_EQ(MotUtilTextWidth(&dc, text), XTextWidth(fixed, text, (int)strlen(text))) << text;
    // Three cells of 6 pixels.
    EXPECT_EQ(MotUtilTextWidth(&dc, "abc"), 18);
    dc.font = app->font;
    for (const char* text : {"abc", "Restore", "mmmm llll"})
        EXPECT_EQ(MotUtilTextWidth(&dc, text), XTextWidth(app->font, text, (int)strlen(text))) << text;
    // Released in the reverse order of use: the label refers to the list, and the list to the
    // font.
    XtDestroyWidget(label);
    XmFontListFree(list);
    XFreeFont(display, fixed);
}

// A render table of Xft faces has no core font: the metrics then come from
// "fixed" instead of staying unset.
TEST_F(Application, XftOnlyRenderTableFallsBackToFixed)
{
    Arg args[2];
    XtSetArg(args[0], XmNfontName, "DejaVu Sans-10");
    XtSetArg(args[1], XmNfontType, XmFONT_IS_XFT);
    XmRendition r = XmRenditionCreate(app->toplevelWidget, (char*)XmFONTLIST_DEFAULT_TAG, args, 2);
    XmRenderTable table = XmRenderTableAddRenditions(nullptr, &r, 1, XmMERGE_REPLACE);
    Widget label = XtVaCreateWidget("xft", xmLabelWidgetClass, app->toplevelWidget, XmNrenderTable, table, nullptr);
    XmFontList list = nullptr;
    XtVaGetValues(label, XmNfontList, &list, nullptr);
    XmFontContext context;
    XFontStruct* core = nullptr;
    // Makes sure that the label really lacks a core font, since otherwise the fallback would not
    // be exercised. The charset returned by a successful call is allocated and has to be freed
    // here.
    if (XmFontListInitFontContext(&context, list)) {
        XmStringCharSet charset;
        if (XmFontListGetNextFont(context, &charset, &core)) XtFree(charset);
        else core = nullptr;
        XmFontListFreeFontContext(context);
    }
    EXPECT_EQ(core, nullptr) << "the label was to have no core font";
    // No valid height is -1, so a metric left unset would show in the comparisons below.
    short w = -1, h = -1, lb = -1, rb = -1, asc = -1, desc = -1;
    XFontStruct* f = GetDefaultFont(label, &w, &h, &lb, &rb, &asc, &desc, nullptr);
    ASSERT_NE(f, nullptr);
    XFontStruct* fixed = XLoadQueryFont(display, "fixed");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(w, fixed->max_bounds.width);
    EXPECT_EQ(h, fixed->max_bounds.ascent + fixed->max_bounds.descent);
    EXPECT_GT(h, 0);
    XFreeFont(display, fixed);
    XtDestroyWidget(label);
    XmRenderTableFree(table);
    XmRenditionFree(r);
}

// Fills a pixmap with one colour, draws the text in another and counts the text's pixels inside
// and outside the box that the metrics predict.
TEST_F(Application, DrawStringInkStaysInItsBox)
{
    XFontStruct* fixed = XLoadQueryFont(display, "fixed");
    ASSERT_NE(fixed, nullptr);
    // Drawn off screen, so no other window can cover the pixels before they are read back.
    Pixmap p = XCreatePixmap(display, app->rootWindow, 60, 20, app->screenBitsize);
    GC gc = XCreateGC(display, p, 0, nullptr);
    XSetForeground(display, gc, app->getPixelForIndex(3));
    XFillRectangle(display, p, gc, 0, 0, 60, 20);
    XSetForeground(display, gc, app->getPixelForIndex(2));
    XSetFont(display, gc, fixed->fid);
    MotifDrawingContext dc(app);
    dc.font = fixed;
    dc.drawable = p;
    dc.gc = gc;
    MotUtilDrawString(&dc, 5, 14, "Hi!");
    XImage* img = XGetImage(display, p, 0, 0, 60, 20, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    int inside = 0, outside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            bool ink = XGetPixel(img, x, y) == app->getPixelForIndex(2);
            // The text starts at x 5 with its baseline at y 14. Three cells of 6 pixels cover x 5
            // to 22, and ascent 11 with descent 2 covers y 3 to 15.
            bool box = x >= 5 && x < 5 + 18 && y >= 14 - 11 && y < 14 + 2;
            (box ? inside : outside) += ink;
        }
    // Without this lower bound a call that draws nothing would pass, as it leaves no ink outside
    // either.
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
    XDestroyImage(img);
    XFreeGC(display, gc);
    XFreePixmap(display, p);
    XFreeFont(display, fixed);
}

TEST_F(Application, EventLoops)
{
    // Run after Terminate returns without waiting for an event: the
    // timer would end it otherwise.
    int timedOut = 0;
    XtIntervalId guard = XtAppAddTimeOut(app->appContext, 3000, setFlag, &timedOut);
    app->Terminate();
    app->Run();
    EXPECT_EQ(timedOut, 0);
    // The timer is still pending when Run returns early, and it points at a local variable, so it
    // must not fire later.
    XtRemoveTimeOut(guard);
    app->terminateFlag = 0;

    int flag = 0;
    XtAppAddTimeOut(app->appContext, 50, setFlag, &flag);
    // Nothing but the 50 ms timer sets the flag, so a return from here shows that the loop serves
    // time-outs while it waits.
    app->ProcessEventAndWaitFor(&flag);
    EXPECT_EQ(flag, 1);
    app->ProcessEventAndWaitFor(&flag);   // already set: returns at once

    Shell shell(display);
    zqxPump(app);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = XtWindow(shell._widget);
    e.xclient.format = 32;
    e.xclient.message_type = XInternAtom(display, "ZQ_TEST", False);
    // With no event mask the server sends the events to the window's creator, which is this same
    // client.
    for (int i = 0; i < 3; ++i) XSendEvent(display, e.xclient.window, False, NoEventMask, &e);
    // The round trip brings the three events into the local queue, and False keeps them there. The
    // counts that follow use QueuedAlready, which looks at that queue without reading from the
    // connection.
    XSync(display, False);
    EXPECT_GE(XEventsQueued(display, QueuedAlready), 3);
    app->ProcessAllEventsAndReturn();
    EXPECT_EQ(XEventsQueued(display, QueuedAlready), 0);
    for (int i = 0; i < 4; ++i) app->Update(2);
}

TEST_F(Application, BusyCursorNestsAndShellListGrows)
{
    Shell a(display), b(display);
    app->addShell(&a);
    app->addShell(&b);
    app->EndWaitingCursor(nullptr);   // without a start: nothing
    EXPECT_EQ(app->waitingLevel, 0);
    // Two starts need two ends: the level goes 0, 1, 2 and back, and an end without a start must
    // not take it below 0.
    app->StartWaitingCursor(nullptr);
    app->StartWaitingCursor(nullptr);
    EXPECT_EQ(app->waitingLevel, 2);
    app->EndWaitingCursor(nullptr);
    EXPECT_EQ(app->waitingLevel, 1);
    app->EndWaitingCursor(nullptr);
    EXPECT_EQ(app->waitingLevel, 0);
    app->removeShell(&a);
    app->removeShell(&b);
    XSync(display, False);

    // Eleven of the twelve go into the list. The last stays out, to be removed as a stranger.
    std::vector<MotifComponent> shells(12);
    for (int i = 0; i < 11; ++i) app->addShell(&shells[i]);
    EXPECT_EQ(app->shellCount, 11);
    EXPECT_EQ(app->shellCapacity, 20);
    app->removeShell(&shells[3]);
    app->removeShell(&shells[11]);   // not in the list
    ASSERT_EQ(app->shellCount, 10);
    // k moves on only for components still listed, so shells[4] is expected at index 3: removal
    // closes the gap and keeps the order.
    for (int i = 0, k = 0; i < 11; ++i) {
        if (i != 3) {
            EXPECT_EQ(app->shellList[k++], &shells[i]);
        }
    }
    while (app->shellCount) app->removeShell(app->shellList[0]);
}
