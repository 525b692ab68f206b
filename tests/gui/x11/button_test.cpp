// Buttons under real pointer input: one callback per click with its data,
// toggles set by the program without a callback, arrow directions, the
// icon-and-text picture with its greyed copy, and the three-line button.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/button.h"
#include "gui/motif/iconbutton.h"
#include "gui/motif/iconutil.h"
#include "gui/motif/lineform.h"
#include "gui/motif/motutil.h"
#include "gui/motif/threelinebutton.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <Xm/ArrowB.h>
#include <Xm/ToggleB.h>
#include <vector>

namespace {

// Creates each kind of button in a host window and checks its callbacks, state and pictures. Where
// a test clicks, it first shows the host, since pointer input needs a viewable window. A Recorder
// is passed as the callback data, so the callback finds it again through that pointer and the test
// can count the calls and compare their arguments. Image reads pixmaps back from the server to
// compare a composed picture with its greyed copy.
class Button : public XTestBase {};

// What each callback saw: the widget and the data pointer it was given.
struct Recorder {
    std::vector<std::pair<Widget, void*>> calls;
    // Static, because the buttons take a plain function pointer. The data pointer is the recorder
    // itself, which therefore has to outlive the button's last click.
    static void cb(Widget w, void* data, void*)
    {
        auto* r = static_cast<Recorder*>(data);
        r->calls.push_back({w, data});
    }
};

}  // namespace

TEST_F(Button, ClickCallsBackOnceWithItsData)
{
    ZqxHost host(app, "push", 0, 0);
    auto* row = new MotifLineForm(host.parent(), "row", 'R', 5);
    // One recorder for each button, so a click that reached the wrong one would show.
    Recorder a, b;
    auto* first = new MotifPushButton(row, "first", "First", Recorder::cb, &a);
    auto* second = new MotifPushButton(row, "second", "Second", Recorder::cb, &b);
    *row += first;
    *row += second;
    row->Arrange(-2);
    ASSERT_TRUE(host.show());
    zqxClick(app, first->_widget);
    ASSERT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(a.calls[0].first, first->_widget);
    EXPECT_EQ(a.calls[0].second, &a);
    EXPECT_TRUE(b.calls.empty());

    second->setCallback(nullptr, nullptr);   // activation is then ignored
    zqxClick(app, second->_widget);
    EXPECT_TRUE(b.calls.empty());
    second->setCallback(Recorder::cb, &b);
    second->setText("Renamed");
    // A null text leaves the label as it was, so "Renamed" must still be there.
    second->setText((const char*)nullptr);
    EXPECT_EQ(zqxLabelText(second->_widget), "Renamed");
    zqxClick(app, second->_widget);
    EXPECT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(a.calls.size(), 1u);
    delete row;
}

TEST_F(Button, MessageBelowOneShowsABlank)
{
    ZqxHost host(app, "blank", 0, 0);
    MotifPushButton zero(host.parent(), "zero", 0, nullptr, nullptr);
    // The label is one blank and not an empty string.
    EXPECT_EQ(zqxLabelText(zero._widget), " ");
}

TEST_F(Button, ToggleSetByTheProgramDoesNotCallBackAClickDoes)
{
    ZqxHost host(app, "toggle", 0, 0);
    Recorder r;
    auto* t = new MotifToggleButton(host.parent(), "toggle", "Option", 0, Recorder::cb, &r, 'L');
    ASSERT_TRUE(host.show());
    EXPECT_EQ(t->getState(), 0);
    t->setState(1);
    EXPECT_EQ(t->getState(), 1);
    t->setState(0);
    // Handles whatever the two state changes queued, so that a late callback would be recorded
    // before the check.
    zqxPump(app);
    EXPECT_TRUE(r.calls.empty());
    zqxClick(app, t->_widget);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].first, t->_widget);
    EXPECT_EQ(t->getState(), 1);
    // XmNset is a one-byte enumeration in Motif, so the variable has to be an unsigned char for
    // XtVaGetValues to fill it properly.
    unsigned char set = 0;
    XtVaGetValues(t->_widget, XmNset, &set, nullptr);
    EXPECT_EQ(set, XmSET);
    delete t;
}

TEST_F(Button, ArrowDirections)
{
    ZqxHost host(app, "arrows", 0, 0);
    // The last case has a letter that names no direction; it must give the right arrow.
    const std::pair<char, unsigned char> cases[] = {
        {'U', XmARROW_UP}, {'D', XmARROW_DOWN}, {'L', XmARROW_LEFT}, {'R', XmARROW_RIGHT}, {'X', XmARROW_RIGHT}};
    for (auto [c, direction] : cases) {
        MotifArrowButton arrow(host.parent(), "arrow", c, nullptr, nullptr);
        // Starts as a value that is no direction, so a read that stored nothing would fail the
        // comparison.
        unsigned char d = 0xff;
        XtVaGetValues(arrow._widget, XmNarrowDirection, &d, nullptr);
        EXPECT_EQ(d, direction) << c;
        XtDestroyWidget(arrow._widget);   // the host shows one child
    }
    Recorder r;
    auto* arrow = new MotifArrowButton(host.parent(), "arrow", 'U', Recorder::cb, &r);
    ASSERT_TRUE(host.show());
    zqxClick(app, arrow->_widget);
    EXPECT_EQ(r.calls.size(), 1u);
    delete arrow;
}

namespace {
// Pixels of a pixmap.
struct Image {
    // Owned here and freed by the destructor. Null when the server could not deliver the pixels,
    // which the test checks before it calls at().
    XImage* img;
    Image(Display* d, Pixmap p, int w, int h) : img(XGetImage(d, p, 0, 0, w, h, AllPlanes, ZPixmap)) {}
    ~Image() { if (img) XDestroyImage(img); }
    unsigned long at(int x, int y) const { return XGetPixel(img, x, y); }
};
}  // namespace

// The picture is as high as the taller of icon and font; the greyed copy
// has the background exactly where x + y is odd and the picture elsewhere.
TEST_F(Button, IconTextPictureAndItsGreyedCopy)
{
    ZqxHost host(app, "icontext", 0, 0);
    struct Case {
        const char* icon;
        const char* text;
    } cases[] = {{"no such icon", "Backup"}, {"no such icon", nullptr}};
    for (const Case& c : cases) {
        auto* b = new MotifIconTextButton(host.parent(), "icontext", c.icon, c.text, app, nullptr, nullptr);
        int iw = 0, ih = 0;
        // Made only to learn the icon's size, so the pixmap is freed as soon as it has been
        // checked.
        Pixmap icon = MotUtilIconToPixmap(c.icon, app, app->screenBitsize, &iw, &ih);
        ASSERT_NE(icon, 0u);
        XFreePixmap(display, icon);
        short m = 0, fh = 0;
        XFontStruct* font = GetDefaultFont(b->_widget, &m, &fh, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(font, nullptr);
        const char* text = c.text ? c.text : " ";
        EXPECT_STREQ(b->text, text);
        EXPECT_EQ(b->pictureHeight, std::max<int>(ih, fh));
        // Three half character widths are added to the icon and the text. The halving comes first
        // and drops the fraction: with m 7, an icon 32 wide and a text 36 wide, 3 * 3 + 32 + 36
        // gives 77.
        EXPECT_EQ(b->pictureWidth, (m / 2) * 3 + iw + XTextWidth(font, text, (int)strlen(text)));

        Pixmap label = 0, insensitive = 0;
        Dimension w = 0, h = 0;
        XtVaGetValues(b->_widget, XmNlabelPixmap, &label, XmNlabelInsensitivePixmap, &insensitive, XmNwidth, &w,
                      XmNheight, &h, nullptr);
        EXPECT_EQ(label, b->composedPixmap);
        EXPECT_EQ(insensitive, b->greyedPixmap);
        // The widget must be exactly as large as its picture, with no margin or border added.
        EXPECT_EQ(w, b->pictureWidth);
        EXPECT_EQ(h, b->pictureHeight);

        Image composed(display, b->composedPixmap, b->pictureWidth, b->pictureHeight);
        Image greyed(display, b->greyedPixmap, b->pictureWidth, b->pictureHeight);
        ASSERT_TRUE(composed.img && greyed.img);
        unsigned long background = app->getPixelForIndex(0);
        int mismatches = 0, drawn = 0;
        for (int y = 0; y < b->pictureHeight; ++y)
            for (int x = 0; x < b->pictureWidth; ++x) {
                // For example, pixel 0, 0 comes from the picture and pixel 1, 0 is background.
                unsigned long want = (x + y) % 2 ? background : composed.at(x, y);
                // Counted and checked once after the loops, so a wrong picture gives one failure
                // with a number instead of one for each pixel.
                mismatches += greyed.at(x, y) != want;
                drawn += composed.at(x, y) != background;
            }
        EXPECT_EQ(mismatches, 0);
        // An empty picture would match its greyed copy trivially, so something other than
        // background must have been drawn.
        EXPECT_GT(drawn, 0) << "the picture holds the icon";
        b->insensitive();
        // Deleted before the next round creates its own button under the same parent.
        delete b;
    }
    ASSERT_TRUE(host.show());
}

TEST_F(Button, IconButtonsShowTheirPictures)
{
    ZqxHost host(app, "iconbuttons", 0, 0);
    auto* row = new MotifLineForm(host.parent(), "row", 'R', 0);
    Recorder r;
    // The two constructors differ in their icons: this one takes a single icon, the next one takes
    // separate normal, pressed and insensitive icons.
    auto* one = new MotifIconButton(row, "one", "missing", app, Recorder::cb, &r);
    auto* three = new MotifIconButton(row, "three", "missing", "missing too", "missing three", app, nullptr, nullptr);
    *row += one;
    *row += three;
    row->Arrange(-2);
    Pixmap label = 0, arm = 0, insensitive = 0;
    XtVaGetValues(three->_widget, XmNlabelPixmap, &label, XmNarmPixmap, &arm, XmNlabelInsensitivePixmap, &insensitive,
                  nullptr);
    EXPECT_EQ(label, three->normalPixmap);
    EXPECT_EQ(arm, three->pressedPixmap);
    EXPECT_EQ(insensitive, three->insensitivePixmap);
    EXPECT_TRUE(three->normalPixmap && three->pressedPixmap && three->insensitivePixmap);
    // Starts at a value other than 0, so the 0 expected below must have come from the widget.
    Dimension margin = 9;
    XtVaGetValues(three->_widget, XmNmarginWidth, &margin, nullptr);
    EXPECT_EQ(margin, 0);
    // With a single icon the same pixmap serves as normal and insensitive picture. Both resources
    // are read again, to show that neither still refers to the replaced one.
    one->setNormalIcon("yet another");
    XtVaGetValues(one->_widget, XmNlabelPixmap, &label, XmNlabelInsensitivePixmap, &insensitive, nullptr);
    EXPECT_EQ(label, one->normalPixmap);
    EXPECT_EQ(insensitive, one->normalPixmap);
    ASSERT_TRUE(host.show());
    zqxClick(app, one->_widget);
    EXPECT_EQ(r.calls.size(), 1u);
    delete row;
}

TEST_F(Button, ThreeLineButtonLinesAndCallback)
{
    ZqxHost host(app, "threeline", 0, 0);
    auto* column = new MotifLineForm(host.parent(), "column", 'C', 0);
    // The second recorder stays unused until the callback is replaced near the end.
    Recorder first, later;
    auto* plain = new Motif3LinePushButton(column, "plain", "one", "two", "three", Recorder::cb, &first);
    auto* icon = new Motif3LinePushButton(column, "icon", app, "missing", "a", "b", "c", Recorder::cb, &first);
    *column += plain;
    *column += icon;
    column->Arrange(-2);
    ASSERT_TRUE(host.show());
    // Both forms, with and without an icon, must treat their lines alike.
    for (auto* b : {plain, icon}) {
        std::vector<std::string> lines;
        // The texts are kept before the changes, so the neighbours of the changed line can be
        // compared with them.
        for (MotifLabel* l : b->lines) lines.push_back(zqxLabelText(l->_widget));
        EXPECT_EQ(lines.size(), 3u);
        // Valid line numbers are 0 to 2. One number just past each end must change nothing.
        b->setText(3, "ignored");
        b->setText(-1, "ignored");
        b->setText(1, "changed");
        EXPECT_EQ(zqxLabelText(b->lines[1]->_widget), "changed");
        EXPECT_EQ(zqxLabelText(b->lines[0]->_widget), lines[0]);
        EXPECT_EQ(zqxLabelText(b->lines[2]->_widget), lines[2]);
    }
    EXPECT_EQ(zqxLabelText(plain->lines[0]->_widget), "one");
    EXPECT_EQ(zqxLabelText(icon->lines[2]->_widget), "c");
    // The text column takes the free width beside the button.
    EXPECT_EQ(zqxGeometry(plain->textColumn->_widget).x,
              zqxGeometry(plain->button->_widget).x + zqxGeometry(plain->button->_widget).width);
    // The click goes to the inner button, the part that carries the callback.
    zqxClick(app, icon->button->_widget);
    ASSERT_EQ(first.calls.size(), 1u);
    // Replaces the callback data instead of adding a second callback: after the next click first
    // still has one call and later has one.
    icon->setCallback(Recorder::cb, &later);
    zqxClick(app, icon->button->_widget);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(later.calls.size(), 1u);
    delete column;
}
