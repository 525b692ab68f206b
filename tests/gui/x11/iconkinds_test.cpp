// Bitmap and RGB icons as pixmaps: foreground and background for bitmaps,
// colour fields (dimmed when the background is below the foreground) on a
// true-colour screen, and two colours split at half brightness on 8 bits.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/icon.h"
#include "tests/gui/support/xharness.h"

namespace {

class IconKinds : public XTestBase {};
class IconKinds8 : public XTestBase {
protected:
    int depth() const override { return 8; }
};

std::vector<unsigned long> pixelsOf(Display* d, Pixmap p, int w, int h)
{
    std::vector<unsigned long> out;
    XImage* img = XGetImage(d, p, 0, 0, w, h, AllPlanes, ZPixmap);
    if (!img) return out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(XGetPixel(img, x, y));
    XDestroyImage(img);
    return out;
}

Icon* rgbIcon()
{
    Icon* icon = new Icon(ICON_KIND_RGB, 3, 2);
    const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0x7F7F7F, 0x808080, 0xFFFFFF};
    for (int i = 0; i < 6; ++i) icon->SetIconPoint(i % 3, i / 3, colours[i]);
    return icon;
}

}  // namespace

TEST_F(IconKinds, BitmapTakesForegroundAndBackground)
{
    Icon icon(ICON_KIND_BITMAP, 9, 2);
    icon.SetIconPoint(0, 0, 1);
    icon.SetIconPoint(8, 0, 1);
    icon.SetIconPoint(4, 1, 1);
    unsigned long fg = app->getPixelForIndex(4), bg = app->getPixelForIndex(3);
    Pixmap p = icon.copyToPixmap(display, app->rootWindow, fg, bg, app->screenBitsize, app->truePixels);
    ASSERT_NE(p, 0u);
    std::vector<unsigned long> want(18, bg);
    want[0] = want[8] = want[13] = fg;
    EXPECT_EQ(pixelsOf(display, p, 9, 2), want);
    XFreePixmap(display, p);
}

TEST_F(IconKinds, RgbOnTrueColour)
{
    std::unique_ptr<Icon> icon(rgbIcon());
    Pixmap p = icon->copyToPixmap(display, app->rootWindow, 0, 1, 24, nullptr);   // background above foreground
    ASSERT_NE(p, 0u);
    EXPECT_EQ(pixelsOf(display, p, 3, 2),
              (std::vector<unsigned long>{0xFF0000, 0x00FF00, 0x0000FF, 0x7F7F7F, 0x808080, 0xFFFFFF}));
    XFreePixmap(display, p);
    p = icon->copyToPixmap(display, app->rootWindow, 1, 0, 24, nullptr);            // dimmed
    EXPECT_EQ(pixelsOf(display, p, 3, 2),
              (std::vector<unsigned long>{0x7F0000, 0x007F00, 0x00007F, 0x3F3F3F, 0x404040, 0x7F7F7F}));
    XFreePixmap(display, p);
}

TEST_F(IconKinds8, RgbOnEightBitsIsTwoColours)
{
    std::unique_ptr<Icon> icon(rgbIcon());
    unsigned long fg = app->getPixelForIndex(2), bg = app->getPixelForIndex(3);
    Pixmap p = icon->copyToPixmap(display, app->rootWindow, fg, bg, 8, app->indexPixels);
    ASSERT_NE(p, 0u);
    // Red, green and blue average 85: dark. 0x7F7F7F is 127: dark; 0x808080 is 128: light.
    EXPECT_EQ(pixelsOf(display, p, 3, 2), (std::vector<unsigned long>{fg, fg, fg, fg, bg, bg}));
    XFreePixmap(display, p);
}

TEST_F(IconKinds, EmptyIconsMakeNoPixmap)
{
    Icon none;
    EXPECT_EQ(none.copyToPixmap(display, app->rootWindow, 0, 1, 24, app->truePixels), 0u);
    Icon index(ICON_KIND_INDEX, 2, 2);
    EXPECT_EQ(index.copyIndexToPixmap(display, app->rootWindow, 24, nullptr), 0u);
}
