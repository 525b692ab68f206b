// The base controller and the recording fakes the controller tests use.
#include "gui/controllers/basectl.h"
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/winseam.h"

#include <gtest/gtest.h>

TEST(BaseController, AnswersZeroAndKeepsItsSupervisor)
{
    DcgBaseController top;
    // The child keeps a plain pointer to its supervisor, so top is declared first and outlives it.
    DcgBaseController child(&top);
    EXPECT_EQ(child.cgGetSupervisor(), &top);
    EXPECT_EQ(top.cgGetSupervisor(), nullptr);
    EXPECT_EQ(child.cgListenToInforms(3002, nullptr), 0);
}

TEST(FakeWindows, RecordBoxesAndAnswerFromTheScript)
{
    // The recorded calls and scripted answers are shared by all tests of the program; without the
    // reset, index 0 below could belong to an earlier test.
    fakeReset();
    fakeAnswer("msgAlertBoxString", MB_BUTTON_SECOND);
    EXPECT_EQ(msgAlertBoxString(MB_QUESTION, "abort?"), MB_BUTTON_SECOND);
    EXPECT_EQ(msgAlertBoxString(MB_QUESTION, "again?"), MB_BUTTON_FIRST);   // script used up
    ASSERT_EQ(fakeCalls().size(), 2u);
    EXPECT_EQ(fakeCalls()[0].type, MB_QUESTION);
    EXPECT_EQ(fakeCalls()[0].text, "abort?");
}
