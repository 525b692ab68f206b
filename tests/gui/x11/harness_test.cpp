// The X test harness itself: a real widget on the test's own Xvfb, and
// planted X errors and toolkit warnings that make a test fail.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "tests/gui/support/xharness.h"

#include <Xm/Label.h>
#include <gtest/gtest-spi.h>

namespace {
class Harness : public XTestBase {};
}  // namespace

TEST_F(Harness, LabelIsRealisedAndMapped)
{
    Widget shell = XtVaAppCreateShell("harness", "Harness", topLevelShellWidgetClass, display, nullptr);
    Widget label = XmCreateLabel(shell, (char*)"label", nullptr, 0);
    XtManageChild(label);
    XtRealizeWidget(shell);
    zqxPump(app);
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(display, XtWindow(label), &wa));
    EXPECT_EQ(wa.map_state, IsViewable);
    EXPECT_GT(wa.width, 0);
    EXPECT_EQ(std::string(DisplayString(display)), zqxServer(24)->name());
    XtDestroyWidget(shell);
}

TEST_F(Harness, PlantedXErrorFailsTheTest)
{
    XMapWindow(display, (Window)0x7FFFFFF0);
    XSync(display, False);
    EXPECT_NONFATAL_FAILURE(zqxCheckClean(), "BadWindow");
    zqxCheckClean();   // taken: nothing left for the fixture's own check
}

TEST_F(Harness, PlantedToolkitWarningFailsTheTest)
{
    XtAppWarningMsg(app->appContext, "planted", "test", "Harness", "a planted warning", nullptr, nullptr);
    EXPECT_NONFATAL_FAILURE(zqxCheckClean(), "a planted warning");
    // Motif's own warnings go the same way: an unknown resource converter value.
    Widget shell = XtVaAppCreateShell("warn", "Warn", topLevelShellWidgetClass, display, nullptr);
    XtVaCreateWidget("label", xmLabelWidgetClass, shell, XtVaTypedArg, XmNalignment, XmRString, "nowhere", 8,
                     nullptr);
    EXPECT_NONFATAL_FAILURE(zqxCheckClean(), "Xt warning");
    XtDestroyWidget(shell);
    zqxCheckClean();
}
