// Scroll bars, scales and the progress bar on a real display: the scrolled
// view's sizes as the widget reads them back, paging and dragging by real
// pointer input with a report for every step, and the clamped scale.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/lineform.h"
#include "gui/motif/scale.h"
#include "gui/motif/scrollbar.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <Xm/Scale.h>
#include <Xm/ScrollBar.h>
#include <vector>

namespace {

class Scrolling : public XTestBase {};

struct Report {
    int reason;
    int value;
};

struct Reports {
    std::vector<Report> got;
    static void scroll(Widget, void* d, void* call)
    {
        auto* s = static_cast<XmScrollBarCallbackStruct*>(call);
        static_cast<Reports*>(d)->got.push_back({s->reason, s->value});
    }
    static void scale(Widget, void* d, void* call)
    {
        auto* s = static_cast<XmScaleCallbackStruct*>(call);
        static_cast<Reports*>(d)->got.push_back({s->reason, s->value});
    }
    int count(int reason) const
    {
        int n = 0;
        for (const Report& r : got) n += r.reason == reason;
        return n;
    }
};

struct BarState {
    int maximum, slider, page, value;
    bool operator==(const BarState& o) const
    {
        return maximum == o.maximum && slider == o.slider && page == o.page && value == o.value;
    }
};

std::ostream& operator<<(std::ostream& os, const BarState& s)
{
    return os << "{max " << s.maximum << " slider " << s.slider << " page " << s.page << " value " << s.value << "}";
}

BarState stateOf(Widget w)
{
    BarState s{};
    XtVaGetValues(w, XmNmaximum, &s.maximum, XmNsliderSize, &s.slider, XmNpageIncrement, &s.page, XmNvalue, &s.value,
                  nullptr);
    return s;
}

// The slider's middle on the screen, from the trough between the arrows.
void sliderMiddle(Widget w, int* x, int* y)
{
    int rx, ry, width, height;
    zqxRootGeometry(w, &rx, &ry, &width, &height);
    BarState s = stateOf(w);
    int arrow = height;   // square arrows at both ends of a horizontal bar
    int trough = width - 2 * arrow;
    *x = rx + arrow + (int)((long long)trough * (2 * s.value + s.slider) / (2LL * s.maximum));
    *y = ry + height / 2;
}

// Presses at (x, y), moves right in five steps and releases: the drag
// reports seen before the release; waits for the closing value change.
int dragRight(MotifApplication* app, Reports& reports, int x, int y, int step)
{
    zqxMoveToRoot(app, x, y);
    zqxButton(app, 1, true);
    for (int i = 1; i <= 5; ++i) zqxMoveToRoot(app, x + step * i, y);
    zqxPumpFor(app, 100);
    int drags = reports.count(XmCR_DRAG);
    zqxButton(app, 1, false);
    zqxWaitFor(app, 3000, [&] { return reports.count(XmCR_VALUE_CHANGED) == 1; });
    return drags;
}

}  // namespace

TEST_F(Scrolling, ScrolledViewSizesAsTheWidgetReadsThemBack)
{
    ZqxHost host(app, "bars", 300, 40);
    auto* bar = new MotifScrollbar(host.parent(), "bar", 'R');
    unsigned char orientation = 0;
    XtVaGetValues(bar->_widget, XmNorientation, &orientation, nullptr);
    EXPECT_EQ(orientation, XmHORIZONTAL);
    struct Case {
        int total, visible, position;
        BarState want;
    } cases[] = {
        {0, 0, 0, {1, 1, 1, 0}},          // sizes below 1 count as 1
        {100, 20, 30, {100, 20, 20, 30}},
        {100, 20, 95, {100, 20, 20, 80}},  // the last position the slider can take
        {100, 20, -5, {100, 20, 20, 0}},
        {10, 25, 3, {10, 10, 10, 0}},      // more visible than there is
    };
    for (const Case& c : cases) {
        bar->setScrollbar(c.total, c.visible, c.position);
        EXPECT_EQ(stateOf(bar->_widget), c.want) << c.total << "," << c.visible << "," << c.position;
        EXPECT_EQ(bar->getBarPosition(), c.want.value);
    }
    auto* column = new MotifScrollbar(host.parent(), "column", 'C');
    XtVaGetValues(column->_widget, XmNorientation, &orientation, nullptr);
    EXPECT_EQ(orientation, XmVERTICAL);
    delete column;
    delete bar;
}

TEST_F(Scrolling, PagingAndDraggingReportEveryStep)
{
    ZqxHost host(app, "paging", 300, 24);
    auto* bar = new MotifScrollbar(host.parent(), "bar", 'R');
    Reports reports;
    bar->setChangeCallback(Reports::scroll, &reports);
    bar->setScrollbar(100, 20, 30);
    ASSERT_TRUE(host.show());
    zqxPump(app);

    // A click in the trough right of the slider pages by the visible size.
    int rx, ry, width, height;
    zqxRootGeometry(bar->_widget, &rx, &ry, &width, &height);
    zqxMoveToRoot(app, rx + width - height - 4, ry + height / 2);
    zqxButton(app, 1, true);
    zqxButton(app, 1, false);
    ASSERT_TRUE(zqxWaitFor(app, 3000, [&] { return !reports.got.empty(); }));
    zqxPumpFor(app, 100);
    ASSERT_EQ(reports.got.size(), 1u);
    EXPECT_EQ(reports.got[0].reason, XmCR_VALUE_CHANGED);   // no page callback of its own
    EXPECT_EQ(reports.got[0].value, 50);
    EXPECT_EQ(bar->getBarPosition(), 50);

    // Dragging the slider reports each move before the release.
    reports.got.clear();
    bar->setScrollbar(100, 20, 10);
    zqxPump(app);
    int x, y;
    sliderMiddle(bar->_widget, &x, &y);
    EXPECT_GE(dragRight(app, reports, x, y, 12), 3);
    ASSERT_EQ(reports.count(XmCR_VALUE_CHANGED), 1);
    EXPECT_EQ(reports.got.back().reason, XmCR_VALUE_CHANGED);
    EXPECT_GT(bar->getBarPosition(), 10);
    EXPECT_EQ(reports.got.back().value, bar->getBarPosition());
    for (size_t i = 1; i < reports.got.size(); ++i) EXPECT_GE(reports.got[i].value, reports.got[i - 1].value);
    delete bar;
}

TEST_F(Scrolling, ScaleKeepsItsValueInsideItsRange)
{
    ZqxHost host(app, "scale", 300, 60);
    auto* scale = new MotifScale(host.parent(), "scale", 'R', 1, 0);
    XtVaSetValues(scale->_widget, XmNminimum, 10, XmNmaximum, 90, XmNvalue, 10, nullptr);
    struct Case {
        int set, want;
    } cases[] = {{50, 50}, {500, 90}, {90, 90}, {-3, 10}, {10, 10}, {9, 10}};
    for (const Case& c : cases) {
        scale->setPosition(c.set);
        EXPECT_EQ(scale->getPosition(), c.want) << "set " << c.set;
    }
    EXPECT_TRUE(XtIsSensitive(scale->_widget));
    delete scale;
}

TEST_F(Scrolling, ScaleDragReportsEveryStep)
{
    ZqxHost host(app, "slide", 300, 60);
    auto* scale = new MotifScale(host.parent(), "scale", 'R', 0, 0);
    Reports reports;
    scale->setChangeCallback(Reports::scale, &reports);
    scale->setPosition(0);
    ASSERT_TRUE(host.show());
    zqxPump(app);
    // The slider sits at the left end of the scale's scroll bar.
    Widget bar = zqxFindNamed(scale->_widget, "Scrollbar");
    ASSERT_NE(bar, nullptr);
    int x, y;
    BarState s = stateOf(bar);
    ASSERT_GT(s.maximum, 0);
    int rx, ry, width, height;
    zqxRootGeometry(bar, &rx, &ry, &width, &height);
    x = rx + (int)((long long)width * s.slider / (2LL * s.maximum)) + 1;   // the maximum is large
    y = ry + height / 2;
    EXPECT_GE(dragRight(app, reports, x, y, 20), 3);
    ASSERT_EQ(reports.count(XmCR_VALUE_CHANGED), 1);
    EXPECT_GT(scale->getPosition(), 0);
    EXPECT_EQ(reports.got.back().value, scale->getPosition());
    delete scale;
}

// The progress windows' bar: read-only, so insensitive, with its number
// shown only when asked for.
TEST_F(Scrolling, ProgressBarIsReadOnly)
{
    ZqxHost host(app, "progress", 320, 70);
    auto* column = new MotifLineForm(host.parent(), "column", 'C', 8);
    auto* bar = new MotifScale(column, "progress", 'R', 1, 1);
    auto* quiet = new MotifScale(column, "quiet", 'R', 0, 1);
    *column += bar;
    *column += quiet;
    column->Arrange(-1);
    bar->setPosition(40);
    quiet->setPosition(140);
    EXPECT_EQ(bar->getPosition(), 40);
    EXPECT_EQ(quiet->getPosition(), 100);
    Boolean shown = False;
    EXPECT_FALSE(XtIsSensitive(bar->_widget));
    XtVaGetValues(bar->_widget, XmNshowValue, &shown, nullptr);
    EXPECT_TRUE(shown);
    XtVaGetValues(quiet->_widget, XmNshowValue, &shown, nullptr);
    EXPECT_FALSE(shown);
    ASSERT_TRUE(host.show());
    zqxPump(app);
    zqxScreenshot(display, XtWindow(host.shell()), "motif-progress-bar");
    delete column;
}
