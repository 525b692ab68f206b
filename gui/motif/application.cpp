// MotifApplication start-up: toolkit and display, palette by visual, the
// dialog colours and the default font with its average width.
#include "gui/motif/application.h"
#include "gui/motif/motutil.h"

#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Starts the toolkit, opens the display and collects what the windows draw with: visual, colormap,
// palette pixels and default font. The constructor runs the steps in a fixed order, since the
// palette needs the display and the dialog colours are written into whichever pixel table the
// palette step chose. True colour is tried first on displays deeper than 8 bits, with indexed
// cells as the fallback. The destructor gives back the indexed cells.
constexpr int NO_FONT_AVERAGE = 10;   // average width when there is no font

// Integer average of the widths of the characters 32 to 122 the font has;
// its minimum-bounds width when it has no per-character table or none of them.
int averageWidth(const XFontStruct* f)
{
    if (!f) return NO_FONT_AVERAGE;
    int sum = 0, n = 0;
    // The table is read as one row of characters, which holds only for single-byte fonts, where
    // both byte1 bounds are 0.
    if (f->per_char && f->min_byte1 == 0 && f->max_byte1 == 0) {
        for (unsigned c = 32; c <= 122; ++c) {
            if (c < f->min_char_or_byte2 || c > f->max_char_or_byte2) continue;
            // The table begins at the font's first character: in a font starting at 32, the
            // character 65 is entry 33.
            sum += f->per_char[c - f->min_char_or_byte2].width;
            ++n;
        }
    }
    // Widths 6, 7 and 9 give 22 / 3 = 7. The test of n avoids a division by zero, and the result
    // is raised to at least 1.
    int avg = n ? sum / n : f->min_bounds.width;
    return avg >= 1 ? avg : 1;
}

}  // namespace

MotifApplication::MotifApplication(int* argc, char** argv, const char* name)
    : MotifComponent(name), appContext(nullptr), font(nullptr), fontSet(nullptr), colormap(0),
      display(nullptr), toplevelWidget(nullptr), screen(nullptr), rootWindow(0), visual(nullptr),
      trueColorBit(0), screenBitsize(0), screenNumber(0), shellList(nullptr), baseDataServer(nullptr),
      averageCharWidth(NO_FONT_AVERAGE), terminateFlag(0), waitingLevel(0), infoFlags(0),
      shellCount(0), shellCapacity(0), cellKinds{}, fontListCopy(nullptr)
{
    memset(indexPixels, 0, sizeof indexPixels);
    memset(truePixels, 0, sizeof truePixels);
    memset(paletteRGB, 0, sizeof paletteRGB);
    // Done before XtOpenDisplay, which may take options out of argv and lower the count. A null
    // argc skips the search.
    for (int i = 1; argc && i < *argc; ++i)
        if (argv[i] && strcmp(argv[i], "poff") == 0) infoFlags |= INFO_POFF;

    // XtOpenDisplay returns null without a display, where XtAppInitialize
    // would end the process with the toolkit's own message.
    XtSetLanguageProc(nullptr, nullptr, nullptr);
    XtToolkitInitialize();
    appContext = XtCreateApplicationContext();
    static String noFallback[] = {nullptr};
    // Must come before the display is opened, because the fallback resources are read at that
    // moment.
    XtAppSetFallbackResources(appContext, noFallback);
    int noArgs = 0;
    // The toolkit removes the options it recognises, so the shell below is given what remains of
    // the arguments.
    display = XtOpenDisplay(appContext, nullptr, nullptr, "zqv", nullptr, 0, argc ? argc : &noArgs, argv);
    if (!display) {
        fputs("+-----------------------------+\n", stdout);
        fputs("| Oryx: Can't open display !! |\n", stdout);
        fputs("+-----------------------------+\n", stdout);
        fflush(stdout);
        exit(1);
    }
    Arg args[2];
    int n = 0;
    if (argc) {
        XtSetArg(args[n], XtNargc, *argc); ++n;
        XtSetArg(args[n], XtNargv, argv); ++n;
    }
    toplevelWidget = XtAppCreateShell(nullptr, "zqv", applicationShellWidgetClass, display, args, n);
    setWidget(toplevelWidget);

    screen = DefaultScreenOfDisplay(display);
    screenNumber = DefaultScreen(display);
    rootWindow = RootWindow(display, screenNumber);
    screenBitsize = DefaultDepth(display, screenNumber);
    trueColorBit = screenBitsize > 8 ? 1 : 0;
    for (int i = PALETTE_FIRST; i < PALETTE_SIZE; ++i) memcpy(paletteRGB[i], standard_colors[i], 3);
    // Has to run before takeDialogColoursAndFont, since it may clear trueColorBit and so change
    // which table is in use.
    setUpPalette();
    takeDialogColoursAndFont();
}

void MotifApplication::setUpPalette()
{
    if (trueColorBit) {
        visual = GetTrueColorVisual(display, screenNumber);
        if (visual) {
            colormap = GetTrueColorXMap(display, screenNumber, visual);
            // These pixels are computed from the visual's colour masks. No colormap cells are
            // allocated for them, so the destructor has none to release in this mode.
            for (int i = PALETTE_FIRST; i < PALETTE_SIZE; ++i)
                truePixels[i] = truePixel(paletteRGB[i], visual->red_mask, visual->green_mask, visual->blue_mask);
            return;
        }
        trueColorBit = 0;   // no true-colour visual at this depth: indexed cells
    }
    visual = GetIndexColorVisual(display, screenNumber);
    colormap = DefaultColormap(display, screenNumber);
    // cellKinds is filled here and handed to releaseColors later, together with the pixels.
    allocColors(display, colormap, PALETTE_SIZE, indexPixels, paletteRGB, cellKinds);
}

void MotifApplication::takeDialogColoursAndFont()
{
    // The label and the dialog are created only to read their resources and are never managed, so
    // they do not appear on the screen.
    Widget label = XmCreateLabel(toplevelWidget, (char*)"label", nullptr, 0);
    Widget dialog = XmCreateErrorDialog(toplevelWidget, (char*)"dialog", nullptr, 0);
    Pixel background = 0, foreground = 0;
    XtVaGetValues(dialog, XmNbackground, &background, XmNforeground, &foreground, nullptr);
    unsigned long* pixels = trueColorBit ? truePixels : indexPixels;
    // Entries 0 and 1 take the dialog's own background and foreground, so drawing with them
    // matches the toolkit's dialogs.
    pixels[0] = background;
    pixels[1] = foreground;

    XmFontList fontList = nullptr;
    XtVaGetValues(label, XmNfontList, &fontList, nullptr);
    // The label's list goes with the label; a copy keeps its fonts loaded.
    if (fontList) fontListCopy = XmFontListCopy(fontList);
    font = MotUtilFirstFont(display, fontListCopy, &fontSet);
    averageCharWidth = averageWidth(font);
    XtDestroyWidget(label);
    // XmCreateErrorDialog returns the message box inside a dialog shell it made itself. Destroying
    // the parent removes both, where destroying the box alone would leave the shell.
    XtDestroyWidget(XtParent(dialog));
}

MotifApplication::~MotifApplication()
{
    if (display && !trueColorBit) releaseColors(display, colormap, PALETTE_SIZE, indexPixels, cellKinds);
    // Frees the array alone; the shells it lists are not deleted here.
    delete[] shellList;
    shellList = nullptr;
}

void MotifApplication::print()
{
    fprintf(stderr, "MotifApplication: toplevelWidget = %lx\n ", (unsigned long)toplevelWidget);
    fprintf(stderr, "MotifApplication: Display = %lx\n ", (unsigned long)display);
    fprintf(stderr, "MotifApplication: Screen = %lx\n ", (unsigned long)screen);
    fprintf(stderr, "MotifApplication: ScreenNumber = %d\n ", screenNumber);
    fprintf(stderr, "MotifApplication: ApplicationContext= %lx\n ", (unsigned long)appContext);
    fprintf(stderr, "MotifApplication: RootWindow= %lx\n ", (unsigned long)rootWindow);
    fprintf(stderr, "MotifApplication: ScreenBitsize= %d\n ", screenBitsize);
    fprintf(stderr, "MotifApplication: Visual= %lx\n ", (unsigned long)visual);
    // Prints the colormap in use and then the screen's default, which shows whether they differ.
    // DefaultColormap reads through the display pointer, hence the test for null.
    fprintf(stderr, "MotifApplication: Colormap= %lx %lx\n ", (unsigned long)colormap,
            display ? (unsigned long)DefaultColormap(display, screenNumber) : 0UL);
    fprintf(stderr, "MotifApplication: TrueColorBit= %d\n ", trueColorBit);
}
