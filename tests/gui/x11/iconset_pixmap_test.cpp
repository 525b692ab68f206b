// Icons of the built-in set as pixmaps: every pixel is the palette pixel of
// its value, a missing name gives the question mark, boxes fit as the
// modes say, and requests the server refuses return 0 instead of ending
// the program. Also the screenshot of the set for people to look at.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/iconutil.h"
#include "tests/gui/support/xharness.h"

#include <Xm/Label.h>

namespace {

class IconPixmaps : public XTestBase {};
class IconPixmaps8 : public XTestBase {
protected:
    int depth() const override { return 8; }
};

// Client-side copy of a pixmap, with its size as the server reports it. It owns the XImage and
// must not be copied, or two destructors would destroy the same one. at() reads img without
// testing it, so check img before asking for pixels.
struct Image {
    XImage* img = nullptr;
    unsigned w = 0, h = 0;
    Image(Display* d, Pixmap p)
    {
        Window root;
        int x, y;
        unsigned bw, depth;
        // A pixmap of 0 must not reach XGetGeometry, which would raise an X error. w and h then
        // stay 0, so the loops in mismatches() do nothing.
        if (!p || !XGetGeometry(d, p, &root, &x, &y, &w, &h, &bw, &depth)) return;
        img = XGetImage(d, p, 0, 0, w, h, AllPlanes, ZPixmap);
    }
    ~Image() { if (img) XDestroyImage(img); }
    unsigned long at(int x, int y) const { return XGetPixel(img, x, y); }
};

// Pixels that differ from the palette pixel of the icon's value at the
// nearest-neighbour source of each target pixel.
int mismatches(MotifApplication* app, const Icon& icon, const Image& image, unsigned long pixel0)
{
    int bad = 0;
    for (unsigned y = 0; y < image.h; ++y)
        for (unsigned x = 0; x < image.w; ++x) {
            // Integer division rounds down: a 40-pixel icon in a 24-pixel image takes target
            // column 23 from 40 * 23 / 24 = 38. At the icon's own size the source column is x
            // itself.
            uint32_t v = icon.GetIconPoint((int)(icon.width * (long)x / image.w), (int)(icon.height * (long)y / image.h));
            // Value 0 is kept apart so that the caller can expect either palette pixel 0 or a
            // background in its place.
            unsigned long want = v == 0 ? pixel0 : app->getPixelForIndex((int)v);
            bad += image.at((int)x, (int)y) != want;
        }
    return bad;
}

// The ASSERT macros need a void function, and a failing one leaves this helper, not the test that
// calls it.
void expectIconsMatchPalette(MotifApplication* app)
{
    for (const char* name : {"selecta", "file", "tbinfo", "password", "bkupx", "bkarch", "qivsplsh"}) {
        Icon icon(name, 0);
        ASSERT_GT(icon.width, 0) << name;
        int w = 0, h = 0;
        Pixmap p = MotUtilIconToPixmap(name, app, app->screenBitsize, &w, &h);
        ASSERT_NE(p, 0u) << name;
        EXPECT_EQ(w, icon.width);
        EXPECT_EQ(h, icon.height);
        Image image(app->display, p);
        ASSERT_NE(image.img, nullptr);
        EXPECT_EQ((int)image.w, icon.width);
        EXPECT_EQ(mismatches(app, icon, image, app->getPixelForIndex(0)), 0) << name;
        XFreePixmap(app->display, p);
    }
}

}  // namespace

TEST_F(IconPixmaps, PixelsArePalettePixels) { expectIconsMatchPalette(app); }
TEST_F(IconPixmaps8, PixelsArePaletteCells) { expectIconsMatchPalette(app); }

TEST_F(IconPixmaps, MissingNameGivesTheQuestionMark)
{
    int w = 0, h = 0;
    Pixmap p = MotUtilIconToPixmap("no such icon", app, app->screenBitsize, &w, &h);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    Image image(display, p);
    Icon* q = Icon::IconLoadDefaultIcon();
    // Any non-zero value counts as index 1 here, so mismatches(), which takes the value itself as
    // the index, does not fit.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(image.at(x, y), app->getPixelForIndex(q->GetIconPoint(x, y) ? 1 : 0)) << x << "," << y;
    // The loop would also pass if icon and pixmap were both blank; these three points fix the
    // shape itself.
    EXPECT_EQ(image.at(8, 1), app->getPixelForIndex(1));   // row 1, columns 7 to 9
    EXPECT_EQ(image.at(7, 14), app->getPixelForIndex(1));
    EXPECT_EQ(image.at(7, 12), app->getPixelForIndex(0));
    XFreePixmap(display, p);
}

TEST_F(IconPixmaps, FittedIntoBoxes)
{
    struct Case { const char* name; int bw, bh; MotifIconConvertMode_t mode; int w, h; };
    // w and h are the size expected from the box bw x bh. The splash is about 206 to 45, so at
    // height 1 its width is about 4.6 and comes out as 5, not cut to 4; at width 1 its height
    // would be about 0.2 and is held at 1. The missing name shows that the 16-pixel question mark
    // is also enlarged to its box.
    const Case cases[] = {
        {"qivsplsh", 206, 90, MotifIconKeepAspect, 206, 45},
        {"qivsplsh", 206, 90, MotifIconStretch, 206, 90},
        {"bkup", 24, 24, MotifIconKeepAspect, 24, 24},
        {"file", 30, 20, MotifIconKeepAspect, 20, 20},
        {"bkup", 0, 0, MotifIconKeepAspect, 40, 40},      // no box: its own size
        {"bkup", 0, 0, MotifIconStretch, 40, 40},
        {"qivsplsh", 100, 1, MotifIconKeepAspect, 5, 1},
        {"qivsplsh", 1, 100, MotifIconKeepAspect, 1, 1},  // never a side of 0
        {"missing", 32, 32, MotifIconKeepAspect, 32, 32},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        Pixmap p = MotUtilIconToPixmap(c.name, app, app->screenBitsize, c.bw, c.bh, c.mode, &w, &h, 0, 0);
        ASSERT_NE(p, 0u) << c.name << " " << c.bw << "x" << c.bh;
        EXPECT_EQ(w, c.w) << c.name << " " << c.bw << "x" << c.bh;
        EXPECT_EQ(h, c.h) << c.name << " " << c.bw << "x" << c.bh;
        Image image(display, p);
        EXPECT_EQ((int)image.w, c.w);
        EXPECT_EQ((int)image.h, c.h);
        Icon icon(c.name, 0);
        // Palette lookup in mismatches() makes sense for index values; for other kinds the size is
        // the whole check.
        if (icon.kind == ICON_KIND_INDEX) {
            EXPECT_EQ(mismatches(app, icon, image, app->getPixelForIndex(0)), 0) << c.name;
        }
        XFreePixmap(display, p);
    }
}

TEST_F(IconPixmaps, TransparentValueZeroTakesTheBackground)
{
    unsigned long background = app->getPixelForIndex(8);
    int w, h;
    // The box is the icon's own size, so nothing is scaled. The 1 turns on the background for
    // value 0.
    Pixmap p = MotUtilIconToPixmap("bkup", app, app->screenBitsize, 40, 40, MotifIconKeepAspect, &w, &h, 1, background);
    ASSERT_NE(p, 0u);
    Icon icon("bkup", 0);
    Image image(display, p);
    EXPECT_EQ(mismatches(app, icon, image, background), 0);
    // Shows that the icon has a value 0 to replace, at least in this corner.
    EXPECT_EQ(image.at(0, 0), background);
    XFreePixmap(display, p);
}

// A pixmap the server refuses (here a depth it does not have) is 0; the
// program goes on and the error is not left to the default handler.
TEST_F(IconPixmaps, RefusedPixmapIsZeroAndTheProgramGoesOn)
{
    // Starting at -1 shows that a refused request writes the width as 0 rather than leaving it
    // alone.
    int w = -1, h = -1;
    EXPECT_EQ(MotUtilIconToPixmap("bkup", app, 7, &w, &h), 0u);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(MotUtilIconToPixmap("bkup", app, 7, 24, 24, MotifIconStretch, &w, &h, 0, 0), 0u);
    EXPECT_EQ(MotUtilIconToPixmap("bkup", nullptr, 24, &w, &h), 0u);
    // X errors arrive late. The round trip brings in those of the refused requests before the
    // harness is asked for problems.
    XSync(display, False);
    EXPECT_TRUE(zqxTakeProblems().empty());
    int ok = 0;
    Pixmap p = MotUtilIconToPixmap("bkup", app, app->screenBitsize, &ok, &ok);
    EXPECT_NE(p, 0u);
    XFreePixmap(display, p);
}

// Every icon at its own size and fitted to 16 and 24 pixels, with its name.
TEST_F(IconPixmaps, ScreenshotOfTheSet)
{
    IconLibrary* h = IconLibrary::IconLibSearchOpen(0);
    ASSERT_NE(h, nullptr);
    std::vector<std::string> names;
    char name[ICON_NAME_MAX];
    int type, size;
    while (IconLibrary::IconLibSearchNext(h, name, sizeof name, &type, &size))
        if (strcmp(name, "qivsplsh") != 0) names.push_back(name);
    IconLibrary::IconLibSearchClose(h);
    const int cellW = 100, cellH = 70, columns = 10;
    // Rounded up, so a part-filled last row counts: 21 names give (21 + 9) / 10 = 3 rows. The
    // extra 100 pixels of height hold the splash.
    const int rows = ((int)names.size() + columns - 1) / columns;
    const int width = columns * cellW, height = rows * cellH + 100;
    Pixmap sheet = XCreatePixmap(display, app->rootWindow, width, height, app->screenBitsize);
    GC gc = XCreateGC(display, sheet, 0, nullptr);
    XSetForeground(display, gc, app->getPixelForIndex(0));
    XFillRectangle(display, sheet, gc, 0, 0, width, height);
    XSetForeground(display, gc, app->getPixelForIndex(1));
    if (app->font) XSetFont(display, gc, app->font->fid);
    // Takes over the pixmap and frees it once copied. A failing ASSERT leaves just the lambda, so
    // one missing icon is reported and the rest of the sheet is still drawn.
    auto put = [&](Pixmap p, int w, int hh, int x, int y) {
        ASSERT_NE(p, 0u);
        XCopyArea(display, p, sheet, gc, 0, 0, w, hh, x, y);
        XFreePixmap(display, p);
    };
    for (size_t i = 0; i < names.size(); ++i) {
        int x = (int)(i % columns) * cellW + 4, y = (int)(i / columns) * cellH + 4;
        int w, hh;
        Pixmap own = MotUtilIconToPixmap(names[i].c_str(), app, app->screenBitsize, &w, &hh);
        put(own, w, hh, x, y + (48 - hh) / 2);
        // The fitted calls below overwrite w, but both copies are placed from the width of the
        // first one. For a 40-pixel icon they start at x + 44 and x + 72, and the last ends at x +
        // 88, inside the 100-pixel cell.
        int ow = w;
        for (int box : {24, 16}) {
            Pixmap p = MotUtilIconToPixmap(names[i].c_str(), app, app->screenBitsize, box, box, MotifIconKeepAspect,
                                           &w, &hh, 0, 0);
            put(p, w, hh, x + ow + 4 + (box == 16 ? 28 : 0), y + (48 - hh) / 2);
        }
        XDrawString(display, sheet, gc, x, y + 62, names[i].c_str(), (int)names[i].size());
    }
    int w = 0, hh = 0;
    Pixmap splash = MotUtilIconToPixmap("qivsplsh", app, app->screenBitsize, &w, &hh);
    put(splash, w, hh, 4, rows * cellH + 4);
    Widget shell = XtVaAppCreateShell("icons", "Icons", topLevelShellWidgetClass, display, XmNtitle, "zqv icons",
                                      nullptr);
    Widget label = XtVaCreateManagedWidget("sheet", xmLabelWidgetClass, shell, XmNlabelType, XmPIXMAP,
                                           XmNlabelPixmap, sheet, XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
    XtRealizeWidget(shell);
    zqxPump(app);
    Dimension lw = 0, lh = 0;
    XtVaGetValues(label, XmNwidth, &lw, XmNheight, &lh, nullptr);
    EXPECT_GE(lw, width);
    EXPECT_GE(lh, height);
    std::string shot = zqxScreenshot(display, XtWindow(shell), "motif-icons");
    EXPECT_FALSE(shot.empty()) << "import could not take the screenshot";
    // The label still refers to the sheet and does not own it, so the widget goes first and the
    // pixmap is freed after.
    XtDestroyWidget(shell);
    XFreeGC(display, gc);
    XFreePixmap(display, sheet);
}
