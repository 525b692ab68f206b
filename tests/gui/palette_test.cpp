// Mask shifts and true-colour pixels of the palette, and the nearest fixed
// colour that imported bitmaps map to.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/icon.h"
#include "gui/motif/palette.h"


TEST(Palette, ShiftsPlaceTheTopBitOfEightBits)
{
    struct Case { unsigned long mask; int shift; };
    const Case cases[] = {
        {0, 0}, {0xFF0000, 16}, {0xFF00, 8}, {0xFF, 0},
        {0xF800, 8}, {0x7E0, 3}, {0x1F, -3},        // 5-6-5
        {0x3FF00000, 20}, {0x3FF, 0},               // 10-bit fields
        {0x7C00, 7}, {0x3E0, 2},                    // 5-5-5
        {0x0F, -4},
    };
    for (const Case& c : cases) EXPECT_EQ(getShift(c.mask), c.shift) << std::hex << c.mask;
}

TEST(Palette, TrueColourPixels)
{
    const unsigned char white[3] = {255, 255, 255}, lightRed[3] = {255, 128, 128}, darkBlue[3] = {0, 0, 128};
    EXPECT_EQ(truePixel(lightRed, 0xFF0000, 0xFF00, 0xFF), 0xFF8080UL);
    EXPECT_EQ(truePixel(darkBlue, 0xFF0000, 0xFF00, 0xFF), 0x000080UL);
    EXPECT_EQ(truePixel(white, 0xF800, 0x7E0, 0x1F), 0xFFFFUL);
    EXPECT_EQ(truePixel(lightRed, 0xF800, 0x7E0, 0x1F), (0x1FUL << 11) | (0x20UL << 5) | 0x10);
    EXPECT_EQ(truePixel(standard_colors[13], 0xFF0000, 0xFF00, 0xFF), 0xFF8080UL);
}

TEST(Palette, NearestFixedColour)
{
    struct Case { int r, g, b, index; };
    const Case cases[] = {
        {0, 255, 255, 0},        // pure cyan is the background
        {0, 0, 0, 2}, {255, 255, 255, 3}, {250, 5, 5, 4}, {1, 254, 255, 7},
        {80, 80, 80, 10}, {100, 100, 100, 10}, {110, 110, 110, 11}, {160, 160, 160, 12},
        {0, 0, 100, 19}, {255, 140, 255, 18}, {140, 255, 140, 14},
    };
    for (const Case& c : cases) EXPECT_EQ(IconNearestPaletteIndex(c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
}
