// Drawing areas and multi-state icons on a real display: the minimum height
// a parent cannot undercut, the background picture's size, the icon drawn
// in the middle of the area pixel for pixel, and state changes.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/drawingarea.h"
#include "gui/motif/iconutil.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <X11/IntrinsicP.h>
#include <Xm/BulletinB.h>

namespace {

class DrawingArea : public XTestBase {};

// A bulletin board that leaves its children their own sizes.
struct Board {
    MotifComponent component;
    explicit Board(ZqxHost& host)
    {
        Widget w = XmCreateBulletinBoard(host.shell(), (char*)"board", nullptr, 0);
        XtVaSetValues(w, XmNresizePolicy, XmRESIZE_NONE, XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
        XtManageChild(w);
        component.setWidget(w);
    }
    ~Board() { component.setWidget(nullptr); }
};

struct Sizes {
    std::vector<int> heights;
    static void resized(Widget w, void* d, void*)
    {
        Dimension h = 0;
        XtVaGetValues(w, XmNheight, &h, nullptr);
        static_cast<Sizes*>(d)->heights.push_back(h);
    }
};

struct Image {
    XImage* img;
    Image(Display* d, Drawable from, int x, int y, int w, int h) { img = XGetImage(d, from, x, y, w, h, AllPlanes, ZPixmap); }
    ~Image() { if (img) XDestroyImage(img); }
    unsigned long at(int x, int y) const { return XGetPixel(img, x, y); }
};

}  // namespace

TEST_F(DrawingArea, ShrunkBelowItsMinimumItGrowsBack)
{
    ZqxHost host(app, "minimum", 300, 200);
    Board board(host);
    auto* area = new MotifDrawingArea(&board.component, "area", app, 120, 80);
    Sizes sizes;
    area->setResizeCallback(Sizes::resized, &sizes);
    ASSERT_TRUE(host.show());
    zqxPump(app);
    EXPECT_EQ(area->minimumHeight, 80);

    XtConfigureWidget(area->_widget, 0, 0, 120, 30, 0);   // as a parent would
    zqxPump(app);
    ASSERT_FALSE(sizes.heights.empty());
    EXPECT_EQ(sizes.heights.back(), 80) << "the resize function sees the corrected size";
    EXPECT_EQ(zqxGeometry(area->_widget).height, 80);
    EXPECT_EQ(area->height, 80);

    sizes.heights.clear();
    XtConfigureWidget(area->_widget, 0, 0, 120, 140, 0);   // above the minimum: kept
    zqxPump(app);
    ASSERT_FALSE(sizes.heights.empty());
    EXPECT_EQ(sizes.heights.back(), 140);
    EXPECT_EQ(zqxGeometry(area->_widget).height, 140);

    area->setMinimumHeight(150);
    XtConfigureWidget(area->_widget, 0, 0, 120, 60, 0);
    zqxPump(app);
    EXPECT_EQ(zqxGeometry(area->_widget).height, 150);
    delete area;
}

TEST_F(DrawingArea, BackgroundPictureEnlargesOnlyASmallerArea)
{
    ZqxHost host(app, "picture", 300, 200);
    Board board(host);
    auto* small = new MotifDrawingArea(&board.component, "small", app, 20, 10);
    small->loadBackgroundPicture("info32");   // 32 x 32
    EXPECT_TRUE(small->pictureLoaded);
    EXPECT_EQ(zqxGeometry(small->_widget).width, 32);
    EXPECT_EQ(zqxGeometry(small->_widget).height, 32);
    auto* large = new MotifDrawingArea(&board.component, "large", app, 100, 90);
    large->loadBackgroundPicture("info32");
    EXPECT_EQ(zqxGeometry(large->_widget).width, 100);
    EXPECT_EQ(zqxGeometry(large->_widget).height, 90);

    // Shown, the picture is copied where it is exposed; beyond it is nothing of it.
    ASSERT_TRUE(host.show());
    XtConfigureWidget(small->_widget, 0, 0, 32, 32, 0);
    zqxPump(app);
    XClearArea(display, XtWindow(small->_widget), 0, 0, 0, 0, True);
    zqxPump(app);
    Image shown(display, XtWindow(small->_widget), 0, 0, 32, 32);
    Image picture(display, small->picture, 0, 0, 32, 32);
    ASSERT_TRUE(shown.img && picture.img);
    int differ = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) differ += shown.at(x, y) != picture.at(x, y);
    EXPECT_EQ(differ, 0);
    delete large;
    delete small;
}

TEST_F(DrawingArea, ChildrenAreOwnedAndIndexed)
{
    ZqxHost host(app, "children", 200, 100);
    auto* area = new MotifDrawingArea(host.parent(), "parent", app, 100, 50);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(*area += new MotifComponent("child"), i);
    EXPECT_EQ(area->childCapacity, 30);
    EXPECT_EQ(*area += nullptr, -1);
    ASSERT_TRUE(host.show());
    XClearArea(display, XtWindow(area->_widget), 0, 0, 0, 0, True);
    zqxPump(app);
    ASSERT_TRUE(area->gcCreated);
    GContext context = XGContextFromGC(area->gc);
    delete area;   // deletes the 25 children (the leak checker sees any left)

    // Its graphics context went with it: the server no longer knows it.
    XFontStruct* info = XQueryFont(display, context);
    EXPECT_EQ(info, nullptr) << "the context's font can still be asked for";
    if (info) XFreeFontInfo(nullptr, info, 0);
}

// States of 12 and 24 pixels: the area is 24 wide and the small state is
// drawn 6 pixels in, on the background colour.
TEST_F(DrawingArea, MultiIconDrawsTheCurrentStateCentred)
{
    ZqxHost host(app, "multi", 100, 100);
    Board board(host);
    const char* names[] = {"inact12", "inact24"};
    auto* icon = new MotifMultiIcon(&board.component, "light", names, 2, app);
    EXPECT_EQ(icon->stateCount, 2);
    EXPECT_EQ(icon->maxWidth, 24);
    EXPECT_EQ(zqxGeometry(icon->_widget).width, 24);
    EXPECT_EQ(zqxGeometry(icon->_widget).height, 24);
    ASSERT_TRUE(host.show());
    zqxPump(app);
    XClearArea(display, XtWindow(icon->_widget), 0, 0, 0, 0, True);
    zqxPump(app);

    Image shown(display, XtWindow(icon->_widget), 0, 0, 24, 24);
    Image small(display, icon->pixmaps[0], 0, 0, 12, 12);
    ASSERT_TRUE(shown.img && small.img);
    unsigned long background = app->getPixelForIndex(0);
    int inside = 0, outside = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            bool in = x >= 6 && x < 18 && y >= 6 && y < 18;
            if (in) inside += shown.at(x, y) != small.at(x - 6, y - 6);
            else outside += shown.at(x, y) != background;
        }
    EXPECT_EQ(inside, 0) << "the 12-pixel state is not at (6, 6)";
    EXPECT_EQ(outside, 0) << "around it the area is not the background";

    icon->setState(1);
    zqxPump(app);
    Image big(display, icon->pixmaps[1], 0, 0, 24, 24);
    Image now(display, XtWindow(icon->_widget), 0, 0, 24, 24);
    int differ = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) differ += now.at(x, y) != big.at(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(icon->currentState, 1);

    // The current state again, or one out of range, draws nothing.
    XSetForeground(display, icon->gc, app->getPixelForIndex(2));
    XFillRectangle(display, XtWindow(icon->_widget), icon->gc, 0, 0, 24, 24);
    icon->setState(1);
    icon->setState(2);
    icon->setState(-1);
    zqxPump(app);
    Image untouched(display, XtWindow(icon->_widget), 0, 0, 24, 24);
    EXPECT_EQ(untouched.at(12, 12), app->getPixelForIndex(2));
    EXPECT_EQ(icon->currentState, 1);
    delete icon;
}
