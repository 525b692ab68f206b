// Menus, lists and popup menus under real input: an entry picked with the
// pointer and by its mnemonic reports its id to its own callback and then to
// the menu's, a list pick reports its 0-based position, and a popup pick its
// button's index.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/lineform.h"
#include "gui/motif/list.h"
#include "gui/motif/menu.h"
#include "gui/motif/popupmenu.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <X11/keysym.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>
#include <string>
#include <vector>

namespace {

// Builds menus, a list and a popup, sends them pointer and key input, and checks what their
// callbacks recorded. Callbacks run only while events are processed, so after a pick the tests
// wait until the record is filled, or a second has passed, before comparing. A record is handed
// over as client data and must outlive the component that points to it. The id or position arrives
// as a pointer to int in the call data. Indicators and array growth are checked without showing
// anything.
class Menu : public XTestBase {};

// Who was called, in order, with the id (or index) the call data points to.
struct CallLog {
    std::vector<std::pair<std::string, int>> calls;
    // Static, so that it fits a plain function pointer; the log comes in through data. The int is
    // copied during the call, so nothing depends on the pointer afterwards.
    static void entry(Widget, void* data, void* call)
    {
        static_cast<CallLog*>(data)->calls.push_back({"entry", *static_cast<int*>(call)});
    }
    static void menu(Widget, void* data, void* call)
    {
        static_cast<CallLog*>(data)->calls.push_back({"menu", *static_cast<int*>(call)});
    }
};

using Calls = std::vector<std::pair<std::string, int>>;

// XmNmnemonic is a KeySym, and the variable has to match, since XtVaGetValues writes through the
// pointer at the resource's size.
KeySym mnemonicOf(Widget w)
{
    KeySym k = NoSymbol;
    XtVaGetValues(w, XmNmnemonic, &k, nullptr);
    return k;
}

}  // namespace

TEST_F(Menu, EntryPickedByPointerAndByMnemonic)
{
    ZqxHost host(app, "menus", 300, 200);
    auto* menu = new MotifMenu(host.parent(), "bar");
    CallLog log;
    menu->setCallback(CallLog::menu, &log);
    // A pull-down has to come before the entries: AddMenuEntry returns null while there is none.
    Widget file = menu->AddMenuPulldown("&File", "file");
    ASSERT_NE(file, nullptr);
    MotifMenuEntry* open = menu->AddMenuEntry("&Open", 5, CallLog::entry, &log, "open");
    menu->AddSeparator();
    // The mnemonic is the letter after the '&', here the v in the middle. This entry has no
    // callback of its own, so only the menu's can report it.
    MotifMenuEntry* quiet = menu->AddMenuEntry("Sa&ve", 6, nullptr, nullptr, "save");
    ASSERT_TRUE(open && quiet);
    Widget help = menu->AddHelpMenuPulldown("&Help", "help");

    // The title loses its '&' and gets no blank; an entry gets one.
    EXPECT_EQ(zqxLabelText(file), "File");
    EXPECT_EQ(zqxLabelText(open->widget), "Open ");
    EXPECT_EQ(zqxLabelText(quiet->widget), "Save ");
    EXPECT_EQ(mnemonicOf(file), XStringToKeysym("F"));
    EXPECT_EQ(mnemonicOf(open->widget), XStringToKeysym("O"));
    EXPECT_EQ(mnemonicOf(quiet->widget), XStringToKeysym("v"));
    Widget helpWidget = nullptr;
    XtVaGetValues(menu->menuBar, XmNmenuHelpWidget, &helpWidget, nullptr);
    EXPECT_EQ(helpWidget, help);
    // An id of -1 stands for the bar itself, and an id that no entry has gives null.
    EXPECT_EQ(menu->getWidget(-1), menu->menuBar);
    EXPECT_EQ(menu->getWidget(6), quiet->widget);
    EXPECT_EQ(menu->getWidget(99), nullptr);
    ASSERT_TRUE(host.show());

    // The entry can be clicked only once its pull-down is up, hence the wait between the two
    // clicks.
    zqxClick(app, file);
    ASSERT_TRUE(zqxWaitPosted(app, open->widget)) << "the pull-down did not open";
    zqxClick(app, open->widget);
    zqxWaitFor(app, 1000, [&] { return log.calls.size() >= 2; });
    EXPECT_EQ(log.calls, (Calls{{"entry", 5}, {"menu", 5}}));
    EXPECT_EQ(menu->lastActivatedId, 5);

    // Alt and the title's letter open the pull-down, the entry's letter picks it.
    log.calls.clear();
    // The pointer is taken away first so that the keys alone do the picking, and the focus is set
    // so that they reach the menu bar.
    zqxMoveToRoot(app, 1000, 900);
    zqxFocus(app, menu->menuBar);
    zqxKey(app, XK_f, XK_Alt_L);
    ASSERT_TRUE(zqxWaitPosted(app, quiet->widget)) << "the mnemonic did not open the pull-down";
    // Inside an open pull-down the letter works without Alt.
    zqxKey(app, XK_v);
    zqxWaitFor(app, 1000, [&] { return !log.calls.empty(); });
    EXPECT_EQ(log.calls, (Calls{{"menu", 6}})) << "an entry without a callback still reaches the menu's";
    delete menu;
}

TEST_F(Menu, EntryIndicators)
{
    ZqxHost host(app, "indicators", 0, 0);
    auto* menu = new MotifMenu(host.parent(), nullptr);
    EXPECT_STREQ(XtName(menu->_widget), "MotifMenu");
    EXPECT_EQ(menu->AddMenuEntry("early", 1, nullptr, nullptr, "early"), nullptr) << "no pull-down yet";
    menu->AddMenuPulldown("View", "view");
    MotifMenuEntry* e = menu->AddMenuEntry("Details", 1, nullptr, nullptr, "details");
    ASSERT_NE(e, nullptr);
    // The start value 0xff is not XmINDICATOR_NONE, so a read that wrote nothing could not pass
    // for a hidden indicator.
    auto indicator = [&] {
        unsigned char on = 0xff;
        XtVaGetValues(e->widget, XmNindicatorOn, &on, nullptr);
        return on;
    };
    EXPECT_EQ(indicator(), XmINDICATOR_NONE);
    e->setIndicatorState(0);   // hidden: nothing changes
    // While the indicator is hidden, the toggle underneath keeps its 1 but getIndicatorState
    // reports 0. Showing the indicator below brings that 1 back into view.
    EXPECT_EQ(e->component->getState(), 1);
    EXPECT_EQ(e->getIndicatorState(), 0);
    e->EnableIndicator(1);     // entries are made on: the indicator shows set
    EXPECT_NE(indicator(), XmINDICATOR_NONE);
    EXPECT_EQ(e->getIndicatorState(), 1);
    e->setIndicatorState(0);
    EXPECT_EQ(e->getIndicatorState(), 0);
    e->EnableIndicator(0);
    EXPECT_EQ(indicator(), XmINDICATOR_NONE);
    // The second argument asks for the set state: the toggle was cleared above, yet it reads 1
    // again.
    e->EnableIndicator(1, 1);
    EXPECT_EQ(e->getIndicatorState(), 1);
    e->DisableItem();
    EXPECT_FALSE(XtIsSensitive(e->widget));
    e->EnableItem();
    EXPECT_TRUE(XtIsSensitive(e->widget));

    // Past ten entries the array grows and keeps them all.
    std::vector<MotifMenuEntry*> added{e};
    // With e already in place these ten make eleven entries, one more than the first ten places
    // hold.
    for (int i = 2; i <= 11; ++i) added.push_back(menu->AddMenuEntry("more", i, nullptr, nullptr, "more"));
    EXPECT_EQ(menu->entryCapacity, 20);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(menu->entries[i], added[i]);
    delete menu;
}

TEST_F(Menu, ListPickReportsItsPosition)
{
    ZqxHost host(app, "list", 0, 0);
    auto* list = new MotifList(host.parent(), "list");
    std::vector<int> picked;
    list->setCallback([](Widget, void* d, void* call) { static_cast<std::vector<int>*>(d)->push_back(*(int*)call); },
                      &picked);
    // The list goes from one, two, four to one, two, three, four; then zero goes in front and five
    // at the end. That makes six items, the last of them at position 5, where changeItem renames
    // it.
    for (const char* t : {"one", "two", "four"}) list->addItem(t);
    list->addItem(2, "three");
    list->addItem(0, "zero");
    list->addItem(99, "five");   // past the end: appended
    list->changeItem(5, "last");
    list->deleteItem(17);        // outside: nothing
    int count = 0;
    XtVaGetValues(list->getListWidget(), XmNitemCount, &count, nullptr);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(list->getSelected(), -1);
    ASSERT_TRUE(host.show());

    // The third item, "two", by the pointer.
    int x, y, w, h;
    zqxRootGeometry(list->getListWidget(), &x, &y, &w, &h);
    Dimension border = 0, highlight = 0, margin = 0;
    XtVaGetValues(list->getListWidget(), XmNshadowThickness, &border, XmNhighlightThickness, &highlight,
                  XmNlistMarginHeight, &margin, nullptr);
    // The rows lie inside the shadow, highlight and margin, which take their space at the top and
    // again at the bottom.
    int inner = h - 2 * (border + highlight + margin);
    int visible = 0;
    XtVaGetValues(list->getListWidget(), XmNvisibleItemCount, &visible, nullptr);
    // Five of the six items are visible, and the list has not been scrolled, so row 2 on the
    // screen is item 2. The assertion also keeps the division below from meeting a zero.
    ASSERT_EQ(visible, 5);
    int row = inner / visible;
    // Aims at the middle of the third row: with rows of 17 pixels that is 34 + 8 = 42 below the
    // top of the first.
    zqxMoveToRoot(app, x + w / 2, y + border + highlight + margin + row * 2 + row / 2);
    zqxButton(app, 1, true);
    zqxButton(app, 1, false);
    zqxWaitFor(app, 1000, [&] { return !picked.empty(); });
    // Motif itself counts list positions from 1; the callback reports them from 0, so the third
    // item is 2.
    EXPECT_EQ(picked, std::vector<int>{2});
    EXPECT_EQ(list->getSelected(), 2);
    list->deleteItem(0);
    list->deleteAll();
    XtVaGetValues(list->getListWidget(), XmNitemCount, &count, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list->getSelected(), -1);
    delete list;
}

namespace {
// Client data for both the press handler and the popup's callback, so it has to stay alive as long
// as either can run.
struct PopupCase {
    MotifPopupMenu* popup = nullptr;
    std::vector<int> picked;
    static void onPress(Widget, XtPointer client, XEvent* event, Boolean*)
    {
        auto* c = static_cast<PopupCase*>(client);
        // ButtonPressMask delivers presses of every button, so the third is picked out here.
        if (event->xbutton.button == Button3) c->popup->showMenu(event);
    }
};
}  // namespace

TEST_F(Menu, PopupPickReportsTheIndexAndTheArrayDoubles)
{
    ZqxHost host(app, "popup", 300, 200);
    auto* area = new MotifLineForm(host.parent(), "area", 'C', 0);
    PopupCase c;
    c.popup = new MotifPopupMenu(area, "popup",
                                 [](Widget, void* d, void* call) { static_cast<PopupCase*>(d)->picked.push_back(*(int*)call); },
                                 &c);
    // Nine buttons leave the capacity at 10; adding the tenth already doubles it to 20, before the
    // array is overfull.
    for (int i = 0; i < 9; ++i) ASSERT_NE(c.popup->addButton(("Item " + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(c.popup->buttonCapacity, 10);
    MotifPushButton* tenth = c.popup->addButton("Item 9");
    ASSERT_NE(tenth, nullptr);
    EXPECT_EQ(c.popup->buttonCapacity, 20);
    EXPECT_EQ(c.popup->buttons[9], tenth);
    XtAddEventHandler(area->_widget, ButtonPressMask, False, PopupCase::onPress, &c);
    ASSERT_TRUE(host.show());

    zqxMoveTo(app, area->_widget, 20, 20);
    // The button stays down while the popup opens and the pointer travels to the item; letting go
    // there is what picks it.
    zqxButton(app, 3, true);
    Widget third = c.popup->buttons[2]->_widget;
    ASSERT_TRUE(zqxWaitPosted(app, third)) << "the popup did not open";
    zqxMoveTo(app, third);     // dragged to the third item and released there
    zqxButton(app, 3, false);
    zqxWaitFor(app, 1000, [&] { return !c.picked.empty(); });
    EXPECT_EQ(c.picked, std::vector<int>{2});
    // The popup was created on the area, so it is deleted first.
    delete c.popup;
    delete area;
}
