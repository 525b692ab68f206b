// Icons without a display: pixels of each kind, records saved and loaded
// through the library, the question mark, box fitting, and records whose
// data does not match their size.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/icon.h"
#include "tests/gui/support/tempcwd.h"

#include <string>
#include <unistd.h>

namespace {

// Exercises icons first in memory and then through a library file on disk. The tests of pixels,
// fitting and scaling touch no file and use plain TEST. Those that save or load use this fixture:
// cwd_ is constructed before SetUp runs, so IconLibCreate makes its library in the temporary
// directory. Data reaches the file through IconSaveIcon or, to plant sizes that do not match,
// through the IconLibWrite calls directly, and comes back through the Icon constructor that takes
// a name. A failed load shows as width 0 and null data.
class IconTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(IconLibrary::IconLibCreate(), 1); }
    TempCwd cwd_;
};

// Puts the low byte first, as the record's integers are stored: le(768) gives the bytes 00 03 00
// 00.
std::string le(uint32_t v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; }

}  // namespace

TEST(Icon, PointsOfEachKind)
{
    // readBack differs from value where the kind holds fewer bits: a bitmap keeps the lowest bit,
    // so 2 reads back as 0, and an index keeps eight, so 0x1FF reads back as 0xFF.
    struct Case { int kind; uint32_t value, readBack; };
    const Case cases[] = {
        {ICON_KIND_BITMAP, 3, 1}, {ICON_KIND_BITMAP, 2, 0},
        {ICON_KIND_INDEX, 19, 19}, {ICON_KIND_INDEX, 0x1FF, 0xFF},
        {ICON_KIND_RGB, 0x123456, 0x123456}, {ICON_KIND_RGB, 0xFF00FF, 0xFF00FF},
    };
    for (const Case& c : cases) {
        Icon icon(c.kind, 7, 5);
        ASSERT_NE(icon.data, nullptr);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_EQ(icon.GetIconPoint(x, y), 0u);
        icon.SetIconPoint(3, 2, c.value);
        EXPECT_EQ(icon.GetIconPoint(3, 2), c.readBack) << c.kind;
        // Neighbours, including across the byte boundary of packed bits.
        for (auto [x, y] : {std::pair{2, 2}, {4, 2}, {3, 1}, {3, 3}, {6, 1}, {0, 3}})
            EXPECT_EQ(icon.GetIconPoint(x, y), 0u) << c.kind << " at " << x << "," << y;
        icon.SetIconPoint(7, 2, 1);   // outside: ignored
        icon.SetIconPoint(-1, 0, 1);
        EXPECT_EQ(icon.GetIconPoint(7, 2), 0u);
        EXPECT_EQ(icon.GetIconPoint(0, 5), 0u);
    }
    // One zero side empties the whole icon: no data is allocated, and the width stays 0.
    Icon none(ICON_KIND_INDEX, 0, 5);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.width, 0);
}

TEST(Icon, DefaultIconIsTheQuestionMark)
{
    const char* rows[16] = {
        "................", ".......###......", "......##.#......", "....##....#.....",
        "....#.....#.....", "..........#.....", ".........#......", ".......##.......",
        "......#.........", "......#.........", "......#..#......", ".......##.......",
        "................", ".......##.......", ".......##.......", "................",
    };
    Icon* q = Icon::IconLoadDefaultIcon();
    ASSERT_EQ(q->width, 16);
    ASSERT_EQ(q->height, 16);
    EXPECT_EQ(q->kind, ICON_KIND_BITMAP);
    for (int y = 0; y < 16; ++y) {
        std::string got;
        for (int x = 0; x < 16; ++x) got += q->GetIconPoint(x, y) ? '#' : '.';
        EXPECT_EQ(got, rows[y]) << "row " << y;
    }
    // A second call returns the same object, so callers share it and must not delete it.
    EXPECT_EQ(Icon::IconLoadDefaultIcon(), q);
}

TEST_F(IconTest, SavedIconsLoadBackAlike)
{
    for (int kind : {ICON_KIND_BITMAP, ICON_KIND_INDEX, ICON_KIND_RGB}) {
        // 13 by 9 is 117 pixels, so neither a row nor the whole bitmap fills a whole number of
        // bytes.
        Icon icon(kind, 13, 9);
        icon.colorCount = 5;
        icon.palette[4] = 0xABCDEF;
        // The multiplication wraps in 32 bits and the shift leaves a 24-bit value. Point (1, 0)
        // gives 31 * 2654435761, which wraps to 683129967 and shifts to 0x28B7BC. An index icon
        // keeps only 0xBC of that and a bitmap 0, which is why the loaded icon is compared with
        // the saved one and not with this formula.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x) icon.SetIconPoint(x, y, (uint32_t)(x * 31 + y * 977) * 2654435761u >> 8);
        std::string name = "icon" + std::to_string(kind);
        ASSERT_EQ(icon.IconSaveIcon(name.c_str()), 1);
        // The 1 reads icons.ncc; with 0 the lookup would go to the built-in set.
        Icon back(name.c_str(), 1);
        ASSERT_EQ(back.kind, kind);
        ASSERT_EQ(back.width, 13);
        ASSERT_EQ(back.height, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x) ASSERT_EQ(back.GetIconPoint(x, y), icon.GetIconPoint(x, y));
        if (kind == ICON_KIND_INDEX) {
            EXPECT_EQ(back.colorCount, 5);
            EXPECT_EQ(back.palette[4], 0xABCDEFu);
        }
        if (kind == ICON_KIND_BITMAP) {
            EXPECT_EQ(back.palette[0], 0xFFFFFFu);
        }
    }
    Icon missing("nothing", 1);
    EXPECT_EQ(missing.width, 0);
    EXPECT_EQ(missing.data, nullptr);
    // An icon without pixels is refused by the save.
    Icon empty;
    EXPECT_EQ(empty.IconSaveIcon("empty"), 0);
}

// Sizes inside a record that disagree with its data are a missing icon.
TEST_F(IconTest, RecordsWithTheWrongDataSizeAreMissing)
{
    struct Case { const char* what; int type; std::string data; };
    const std::string palette(768, '\0');
    // Each record breaks one rule. A 4 by 4 indexed icon needs 16 pixel bytes after its palette
    // and gets 15; an 8 by 2 bitmap needs 2 bytes and gets 3. The huge sides multiply to 2 to the
    // power 60, which would wrap to 0 in 32 bits, and 0xFFFFFFFF is -1 when read as a signed
    // width.
    const Case cases[] = {
        {"indexed, short pixels", ICON_TYPE_INDEX, le(4) + le(4) + le(2) + palette + std::string(15, '\1')},
        {"indexed, no palette", ICON_TYPE_INDEX, le(2) + le(2) + le(2) + std::string(4, '\1')},
        {"bitmap, long", ICON_TYPE_BITMAP, le(8) + le(2) + std::string(3, '\1')},
        {"rgb, huge size", ICON_TYPE_RGB, le(0x40000000) + le(0x40000000) + std::string(12, '\1')},
        {"negative width", ICON_TYPE_RGB, le(0xFFFFFFFF) + le(1) + std::string(3, '\1')},
        {"unknown type", 77004, le(1) + le(1) + std::string(3, '\1')},
    };
    for (const Case& c : cases) {
        IconLibrary* h = IconLibrary::IconLibWriteOpen("bad", c.type);
        ASSERT_NE(h, nullptr);
        IconLibrary::IconLibWriteWrite(h, c.data.data(), (int)c.data.size());
        // The library accepts the bytes whatever they mean, so the refusal checked below comes
        // from the Icon constructor.
        ASSERT_EQ(IconLibrary::IconLibWriteClose(h), 1);
        Icon icon("bad", 1);
        EXPECT_EQ(icon.width, 0) << c.what;
        EXPECT_EQ(icon.data, nullptr) << c.what;
    }
}

TEST(Icon, FittingIntoABox)
{
    struct Case { int w, h, bw, bh, mode, nw, nh; };
    // Mode 0 keeps the proportions and mode 1 fills the box. The result is rounded to the nearest
    // pixel: 33 by 17 into 7 by 7 gives a height of 17 * 7 / 33 = 3.6, so 4.
    const Case cases[] = {
        {412, 90, 206, 90, 0, 206, 45}, {412, 90, 206, 90, 1, 206, 90},
        {40, 40, 24, 24, 0, 24, 24}, {16, 16, 40, 20, 0, 20, 20},
        {300, 1, 10, 10, 0, 10, 1},      // a thin picture keeps at least one row
        {1, 300, 10, 10, 0, 1, 10},
        {40, 20, 0, 0, 0, 40, 20},       // no box: the icon's own size
        {40, 20, -5, 10, 0, 20, 10},     // no width: its own width as the box's
        {40, 20, 0, 0, 1, 40, 20},
        {33, 17, 7, 7, 0, 7, 4},
    };
    for (const Case& c : cases) {
        // No expected size is -1, so an output left unwritten fails the comparison.
        int nw = -1, nh = -1;
        calculateNewSize(c.w, c.h, c.bw, c.bh, &nw, &nh, c.mode);
        EXPECT_EQ(nw, c.nw) << c.w << "x" << c.h << " into " << c.bw << "x" << c.bh << " mode " << c.mode;
        EXPECT_EQ(nh, c.nh) << c.w << "x" << c.h << " into " << c.bw << "x" << c.bh << " mode " << c.mode;
    }
}

TEST(Icon, ScaledByNearestNeighbour)
{
    Icon icon(ICON_KIND_INDEX, 4, 2);
    for (int x = 0; x < 4; ++x) {
        icon.SetIconPoint(x, 0, (uint32_t)x + 2);
        icon.SetIconPoint(x, 1, (uint32_t)x + 10);
    }
    // The source column is x * 4 / 2, rounded down, so column 1 of the half takes column 2, which
    // holds 4. The new icon belongs to the caller.
    Icon* half = icon.scaled(2, 1);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetIconPoint(0, 0), 2u);
    EXPECT_EQ(half->GetIconPoint(1, 0), 4u);
    delete half;
    Icon* twice = icon.scaled(8, 4);
    ASSERT_NE(twice, nullptr);
    // Doubled, point (7, 3) maps back to (3, 1), which holds 3 + 10 = 13.
    EXPECT_EQ(twice->GetIconPoint(7, 3), 13u);
    EXPECT_EQ(twice->GetIconPoint(2, 1), 3u);
    EXPECT_EQ(twice->GetIconPoint(2, 2), 11u);
    delete twice;
}
