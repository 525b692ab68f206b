// MotifApplication: the one application object of the graphical client —
// toolkit start-up, palette, default font, shell list with the busy cursor,
// and the event loops. MotifDrawingContext: what draw code reaches it by.
#pragma once
#include "gui/motif/component.h"
#include "gui/motif/palette.h"

// All data is public: components and windows read the display, depth,
// colormap, visual, font and shell directly. Overrides only the destructor.
class MotifApplication : public MotifComponent {
public:
    unsigned long    indexPixels[256];     // indexed mode: palette pixels 0 to 19
    unsigned char    paletteRGB[256][3];   // palette colours, 2 to 19 filled
    XtAppContext     appContext;
    XFontStruct*     font;                 // first font of a default label
    XFontSet         fontSet;              // when that entry is a font set
    Colormap         colormap;
    Display*         display;
    Widget           toplevelWidget;
    Screen*          screen;
    Window           rootWindow;
    Visual*          visual;
    unsigned long    truePixels[256];      // true-colour mode: palette pixels 0 to 19
    int              trueColorBit;         // 1 in true-colour mode
    int              screenBitsize;        // default depth
    int              screenNumber;
    MotifComponent** shellList;
    void*            baseDataServer;       // the settings store, untyped
    int              averageCharWidth;
    int              terminateFlag;
    int              waitingLevel;         // busy-cursor nesting
    int              infoFlags;            // INFO_POFF: "poff" was given
    int              shellCount;
    int              shellCapacity;

    static constexpr int INFO_POFF = 1;

    // Starts the toolkit with class "zqv" on the display of argv or DISPLAY.
    // Without a display: a boxed message on standard output, exit status 1.
    MotifApplication(int* argc, char** argv, const char* name);
    ~MotifApplication() override;   // frees indexed cells and the list; the shell stays

    void Run();                          // until Terminate
    void Terminate() { terminateFlag = 1; }
    void ProcessEventAndWaitFor(int* flag);   // until *flag is non-zero
    void ProcessAllEventsAndReturn();    // what is queued, then returns
    void Update(int n);                  // display update on every n-th call

    void StartWaitingCursor(MotifComponent* ignored);
    void EndWaitingCursor(MotifComponent* ignored);
    void addShell(MotifComponent* shell);
    void removeShell(MotifComponent* shell);

    unsigned long getPixelForIndex(int i) { return trueColorBit ? truePixels[i] : indexPixels[i]; }
    int   getAverageCharWidth() { return averageCharWidth; }
    void  setBaseDataServer(void* store) { baseDataServer = store; }
    void* getBaseDataServer() { return baseDataServer; }
    // With "poff": appends "name = value" to oryx.info in the working directory.
    void printInfoNumber(const char* name, int value);
    void print();                        // diagnostics on standard error

private:
    unsigned char cellKinds[PALETTE_SIZE];   // how each indexed cell was obtained
    XmFontList    fontListCopy;              // keeps the default font loaded
    void setUpPalette();
    void takeDialogColoursAndFont();
    void walkShells(Cursor cursor, bool define);
};

// Plain record; the owner fills in drawable and gc and frees it. It owns nothing.
struct MotifDrawingContext : public MemObject {
    MotifApplication* application;
    XFontStruct*      font;
    XFontSet          fontSet;
    Display*          display;
    Drawable          drawable;
    GC                gc;

    MotifDrawingContext()
        : application(nullptr), font(nullptr), fontSet(nullptr), display(nullptr), drawable(0), gc(nullptr) {}
    explicit MotifDrawingContext(MotifApplication* app)
        : application(app), font(app ? app->font : nullptr), fontSet(app ? app->fontSet : nullptr),
          display(app ? app->display : nullptr), drawable(0), gc(nullptr) {}
};
