// File selection under real input: a path typed into the modal dialog and
// OK, Cancel, the window manager's close, long paths against the caller's
// buffer, and the file name form with its selection button.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/filebutton.h"
#include "gui/motif/filesel.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"
#include "tests/gui/support/xtype.h"
#include "tests/support/testsupport.h"

#include <X11/Xatom.h>
#include <Xm/FileSB.h>
#include <Xm/MwmUtil.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <string>

namespace {

// Drives modal dialogs from inside their own event loop. A case arms a DialogScript and then makes
// the call that blocks; the script's timers fire while that call waits, look the box up by name
// below root and work it with keys and clicks. The outcome comes back as the call's result and the
// caller's buffer, while the script's flags tell how the dialog ended. Arming has to come before
// the blocking call, since nothing after that call runs until the dialog is closed. The settings
// case builds the dialog object directly and needs no script.
class FileSelection : public XTestBase {};

constexpr const char* DIALOG = "MotifFileSelectionDialog";

// Runs body from the toolkit's loop once the modal dialog is up, while the
// code under test waits in its nested loop. A late timer cancels a dialog
// the body left open, so a failing case ends instead of hanging.
struct DialogScript {
    MotifApplication* app;
    // The lookup covers this widget's tree: the host's shell for dialogs opened by run(), the
    // application's top widget for the one the form's button opens.
    Widget root;
    std::function<void(Widget box)> body;
    std::function<void(Widget box)> then;   // later, from the loop again; null: none
    bool ran = false;
    bool closedEarly = false;               // gone before then could run
    // Set when the late timer found a dialog and cancelled it.
    bool rescued = false;
    // Nonzero while the timer is pending; cancel() zeroes it so that the destructor doesn't remove
    // a timer that has already fired.
    XtIntervalId rescue = 0;

    static void start(XtPointer client, XtIntervalId*)
    {
        auto* s = static_cast<DialogScript*>(client);
        Widget box = nullptr;
        // Being managed is not enough: X refuses the focus to a window that is not viewable. The
        // order of the tests matters too, as box must be found before its state and window are
        // asked for.
        zqxWaitFor(s->app, 10000, [&] {
            box = zqxFindNamed(s->root, DIALOG);
            return box && XtIsManaged(box) && zqxIsViewable(s->app->display, XtWindow(box));
        });
        // Tells that the start timer got past its wait, not that a box was found; the body runs
        // only with a box.
        s->ran = true;
        if (box) s->body(box);
        // A fresh timer instead of a direct call lets the loop first act on what the body did. If
        // its OK closed the dialog, later() finds no box and sets closedEarly.
        if (s->then) XtAppAddTimeOut(s->app->appContext, 300, later, s);
    }
    static void later(XtPointer client, XtIntervalId*)
    {
        auto* s = static_cast<DialogScript*>(client);
        Widget box = zqxFindNamed(s->root, DIALOG);
        if (!box) s->closedEarly = true;
        else s->then(box);
    }
    static void cancel(XtPointer client, XtIntervalId*)
    {
        auto* s = static_cast<DialogScript*>(client);
        s->rescue = 0;
        Widget box = zqxFindNamed(s->root, DIALOG);
        if (!box) return;
        s->rescued = true;
        XmPushButtonCallbackStruct cbs{};
        cbs.reason = XmCR_ACTIVATE;
        // Calls the Cancel button's callbacks directly, so the rescue depends on neither focus nor
        // pointer events.
        XtCallCallbacks(XmFileSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON), XmNactivateCallback, &cbs);
    }
    // Only queues the timers, in milliseconds; they fire once an event loop runs. Both get this
    // object's address, so it must not be moved or copied after arming.
    void arm()
    {
        XtAppAddTimeOut(app->appContext, 20, start, this);
        rescue = XtAppAddTimeOut(app->appContext, 40000, cancel, this);
    }
    ~DialogScript()
    {
        // Normally the dialog ends long before 40 seconds, and the pending timer would otherwise
        // call back into a destroyed object.
        if (rescue) XtRemoveTimeOut(rescue);
    }
};

// Empties the selection field by the program, then types text into it.
void typeSelection(MotifApplication* app, Widget box, const std::string& text)
{
    Widget field = XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT);
    // Typed keys are inserted into the text already there, so a start name left in the field would
    // mix with the new path.
    XmTextSetString(field, (char*)"");
    zqxFocus(app, field);
    zqxType(app, text);
}

std::string fieldText(Widget box)
{
    char* s = XmTextGetString(XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT));
    std::string out = s ? s : "";
    // XmTextGetString hands over an allocated copy that the caller frees; XtFree accepts null.
    XtFree(s);
    return out;
}

void clickButton(MotifApplication* app, Widget box, unsigned char which)
{
    zqxClick(app, XmFileSelectionBoxGetChild(box, which));
}

// Blocks until the dialog ends. The cases expect 1 for OK, even with nothing selected, and 0 for
// Cancel or a window close. The size counts the terminator.
int run(MotifApplication* app, ZqxHost& host, char* buffer, int size, char mode = MOTIF_SELECT_DEFAULT)
{
    return MotifFileSelectionDialog::DoFileSelection(host.parent(), app, buffer, size, mode, "Choose", "Filter",
                                                     "Folders", "Files", "Selection", "OK", "Filter", "Cancel");
}

}  // namespace

TEST_F(FileSelection, TypedPathOkAndCancel)
{
    TempDir dir;
    ZqxHost host(app, "filesel", 200, 100);
    ASSERT_TRUE(host.show());
    struct Case {
        const char* what;
        std::string start;      // in the caller's buffer
        std::string typed;      // typed into the selection field
        unsigned char button;   // pressed
        int result;
        std::string chosen;
    };
    const std::string path = dir.path() + "/chosen_file.txt";
    const Case cases[] = {
        {"typed, OK", "", path, XmDIALOG_OK_BUTTON, 1, path},
        {"typed over a start name, OK", dir.path() + "/old", path, XmDIALOG_OK_BUTTON, 1, path},
        {"Cancel empties the buffer", dir.path() + "/old", path, XmDIALOG_CANCEL_BUTTON, 0, ""},
        {"OK without a selection", "", "", XmDIALOG_OK_BUTTON, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[500];
        snprintf(buffer, sizeof buffer, "%s", c.start.c_str());
        DialogScript s{app, host.shell(), [&](Widget box) {
                           // With no start name the field's first content is left unchecked,
                           // because Motif may show its directory there.
                           if (!c.start.empty()) {
                               EXPECT_EQ(fieldText(box), c.start);
                           }
                           typeSelection(app, box, c.typed);
                           EXPECT_EQ(fieldText(box), c.typed);
                           clickButton(app, box, c.button);
                       },
                       nullptr};
        s.arm();
        EXPECT_EQ(run(app, host, buffer, sizeof buffer), c.result);
        EXPECT_TRUE(s.ran);
        // A rescue also ends the dialog through Cancel, so in the Cancel row 0 and an empty buffer
        // alone would not prove that the click worked.
        EXPECT_FALSE(s.rescued);
        EXPECT_EQ(std::string(buffer), c.chosen);
        // The dialog is gone with its shell.
        EXPECT_EQ(zqxFindNamed(host.shell(), DIALOG), nullptr);
    }
}

// A typed path longer than the caller's buffer is refused at OK: the dialog
// stays open, nothing past the buffer is written, and a path that fits is
// taken whole.
TEST_F(FileSelection, LongPathsStayInTheBuffer)
{
    ZqxHost host(app, "longpath", 200, 100);
    ASSERT_TRUE(host.show());
    // One slash and 498 letters plus the terminator fill the 500 bytes exactly, the longest path
    // that fits; tooLong has 600 characters.
    const std::string fits = "/" + std::string(498, 'a');    // 499 characters
    const std::string tooLong = "/" + std::string(599, 'b');
    // Char arrays need no padding between them, so the first byte written past buffer lands in
    // guard and changes a 'G'.
    struct Guarded {
        char buffer[500];
        char guard[64];
    } g;
    memset(&g, 'G', sizeof g);
    g.buffer[0] = '\0';
    // The too long choice is confirmed; once the loop has run again the
    // dialog must still be open for the second choice.
    DialogScript s{app, host.shell(),
                   [&](Widget box) {
                       typeSelection(app, box, tooLong);
                       // Shows that the field itself holds all 600 characters, so the length is
                       // judged at OK and not cut while typing.
                       EXPECT_EQ(fieldText(box).size(), tooLong.size());
                       clickButton(app, box, XmDIALOG_OK_BUTTON);
                   },
                   [&](Widget box) {
                       typeSelection(app, box, fits);
                       clickButton(app, box, XmDIALOG_OK_BUTTON);
                   }};
    s.arm();
    EXPECT_EQ(run(app, host, g.buffer, sizeof g.buffer), 1);
    EXPECT_FALSE(s.closedEarly);
    EXPECT_FALSE(s.rescued);
    EXPECT_EQ(std::string(g.buffer), fits);
    EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(sizeof g.guard, 'G'));

    // Refused, then cancelled: the buffer is empty and the guard untouched.
    memset(&g, 'G', sizeof g);
    g.buffer[0] = '\0';
    DialogScript t{app, host.shell(),
                   [&](Widget box) {
                       typeSelection(app, box, tooLong);
                       clickButton(app, box, XmDIALOG_OK_BUTTON);
                   },
                   [&](Widget box) { clickButton(app, box, XmDIALOG_CANCEL_BUTTON); }};
    t.arm();
    EXPECT_EQ(run(app, host, g.buffer, sizeof g.buffer), 0);
    // Proves that the refused OK left the dialog open, so the 0 above comes from the second step.
    EXPECT_FALSE(t.closedEarly);
    EXPECT_STREQ(g.buffer, "");
    EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(sizeof g.guard, 'G'));
}

// The window manager's close ends the modal loop as Cancel does.
TEST_F(FileSelection, WindowCloseCancels)
{
    ZqxHost host(app, "wmclose", 200, 100);
    ASSERT_TRUE(host.show());
    // Starts non-empty so that the empty buffer at the end shows the close cleared it.
    char buffer[500] = "/tmp/name";
    DialogScript s{app, host.shell(), [&](Widget box) {
                       Widget shell = XtParent(box);
                       XEvent e{};
                       // The message a window manager sends for a close: format 32,
                       // WM_DELETE_WINDOW first, then a time. With no event mask, XSendEvent
                       // delivers it to the client that created the window.
                       e.xclient.type = ClientMessage;
                       e.xclient.window = XtWindow(shell);
                       e.xclient.message_type = XInternAtom(app->display, "WM_PROTOCOLS", False);
                       e.xclient.format = 32;
                       e.xclient.data.l[0] = (long)XInternAtom(app->display, "WM_DELETE_WINDOW", False);
                       e.xclient.data.l[1] = CurrentTime;
                       XSendEvent(app->display, XtWindow(shell), False, NoEventMask, &e);
                       zqxPump(app);
                   },
                   nullptr};
    s.arm();
    EXPECT_EQ(run(app, host, buffer, sizeof buffer), 0);
    EXPECT_FALSE(s.rescued);
    EXPECT_STREQ(buffer, "");
}

TEST_F(FileSelection, DialogSettings)
{
    TempDir dir;
    // The selection set below names this directory, which has to exist for the box to move into
    // it.
    ASSERT_EQ(mkdir(dir.file("x").c_str(), 0755), 0);
    ZqxHost host(app, "settings", 200, 100);
    ASSERT_TRUE(host.show());
    struct Case { char mode; unsigned char mask; };
    const Case modes[] = {{MOTIF_SELECT_DEFAULT, XmFILE_REGULAR}, {MOTIF_SELECT_REGULAR, XmFILE_REGULAR},
                          {MOTIF_SELECT_DIRECTORY, XmFILE_DIRECTORY}};
    for (const Case& c : modes) {
        auto* d = new MotifFileSelectionDialog(host.parent(), nullptr, nullptr, nullptr, nullptr, c.mode, "Filter",
                                               "Folders", "Files", "Selection", "Take", "Filter", "Drop");
        unsigned char mask = 0;
        XtVaGetValues(d->_widget, XmNfileTypeMask, &mask, nullptr);
        // The cast prints the mode as a number; a plain char would print as a character.
        EXPECT_EQ(mask, c.mask) << (int)c.mode;
        EXPECT_FALSE(XtIsManaged(XmFileSelectionBoxGetChild(d->_widget, XmDIALOG_HELP_BUTTON)));
        EXPECT_EQ(zqxLabelText(XmFileSelectionBoxGetChild(d->_widget, XmDIALOG_OK_BUTTON)), "Take");
        int decorations = 0;
        XtVaGetValues(XtParent(d->_widget), XmNmwmDecorations, &decorations, nullptr);
        // MWM_DECOR_ALL must be clear as well: when it is set, the other bits name decorations to
        // leave out instead of ones to show.
        EXPECT_EQ(decorations & (MWM_DECOR_ALL | MWM_DECOR_MENU | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE), 0);
        EXPECT_NE(decorations & MWM_DECOR_RESIZEH, 0);

        d->setSelection((dir.path() + "/x/").c_str());
        EXPECT_EQ(fieldText(d->_widget), dir.path() + "/x/");
        XmString ds = nullptr;
        XtVaGetValues(d->_widget, XmNdirectory, &ds, nullptr);
        char* dirText = nullptr;
        XmStringGetLtoR(ds, (char*)XmFONTLIST_DEFAULT_TAG, &dirText);
        std::string shownDir = dirText ? dirText : "";
        XtFree(dirText);
        XmStringFree(ds);
        // Compares only the path plus the two characters "/x", so a trailing slash makes no
        // difference: for "/tmp/ab" the first 7 + 2 = 9 characters, "/tmp/ab/x".
        EXPECT_EQ(shownDir.substr(0, dir.path().size() + 2), dir.path() + "/x");

        char small[5] = "zzzz";
        // setSelection filled the field, but nothing was confirmed with OK, so the result is
        // empty; the "zzzz" before it shows that the call wrote to the buffer.
        d->getSelection(small, 5);   // none yet
        EXPECT_STREQ(small, "");
        // Fetched before the delete, since d can't be read afterwards; the test destroys the shell
        // itself.
        Widget shell = XtParent(d->_widget);
        delete d;
        XtDestroyWidget(shell);
    }
}

TEST_F(FileSelection, FileNameFormKeepsAtMost499Characters)
{
    ZqxHost host(app, "fileform", 0, 0);
    auto* f = new MotifFileWithSelectionButton(host.parent(), "file", app, "", MOTIF_SELECT_DEFAULT, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0);
    ASSERT_TRUE(host.show());
    EXPECT_EQ(zqxLabelText(f->fileNameLabel->_widget), " ");
    const std::string long600(600, 'n');
    f->setFilename(long600.c_str());
    EXPECT_EQ(std::string(f->getFilename(nullptr, 0)), long600.substr(0, 499));
    EXPECT_EQ(zqxLabelText(f->fileNameLabel->_widget), long600.substr(0, 499));
    char buf[8];
    // Eight bytes hold seven characters and the terminator.
    EXPECT_STREQ(f->getFilename(buf, 8), "nnnnnnn");
    f->setFilename(nullptr);
    // A null name leaves the old one in place, still 499 long, whereas the empty string below
    // clears it and the label goes back to a single blank.
    EXPECT_EQ(strlen(f->fileName), 499u);
    f->setFilename("");
    EXPECT_EQ(zqxLabelText(f->fileNameLabel->_widget), " ");

    // The button runs the dialog; OK takes the typed name.
    TempDir dir;
    const std::string path = dir.path() + "/picked";
    DialogScript s{app, app->toplevelWidget, [&](Widget box) {
                       typeSelection(app, box, path);
                       clickButton(app, box, XmDIALOG_OK_BUTTON);
                   },
                   nullptr};
    s.arm();
    // The checks that follow count on the dialog having ended by the time the click returns, so
    // the script must already be armed here.
    zqxClick(app, f->selectionButton->_widget);
    EXPECT_TRUE(s.ran);
    EXPECT_FALSE(s.rescued);
    EXPECT_EQ(std::string(f->fileName), path);
    EXPECT_EQ(zqxLabelText(f->fileNameLabel->_widget), path);
    delete f;
}
