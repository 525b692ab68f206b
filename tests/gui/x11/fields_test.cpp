// Text, integer and password fields under typed and pasted input: the
// integer check and range, the adjust hook, and the password field that
// shows asterisks, returns what was typed and wipes it when cleared.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/button.h"
#include "gui/motif/intfield.h"
#include "gui/motif/lineform.h"
#include "gui/motif/password.h"
#include "gui/motif/scrolledtext.h"
#include "gui/motif/textline.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"
#include "tests/gui/support/xtype.h"

#include <X11/keysym.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Fields : public XTestBase {};

struct Counter {
    int calls = 0;
    static void cb(Widget, void* data, void*) { ++static_cast<Counter*>(data)->calls; }
};

// A row of an integer field and a plain text line to move the focus to.
struct IntRow {
    MotifLineForm* row;
    MotifIntField* field;
    MotifTextLine* other;
    explicit IntRow(ZqxHost& host)
    {
        row = new MotifLineForm(host.parent(), "row", 'R', 4);
        field = new MotifIntField(row, "number", 12, 0, nullptr, nullptr);
        other = new MotifTextLine(row, "other", nullptr, nullptr);
        *row += field;
        *row += other;
        row->Arrange(-1);
    }
    ~IntRow() { delete row; }
};

}  // namespace

// Keys typed at a position of a field that shows a start text.
TEST_F(Fields, IntegerFieldTypedCases)
{
    struct Case {
        const char* what;
        const char* start;
        std::vector<KeySym> moves;   // after the focus, before typing
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"a letter changes nothing", "12", {XK_End}, "a", "12"},
        {"'-' in front of the digits", "12", {XK_End, XK_Home}, "-", "-12"},
        {"'-' between digits is refused", "12", {XK_Home, XK_Right}, "-", "12"},
        {"a second '-' is refused", "-12", {XK_End}, "-", "-12"},
        {"digits after the text", "12", {XK_End}, "34", "1234"},
        {"the focus selects all: typing replaces", "987", {}, "5", "5"},
        {"no more than eleven characters", "", {}, "-123456789012", "-1234567890"},
    };
    ZqxHost host(app, "intfield", 400, 40);
    IntRow r(host);
    ASSERT_TRUE(host.show());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zqxFocus(app, r.other->_widget);
        XmTextFieldSetString(r.field->_widget, (char*)c.start);
        zqxFocus(app, r.field->_widget);
        for (KeySym k : c.moves) zqxKey(app, k);
        zqxType(app, c.typed);
        EXPECT_EQ(zqxFieldText(r.field->_widget), c.shown);
    }
}

// Pasted text is checked as a whole: one wrong character refuses all of it,
// and a paste longer than a number's text never gets in.
TEST_F(Fields, IntegerFieldPastedCases)
{
    struct Case {
        const char* what;
        std::string start;
        std::string pasted;
        std::string shown;
    };
    const Case cases[] = {
        {"digits and a letter are refused whole", "", "12a", ""},
        {"digits are taken", "7", "12", "712"},
        {"a forty-digit paste is refused", "", std::string(40, '9'), ""},
        {"a paste past eleven characters is refused", "123456", "1234567", "123456"},
    };
    ZqxHost host(app, "intpaste", 400, 40);
    IntRow r(host);
    ASSERT_TRUE(host.show());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmTextFieldSetString(r.field->_widget, (char*)c.start.c_str());
        // Focused first: gaining the focus selects the field's own text.
        zqxFocus(app, r.field->_widget);
        ZqxPrimaryOwner owner(app, c.pasted);
        ASSERT_TRUE(owner.owns());
        zqxPastePrimary(app, r.field->_widget);
        EXPECT_EQ(zqxFieldText(r.field->_widget), c.shown);
    }
    // The paste that is taken is really the selection's text.
    XmTextFieldSetString(r.field->_widget, (char*)"");
    zqxFocus(app, r.field->_widget);
    ZqxPrimaryOwner owner(app, "-42");
    zqxPastePrimary(app, r.field->_widget);
    EXPECT_EQ(r.field->getInt(), -42);
}

// Reading, setting and leaving the field under the range check; numbers
// past the int range count as its end, not as what they wrap to.
TEST_F(Fields, IntegerFieldRange)
{
    struct Case {
        const char* what;
        bool check;
        const char* text;
        int read;
        const char* shown;
    };
    const Case cases[] = {
        {"above the maximum", true, "45", 31, "31"},
        {"the check off", false, "45", 45, "45"},
        {"empty reads 0", false, "", 0, "0"},
        {"a lone '-' reads 0", false, "-", 0, "0"},
        {"below the minimum", true, "0", 1, "1"},
        {"past the int range, check on", true, "3000000000", 31, "31"},
        {"past the int range, check off", false, "3000000000", INT_MAX, "2147483647"},
        {"below the int range, check off", false, "-3000000000", INT_MIN, "-2147483648"},
    };
    ZqxHost host(app, "intrange", 400, 40);
    IntRow r(host);
    r.field->setMinimum(1);
    r.field->setMaximum(31);
    ASSERT_TRUE(host.show());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.field->setRangeCheck(c.check ? 1 : 0);
        XmTextFieldSetString(r.field->_widget, (char*)c.text);
        EXPECT_EQ(r.field->getInt(), c.read);
        EXPECT_EQ(zqxFieldText(r.field->_widget), c.shown);
        // setText takes the same numbers, without running a hook.
        r.field->setText(c.text);
        EXPECT_EQ(zqxFieldText(r.field->_widget), c.shown);
    }
    r.field->setRangeCheck(1);
    r.field->setMinimum(0);
    r.field->setInt(-5);
    EXPECT_EQ(zqxFieldText(r.field->_widget), "0");

    // Typed, then left: the field shows the normalised number.
    zqxFocus(app, r.field->_widget);
    zqxType(app, "45");
    EXPECT_EQ(zqxFieldText(r.field->_widget), "45");
    zqxFocus(app, r.other->_widget);
    EXPECT_EQ(zqxFieldText(r.field->_widget), "31");
    zqxFocus(app, r.field->_widget);
    zqxType(app, "3000000000");
    zqxFocus(app, r.other->_widget);
    EXPECT_EQ(zqxFieldText(r.field->_widget), "31");
}

namespace {
// Pads the number to five digits; records the text it was given.
struct Padder {
    std::string seen;
    static void hook(char* text, void* data)
    {
        static_cast<Padder*>(data)->seen = text;
        int v = atoi(text);
        snprintf(text, MOTIF_INT_WORK, "%05d", v);
    }
};
}  // namespace

TEST_F(Fields, AdjustHookRewritesTheTextWithoutTheRange)
{
    ZqxHost host(app, "inthook", 400, 40);
    IntRow r(host);
    Padder p;
    r.field->setAdjustCB(Padder::hook, &p);
    r.field->setMaximum(31);
    r.field->setRangeCheck(1);
    ASSERT_TRUE(host.show());
    r.field->setInt(42);   // held to the range before the hook runs
    EXPECT_EQ(p.seen, "31");
    EXPECT_EQ(zqxFieldText(r.field->_widget), "00031");
    zqxFocus(app, r.field->_widget);
    zqxType(app, "77");
    zqxFocus(app, r.other->_widget);
    EXPECT_EQ(zqxFieldText(r.field->_widget), "00077");
    EXPECT_EQ(r.field->getInt(), 77);
}

TEST_F(Fields, ArrowsStepThroughTheRange)
{
    ZqxHost host(app, "arrowed", 300, 50);
    auto* a = new MotifArrowedInt(host.parent(), "arrowed", 6, 30, nullptr, nullptr);
    a->setMaximum(31);
    a->setMinimum(-31);
    a->setRangeCheck(1);
    ASSERT_TRUE(host.show());
    zqxClick(app, a->upArrow->_widget);
    EXPECT_EQ(a->getInt(), 31);
    zqxClick(app, a->upArrow->_widget);
    EXPECT_EQ(a->getInt(), 31);
    EXPECT_EQ(zqxFieldText(a->intField->_widget), "31");
    zqxClick(app, a->downArrow->_widget);
    EXPECT_EQ(a->getInt(), 30);
    // At the end of the int range the step stays there.
    a->setRangeCheck(0);
    a->setInt(INT_MAX);
    zqxClick(app, a->upArrow->_widget);
    EXPECT_EQ(a->getInt(), INT_MAX);
    delete a;
}

TEST_F(Fields, TextLineCallbacksAndBoundedRead)
{
    ZqxHost host(app, "textline", 300, 40);
    Counter changed, enter;
    auto* t = new MotifTextLine(host.parent(), "line", Counter::cb, &changed, 1234);
    t->setEnterKeyCallback(Counter::cb, &enter);
    ASSERT_TRUE(host.show());
    EXPECT_EQ(zqxFieldText(t->_widget), "1234");
    zqxFocus(app, t->_widget);
    int before = changed.calls;
    zqxType(app, "ab");   // replaces the selected text
    EXPECT_EQ(zqxFieldText(t->_widget), "ab");
    EXPECT_GT(changed.calls, before);
    zqxKey(app, XK_Return);
    EXPECT_EQ(enter.calls, 1);
    char buf[8];
    memset(buf, 'x', sizeof buf);
    t->setText("abcdefghij");
    t->getText(buf, 5);
    EXPECT_STREQ(buf, "abcd");
    t->getText(buf, 0);   // nothing happens
    EXPECT_STREQ(buf, "abcd");
    t->setText(nullptr);
    EXPECT_EQ(zqxFieldText(t->_widget), "abcdefghij");
    delete t;
}

namespace {
struct PasswordRow {
    MotifLineForm*     row;
    MotifTextPassword* field;
    MotifTextLine*     other;
    explicit PasswordRow(ZqxHost& host)
    {
        row = new MotifLineForm(host.parent(), "row", 'R', 4);
        field = new MotifTextPassword(row, "password", 20, nullptr, nullptr);
        other = new MotifTextLine(row, "other", nullptr, nullptr);
        *row += field;
        *row += other;
        row->Arrange(-1);
    }
    ~PasswordRow() { delete row; }
};
}  // namespace

TEST_F(Fields, PasswordFieldShowsAsterisksAndReturnsTheText)
{
    ZqxHost host(app, "password", 500, 40);
    PasswordRow r(host);
    ASSERT_TRUE(host.show());
    zqxFocus(app, r.field->_widget);
    zqxType(app, "abc");
    EXPECT_EQ(zqxFieldText(r.field->_widget), "***");
    EXPECT_STREQ(r.field->getPassword(), "abc");
    r.other->setText("operator");
    zqxScreenshot(display, XtWindow(host.shell()), "fields");

    // The middle asterisk selected and typed over.
    zqxKey(app, XK_Home);
    zqxKey(app, XK_Right);
    zqxKey(app, XK_Right, XK_Shift_L);
    zqxType(app, "x");
    EXPECT_EQ(zqxFieldText(r.field->_widget), "***");
    EXPECT_STREQ(r.field->getPassword(), "axc");
    zqxKey(app, XK_BackSpace);   // deletes the 'x' again
    EXPECT_STREQ(r.field->getPassword(), "ac");

    // Growth keeps every character: capacity 28 from the 18th on.
    r.field->clearLine();
    std::string typed = "abcdefghijklmnopqrstuvwxy";
    for (size_t i = 0; i < typed.size(); ++i) {
        zqxType(app, typed.substr(i, 1));
        EXPECT_EQ(r.field->hidden.capacity, i + 1 < 18 ? 20 : 28) << "after " << i + 1;
    }
    EXPECT_EQ(r.field->getPassword(), typed);
    EXPECT_EQ(zqxFieldText(r.field->_widget), std::string(typed.size(), '*'));

    char buf[4];
    r.field->getPassword(buf, 4);
    EXPECT_STREQ(buf, "abc");
    r.field->getPassword(buf, 1);
    EXPECT_STREQ(buf, "");
}

TEST_F(Fields, PastedPasswordIsHiddenToo)
{
    ZqxHost host(app, "pwpaste", 500, 40);
    PasswordRow r(host);
    ASSERT_TRUE(host.show());
    zqxFocus(app, r.field->_widget);
    {
        ZqxPrimaryOwner owner(app, "s3cr3t-with-more-than-twenty-characters");
        ASSERT_TRUE(owner.owns());
        zqxPastePrimary(app, r.field->_widget);
    }
    EXPECT_STREQ(r.field->getPassword(), "s3cr3t-with-more-than-twenty-characters");
    EXPECT_EQ(zqxFieldText(r.field->_widget), std::string(39, '*'));
    // A text set by the program is hidden the same way.
    r.field->setText("set");
    EXPECT_EQ(zqxFieldText(r.field->_widget), "***");
    EXPECT_STREQ(r.field->getPassword(), "set");
}

// Clearing empties the widget and wipes the whole hidden buffer, not only
// its first byte.
TEST_F(Fields, ClearLineWipesTheSecret)
{
    ZqxHost host(app, "pwclear", 500, 40);
    PasswordRow r(host);
    Counter changed;
    r.field->setCallback(Counter::cb, &changed);
    ASSERT_TRUE(host.show());
    r.field->clearLine();   // empty: nothing happens
    EXPECT_EQ(changed.calls, 0);
    zqxFocus(app, r.field->_widget);
    zqxType(app, "hunter2");
    const char* kept = r.field->getPassword();
    int capacity = r.field->hidden.capacity;
    r.field->clearLine();
    EXPECT_EQ(zqxFieldText(r.field->_widget), "");
    EXPECT_STREQ(r.field->getPassword(), "");
    EXPECT_EQ(r.field->getPassword(), kept);   // the same buffer, still the component's
    EXPECT_EQ(std::string(kept, (size_t)capacity), std::string((size_t)capacity, '\0'));
    zqxType(app, "new");
    EXPECT_STREQ(r.field->getPassword(), "new");
}

TEST_F(Fields, ScrolledTextAppendsAtTheEndAndScrollsToLines)
{
    ZqxHost host(app, "log", 0, 0);
    auto* t = new MotifText(host.parent(), "log", 0);
    ASSERT_TRUE(host.show());
    Boolean editable = True;
    XtVaGetValues(t->getTextWidget(), XmNeditable, &editable, nullptr);
    EXPECT_FALSE(editable);
    EXPECT_EQ(t->appendText("a\n", -1), 2);
    EXPECT_EQ(t->appendText("b", -1), 3);
    EXPECT_EQ(XmTextGetInsertionPosition(t->getTextWidget()), 3);
    char* s = XmTextGetString(t->getTextWidget());
    EXPECT_STREQ(s, "a\nb");
    XtFree(s);
    // Forty more lines of "line N\n"; line k starts after k - 1 of them.
    std::vector<int> starts = {0, 2};
    for (int i = 3; i <= 42; ++i) {
        std::string line = "\nline " + std::to_string(i);
        starts.push_back(t->appendText(line.c_str(), -1) - (int)line.size() + 1);
    }
    zqxPump(app);
    EXPECT_NE(XmTextGetTopCharacter(t->getTextWidget()), 0);   // the end is in view
    for (int line : {1, 5, 12}) {
        t->scrollToLine(line);
        zqxPump(app);
        EXPECT_EQ(XmTextGetTopCharacter(t->getTextWidget()), starts[line - 1]) << line;
        EXPECT_EQ(XmTextGetInsertionPosition(t->getTextWidget()), starts[line - 1]) << line;
    }
    delete t;
}
