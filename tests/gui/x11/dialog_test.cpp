// Dialog shells on a real display without a window manager: the layout of
// the three parts, the window-manager hints as xprop reads them, the close
// request, placement without frame offsets, and the simple dialog answered
// by a real click inside its modal wait.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/dialogshell.h"
#include "gui/motif/simpledialog.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <X11/extensions/XTest.h>
#include <Xm/MwmUtil.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <cstdio>
#include <sstream>
#include <vector>

namespace {

// Each test builds a dialog, fills and arranges its form and action area where it needs them, and
// then compares widget resources, window geometry or the output of xprop with the expected state.
// Windows exist only after manage, so tests that read geometry or window properties first wait
// until the dialog is viewable. Close requests are sent as client messages, while the modal dialog
// is answered by a timer that runs inside its own wait. Dialogs made with new are deleted by the
// test itself.
class Dialog : public XTestBase {};

// Client data that counts calls; separate instances tell apart which callback ran.
struct Counter {
    int calls = 0;
    static void cb(Widget, void* d, void*) { ++static_cast<Counter*>(d)->calls; }
};

// The numbers xprop prints for a property of the window.
std::vector<unsigned long> xpropNumbers(Display* display, Window window, const char* property)
{
    // The timeout keeps a stuck xprop from blocking the test. With -notype the property's type is
    // left out, and error output is merged in so that it can be parsed or shown like the rest.
    char cmd[512];
    snprintf(cmd, sizeof cmd, "timeout 30 xprop -display '%s' -id 0x%lx -notype %s 2>&1", DisplayString(display),
             (unsigned long)window, property);
    // xprop is a separate client with its own connection, so requests still buffered here must
    // reach the server before it reads the property.
    XSync(display, False);
    std::vector<unsigned long> out;
    FILE* p = popen(cmd, "r");
    // Failure gives an empty vector; callers check the size before they index.
    if (!p) return out;
    std::string text;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) text += buf;
    pclose(p);
    // A property that is not set is printed without an equals sign and also gives an empty vector.
    size_t at = text.find('=');
    if (at == std::string::npos) return out;
    std::istringstream in(text.substr(at + 1));
    // Base 0 accepts both hexadecimal and decimal: " 0x3, 0x3c" becomes 3 and 60. An item that
    // does not start with a number makes stoul throw.
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::stoul(item, nullptr, 0));
    return out;
}

// Returns the output unparsed, which suits properties holding atom names and serves as a failure
// message.
std::string xpropText(Display* display, Window window, const char* property)
{
    char cmd[512];
    snprintf(cmd, sizeof cmd, "timeout 30 xprop -display '%s' -id 0x%lx %s 2>&1", DisplayString(display),
             (unsigned long)window, property);
    XSync(display, False);
    std::string text;
    if (FILE* p = popen(cmd, "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) text += buf;
        pclose(p);
    }
    return text;
}

// Sends the client message a window manager sends when the user picks close, since none is running
// here. With an empty event mask the server delivers it to the client that created the window.
void sendDeleteWindow(Display* display, Window window)
{
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 means the data is read as longs, so the protocol atom goes into l[0] and the time
    // into l[1].
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &ev);
}

}  // namespace

TEST_F(Dialog, EmptyActionAreaLeavesNoSeparatorAndTheWorkAreaReachesTheBottom)
{
    struct Case {
        const char* what;
        bool withButton;
    } cases[] = {{"no buttons", false}, {"one button", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* d = new MotifDialogShell(nullptr, "layout", app, 'C');
        ASSERT_NE(d->_widget, nullptr);
        d->getForm()->addSpace(40);
        d->getForm()->Arrange(-2);
        if (c.withButton) d->getActionArea()->AddButton("ok", "OK", nullptr, nullptr, 0);
        // Called in both cases: without buttons this leaves the area and the separator unmanaged,
        // which is checked below.
        d->getActionArea()->Arrange();
        d->manage();
        ASSERT_TRUE(zqxWaitViewable(app, d->_widget));
        EXPECT_TRUE(d->managed);
        ZqxGeometry form = zqxGeometry(d->_widget), work = zqxGeometry(d->getForm()->_widget);
        EXPECT_EQ(XtIsManaged(d->separatorP->_widget), c.withButton);
        EXPECT_EQ(XtIsManaged(d->getActionArea()->_widget), c.withButton);
        if (c.withButton) {
            ZqxGeometry sep = zqxGeometry(d->separatorP->_widget), area = zqxGeometry(d->getActionArea()->_widget);
            // The parts must stack without overlap: the work area ends where the separator starts,
            // the separator ends at or above the action area, and that area ends at the bottom of
            // the form.
            EXPECT_EQ(work.y + work.height, sep.y);
            EXPECT_LE(sep.y + sep.height, area.y);
            EXPECT_EQ(area.y + area.height, form.height);
        } else {
            EXPECT_EQ(work.y + work.height, form.height);
        }
        // Minimal size: 30 % of the screen.
        int minWidth = 0, minHeight = 0;
        XtVaGetValues(d->shell(), XmNminWidth, &minWidth, XmNminHeight, &minHeight, nullptr);
        // Integer arithmetic as in the shell: a width of 1024 gives 307.
        EXPECT_EQ(minWidth, WidthOfScreen(app->screen) * 30 / 100);
        EXPECT_EQ(minHeight, HeightOfScreen(app->screen) * 30 / 100);
        delete d;
        // Lets the destruction finish before the next case creates a dialog of the same name.
        zqxPump(app);
    }
}

// The hints as the window manager reads them: flags, functions, decorations.
TEST_F(Dialog, WindowManagerHintsAreTheBitSums)
{
    auto* d = new MotifDialogShell(nullptr, "hints", app, 'C');
    d->getForm()->addSpace(40);
    d->getForm()->Arrange(-2);
    Counter closed;
    d->setShellDeleteFunction(Counter::cb, &closed);
    d->setWMStyle(1, 1, 0, -1);          // handles and menu on, maximize off, minimize kept
    // Maximizing stays allowed as a function although its decoration was just switched off; the
    // two sets are independent here.
    d->setWMFunctions(-1, 0, 1, 7);      // close kept, resize off, minimize on, maximize kept
    d->manage();
    ASSERT_TRUE(zqxWaitViewable(app, d->shell()));
    // XtWindow gives no window before the shell is realized, so this has to follow the wait.
    Window w = XtWindow(d->shell());
    // The bits are listed one by one because the MWM "all" bit inverts the meaning of the bits set
    // beside it.
    const long allFunctions = MWM_FUNC_RESIZE | MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE | MWM_FUNC_CLOSE;
    const long allDecorations = MWM_DECOR_BORDER | MWM_DECOR_RESIZEH | MWM_DECOR_TITLE | MWM_DECOR_MENU
                                | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE;
    std::vector<unsigned long> hints = xpropNumbers(display, w, "_MOTIF_WM_HINTS");
    ASSERT_GE(hints.size(), 3u) << xpropText(display, w, "_MOTIF_WM_HINTS");
    // The first number says which of the following fields count. Other flags may be set too, so
    // only these two are compared.
    EXPECT_EQ(hints[0] & (MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS), (unsigned long)(MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS));
    // The function bits add up to 62; without resize (2) that leaves 60.
    EXPECT_EQ(hints[1], (unsigned long)(allFunctions & ~MWM_FUNC_RESIZE));
    // The decoration bits add up to 126; without maximize (64) that leaves 62.
    EXPECT_EQ(hints[2], (unsigned long)(allDecorations & ~MWM_DECOR_MAXIMIZE));
    EXPECT_NE(xpropText(display, w, "WM_PROTOCOLS").find("WM_DELETE_WINDOW"), std::string::npos);

    // Without a close callback the close entry goes; a fixed size drops
    // resizing, minimizing and maximizing too.
    d->setShellDeleteFunction(nullptr, nullptr);
    // Only the handles change; -1 keeps the rest, so the maximize decoration stays off from the
    // first call.
    d->setWMStyle(0, -1, -1, -1);
    zqxPump(app);
    hints = xpropNumbers(display, w, "_MOTIF_WM_HINTS");
    ASSERT_GE(hints.size(), 3u);
    // Close went with the callback and the other three with the fixed size, which leaves moving
    // alone.
    EXPECT_EQ(hints[1], (unsigned long)MWM_FUNC_MOVE);
    // 126 less 64 and 4 is 58: the minimize decoration stays although its function is gone.
    EXPECT_EQ(hints[2], (unsigned long)(allDecorations & ~(MWM_DECOR_MAXIMIZE | MWM_DECOR_RESIZEH)));
    EXPECT_TRUE(d->fixedSize);
    delete d;
}

TEST_F(Dialog, CloseRequestRunsTheCloseFunctionOrTheCloseButton)
{
    auto* d = new MotifDialogShell(nullptr, "closing", app, 'C');
    d->getForm()->addSpace(40);
    d->getForm()->Arrange(-2);
    Counter button, other, function;
    d->getActionArea()->AddButton("other", "Other", Counter::cb, &other, 0);
    // The last argument, 1 here and 0 for the other button, marks the one that answers a close
    // request when no delete function is set.
    d->getActionArea()->AddButton("close", "Close", Counter::cb, &button, 1);
    d->getActionArea()->Arrange();
    d->manage();
    ASSERT_TRUE(zqxWaitViewable(app, d->shell()));
    Window w = XtWindow(d->shell());
    sendDeleteWindow(display, w);
    // The message travels through the server, so the callback runs only once events are processed.
    zqxWaitFor(app, 1000, [&] { return button.calls > 0; });
    EXPECT_EQ(button.calls, 1);
    EXPECT_EQ(other.calls, 0);
    EXPECT_TRUE(zqxIsViewable(display, w)) << "the shell itself does nothing on a close request";

    d->setShellDeleteFunction(Counter::cb, &function);
    sendDeleteWindow(display, w);
    zqxWaitFor(app, 1000, [&] { return function.calls > 0; });
    EXPECT_EQ(function.calls, 1);
    // The delete function replaces the close button, whose count stays at 1 from the first
    // request.
    EXPECT_EQ(button.calls, 1);
    delete d;
}

TEST_F(Dialog, PlacementWithoutAWindowManagerMeasuresNoOffset)
{
    // The offset is static and shared by all dialogs, so a value left by an earlier one must not
    // enter this placement.
    MotifDialogShell::resizableOffset = {0, 0, 0};
    auto* d = new MotifDialogShell(nullptr, "placed", app, 'C');
    d->getForm()->addSpace(40);
    d->getForm()->Arrange(-2);
    d->manageAt(0, 0, 400, 300);   // asks for (1, 1)
    ASSERT_TRUE(zqxWaitViewable(app, d->shell()));
    // Being viewable does not mean the placement has settled; later configure events get time to
    // arrive.
    zqxPumpFor(app, 200);
    int x = -1, y = -1, width = 0, height = 0;
    zqxRootGeometry(d->shell(), &x, &y, &width, &height);
    EXPECT_EQ((ZqxGeometry{x, y, width, height}), (ZqxGeometry{1, 1, 400, 300}));
    EXPECT_EQ(MotifDialogShell::resizableOffset.state, 0) << "the window is where it was asked: no frame";
    delete d;
}

namespace {

// Clicks the named button of a dialog once it is on the screen, from a
// time-out inside the dialog's own wait. When it does not show in time it
// activates the fallback button instead, so that the wait ends with a wrong
// answer rather than hanging.
struct Clicker {
    MotifApplication* app;
    const char* target;
    const char* fallback;
    int rounds = 0;
    bool clicked = false;
    // Tries every 50 ms, for about 10 seconds at most, and stops after the click or the fallback.
    static void tick(XtPointer client, XtIntervalId*)
    {
        auto* c = static_cast<Clicker*>(client);
        // Searches by name from the top, because the dialog is created inside the blocking call
        // and the test has no pointer to it.
        Widget w = zqxFindNamed(c->app->toplevelWidget, c->target);
        // The order matters: only a realized widget has a window that can be asked about.
        if (w && XtIsRealized(w) && zqxIsViewable(c->app->display, XtWindow(w))) {
            int x, y, wd, ht;
            zqxRootGeometry(w, &x, &y, &wd, &ht);
            // Screen -1 is the one the pointer is on. The press and the release each carry a delay
            // of 20 ms.
            XTestFakeMotionEvent(c->app->display, -1, x + wd / 2, y + ht / 2, CurrentTime);
            XTestFakeButtonEvent(c->app->display, 1, True, 20);
            XTestFakeButtonEvent(c->app->display, 1, False, 20);
            // Flushes without waiting: this runs inside the dialog's event loop, which can handle
            // the click only after tick has returned.
            XFlush(c->app->display);
            c->clicked = true;
            return;
        }
        if (++c->rounds > 200) {
            // Calls the callbacks directly, which works even when the button never became visible.
            if (Widget f = zqxFindNamed(c->app->toplevelWidget, c->fallback))
                XtCallCallbacks(f, XmNactivateCallback, nullptr);
            return;
        }
        // An Xt time-out fires once, so each round has to register the next.
        XtAppAddTimeOut(c->app->appContext, 50, tick, c);
    }
};

}  // namespace

TEST_F(Dialog, SimpleDialogReturnsTheClickedButton)
{
    struct Case {
        const char* b1;
        const char* b2;
        const char* b3;
        const char* click;
        int answer;
    } cases[] = {
        {"Yes", "No", "Cancel", "button2", 2},
        {"Yes", "No", "Cancel", "button3", 3},
        {"OK", nullptr, nullptr, "button1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        Clicker clicker{app, c.click, "button1"};
        // Registered beforehand because the following call returns only after a button was
        // pressed.
        XtAppAddTimeOut(app->appContext, 50, Clicker::tick, &clicker);
        int answer = MotifDoSimpleDialog(app, nullptr, MotifSimpleQuestion, "Question", "Replace the file?", c.b1,
                                         c.b2, c.b3);
        // Needed besides the answer: in the last case target and fallback are both button1, so a
        // failed click would return 1 as well.
        EXPECT_TRUE(clicker.clicked);
        // Answers count the buttons from 1, which leaves 0 for a dialog that could not be
        // answered.
        EXPECT_EQ(answer, c.answer);
        zqxPump(app);
        EXPECT_EQ(zqxFindNamed(app->toplevelWidget, "Question"), nullptr) << "the dialog is gone";
    }
}

TEST_F(Dialog, SimpleDialogLayoutAndButtonsInOrder)
{
    // The second label is null, so "Cancel" is dropped and only "Replace" remains.
    auto* d = new MotifSimpleDialog(app, nullptr, MotifSimpleWarning, "Warning",
                                   "The file exists already.\nReplace it?", "Replace", nullptr, "Cancel");
    EXPECT_EQ(d->getActionArea()->getButtonCount(), 1) << "a third button only after a second";
    ASSERT_NE(d->icon, nullptr);
    Pixmap shown = 0;
    unsigned char type = 0;
    XtVaGetValues(d->icon->_widget, XmNlabelPixmap, &shown, XmNlabelType, &type, nullptr);
    EXPECT_EQ(type, XmPIXMAP);
    EXPECT_NE(shown, XmUNSPECIFIED_PIXMAP) << "the message box's warning symbol";
    Boolean isDefault = False;
    Widget def = nullptr;
    XtVaGetValues(d->_widget, XmNdefaultButton, &def, nullptr);
    // The first button becomes the default without a call to setDefaultButton by the test.
    EXPECT_EQ(def, d->getActionArea()->getButton(0)->_widget);
    (void)isDefault;
    unsigned char style = 0;
    // Already set before manage, so the dialog is modal from the moment it appears.
    XtVaGetValues(d->_widget, XmNdialogStyle, &style, nullptr);
    EXPECT_EQ(style, XmDIALOG_FULL_APPLICATION_MODAL);
    // Points to the shell's own string, so it is not freed here.
    char* title = nullptr;
    XtVaGetValues(d->shell(), XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Warning");
    d->manage();
    ASSERT_TRUE(zqxWaitViewable(app, d->shell()));
    zqxPumpFor(app, 300);   // drawn
    zqxScreenshot(display, XtWindow(d->shell()), "motif-simple-dialog");
    delete d;
}

// Nothing could answer a dialog without buttons: it is not shown and the
// call returns at once.
TEST_F(Dialog, SimpleDialogWithoutButtonsReturnsAtOnce)
{
    EXPECT_EQ(MotifDoSimpleDialog(app, nullptr, MotifSimpleError, "Nothing", "text", nullptr, nullptr, nullptr), 0);
    // Without a first label the second and third are not used either, so this dialog has no
    // buttons.
    EXPECT_EQ(MotifDoSimpleDialog(app, nullptr, MotifSimpleError, "Nothing", "text", nullptr, "No", "Cancel"), 0);
    EXPECT_EQ(zqxFindNamed(app->toplevelWidget, "Nothing"), nullptr);
    auto* d = new MotifSimpleDialog(app, nullptr, MotifSimpleError, "Empty", "text", nullptr, nullptr, nullptr);
    // The wait itself also returns 0, even when called directly on a dialog that was never
    // managed.
    EXPECT_EQ(d->WaitForButton(), 0);
    delete d;
}

TEST_F(Dialog, ActionAreaDefaultButton)
{
    auto* d = new MotifDialogShell(nullptr, "defaults", app, 'C');
    MotifDialogBoxActionArea* area = d->getActionArea();
    for (const char* t : {"One", "Two", "Three"}) ASSERT_NE(area->AddButton(t, t, nullptr, nullptr, 0), nullptr);
    area->setDefaultButton(5);   // invalid: Arrange ignores it
    area->Arrange();
    auto showsDefault = [&](int i) {
        // XmNshowAsDefault is read as a Dimension. The 9 is neither of the expected values, so an
        // unwritten result would show.
        Dimension s = 9;
        XtVaGetValues(area->getButton(i)->_widget, XmNshowAsDefault, &s, nullptr);
        return s;
    };
    Widget def = nullptr;
    XtVaGetValues(d->_widget, XmNdefaultButton, &def, nullptr);
    // An invalid index is not replaced by a fallback: no button is the default.
    EXPECT_EQ(def, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(showsDefault(i), 0) << i;
    // After Arrange a valid index takes effect at once, both in the form's resource and in the
    // button's look.
    area->setDefaultButton(1);
    XtVaGetValues(d->_widget, XmNdefaultButton, &def, nullptr);
    EXPECT_EQ(def, area->getButton(1)->_widget);
    EXPECT_EQ(showsDefault(1), 1);
    // Moving the default also has to clear the mark on the old button, or two would show it.
    area->setDefaultButton(2);
    EXPECT_EQ(showsDefault(1), 0);
    EXPECT_EQ(showsDefault(2), 1);
    // Only 0 to 2 are valid here; a bad index keeps the current default.
    area->setDefaultButton(7);
    EXPECT_EQ(area->defaultButton, 2);
    d->manage();
    ASSERT_TRUE(zqxWaitViewable(app, d->shell()));
    delete d;
}

namespace {
// XmTextFieldGetString returns an allocated copy, which is released with XtFree once it is in the
// string. XtFree accepts null.
std::string fieldText(Widget w)
{
    char* v = XmTextFieldGetString(w);
    std::string out = v ? v : "";
    XtFree(v);
    return out;
}
}  // namespace

// Copy takes the selection of the text field that owns it, paste goes to
// the field that takes input; a selection that a widget other than a text
// holds is left alone.
TEST_F(Dialog, ClipboardCopyAndPasteBetweenTextFields)
{
    auto* d = new MotifDialogShell(nullptr, "clipboard", app, 'C');
    MotifLineForm* form = d->getForm();
    Widget source = XmCreateTextField(form->_widget, (char*)"source", nullptr, 0);
    Widget target = XmCreateTextField(form->_widget, (char*)"target", nullptr, 0);
    auto* other = new MotifPushButton(form, "other", "Not a text", nullptr, nullptr);
    // The raw Motif text fields are wrapped in components, because the form's += is given
    // components to arrange.
    auto* sourceC = new MotifComponent("source");
    auto* targetC = new MotifComponent("target");
    sourceC->setWidget(source);
    targetC->setWidget(target);
    sourceC->manage();
    targetC->manage();
    *form += sourceC;
    *form += targetC;
    *form += other;
    form->Arrange(-2);
    d->manage();
    ASSERT_TRUE(zqxWaitViewable(app, target));

    XmTextFieldSetString(source, (char*)"hello world");
    zqxClick(app, source);
    // The end is exclusive, so 0 to 5 selects "hello". The click before it supplies a recent
    // server time, which the server checks when a client claims a selection.
    XmTextFieldSetSelection(source, 0, 5, XtLastTimestampProcessed(display));
    zqxPump(app);
    // DoCopy works from the owner of the primary selection, so the test makes no sense unless the
    // source field has it.
    ASSERT_EQ(XGetSelectionOwner(display, XA_PRIMARY), XtWindow(source));
    d->DoCopy();
    zqxClick(app, target);   // the destination of a paste
    d->DoPaste();
    // The text arrives through selection events after DoPaste returns, hence the wait.
    EXPECT_TRUE(zqxWaitFor(app, 2000, [&] { return fieldText(target) == "hello"; })) << fieldText(target);
    EXPECT_EQ(fieldText(source), "hello world");

    // Characters 6 to 10 are "world", so the cut leaves "hello " with its space.
    XmTextFieldSetSelection(source, 6, 11, XtLastTimestampProcessed(display));
    zqxPump(app);
    d->DoCut();
    EXPECT_TRUE(zqxWaitFor(app, 2000, [&] { return fieldText(source) == "hello "; })) << fieldText(source);

    // A button window holding the primary selection: cut and copy do nothing.
    XSetSelectionOwner(display, XA_PRIMARY, XtWindow(other->_widget), XtLastTimestampProcessed(display));
    // Lets the source field handle the loss of its selection before cut and copy are tried.
    zqxPump(app);
    ASSERT_EQ(XGetSelectionOwner(display, XA_PRIMARY), XtWindow(other->_widget));
    d->DoCut();
    d->DoCopy();
    zqxPump(app);
    EXPECT_EQ(zqxLabelText(other->_widget), "Not a text");
    delete d;
}
