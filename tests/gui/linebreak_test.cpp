// Breaking a text into label rows, without a display: the wrap table.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/multilabel.h"

namespace {
using Rows = std::vector<std::string>;
}  // namespace

TEST(MultiLineBreak, WrapTable)
{
    struct Case {
        const char* text;
        int width;
        Rows rows;
    };
    const Case cases[] = {
        {"", 10, {" "}},
        {nullptr, 10, {" "}},
        {"short", 10, {"short"}},
        {"exactly10c", 10, {"exactly10c"}},           // not shorter than the width: walked, one row
        {"a\n\nb", 10, {"a", "", "b"}},
        {"a\n", 10, {"a"}},
        {"\nx", 10, {"", "x"}},
        {"aaaa bbbb cccc dddd", 10, {"aaaa bbbb cccc", "dddd"}},
        {"averyveryverylongword and more", 5, {"averyveryverylongword", "and more"}},
        {"one two\nthree four five six", 9, {"one two", "three four", "five six"}},
        {"tab\tand space", 3, {"tab", "and", "space"}},
        {"x y", 0, {"x", "y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MotifBreakLines(c.text, c.width), c.rows) << (c.text ? c.text : "(null)") << " at " << c.width;
}

TEST(MultiLineBreak, LineWidthFromScreenShare)
{
    EXPECT_EQ(MotifLineWidth(1280, 50, 6), 106);
    EXPECT_EQ(MotifLineWidth(1280, 50, 7), 91);
    EXPECT_EQ(MotifLineWidth(1000, 33, 0), 330);   // a width of 0 counts as 1
}
