// The help system of zqv: DUnxHelp finds the locale, the help section of a
// control (its "res" name or its nearest named ancestor's) and builds the
// Help menu; DNoCdeHelpWindow shows the help files in a window of its own.
#pragma once
#include "gui/controllers/help.h"
#include "gui/motif/dialogshell.h"
#include "gui/motif/list.h"
#include "gui/motif/menu.h"
#include "gui/motif/panedform.h"
#include "gui/motif/scrolledtext.h"
#include "gui/windows/helpkeys.h"

#include <cstddef>
#include <vector>

class DBaseWindow;

constexpr int HELP_LOCALE_LEN  = 64;    // the locale: 63 characters
constexpr int HELP_SECTION_LEN = 12;    // a redirect name: 11 characters
constexpr int BOOKS_COMMAND_LEN = 1282; // the longest BOOKS value and two more

// Help menu entries.
enum : int {
    HELP_ENTRY_INDEX = 512, HELP_ENTRY_WINDOW = 513, HELP_ENTRY_PICK = 514, HELP_ENTRY_ON_HELP = 515,
    HELP_ENTRY_GETTING_STARTED = 516, HELP_ENTRY_BOOKS = 517, HELP_ENTRY_ABOUT = 518,
};

class DUnxHelp : public DcgHelp {
public:
    DUnxHelp(const char* volume, const char* secondName);

    void cgDisplayHelpOnItem(void* widget) override;

    // The locale of a LANG value (null: unset) into out.
    static void mapLocale(const char* lang, char* out, size_t size);
    // The section a widget asks for: its own or its nearest ancestor's
    // "res" name; "help" for help on help; "" when none has one.
    static void sectionOf(Widget w, char* out, size_t size);

    static void InstallHelpCallback(Widget w);
    static void InstallDirectHelpCallback(Widget w);
    static void HelpCallback(Widget w, XtPointer client, XtPointer call);
    static void DirectHelpCallback(Widget w, XtPointer client, XtPointer call);
    static void HelpButtonCb(Widget w, void* data, void* call);
    static void CreateHelpMenu(MotifMenu* menu, int message);
    static void HandleMenuEntry(DBaseWindow* window, int entry, const char* section);
    // The BOOKS command, only when a local options file or the command line
    // set it: one the server supplied is never run. Started without waiting.
    static int  RunBooksCommand();
    static bool BooksAvailable();

    void RedirectHook(const char* from, const char* to);
    // The pattern with the locale put in when its key file exists, else
    // with "en_US"; one static buffer.
    const char* LocateNLSVolume(const char* pattern);
    const char* locale() const { return localeName; }

protected:
    char localeName[HELP_LOCALE_LEN];
    char redirectFrom[HELP_SECTION_LEN] = "";
    char redirectTo[HELP_SECTION_LEN] = "";
};

class DNoCdeHelpWindow : public DUnxHelp {
public:
    DNoCdeHelpWindow(const char* volume, const char* secondName);
    ~DNoCdeHelpWindow() override;

    void cgDisplayHelpSection(const char* section) override { cgDisplayHelp(section); }
    void cgDisplayHelp(const char* section) override;
    void cgDisplayHelpOnHelp() override {}
    void cgDisplayGettingStarted() override { cgDisplayHelp("res30011"); }
    void cgQuitHelp() override;
    virtual int CreateHelpWindow();

    bool isOpen() const { return window != nullptr; }
    MotifText* textComponent() const { return text; }
    MotifList* indexList() const { return list; }
    const std::vector<HelpKey>& keys() const { return keyList; }

    static void ListBoxCb(Widget w, void* data, void* call);
    static void CloseButtonCb(Widget w, void* data, void* call);

private:
    void ReadHelpFile();
    void storeDivider();
    void closeWindow();

    DBaseWindow*         window = nullptr;
    MotifText*           text = nullptr;
    MotifList*           list = nullptr;
    MotifPanedForm*      paned = nullptr;
    std::vector<HelpKey> keyList;
    MotifApplication*    application;
};
