// Fixed-format labels on a real display: cell widths from the font, updates
// that touch only the changed cells, and the time and number displays with
// their caps at and past the limit.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/fixeddisplay.h"
#include "gui/motif/fixedlabel.h"
#include "gui/motif/motutil.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <climits>
#include <string>

namespace {

class FixedLabel : public XTestBase {};

// What the cells show, read from the widgets.
std::string shownText(MotifFixedLabel* f)
{
    std::string s;
    for (int i = 0; i < f->cellCount; ++i) {
        std::string c = zqxLabelText(f->cells[i]->_widget);
        s += c.empty() ? '?' : c[0];
    }
    return s;
}

// Deletes a component and destroys its widget, so the host can hold the next.
void drop(MotifComponent* c)
{
    Widget w = c->_widget;
    delete c;
    if (w) XtDestroyWidget(w);
}

}  // namespace

// "fixed" is the 6x13 misc-fixed font: every cell is 6 pixels wide.
TEST_F(FixedLabel, CellsAreSizedByTheFormat)
{
    ZqxHost host(app, "fixedwidth", 0, 0);
    auto* f = new MotifFixedLabel(host.parent(), "percent", "^0^0^0 %", "100 %", 'L');
    ASSERT_TRUE(host.show());
    ASSERT_NE(f->cellFont, nullptr);
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, MotifFixedCharWidth(f->cellFont, (unsigned char)c));
    int expected = 3 * digit + MotifFixedCharWidth(f->cellFont, ' ') + MotifFixedCharWidth(f->cellFont, '%');
    EXPECT_EQ(expected, 30);
    ASSERT_EQ(f->cellCount, 5);
    int x = zqxGeometry(f->cells[0]->_widget).x;
    int total = 0;
    for (int i = 0; i < f->cellCount; ++i) {
        ZqxGeometry g = zqxGeometry(f->cells[i]->_widget);
        EXPECT_EQ(g.x, x + total) << i;
        EXPECT_EQ(g.width, f->cellWidths[i]) << i;
        total += g.width;
    }
    EXPECT_EQ(total, expected);
    EXPECT_EQ(shownText(f), "100 %");

    // Counting cells without a display: a '^' at the end is a cell, and so
    // is every plain character.
    struct Case { const char* format; int cells; };
    const Case cases[] = {{"^0^0:^0^0:^0^0", 8}, {"^0^0^0 %", 5}, {"^a^A^Z^?", 4}, {"ab^", 3}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(MotifFixedCellWidths(f->cellFont, c.format, nullptr, 0), c.cells) << c.format;
    delete f;
}

// Every update changes only the cells whose character differs; the width
// of the label never changes.
TEST_F(FixedLabel, UpdatesTouchOnlyChangedCells)
{
    ZqxHost host(app, "fixedupdate", 0, 0);
    auto* f = new MotifFixedLabel(host.parent(), "clock", "^0^0:^0^0:^0^0", "12:00:07", 'R');
    ASSERT_TRUE(host.show());
    int width = zqxGeometry(f->_widget).width;
    struct Case { const char* text; long changed; const char* shown; };
    const Case cases[] = {
        {"12:00:08", 1, "12:00:08"},
        {"12:00:08", 0, "12:00:08"},
        {"12:59:59", 4, "12:59:59"},
        {"1", 7, "1       "},
        {"12:00:00 and more", 7, "12:00:00"},
        {nullptr, 8, "        "},
    };
    for (const Case& c : cases) {
        long before = f->cellUpdates;
        f->setLabel(c.text);
        zqxPump(app);
        EXPECT_EQ(f->cellUpdates - before, c.changed) << (c.text ? c.text : "null");
        EXPECT_EQ(shownText(f), c.shown);
        EXPECT_EQ(zqxGeometry(f->_widget).width, width);
    }
    // The format is set once.
    f->setFormat("^0", "9");
    EXPECT_EQ(f->cellCount, 8);
    delete f;
}

TEST_F(FixedLabel, ShortFormBuildsCellsOnSetFormat)
{
    ZqxHost host(app, "fixedshort", 0, 0);
    auto* f = new MotifFixedLabel(host.parent(), "late", 'L');
    f->setLabel("ignored");   // no cells yet: nothing happens
    EXPECT_EQ(f->cellCount, 0);
    f->setFormat("^A^A", "OK");
    ASSERT_TRUE(host.show());
    EXPECT_EQ(shownText(f), "OK");
    EXPECT_STREQ(XtName(f->cells[1]->_widget), "late:1");
    delete f;
}

TEST_F(FixedLabel, TimeDisplayBounds)
{
    ZqxHost host(app, "time", 0, 0);
    auto* t = new MotifTimeDisplay(host.parent(), "elapsed", 7, 'L');
    ASSERT_TRUE(host.show());
    EXPECT_EQ(shownText(t), " 0:00:07");
    struct Case {
        const char* what;
        int h, m, s;   // h < -1000: the one-argument form with s
        const char* shown;
        int kept;
    };
    const int ONE = -2000;
    const Case cases[] = {
        {"one below the cap", ONE, 0, 359998, "99:59:58", 359998},
        {"at the cap", ONE, 0, 359999, "99:59:59", 359999},
        {"100 hours", ONE, 0, 360000, "99:59:59", 359999},
        {"the int limit", ONE, 0, INT_MAX, "99:59:59", 359999},
        {"negative changes nothing", ONE, 0, -1, "99:59:59", 359999},
        {"ten hours", ONE, 0, 36000, "10:00:00", 36000},
        {"three values", 1, 2, 3, " 1:02:03", 3723},
        {"60 minutes change nothing", 1, 60, 0, " 1:02:03", 3723},
        {"60 seconds change nothing", 1, 0, 60, " 1:02:03", 3723},
        {"negative hours change nothing", -1, 0, 0, " 1:02:03", 3723},
        {"99 hours", 99, 59, 59, "99:59:59", 359999},
        {"100 hours as three values", 100, 0, 0, "99:59:59", 359999},
        {"hours near the int limit do not wrap", INT_MAX, 59, 59, "99:59:59", 359999},
        {"zero", 0, 0, 0, " 0:00:00", 0},
    };
    for (const Case& c : cases) {
        if (c.h == ONE) t->setTime(c.s);
        else t->setTime(c.h, c.m, c.s);
        EXPECT_EQ(shownText(t), c.shown) << c.what;
        EXPECT_EQ(t->seconds, c.kept) << c.what;
    }
    // Equal values update nothing.
    long before = t->cellUpdates;
    t->setTime(0);
    t->setTime(0, 0, 0);
    EXPECT_EQ(t->cellUpdates, before);
    drop(t);

    // The constructor holds its value the same way.
    auto* big = new MotifTimeDisplay(host.parent(), "big", 400000, 'L');
    EXPECT_EQ(shownText(big), "99:59:59");
    delete big;
}

// A value too long for its cells shows the largest number that fits, never
// a number cut to its first digits.
TEST_F(FixedLabel, NumberDisplayCaps)
{
    ZqxHost host(app, "number", 0, 0);
    struct Case {
        int value, digits;
        char zeros;
        const char* shown;
    };
    const Case cases[] = {
        {12345, 3, 0, "999"},  {999, 3, 0, "999"},     {1000, 3, 0, "999"},   {42, 3, 0, " 42"},
        {42, 3, 1, "042"},     {-5, 3, 0, " -5"},      {-12345, 3, 0, "-99"}, {-99, 3, 1, "-99"},
        {7, 1, 0, "7"},        {INT_MAX, 10, 0, "2147483647"}, {INT_MIN, 11, 0, "-2147483648"},
        {INT_MAX, 25, 1, "00000000002147483647"},
    };
    for (const Case& c : cases) {
        auto* d = new MotifFixedIntDisplay(host.parent(), "count", c.value, c.digits, c.zeros, 'R');
        EXPECT_EQ(d->cellCount, std::min(c.digits, 20));
        EXPECT_EQ(shownText(d), c.shown) << c.value << " in " << c.digits;
        drop(d);
    }
    auto* d = new MotifFixedIntDisplay(host.parent(), "count", 0, 3, 0, 'R');
    long before = d->cellUpdates;
    d->setInt(0);
    EXPECT_EQ(d->cellUpdates, before);
    d->setInt(5000);
    EXPECT_EQ(shownText(d), "999");
    d->setInt(17);
    EXPECT_EQ(shownText(d), " 17");
    delete d;
}
