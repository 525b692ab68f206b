// Radio boxes and option menus under real pointer input: a switch calls
// back once with the new index already in place, program changes call
// nothing, and a picked option is the actual one inside its callback.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/lineform.h"
#include "gui/motif/optionmenu.h"
#include "gui/motif/radiobox.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <Xm/RowColumn.h>
#include <string>
#include <vector>

namespace {

// Each test builds a ZqxHost, creates its control under host.parent() and passes a static callback
// with a log or counter as client data. It then drives the control through its setters or through
// zqxClick and compares what the callback recorded with what the getters report. The log's pointer
// to the control has to be set before the first callback, and the control is deleted while its
// host is still in scope.
class Choice : public XTestBase {};

// Asks the box for its index during the callback, so a box that called back before updating its
// index would record the old one.
struct RadioLog {
    // Filled in after construction, because the box's constructor already needs the address of the
    // log; cb uses it without a null check.
    MotifRadioBox* box = nullptr;
    std::vector<int> activeInside;   // getActiveButton at each callback
    static void cb(Widget, void* data, void*)
    {
        auto* log = static_cast<RadioLog*>(data);
        log->activeInside.push_back(log->box->getActiveButton());
    }
};

struct OptionLog {
    MotifOptionMenu* menu = nullptr;
    std::vector<std::pair<std::string, int>> picked;   // getActualOption inside the callback
    std::vector<Widget> widgets;
    static void cb(Widget w, void* data, void*)
    {
        auto* log = static_cast<OptionLog*>(data);
        // The form of getActualOption without a size gets a full MOTIF_OPTION_TEXT_SIZE buffer;
        // smaller buffers go through the form that takes a size.
        char text[MOTIF_OPTION_TEXT_SIZE];
        int id = 0;
        log->menu->getActualOption(text, &id);
        log->picked.push_back({text, id});
        log->widgets.push_back(w);
    }
};

}  // namespace

TEST_F(Choice, RadioSwitchCallsBackOnceWithTheNewIndex)
{
    ZqxHost host(app, "radio", 0, 0);
    RadioLog log;
    auto* box = new MotifRadioBox(host.parent(), "radio", RadioLog::cb, &log, 'C');
    log.box = box;
    // A box without buttons has no choice, reported as -1.
    EXPECT_EQ(box->getActiveButton(), -1);
    for (const char* t : {"Zero", "One", "Two"}) ASSERT_NE(box->addRadioButton(t, t), nullptr);
    box->setActiveButton(0);
    ASSERT_TRUE(host.show());
    EXPECT_TRUE(log.activeInside.empty()) << "the program's choice calls nothing";
    EXPECT_EQ(box->getActiveButton(), 0);

    // Going from 0 to 2 turns one toggle off and another on, yet the log must gain the single
    // entry 2: the half that switches off is not reported.
    zqxClick(app, box->buttons[2]->_widget);
    EXPECT_EQ(log.activeInside, std::vector<int>{2});
    EXPECT_EQ(box->getActiveButton(), 2);
    EXPECT_EQ((std::vector<char>{box->buttons[0]->getState(), box->buttons[1]->getState(), box->buttons[2]->getState()}),
              (std::vector<char>{0, 0, 1}));
    // The log is not cleared between clicks, so the second click appends to it and gives {2, 1}.
    zqxClick(app, box->buttons[1]->_widget);
    EXPECT_EQ(log.activeInside, (std::vector<int>{2, 1}));
    delete box;
}

TEST_F(Choice, RadioProgramChoicesAndGrowth)
{
    ZqxHost host(app, "radio", 0, 0);
    int calls = 0;
    // A lambda without captures converts to a plain callback pointer, so the counter has to travel
    // as client data.
    auto* box = new MotifRadioBox(host.parent(), "radio", [](Widget, void* d, void*) { ++*static_cast<int*>(d); },
                                  &calls, 'R');
    // XmNorientation is an unsigned char resource and XtVaGetValues writes just that size, so the
    // variable's type must match.
    unsigned char orientation = 0;
    XtVaGetValues(box->_widget, XmNorientation, &orientation, nullptr);
    EXPECT_EQ(orientation, XmHORIZONTAL);
    std::vector<MotifToggleButton*> added;
    for (int i = 0; i < 11; ++i) added.push_back(box->addRadioButton("b", ("Choice " + std::to_string(i)).c_str()));
    EXPECT_EQ(box->buttonCount, 11);
    EXPECT_EQ(box->buttonCapacity, 20);
    // Comparing pointers shows that growing the array kept every button in the order it was added.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(box->buttons[i], added[i]);
    box->setActiveButton(10);
    EXPECT_EQ(box->getActiveButton(), 10);
    // Valid indexes are 0 to 10, so 11 is the first one outside. Afterwards getActiveButton still
    // says 10 although no button is on.
    box->setActiveButton(11);   // outside: all off, the index stays
    EXPECT_EQ(box->getActiveButton(), 10);
    for (auto* b : added) EXPECT_EQ(b->getState(), 0);
    // Handles pending events first, so that a late callback would still be counted.
    zqxPump(app);
    EXPECT_EQ(calls, 0);
    delete box;
}

TEST_F(Choice, OptionPickIsTheActualOneInsideItsCallback)
{
    ZqxHost host(app, "option", 0, 0);
    auto* menu = new MotifOptionMenu(host.parent(), "option", "Mode:");
    OptionLog log;
    log.menu = menu;
    menu->setCallback(OptionLog::cb, &log);
    char text[MOTIF_OPTION_TEXT_SIZE];
    int id = 0;
    menu->getActualOption(text, &id);
    // An empty menu overwrites both outputs: id starts as 0 and must come back as -1.
    EXPECT_EQ(std::make_pair(std::string(text), id), std::make_pair(std::string(""), -1));
    menu->addOption("Files", 10);
    menu->addSeparator('S', 2);
    menu->addOption("Directories", 20);
    menu->addOption("Both", 30);
    // The first option added becomes the actual one without being set.
    menu->getActualOption(text, &id);
    EXPECT_EQ(std::make_pair(std::string(text), id), std::make_pair(std::string("Files"), 10));
    ASSERT_TRUE(host.show());

    Widget cascade = XmOptionButtonGadget(menu->_widget);
    ASSERT_NE(cascade, nullptr);
    zqxClick(app, cascade);   // posts the pull-down
    // The separator takes no place in entries: Files is 0, Directories 1 and Both 2.
    Widget pick = menu->entries[2]->button->_widget;
    // A click sent before the pull-down is up would miss the entry.
    ASSERT_TRUE(zqxWaitPosted(app, pick)) << "the pull-down did not open";
    zqxClick(app, pick);
    zqxWaitFor(app, 1000, [&] { return !log.picked.empty(); });
    // Stops the test when nothing was picked, since the next lines read element 0.
    ASSERT_EQ(log.picked.size(), 1u);
    EXPECT_EQ(log.picked[0], std::make_pair(std::string("Both"), 30));
    EXPECT_EQ(log.widgets[0], pick);
    Widget history = nullptr;
    XtVaGetValues(menu->_widget, XmNmenuHistory, &history, nullptr);
    EXPECT_EQ(history, pick);
    delete menu;
}

TEST_F(Choice, OptionSetByTheProgram)
{
    ZqxHost host(app, "option", 0, 0);
    // The cast gives the null label a definite type.
    auto* menu = new MotifOptionMenu(host.parent(), "option", (const char*)nullptr);
    int calls = 0;
    menu->setCallback([](Widget, void* d, void*) { ++*static_cast<int*>(d); }, &calls);
    // The ids run from 0 to 9 and then start again, so "Option 0" and "Option 10" both have id 0.
    for (int i = 0; i < 11; ++i) menu->addOption(("Option " + std::to_string(i)).c_str(), i % 10);
    EXPECT_EQ(menu->entryCapacity, 20);
    menu->setActualOption(0);   // two entries have it: the first is shown
    Widget history = nullptr;
    XtVaGetValues(menu->_widget, XmNmenuHistory, &history, nullptr);
    EXPECT_EQ(history, menu->entries[0]->button->_widget);
    menu->setActualOption(7);
    menu->setActualOption(99);   // no such id: nothing changes
    char text[MOTIF_OPTION_TEXT_SIZE];
    // Neither the expected id nor the -1 of an empty menu, so a call that wrote nothing would
    // show.
    int id = -5;
    menu->getActualOption(text, &id);
    EXPECT_EQ(std::make_pair(std::string(text), id), std::make_pair(std::string("Option 7"), 7));
    // Four bytes hold three characters and the terminator, so "Option 7" is cut to "Opt". The null
    // id is accepted.
    char small[4];
    menu->getActualOption(small, sizeof small, nullptr);
    EXPECT_STREQ(small, "Opt");
    menu->getActualOption(nullptr, &id);
    EXPECT_EQ(id, 7);
    // Longer than the buffer: the text is cut to leave room for the terminator.
    std::string longText(1000, 'x');
    menu->addOption(longText.c_str(), 50);
    menu->setActualOption(50);
    menu->getActualOption(text, &id);
    EXPECT_EQ(strlen(text), MOTIF_OPTION_TEXT_SIZE - 1);
    zqxPump(app);
    EXPECT_EQ(calls, 0);
    delete menu;
}
