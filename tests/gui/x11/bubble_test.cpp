// Bubble help under a real pointer: shown after its delay below the middle
// of its component, not shown when the pointer leaves first, ignored while
// switched off, and gone with its dialog.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/bubble.h"
#include "gui/motif/dialogshell.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <chrono>

namespace {

// Moves a real pointer over the buttons of a dialog and checks when the help bubble's window is
// viewable. SetUp builds a dialog with two buttons and leaves the pointer on the one called other,
// so that a later move to button is a true entry. The tests register a text with addToBubble, move
// the pointer, pump events so that timers and crossings are handled, and then ask bubbleShown.
// TearDown deletes the dialog, so a test that deletes it earlier has to clear the member.
class Bubble : public XTestBase {
protected:
    MotifDialogShell* dialog = nullptr;
    MotifPushButton* button = nullptr;
    MotifPushButton* other = nullptr;

    void SetUp() override
    {
        XTestBase::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so it must be checked here
        // before app is used.
        if (HasFatalFailure()) return;
        dialog = new MotifDialogShell(nullptr, "bubbles", app, 'R');
        MotifLineForm* form = dialog->getForm();
        button = new MotifPushButton(form, "helped", "With help", nullptr, nullptr);
        other = new MotifPushButton(form, "plain", "Without", nullptr, nullptr);
        *form += button;
        *form += other;
        form->Arrange(-2);
        dialog->manageAt(50, 50, 400, 300);
        ASSERT_TRUE(zqxWaitViewable(app, button->_widget));
        zqxMoveTo(app, other->_widget);
    }
    void TearDown() override
    {
        delete dialog;
        zqxPump(app);
        XTestBase::TearDown();
    }
    bool bubbleShown(MotifBubbleElement* e)
    {
        // The order matters: an unrealized shell has no window to ask the server about.
        return e->bubbleShell && XtIsRealized(e->bubbleShell) && zqxIsViewable(display, XtWindow(e->bubbleShell));
    }
};

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace

TEST_F(Bubble, ShownAfterItsDelayBelowTheMiddle)
{
    MotifBubbleElement* e = dialog->addToBubble(button, "Starts the backup");
    ASSERT_NE(e, nullptr);
    // Taken before the move, so slowness in the move can only lengthen the measured time and never
    // fail the lower bound.
    Clock::time_point entered = Clock::now();
    zqxMoveTo(app, button->_widget);
    zqxPumpFor(app, 400);
    EXPECT_FALSE(bubbleShown(e)) << "shown before its delay";
    ASSERT_TRUE(zqxWaitFor(app, 3000, [&] { return bubbleShown(e); })) << "the bubble never showed";
    EXPECT_GE(msSince(entered), (long)MotifBubbleElement::DELAY_MS);
    EXPECT_TRUE(e->shown);

    int bx, by, bw, bh, x, y, w, h;
    zqxRootGeometry(button->_widget, &bx, &by, &bw, &bh);
    zqxRootGeometry(e->bubbleShell, &x, &y, &w, &h);
    // The bubble's left edge is at the button's middle and its top at the button's lower edge: a
    // button at 100, 200 of size 80 x 30 puts it at 140, 230.
    EXPECT_EQ(x, bx + bw / 2);
    EXPECT_EQ(y, by + bh);
    EXPECT_GT(w, 0);
    zqxScreenshot(display, RootWindowOfScreen(app->screen), "motif-bubble-help");

    zqxMoveTo(app, other->_widget);   // leaving hides it
    EXPECT_TRUE(zqxWaitFor(app, 1000, [&] { return !bubbleShown(e); }));
    EXPECT_FALSE(e->shown);
}

TEST_F(Bubble, NotShownWhenThePointerLeavesFirstOrWhileSwitchedOff)
{
    MotifBubbleElement* e = dialog->addToBubble(button, "Starts the backup");
    ASSERT_NE(e, nullptr);
    zqxMoveTo(app, button->_widget);
    zqxPumpFor(app, 300);
    zqxMoveTo(app, other->_widget);
    // Long enough for a timer that survived the leave to show its bubble.
    zqxPumpFor(app, 1200);
    EXPECT_FALSE(bubbleShown(e));
    EXPECT_FALSE(e->timerActive);

    dialog->disableBubbleHelp();
    zqxMoveTo(app, button->_widget);
    zqxPumpFor(app, 1200);
    EXPECT_FALSE(bubbleShown(e));
    dialog->enableBubbleHelp();
    // The pointer already rests on the button when help is switched on again. Leaving and coming
    // back gives a new entry to start from.
    zqxMoveTo(app, other->_widget);
    zqxMoveTo(app, button->_widget);
    EXPECT_TRUE(zqxWaitFor(app, 3000, [&] { return bubbleShown(e); }));

    dialog->removeFromBubble(button);   // the shown bubble goes with its element
    zqxPump(app);
    EXPECT_EQ(dialog->activeBubble, nullptr);
    EXPECT_EQ(zqxFindNamed(app->toplevelWidget, "menushell"), nullptr);
}

// A bubble shown when its dialog is deleted (a button of a modal dialog
// clicked after hovering) goes with the dialog.
TEST_F(Bubble, GoneAfterItsDialogIsDeleted)
{
    MotifBubbleElement* first = dialog->addToBubble(button, "first");
    MotifBubbleElement* second = dialog->addToBubble(other, "second");
    ASSERT_TRUE(first && second);
    zqxMoveTo(app, button->_widget);
    ASSERT_TRUE(zqxWaitFor(app, 3000, [&] { return bubbleShown(first); }));
    zqxMoveTo(app, other->_widget);
    ASSERT_TRUE(zqxWaitFor(app, 3000, [&] { return bubbleShown(second); }));
    EXPECT_FALSE(bubbleShown(first));
    // Read now, because the shell is expected to be destroyed with the dialog.
    Window shown = XtWindow(second->bubbleShell);
    delete dialog;
    // Keeps TearDown from deleting the dialog a second time.
    dialog = nullptr;
    zqxPumpFor(app, 1000);
    EXPECT_EQ(zqxFindNamed(app->toplevelWidget, "menushell"), nullptr);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    // Asks the server too: a widget missing from the tree does not prove that its window is gone.
    ASSERT_TRUE(XQueryTree(display, RootWindowOfScreen(app->screen), &root, &parent, &children, &count));
    bool stillThere = false;
    for (unsigned int i = 0; i < count; ++i) stillThere |= children[i] == shown;
    if (children) XFree(children);
    EXPECT_FALSE(stillThere) << "the bubble's window outlived its dialog";
}
