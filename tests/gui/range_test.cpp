// Range geometry and mnemonic label preparation.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/motutil.h"
#include "gui/motif/range.h"

#include <cstring>

// Checks integer rectangles with inclusive edges, and the splitting of a label from its mnemonic
// marker. The rectangle tests lead from corner order and size through emptiness to overlap and
// point hits; the label test stands apart and works on a buffer of its own. The larger sets of
// cases sit in tables whose rows carry input and expected result, so a new case is a new row.
TEST(Range, CornersAndSizes)
{
    struct Case { int xa, ya, xb, yb, x1, y1, x2, y2, w, h; };
    // Corners may come in any order and both edges count: x from 5 to 10 is 10 - 5 + 1 = 6 wide, y
    // from 7 to 20 is 14 high, and a single point is 1 by 1.
    const Case cases[] = {
        {10, 20, 5, 7, 5, 7, 10, 20, 6, 14},
        {5, 7, 10, 20, 5, 7, 10, 20, 6, 14},
        {3, 3, 3, 3, 3, 3, 3, 3, 1, 1},
        {-4, 2, 4, -2, -4, -2, 4, 2, 9, 5},
    };
    for (const Case& c : cases) {
        Range r(c.xa, c.ya, c.xb, c.yb);
        EXPECT_EQ((std::vector<int>{r.x1, r.y1, r.x2, r.y2, r.width, r.height}),
                  (std::vector<int>{c.x1, c.y1, c.x2, c.y2, c.w, c.h}))
            << c.xa << "," << c.ya << " " << c.xb << "," << c.yb;
        Range s;
        s.setXYXY(c.xa, c.ya, c.xb, c.yb);
        EXPECT_EQ(s.x2, r.x2);
        EXPECT_FALSE(r.isEmpty());
    }
    Range empty;
    EXPECT_TRUE(empty.isEmpty());
}

TEST(Range, EmptyRangesTouchNothing)
{
    Range r;
    // A width of 0 puts x2 at 0 + 0 - 1 = -1, left of x1, so the range is empty although its
    // height is 5.
    r.setXYWH(0, 0, 0, 5);
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(r.x2, -1);
    EXPECT_FALSE(r.hasCoordinates(0, 0));
    Range big(-100, -100, 100, 100);
    EXPECT_FALSE(r.hasIntersection(big));
    EXPECT_FALSE(big.hasIntersection(r));

    Range s(2, 3, 8, 9);
    s.setEmpty();
    // setEmpty leaves the corners as they were, so emptiness cannot be read from them: (5, 5) lies
    // between them and is still no hit.
    EXPECT_EQ((std::vector<int>{s.x1, s.y1, s.x2, s.y2}), (std::vector<int>{2, 3, 8, 9}));
    EXPECT_FALSE(s.hasIntersection(big));
    EXPECT_FALSE(s.hasCoordinates(5, 5));
}

TEST(Range, IntersectionWithInclusiveEdges)
{
    struct Case { Range a, b; bool meet; };
    const Case cases[] = {
        {Range(0, 0, 10, 9), Range(10, 0, 19, 9), true},    // share the column x = 10
        {Range(0, 0, 9, 9), Range(10, 0, 19, 9), false},
        {Range(0, 0, 9, 9), Range(0, 10, 9, 19), false},
        {Range(0, 0, 9, 9), Range(9, 9, 12, 12), true},     // one corner pixel
        {Range(0, 0, 20, 20), Range(5, 5, 6, 6), true},     // inside
        {Range(5, 5, 6, 6), Range(0, 0, 20, 20), true},
        {Range(0, 5, 20, 6), Range(5, 0, 6, 20), true},     // a cross
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.hasIntersection(c.b), c.meet);
        EXPECT_EQ(c.b.hasIntersection(c.a), c.meet);
    }
    Range r(1, 1, 3, 3);
    EXPECT_TRUE(r.hasCoordinates(1, 3));
    EXPECT_TRUE(r.hasCoordinates(3, 1));
    EXPECT_FALSE(r.hasCoordinates(4, 1));
    EXPECT_FALSE(r.hasCoordinates(0, 2));
}

TEST(MotUtilPrepareMnemonic, MarkerRemovedAndCharacterFound)
{
    struct Case { const char* label; size_t size; int found; const char* out; char mnemonic; };
    // In "&Fil" with 3 bytes, "&F" and the terminator fit, and dropping the marker leaves "F". In
    // "Long&name" with 5 bytes the marker is cut off, yet 'n' is still found. A marker at the end
    // gives a pointer to a terminator, not null.
    const Case cases[] = {
        {"&File", 300, 1, "File", 'F'},
        {"E&xit", 300, 1, "Exit", 'x'},
        {"Exit", 300, 0, "Exit", 0},
        {"Save &as && go", 300, 1, "Save as && go", 'a'},
        {"Trailing&", 300, 1, "Trailing", '\0'},
        {"&Fil", 3, 1, "F", 'F'},           // cut to the buffer, then the marker removed
        {"Long&name", 5, 1, "Long", 'n'},   // marker beyond what fits
    };
    for (const Case& c : cases) {
        char out[300];
        // Filled with a visible letter so that a missing terminator shows up in the string
        // comparison.
        memset(out, 'Z', sizeof out);
        const char* mnemonic = "untouched";
        EXPECT_EQ(MotUtilPrepareMnemonic(c.label, '&', out, c.size, &mnemonic), c.found) << c.label;
        EXPECT_STREQ(out, c.out) << c.label;
        if (c.found) EXPECT_EQ(*mnemonic, c.mnemonic) << c.label;
        else EXPECT_STREQ(mnemonic, "untouched");
    }
    char out[8];
    const char* m = nullptr;
    EXPECT_EQ(MotUtilPrepareMnemonic(nullptr, '&', out, sizeof out, &m), 0);
    EXPECT_EQ(MotUtilPrepareMnemonic("&a", '&', nullptr, 8, &m), 0);
}
