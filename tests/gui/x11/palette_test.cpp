// The palette on real visuals: true-colour pixels equal what the server
// allocates for the same colours at depths 24 and 16; at depth 8 the
// palette lives in read-write cells holding the table's colours.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/palette.h"
#include "tests/gui/support/xharness.h"

#include <Xm/MessageB.h>
#include <set>

namespace {

class Depth24 : public XTestBase {};
class Depth16 : public XTestBase {
protected:
    int depth() const override { return 16; }
};
class Depth8 : public XTestBase {
protected:
    int depth() const override { return 8; }
};

void expectServerAgrees(MotifApplication* app)
{
    ASSERT_EQ(app->trueColorBit, 1);
    ASSERT_NE(app->visual, nullptr);
    EXPECT_EQ(app->visual->c_class, TrueColor);
    for (int i = PALETTE_FIRST; i < PALETTE_SIZE; ++i) {
        XColor c{};
        c.red = (unsigned short)(standard_colors[i][0] * 257);
        c.green = (unsigned short)(standard_colors[i][1] * 257);
        c.blue = (unsigned short)(standard_colors[i][2] * 257);
        ASSERT_TRUE(XAllocColor(app->display, app->colormap, &c));
        EXPECT_EQ(app->getPixelForIndex(i), c.pixel) << "index " << i;
        EXPECT_EQ(app->truePixels[i], c.pixel);
    }
}

// Palette 0 and 1 are the background and foreground of a default error dialog.
void expectDialogColours(MotifApplication* app)
{
    Widget dialog = XmCreateErrorDialog(app->toplevelWidget, (char*)"probe", nullptr, 0);
    Pixel bg = 0, fg = 0;
    XtVaGetValues(dialog, XmNbackground, &bg, XmNforeground, &fg, nullptr);
    EXPECT_EQ(app->getPixelForIndex(0), bg);
    EXPECT_EQ(app->getPixelForIndex(1), fg);
    XtDestroyWidget(XtParent(dialog));
}

}  // namespace

TEST_F(Depth24, PaletteEqualsServerAllocation)
{
    EXPECT_EQ(app->screenBitsize, 24);
    EXPECT_EQ(app->getPixelForIndex(13), 0xFF8080UL);
    expectServerAgrees(app);
    expectDialogColours(app);
}

TEST_F(Depth16, PaletteEqualsServerAllocation)
{
    EXPECT_EQ(app->screenBitsize, 16);
    EXPECT_EQ(app->visual->red_mask, 0xF800UL);
    EXPECT_EQ(app->getPixelForIndex(3), 0xFFFFUL);
    expectServerAgrees(app);
    expectDialogColours(app);
}

TEST_F(Depth8, PaletteInReadWriteCells)
{
    EXPECT_EQ(app->screenBitsize, 8);
    EXPECT_EQ(app->trueColorBit, 0);
    ASSERT_NE(app->visual, nullptr);
    EXPECT_EQ(app->visual->c_class, PseudoColor);
    std::set<unsigned long> cells;
    for (int i = PALETTE_FIRST; i < PALETTE_SIZE; ++i) {
        XColor c{};
        c.pixel = app->getPixelForIndex(i);
        cells.insert(c.pixel);
        XQueryColor(display, app->colormap, &c);
        EXPECT_EQ(c.red >> 8, standard_colors[i][0]) << "index " << i;
        EXPECT_EQ(c.green >> 8, standard_colors[i][1]) << "index " << i;
        EXPECT_EQ(c.blue >> 8, standard_colors[i][2]) << "index " << i;
        // Our own cell: it can be written (a shared one gives BadAccess).
        c.flags = DoRed | DoGreen | DoBlue;
        XStoreColor(display, app->colormap, &c);
    }
    XSync(display, False);
    EXPECT_EQ(cells.size(), 18u);
    expectDialogColours(app);
}

// With no cell left, each colour falls back to the nearest shared colour,
// and the palette does not collapse into one pixel.
TEST_F(Depth8, FullColormapFallsBackToSharedColours)
{
    Colormap map = XCreateColormap(display, app->rootWindow, app->visual, AllocNone);
    // Leave only black and white, as a desktop that took every cell would.
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    black.flags = white.flags = DoRed | DoGreen | DoBlue;
    ASSERT_TRUE(XAllocColor(display, map, &black));
    ASSERT_TRUE(XAllocColor(display, map, &white));
    unsigned long cell;
    while (XAllocColorCells(display, map, False, nullptr, 0, &cell, 1)) {}
    unsigned long pixels[PALETTE_SIZE] = {};
    unsigned char kinds[PALETTE_SIZE] = {};
    allocColors(display, map, PALETTE_SIZE, pixels, standard_colors, kinds);
    XSync(display, False);
    EXPECT_EQ(pixels[2], black.pixel);
    EXPECT_EQ(pixels[3], white.pixel);
    EXPECT_EQ(pixels[4], black.pixel);   // red: darker than half, so black
    EXPECT_EQ(pixels[17], white.pixel);  // light yellow
    for (int i = PALETTE_FIRST; i < PALETTE_SIZE; ++i) EXPECT_NE(kinds[i], CELL_READ_WRITE);
    releaseColors(display, map, PALETTE_SIZE, pixels, kinds);
    XSync(display, False);
    XFreeColormap(display, map);
}
