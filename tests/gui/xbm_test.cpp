// The X bitmap file reader against Xlib's own reader, on files written by
// ImageMagick and by hand, and files without usable sizes or bits.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/icon.h"
#include "tests/support/testsupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <random>
#include <sstream>
#include <string>

namespace {

// Every pixel of the file by Xlib's reader, as '#' and '.', rows from the top.
std::string byXlib(const std::string& path, int* w, int* h)
{
    unsigned width = 0, height = 0;
    unsigned char* bits = nullptr;
    int hx, hy;
    // Neither size is set on a refusal, and the text returned can match no string of '#' and '.'.
    if (XReadBitmapFileData(path.c_str(), &width, &height, &bits, &hx, &hy) != BitmapSuccess) return "<refused>";
    std::string out;
    // Each row fills whole bytes: 13 pixels take 2, 37 take 5. The lowest bit is the leftmost
    // pixel, so x = 10 is bit 2 of the row's second byte.
    unsigned rowBytes = (width + 7) / 8;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) out += (bits[y * rowBytes + x / 8] >> (x % 8)) & 1 ? '#' : '.';
    XFree(bits);
    *w = (int)width;
    *h = (int)height;
    return out;
}

// Same form as byXlib, so the two compare directly. Rows have no separator, so the sizes need
// checks of their own; a size below 1 gives an empty string.
std::string byIcon(const Icon& icon)
{
    std::string out;
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x) out += icon.GetIconPoint(x, y) ? '#' : '.';
    return out;
}

}  // namespace

TEST(XbmReader, AgreesWithXlibOnOddWidths)
{
    TempDir dir;
    // Widths 13, 37 and 1 leave unused bits in each row's last byte; 8 and 64 leave none.
    for (auto [w, h] : {std::pair{13, 7}, {37, 5}, {8, 3}, {1, 1}, {64, 2}}) {
        // A seed made from the size, 1307 for 13x7, gives the same picture on every run.
        std::mt19937 rng((unsigned)(w * 100 + h));
        std::ostringstream pbm;
        pbm << "P1\n" << w << " " << h << "\n";
        for (int i = 0; i < w * h; ++i) pbm << (rng() & 1) << (i % w == w - 1 ? "\n" : " ");
        std::string base = dir.file("p" + std::to_string(w));
        zqtWriteFile(base + ".pbm", pbm.str());
        std::string cmd = "timeout 60 convert " + base + ".pbm " + base + ".xbm 2>/dev/null";
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
        int xw = 0, xh = 0;
        std::string reference = byXlib(base + ".xbm", &xw, &xh);
        ASSERT_EQ(xw, w);
        ASSERT_EQ(xh, h);
        Icon icon("x", (base + ".xbm").c_str());
        EXPECT_EQ(icon.width, w);
        EXPECT_EQ(icon.height, h);
        EXPECT_EQ(icon.kind, ICON_KIND_BITMAP);
        EXPECT_EQ(byIcon(icon), reference) << w << "x" << h;
    }
}

// Hex digits in either case, several values to a line or one per line.
TEST(XbmReader, HandWrittenLayouts)
{
    TempDir dir;
    const std::string path = dir.file("h.xbm");
    zqtWriteFile(path, "#define h_width 10\n#define h_height 3\n#define h_x_hot 1\nstatic unsigned char h_bits[] = {\n"
                       "   0xFF,\n0x03, 0xaB, 0x00,\n 0x01, 0x02 };\n");
    int w, h;
    std::string reference = byXlib(path, &w, &h);
    Icon icon("h", path.c_str());
    EXPECT_EQ(byIcon(icon), reference);
    // The literal would catch both readers erring alike. In row two 0xaB is 10101011 in binary,
    // read from the low end as ##.#.#.#, and 0x00 adds the last two dots.
    EXPECT_EQ(byIcon(icon), "##########" "##.#.#.#.." "#........#");
}

TEST(XbmReader, FilesWithoutUsableSizesOrBits)
{
    TempDir dir;
    struct Case { const char* what; std::string text; int width, height; bool pixels; };
    const Case cases[] = {
        {"no size lines", "static char b_bits[] = { 0x01 };\n", -1, -1, false},
        {"no height", "#define b_width 4\nstatic char b_bits[] = { 0x01 };\n", 4, -1, false},
        {"huge", "#define b_width 100000\n#define b_height 100000\nstatic char b_bits[] = { 0x01 };\n", 0, 0, false},
        {"negative", "#define b_width -8\n#define b_height 2\nstatic char b_bits[] = { 0x01 };\n", -8, 2, false},
        {"no bits line", "#define b_width 4\n#define b_height 2\n", 0, 0, false},
        {"bits cut short", "#define b_width 9\n#define b_height 2\nstatic char b_bits[] = {\n 0xff, 0x01,\n", 9, 2, true},
    };
    // A size of -1 was never read, while 0 by 0 is expected where the sizes are too large or no
    // bits line follows. A negative width stays as read, without data.
    for (const Case& c : cases) {
        std::string path = dir.file("c.xbm");
        zqtWriteFile(path, c.text);
        Icon icon("c", path.c_str());
        EXPECT_EQ(icon.width, c.width) << c.what;
        EXPECT_EQ(icon.height, c.height) << c.what;
        EXPECT_EQ(icon.data != nullptr, c.pixels) << c.what;
    }
    // The last case's file is still there. Its two bytes fill the nine pixels of row one, and the
    // row they do not reach comes out clear.
    Icon cut("c", dir.file("c.xbm").c_str());
    EXPECT_EQ(byIcon(cut), "#########" ".........");
    Icon missing("m", dir.file("none.xbm").c_str());
    EXPECT_EQ(missing.width, -1);
    EXPECT_EQ(missing.data, nullptr);
}
