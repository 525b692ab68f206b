// Line forms on a real display: the arrangements read back as the toolkit
// lays them out, spacers in pixels and characters, clearing and refilling,
// and a draggable separator under real pointer input.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/borderform.h"
#include "gui/motif/lineform.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <Xm/Form.h>
#include <vector>

namespace {

// Fills line forms with spacers of known size, has Arrange attach them, and compares the geometry
// read back with numbers worked out by hand. Each form hangs below a host window. Children are
// added first, then arranged, and mostly measured only once the host is shown, because the toolkit
// settles the sizes then. The form is deleted while its host still exists. The last test replaces
// measuring with pointer input and looks at the calls a separator makes.
class LineForm : public XTestBase {};

// Walks the form's own child array, so the result has the array's order and can be compared with a
// list of expected places index by index. An empty form gives an empty vector.
std::vector<ZqxGeometry> childGeometry(MotifLineForm* f)
{
    std::vector<ZqxGeometry> out;
    for (int i = 0; i < f->elementCount; ++i) out.push_back(zqxGeometry(f->elementListPP[i]->_widget));
    return out;
}

}  // namespace

// Spacers of known sizes make every place and size of an arrangement exact.
TEST_F(LineForm, ArrangementsPlaceChildrenAsAttached)
{
    struct Case {
        const char* what;
        char orientation;
        std::vector<int> sizes;
        // Handed to Arrange: the 0-based index of the child that takes the rest, -1 for equal
        // shares, -2 for the last child.
        int stretch;
        int width, height;
        std::vector<ZqxGeometry> expected;
    };
    // In the first case the spacers of 20 and 30 leave 200 - 50 = 150 pixels, so the last one gets
    // 150 although it asked for 40. In the row whose first child stretches, 300 - 20 - 30 = 250
    // puts the others at 250 and 270. With equal shares the asked sizes no longer count along the
    // row: 400 / 4 = 100 each.
    const std::vector<Case> cases = {
        {"column, last takes the rest", 'C', {20, 30, 40}, -2, 300, 200,
         {{0, 0, 300, 20}, {0, 20, 300, 30}, {0, 50, 300, 150}}},
        {"column, middle takes the rest", 'C', {20, 30, 40}, 1, 300, 200,
         {{0, 0, 300, 20}, {0, 20, 300, 140}, {0, 160, 300, 40}}},
        {"row, first takes the rest, others packed right", 'R', {10, 20, 30}, 0, 300, 200,
         {{0, 0, 250, 200}, {250, 0, 20, 200}, {270, 0, 30, 200}}},
        {"row, equal shares of four", 'R', {10, 10, 10, 10}, -1, 400, 100,
         {{0, 0, 100, 100}, {100, 0, 100, 100}, {200, 0, 100, 100}, {300, 0, 100, 100}}},
        {"column, equal shares of two", 'C', {5, 5}, -1, 120, 300, {{0, 0, 120, 150}, {0, 150, 120, 150}}},
        {"no orientation: a row, spacers set heights", ' ', {25, 35}, -2, 200, 100,
         {{0, 0, 200, 100}, {0, 0, 200, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZqxHost host(app, "arrange", c.width, c.height);
        auto* form = new MotifLineForm(host.parent(), "form", c.orientation, 0);
        for (int s : c.sizes) ASSERT_NE(form->addSpace(s), nullptr);
        form->Arrange(c.stretch);
        ASSERT_TRUE(host.show());
        if (c.orientation == ' ') {
            // Laid out as a row: each spacer's height is what was asked, the
            // first takes the width the second leaves.
            std::vector<ZqxGeometry> g = childGeometry(form);
            // The count is asserted first because indexing a shorter vector is undefined.
            ASSERT_EQ(g.size(), 2u);
            EXPECT_EQ(g[1].x + g[1].width, c.width);
            EXPECT_EQ(g[0].x, 0);
            EXPECT_EQ(g[0].width, g[1].x);
            EXPECT_EQ(g[0].height, c.height);
        } else {
            EXPECT_EQ(childGeometry(form), c.expected);
        }
        if (c.stretch == -1) {
            int base = 0;
            // Equal shares rest on the form's fraction base being the number of children: with
            // four, the edges lie at 0, 1, 2, 3 and 4 fourths of the width.
            XtVaGetValues(form->_widget, XmNfractionBase, &base, nullptr);
            EXPECT_EQ(base, (int)c.sizes.size());
        }
        // The form goes before the host, which leaves scope at the end of this pass, since its
        // widgets sit below the host's.
        delete form;
    }
}

TEST_F(LineForm, SpacersInAFormWithoutOrientationSetHeights)
{
    ZqxHost host(app, "plain", 0, 0);
    auto* form = new MotifLineForm(host.parent(), "plain", 0);
    MotifSeparator* s = form->addSpace(25);
    ASSERT_NE(s, nullptr);
    form->Arrange(-2);
    ASSERT_TRUE(host.show());
    EXPECT_EQ(zqxGeometry(s->_widget).height, 25);
    // XtVaGetValues writes as many bytes as the resource has, so the variable must have the
    // resource's exact type, here unsigned char.
    unsigned char orientation = 0;
    XtVaGetValues(s->_widget, XmNorientation, &orientation, nullptr);
    EXPECT_EQ(orientation, XmVERTICAL);
    delete form;
}

// "fixed" is 6 x 13: half a character across a row is 3 pixels, one down a
// column 13, and 2.5 characters across 15.
TEST_F(LineForm, CharacterSpacersFollowTheFormsFont)
{
    XrmDatabase db = XtDatabase(display);
    // Widgets read their resources when they are created, so the font has to be in the database
    // before the host and its forms exist. The pattern is tied to this host's name and leaves
    // other widgets alone.
    XrmPutLineResource(&db, "*charforms*fontList: fixed");
    ZqxHost host(app, "charforms", 0, 0);
    auto* column = new MotifLineForm(host.parent(), "column", 'C', 0);
    MotifLineForm* row = nullptr;
    column->addRowForm(row, "row");
    ASSERT_NE(row, nullptr);
    MotifSeparator* half = row->addCharSpace(0.5f);
    MotifSeparator* twoAndHalf = row->addCharSpace(2.5f);
    // With -2 the last child takes the rest, so a filler ends the row, and another the column; the
    // character spacers before them keep their own size.
    row->addSpace(1);
    MotifSeparator* one = column->addCharSpace(1);
    column->addSpace(1);
    ASSERT_TRUE(half && twoAndHalf && one);
    row->Arrange(-2);
    column->Arrange(-2);
    ASSERT_TRUE(host.show());
    EXPECT_EQ(row->charWidth, 6);
    EXPECT_EQ(column->charHeight, 13);
    EXPECT_EQ(zqxGeometry(half->_widget).width, 3);
    EXPECT_EQ(zqxGeometry(twoAndHalf->_widget).width, 15);
    EXPECT_EQ(zqxGeometry(one->_widget).height, 13);
    delete column;
}

TEST_F(LineForm, ClearLeavesOldWidgetsUnmanagedAndRefillsFresh)
{
    ZqxHost host(app, "clear", 200, 100);
    auto* form = new MotifLineForm(host.parent(), "form", 'C', 0);
    std::vector<Widget> old;
    // Keeps the widget handles, which are examined after clear() has emptied the child list.
    for (int s : {10, 20, 30}) old.push_back(form->addSpace(s)->_widget);
    form->Arrange(-2);
    ASSERT_TRUE(host.show());
    int capacity = form->elementCapacity;
    form->clear();
    EXPECT_EQ(form->elementCount, 0);
    // Clearing resets the count but not the room in the array, so a refill can reuse it.
    EXPECT_EQ(form->elementCapacity, capacity);
    for (Widget w : old) {
        EXPECT_FALSE(XtIsManaged(w));
        EXPECT_TRUE(XtIsRealized(w));   // still in the tree
    }
    form->addSpace(40);
    form->addSpace(5);
    // Child 0 now takes 100 - 5 = 95 pixels and the other starts at 95. The first three spacers
    // claim no room because they are unmanaged.
    form->Arrange(0);
    zqxPump(app);
    EXPECT_EQ(childGeometry(form), (std::vector<ZqxGeometry>{{0, 0, 200, 95}, {0, 95, 200, 5}}));
    delete form;
}

TEST_F(LineForm, ChildListGrowsByTenAndKeepsItsChildren)
{
    ZqxHost host(app, "grow", 0, 0);
    auto* form = new MotifLineForm(host.parent(), "form", 'R', 0);
    std::vector<MotifSeparator*> added;
    // Twenty-one is one more than two tens, so the array must end with room for 30.
    for (int i = 0; i < 21; ++i) added.push_back(form->addSpace(i + 1));
    EXPECT_EQ(form->elementCount, 21);
    EXPECT_EQ(form->elementCapacity, 30);
    // Comparing pointers shows that growing moved the same children across in their order.
    for (int i = 0; i < 21; ++i) EXPECT_EQ(form->elementListPP[i], added[i]);
    delete form;
}

TEST_F(LineForm, ArrangeIgnoresAnIndexOutsideTheChildren)
{
    ZqxHost host(app, "outside", 200, 100);
    auto* form = new MotifLineForm(host.parent(), "form", 'C', 0);
    MotifSeparator* a = form->addSpace(10);
    form->addSpace(10);
    form->Arrange(5);
    form->Arrange((MotifComponent*)nullptr);   // not a child: the first takes the rest
    ASSERT_TRUE(host.show());
    // The second spacer keeps its 10 pixels, which leaves 100 - 10 = 90 for the first.
    EXPECT_EQ(zqxGeometry(a->_widget), (ZqxGeometry{0, 0, 200, 90}));
    delete form;
}

TEST_F(LineForm, BorderFormActsOnItsInnerForm)
{
    ZqxHost host(app, "border", 0, 0);
    MotifLineForm* inner = nullptr;
    auto* border = new MotifBorderLineForm(host.parent(), "border", 'R', "Title", inner);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(border->inner, inner);
    // addSpace, Arrange and clear on the border form act on the inner one, which is why its own
    // count stays at 2 throughout.
    border->addSpace(30);
    border->addSpace(40);
    border->Arrange(-2);
    EXPECT_EQ(border->elementCount, 2);   // the title and the inner form
    EXPECT_EQ(inner->elementCount, 2);
    border->setTitel("Other title");
    ASSERT_TRUE(host.show());
    EXPECT_EQ(zqxLabelText(border->titleLabel->_widget), "Other title");
    Dimension shadow = 0;
    XtVaGetValues(border->_widget, XmNshadowThickness, &shadow, nullptr);
    EXPECT_EQ(shadow, 2);
    // Both widgets are children of the border form, so their y values share one origin and can be
    // compared.
    ZqxGeometry title = zqxGeometry(border->titleLabel->_widget), in = zqxGeometry(inner->_widget);
    EXPECT_EQ(in.y, title.y + title.height);   // the inner form below the title
    border->clear();
    EXPECT_EQ(inner->elementCount, 0);
    EXPECT_EQ(border->elementCount, 2);
    delete border;
}

namespace {
// One call of the motion function: kind 1 is the press, 2 a move with the button held, 3 the
// release. The position is in root coordinates.
struct Drag {
    int kind, x, y;
    bool operator==(const Drag& o) const { return kind == o.kind && x == o.x && y == o.y; }
};
void recordDrag(void* data, int kind, int x, int y) { static_cast<std::vector<Drag>*>(data)->push_back({kind, x, y}); }
}  // namespace

TEST_F(LineForm, DraggableSeparatorReportsPressDragReleaseAndShowsItsCursor)
{
    ZqxHost host(app, "drag", 300, 100);
    auto* form = new MotifLineForm(host.parent(), "form", 'R', 0);
    form->addSpace(100);
    MotifSeparator* sep = form->addSeparator('S');
    form->addSpace(100);
    ASSERT_NE(sep, nullptr);
    // Ten pixels give the pointer a target with a clear middle.
    XtVaSetValues(sep->_widget, XmNwidth, (Dimension)10, nullptr);
    form->Arrange(-2);
    std::vector<Drag> log;
    sep->setMotionFunction(recordDrag, &log);
    sep->setMovingType(1);
    ASSERT_TRUE(host.show());
    int x, y, w, h;
    // Read once for all three drags: recordDrag only logs, so the separator stays where it is.
    zqxRootGeometry(sep->_widget, &x, &y, &w, &h);
    // The move of 30 ends well outside the ten-pixel separator; X still sends it the motion and
    // the release, because a press grabs the pointer until the button is let go. The final move to
    // the corner makes the next drag enter the separator afresh, which is when its cursor is set.
    auto drag = [&] {
        zqxMoveToRoot(app, x + w / 2, y + h / 2);
        zqxButton(app, 1, true);
        zqxMoveToRoot(app, x + w / 2 + 30, y + h / 2);
        zqxButton(app, 1, false);
        zqxMoveToRoot(app, 1, 1);
    };
    drag();
    EXPECT_EQ(log, (std::vector<Drag>{{1, x + w / 2, y + h / 2}, {2, x + w / 2 + 30, y + h / 2},
                                      {3, x + w / 2 + 30, y + h / 2}}));
    EXPECT_NE(sep->cursor, 0u);

    sep->setMovingType(0);
    // Switching dragging off drops the cursor at once, without waiting for the pointer to leave.
    EXPECT_EQ(sep->cursor, 0u);
    log.clear();
    drag();
    EXPECT_TRUE(log.empty());

    sep->setMovingType(1);
    drag();
    EXPECT_EQ(log.size(), 3u);
    EXPECT_NE(sep->cursor, 0u) << "the cursor comes back on the next enter";
    delete form;
}
