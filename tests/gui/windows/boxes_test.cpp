// zqv's message boxes, busy cursor, message texts and trace window inside
// one process on an Xvfb: what each box type answers for each button, what
// it shows, the boxes that show nothing; the trace window's text, its
// Start/Stop button and Save into a chosen file.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/controllers/soup.h"
#include "gui/controllers/tracectl.h"
#include "gui/controllers/winseam.h"
#include "tests/support/msgfixture.h"
#include "gui/motif/simpledialog.h"
#include "gui/windows/guiutil.h"
#include "gui/windows/zqvapp.h"
#include "messages/msgnames.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xinput.h"

#include <X11/IntrinsicP.h>
#include <Xm/FileSB.h>
#include <Xm/Label.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/PushB.h>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace {

// Drives message boxes and the trace window from inside the process, pressing buttons through
// their callbacks instead of real input. A box holds its caller until it is answered, so a timer
// is set first; it fires while the box runs, notes title, text and buttons in a shared record and
// presses one. The trace test adds a second timer that answers the file selection. One application
// object serves the tests, and the home folder passed on the first call is the one put into the
// environment.
DZqvApplication* application(const std::string& home)
{
    static DZqvApplication* app = nullptr;
    if (app) return app;
    setenv("DISPLAY", zqxServer(24)->name().c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    zqtReportsTo(home);
    static int argc = 1;
    static char name[] = "zqv";
    static char* argv[] = {name, nullptr};
    app = new DZqvApplication(&argc, argv);
    gSoup.application = app;
    return app;
}

// What the newest box showed, and the button a timer pressed in it.
struct Seen {
    // Still false after the call when no box came up.
    bool        shown = false;
    std::string title, text, buttons;
    int         press = 1;
};
Seen seen;

void collect(Widget w, std::string& text, std::string& buttons)
{
    if (!w) return;
    // Motif's push button is a subclass of its label, so it must be tested first, or button texts
    // would land in the message text. Each button text ends in a bar, as in "OK|Cancel|".
    if (XtIsSubclass(w, xmPushButtonWidgetClass)) buttons += zqxLabelText(w) + "|";
    else if (XtIsSubclass(w, xmLabelWidgetClass) && std::string(XtName(w)) != "dummywidget")
        text += zqxLabelText(w);
    if (!XtIsComposite(w)) return;
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; i++) collect(children[i], text, buttons);
}

void answerBox(XtPointer data, XtIntervalId*)
{
    auto* app = static_cast<MotifApplication*>(data);
    if (app->shellCount == 0) return;
    auto* box = dynamic_cast<MotifSimpleDialog*>(app->shellList[app->shellCount - 1]);
    // The timer may fire before the newest shell is a box with widgets. A timeout fires once, so
    // it is set again for 20 ms later.
    if (!box || !box->_widget) {
        XtAppAddTimeOut(app->appContext, 20, answerBox, app);
        return;
    }
    seen.shown = true;
    char* title = nullptr;
    if (box->shell()) XtVaGetValues(box->shell(), XmNtitle, &title, nullptr);
    seen.title = title ? title : "";
    collect(box->_widget, seen.text, seen.buttons);
    Widget button = zqxFindNamed(box->_widget, seen.press == 1 ? "button1" : "button2");
    // Runs what a click on the button would run, which lets the waiting call return with this
    // button's answer.
    if (button) XtCallCallbacks(button, XmNactivateCallback, nullptr);
}

class Boxes : public ::testing::Test {
protected:
    TempDir home;
    DZqvApplication* app = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(zqxServer(24)->ok()) << zqxServer(24)->failure();
        app = application(home.path());
    }
    // Runs call with a timer that answers the box with button press.
    template <class F> int withAnswer(int press, F call)
    {
        seen = Seen();
        seen.press = press;
        // Set before the call, because the call does not come back until the box is answered.
        // press goes into the record after the reset, which would otherwise put it back to 1.
        XtIntervalId timer = XtAppAddTimeOut(app->appContext, 50, answerBox, app);
        int result = call();
        // A call that shows nothing can return before the 50 ms are up; a timer left behind could
        // then answer the box of a later call. Once a box was answered, the timer has already
        // fired.
        if (!seen.shown) XtRemoveTimeOut(timer);
        return result;
    }
};

TEST_F(Boxes, EachTypeAnswersForItsButtonsAndEmptyTextsShowNothing)
{
    struct Case { int type; const char* text; int press; int result; bool shown; const char* buttons; };
    // Button 1 answers 1 and button 2 answers 0. With an empty text no box appears: the one-button
    // types answer 1, as their OK would, and the two-button types 0, as if declined. The unknown
    // type 5 shows nothing and answers 0.
    const Case cases[] = {
        {MB_WARNING, "The disk is full.", 1, 1, true, "OK|"},
        {MB_INFO, "The backup is done.", 1, 1, true, "OK|"},
        {MB_CONTINUE, "Go on?", 1, 1, true, "OK|Cancel|"},
        {MB_CONTINUE, "Go on?", 2, 0, true, "OK|Cancel|"},
        {MB_QUESTION, "Delete it?", 1, 1, true, "Yes|No|"},
        {MB_QUESTION, "Delete it?", 2, 0, true, "Yes|No|"},
        {5, "Not a type.", 1, 0, false, ""},
        {MB_WARNING, "", 1, 1, false, ""},
        {MB_INFO, "", 1, 1, false, ""},
        {MB_CONTINUE, "", 1, 0, false, ""},
        {MB_QUESTION, "", 1, 0, false, ""},
    };
    for (const Case& c : cases) {
        int r = withAnswer(c.press, [&] { return msgAlertBoxString(c.type, c.text); });
        EXPECT_EQ(r, c.result) << c.type << " '" << c.text << "' button " << c.press;
        EXPECT_EQ(seen.shown, c.shown) << c.type << " '" << c.text << "'";
        if (!c.shown) continue;
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.title, DGuiUtil::ciGetNLSMessage(MSG_WIN_HUB_TITLE));
        std::string shown = seen.text;
        // The label may hold the message broken into rows, so newlines are dropped before the
        // search.
        shown.erase(std::remove(shown.begin(), shown.end(), '\n'), shown.end());
        EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
    }
}

TEST_F(Boxes, LongTextsAreCutTo999Characters)
{
    std::string text(1500, 'a');
    withAnswer(1, [&] { return msgAlertBoxString(MB_INFO, text.c_str()); });
    ASSERT_TRUE(seen.shown);
    // Counts the letter in place of comparing lengths, so row breaks in the label do not matter:
    // of 1500, 999 remain.
    EXPECT_EQ(std::count(seen.text.begin(), seen.text.end(), 'a'), 999);
}

TEST_F(Boxes, TheRepositorysOwnFailuresShowAPlainErrorBox)
{
    // The two texts differ in their message number, and that decides the title: this one gives the
    // fixed word "error", the other below the warning title fetched from the messages.
    withAnswer(1, [&] { return msgAlertString("QEL0101E The message repository cannot be opened."); });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "error");
    EXPECT_EQ(seen.buttons, "OK|");
    withAnswer(1, [&] { return msgAlertString("QEL1234E Something else."); });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, DGuiUtil::ciGetNLSMessage(MSG_WIN_WARNING_TITLE));
}

TEST_F(Boxes, NumberedMessagesShowTheirTextWithInserts)
{
    withAnswer(1, [&] { return msgAlertBoxNLS(MB_WARNING, MSG_WIN_PASSWORD_TOO_LONG, 64); });
    ASSERT_TRUE(seen.shown);
    EXPECT_NE(seen.text.find("at most 64 characters"), std::string::npos) << seen.text;
}

TEST_F(Boxes, MessageTextsAndTheSharedBusyCursor)
{
    // A number without a text gives the number itself, padded to five digits between question
    // marks, so 1001 reads 01001 and the result is not null.
    EXPECT_STREQ(DGuiUtil::ciGetNLSMessage(1001), "??01001??");
    EXPECT_STREQ(DGuiUtil::ciGetNLSMessage(65000), "??65000??");
    // Texts fetched one after another stay valid together.
    const char* a = DGuiUtil::ciGetNLSMessage(MSG_WIN_HUB_BACKUP_1);
    // Both are fetched before either is compared; one buffer shared by the calls would make the
    // first text read like the second.
    const char* b = DGuiUtil::ciGetNLSMessage(MSG_WIN_HUB_BACKUP_2);
    EXPECT_STREQ(a, "Backup");
    EXPECT_STREQ(b, "Copy your files");

    // The level is not a count of users: two calls with 1 leave it at 1, a single 0 brings it to
    // 0, and another 0 keeps it there.
    DCursor::ciSpinCursor(1);
    DCursor::ciSpinCursor(1);
    EXPECT_EQ(app->waitingLevel, 1) << "nested users share one waiting cursor";
    DCursor::ciSpinCursor(0);
    EXPECT_EQ(app->waitingLevel, 0) << "the first off ends it";
    DCursor::ciSpinCursor(0);
    EXPECT_EQ(app->waitingLevel, 0);
}

// The file selection the trace window's Save opens, answered by a timer:
// the file typed into its selection field and OK, or Cancel.
std::string saveTo;
// Where the timer starts its search for the file selection; the test must set it before it presses
// Save.
Widget traceForm;

Widget findFileBox(Widget w)
{
    if (!w) return nullptr;
    // The managed test skips a file selection that is still in the tree but not on show. The
    // search takes in popup shells as well as children, since a dialog hangs under a popup shell.
    if (XtIsSubclass(w, xmFileSelectionBoxWidgetClass) && XtIsManaged(w)) return w;
    for (Cardinal i = 0; i < w->core.num_popups; i++)
        if (Widget f = findFileBox(w->core.popup_list[i])) return f;
    if (XtIsComposite(w)) {
        auto* c = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < c->composite.num_children; i++)
            if (Widget f = findFileBox(c->composite.children[i])) return f;
    }
    return nullptr;
}

void answerFileBox(XtPointer data, XtIntervalId*)
{
    auto* app = static_cast<MotifApplication*>(data);
    Widget box = findFileBox(traceForm);
    if (!box) {
        XtAppAddTimeOut(app->appContext, 20, answerFileBox, app);
        return;
    }
    // The box's own callbacks, with the record the toolkit passes them.
    XmFileSelectionBoxCallbackStruct cbs = {};
    // An empty name stands for Cancel; no value is built for it.
    if (saveTo.empty()) {
        cbs.reason = XmCR_CANCEL;
        XtCallCallbacks(box, XmNcancelCallback, &cbs);
        return;
    }
    cbs.reason = XmCR_OK;
    cbs.value = XmStringCreateLocalized(const_cast<char*>(saveTo.c_str()));
    // A failed save shows a box: answered too.
    seen = Seen();
    // This timer too must be set before the OK callbacks run: a failed save opens its box inside
    // them and waits there for an answer.
    XtAppAddTimeOut(app->appContext, 50, answerBox, app);
    XtCallCallbacks(box, XmNokCallback, &cbs);
    // The string was made here and the callbacks borrow it, so it is freed after they return.
    XmStringFree(cbs.value);
}

// Feeds a trace session through the controller's callback and follows it in the widgets: the lines
// appear joined in order, the button flips both the tracing state and its own label, and three
// saves run against the same text. The steps build on one another, since the saved file and the
// last check expect the two lines sent at the start.
TEST_F(Boxes, TraceWindowShowsTheTraceStopsAndSavesIt)
{
    DcgTraceController trace(app);
    char line1[] = "first line\n", line2[] = "second line\n";
    ASSERT_EQ(trace.cgTraceCallbackRoutine(trConsoleOpen, nullptr), 0);
    trace.cgTraceCallbackRoutine(trConsoleText, line1);
    trace.cgTraceCallbackRoutine(trConsoleText, line2);
    Widget shell = nullptr;
    // The form is found by a widget inside it and not by its index, as the application's list may
    // hold other shells.
    for (int i = 0; i < app->shellCount; i++)
        if (zqxFindNamed(app->shellList[i]->_widget, "Tracetext")) traceForm = app->shellList[i]->_widget;
    ASSERT_TRUE(traceForm);
    shell = XtParent(traceForm);
    char* title = nullptr;
    XtVaGetValues(shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, DGuiUtil::ciGetNLSMessage(MSG_WIN_TRACE_TITLE));
    Widget text = zqxFindNamed(traceForm, "Tracetext");
    // The toolkit returns a copy of the text, which the caller must free with XtFree.
    char* shown = XmTextGetString(text);
    EXPECT_STREQ(shown, "first line\nsecond line\n");
    XtFree(shown);

    Widget startStop = zqxFindNamed(traceForm, "startstopbutton");
    ASSERT_TRUE(startStop);
    EXPECT_EQ(zqxLabelText(startStop), DGuiUtil::ciGetNLSMessage(MSG_WIN_TRACE_STOP));
    XtCallCallbacks(startStop, XmNactivateCallback, nullptr);
    EXPECT_FALSE(trace.cgIsTracing());
    EXPECT_EQ(zqxLabelText(startStop), DGuiUtil::ciGetNLSMessage(MSG_WIN_TRACE_START));
    XtCallCallbacks(startStop, XmNactivateCallback, nullptr);
    EXPECT_TRUE(trace.cgIsTracing());
    EXPECT_EQ(zqxLabelText(startStop), DGuiUtil::ciGetNLSMessage(MSG_WIN_TRACE_STOP));

    Widget save = zqxFindNamed(traceForm, "savebutton");
    ASSERT_TRUE(save);
    struct Case { std::string file; bool written; bool box; };
    // One case each for a file that can be written, a folder that does not exist, which must raise
    // a box, and Cancel, which must do neither.
    const Case cases[] = {
        {home.file("kept.log"), true, false},
        {home.file("no/such/folder/kept.log"), false, true},
        {"", false, false},   // cancelled
    };
    for (const Case& c : cases) {
        saveTo = c.file;
        seen = Seen();
        XtIntervalId t = XtAppAddTimeOut(app->appContext, 50, answerFileBox, app);
        // The results are checked right after this call, so the file selection and a possible
        // error box have to be answered by timers while it runs.
        XtCallCallbacks(save, XmNactivateCallback, nullptr);
        (void)t;
        // A cancelled save has no path to look for, so that case checks just that no box appeared.
        if (!c.file.empty()) {
            EXPECT_EQ(access(c.file.c_str(), F_OK) == 0, c.written) << c.file;
        }
        EXPECT_EQ(seen.shown, c.box) << c.file;
        if (c.box) {
            EXPECT_NE(seen.text.find("error occurred while writing"), std::string::npos) << seen.text;
        }
    }
    std::string saved = zqtReadFile(home.file("kept.log"));
    EXPECT_NE(saved.find("first line"), std::string::npos) << saved;
    EXPECT_NE(saved.find("second line"), std::string::npos) << saved;
    // Read again after the three saves, so the comparison covers the written, the failed and the
    // cancelled one.
    shown = XmTextGetString(text);
    EXPECT_STREQ(shown, "first line\nsecond line\n") << "a failed save leaves the trace in the window";
    XtFree(shown);
}

}   // namespace
