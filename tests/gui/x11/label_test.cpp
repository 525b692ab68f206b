// Labels on a real display: the first line shown and the whole text kept,
// alignments, the multi-line label's rows as widgets, and icon labels.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/label.h"
#include "gui/motif/motmess.h"
#include "gui/motif/multilabel.h"
#include "tests/gui/support/xharness.h"
#include "tests/gui/support/xhost.h"

#include <Xm/Label.h>

namespace {
class Label : public XTestBase {};
}  // namespace

TEST_F(Label, ShowsTheFirstLineAndKeepsTheWholeText)
{
    ZqxHost host(app, "label", 0, 0);
    MotifLabel label(host.parent(), "caption", "shown at first");
    EXPECT_STREQ(label.getLabel(), "") << "the constructor's text is not kept";
    EXPECT_EQ(zqxLabelText(label._widget), "shown at first");
    label.setLabel("first line\nsecond line");
    EXPECT_EQ(zqxLabelText(label._widget), "first line");
    EXPECT_STREQ(label.getLabel(), "first line\nsecond line");
    std::string path(4000, 'p');   // longer than a 1024-byte buffer
    label.setLabel(path.c_str());
    EXPECT_EQ(label.getLabel(), path);
    EXPECT_EQ(zqxLabelText(label._widget), path);
    label.setLabel((const char*)nullptr);
    EXPECT_STREQ(label.getLabel(), "");
    // A null text empties the kept text but does not take the widget off the screen.
    EXPECT_TRUE(XtIsManaged(label._widget));
}

TEST_F(Label, AlignmentCharacters)
{
    ZqxHost host(app, "align", 0, 0);
    unsigned char fallback = 0;
    {
        // The alignment of a label made without a character is read rather than assumed; an
        // unknown character such as 'x' must give the same.
        MotifLabel plain(host.parent(), "plain", "x");
        XtVaGetValues(plain._widget, XmNalignment, &fallback, nullptr);
    }
    struct Case {
        char c;
        unsigned char alignment;
    } cases[] = {{'L', XmALIGNMENT_BEGINNING}, {'C', XmALIGNMENT_CENTER}, {'R', XmALIGNMENT_END}, {'x', fallback}};
    for (const Case& c : cases) {
        MotifLabel label(host.parent(), "aligned", "x", c.c);
        // No alignment has the value 0xff, so a read that fails cannot pass for a match.
        unsigned char a = 0xff;
        XtVaGetValues(label._widget, XmNalignment, &a, nullptr);
        EXPECT_EQ(a, c.alignment) << c.c;
    }
}

TEST_F(Label, MessageNumbersAndTheirFallback)
{
    ZqxHost host(app, "message", 0, 0);
    MotifMessageSetFunction([](void*, int n) -> const char* { return n == 7 ? "seven" : nullptr; }, nullptr);
    MotifLabel known(host.parent(), "known", 7, 'L');
    MotifLabel missing(host.parent(), "missing", 4711, 'L');
    known.setLabel(4711);
    // The function is shared by all labels and must not outlast this test. The texts are checked
    // after it is gone, so they must have been stored when the numbers were looked up.
    MotifMessageSetFunction(nullptr, nullptr);
    EXPECT_EQ(zqxLabelText(missing._widget), "?4711?");
    EXPECT_STREQ(known.getLabel(), "?4711?");
}

// The rows the label shows are the breaking of the text at the width the
// screen share gives.
TEST_F(Label, MultiLineLabelRows)
{
    ZqxHost host(app, "multi", 0, 0);
    int width = MotifLineWidth(WidthOfScreen(app->screen), 2, app->getAverageCharWidth());
    ASSERT_GT(width, 3);
    std::string words;
    // Six words of half a line each need more than two rows: at a width of 80 they are 240 letters
    // plus the spaces.
    for (int i = 0; i < 6; ++i) words += std::string((size_t)width / 2, 'a' + i) + " ";
    struct Case {
        std::string text;
        std::vector<std::string> rows;
        const char* rowName;
    };
    // An empty text still gets a row, holding one space. An empty line in the middle is kept,
    // while a newline at the end adds no row, though the row's name is then that of a multi-line
    // text.
    const Case cases[] = {
        {"", {" "}, "empty label"},
        {"ab", {"ab"}, "only one"},
        {"a\n\nb", {"a", "", "b"}, "multi line"},
        {"a\n", {"a"}, "multi line"},
        {words, MotifBreakLines(words.c_str(), width), "multi line"},
    };
    for (const Case& c : cases) {
        MotifMultiLineLabel label(host.parent(), "multi", c.text.c_str(), app, 2);
        std::vector<std::string> shown;
        for (int i = 0; i < label.elementCount; ++i) {
            Widget w = label.elementListPP[i]->_widget;
            shown.push_back(zqxLabelText(w));
            EXPECT_STREQ(XtName(w), c.rowName);
            unsigned char a = 0;
            XtVaGetValues(w, XmNalignment, &a, nullptr);
            EXPECT_EQ(a, XmALIGNMENT_BEGINNING);
        }
        EXPECT_EQ(shown, c.rows) << c.text;
    }
    // The rows expected for words come from MotifBreakLines itself, so this makes sure that the
    // text really was broken.
    EXPECT_GT(MotifBreakLines(words.c_str(), width).size(), 2u);
}

TEST_F(Label, MultiLineRowsStackDownwards)
{
    ZqxHost host(app, "stack", 0, 0);
    auto* label = new MotifMultiLineLabel(host.parent(), "multi", "one\ntwo\nthree", app, 50);
    ASSERT_TRUE(host.show());
    ASSERT_EQ(label->elementCount, 3);
    for (int i = 1; i < 3; ++i) {
        ZqxGeometry above = zqxGeometry(label->elementListPP[i - 1]->_widget);
        // Each row starts exactly where the one above ends, with no gap or overlap.
        EXPECT_EQ(zqxGeometry(label->elementListPP[i]->_widget).y, above.y + above.height);
    }
    delete label;
}

TEST_F(Label, IconLabelShowsAPixmapAlsoWhenInsensitive)
{
    ZqxHost host(app, "icon", 0, 0);
    auto* icon = new MotifIcon(host.parent(), "icon", "no such icon", app);
    ASSERT_NE(icon->pixmap, 0u) << "a missing name gives the question mark";
    unsigned char type = 0;
    Pixmap shown = 0, insensitive = 0;
    XtVaGetValues(icon->_widget, XmNlabelType, &type, XmNlabelPixmap, &shown, XmNlabelInsensitivePixmap,
                  &insensitive, nullptr);
    EXPECT_EQ(type, XmPIXMAP);
    EXPECT_EQ(shown, icon->pixmap);
    // Motif draws a separate pixmap for an insensitive label, so both resources must name the
    // icon.
    EXPECT_EQ(insensitive, icon->pixmap);
    icon->setIcon("another missing one");
    XtVaGetValues(icon->_widget, XmNlabelPixmap, &shown, nullptr);
    // After a change the widget must name the new pixmap; drawing one already freed would raise an
    // X error.
    EXPECT_EQ(shown, icon->pixmap);
    ASSERT_TRUE(host.show());   // exposed: no released pixmap is drawn
    delete icon;
    // Handles what the deletion left in the queue, so that a late error still falls within this
    // test.
    zqxPump(app);
}
