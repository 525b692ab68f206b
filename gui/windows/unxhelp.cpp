// The platform help: locale, sections of controls, Help menu, BOOKS command.
#include "gui/controllers/winseam.h"   // before the X headers, whose Success clashes
#include "gui/windows/unxhelp.h"
#include "gui/controllers/soup.h"
#include "gui/windows/basewin.h"
#include "jur/pscmd.h"
#include "messages/msgnames.h"
#include "runtime/options/optids.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttypes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

struct LocaleMap {
    const char* from;
    const char* to;
};
// Looked up by mapLocale for two-letter values only. The match heeds case: "ja" and "Ja" lead to
// different locales.
constexpr LocaleMap SHORT_LOCALES[] = {
    {"Ja", "Ja_JP"}, {"Zh", "Zh_CN"}, {"de", "de_DE"}, {"en", "en_US"}, {"es", "es_ES"}, {"fr", "fr_FR"},
    {"it", "it_IT"}, {"ja", "ja_JP"}, {"ko", "ko_KR"}, {"pt", "pt_BR"}, {"sv", "sv_SE"}, {"zh", "zh_CN"},
};

// Sources that a user set on this machine: an options file or the command line.
constexpr uint8_t LOCAL_SOURCES = SRC_FILE | SRC_APPL | SRC_EDITOR | SRC_UPDUSER | SRC_UPDSYS;

// Null when the thread has no option object. It is asked for at each use and not kept.
clientOptions* options()
{
    optionObject* obj = optGetThreadOptionObjectP();
    return obj ? optGetOptionP(obj) : nullptr;
}

// Null as long as no help object is set, so each user of it tests the result.
DcgHelp* help() { return gSoup.help; }

}   // namespace

DUnxHelp::DUnxHelp(const char* volume, const char* secondName) : DcgHelp(volume, secondName)
{
    mapLocale(std::getenv("LANG"), localeName, sizeof localeName);
}

// Cuts a value at its dot, fills out a two-letter one from the table and copies others as they
// are: "de_DE.UTF-8" gives "de_DE", "de" gives "de_DE" and "C" stays "C".
void DUnxHelp::mapLocale(const char* lang, char* out, size_t size)
{
    if (!lang) {
        std::snprintf(out, size, "en_US");
        return;
    }
    if (const char* dot = std::strchr(lang, '.')) {
        std::snprintf(out, size, "%.*s", int(dot - lang), lang);
        return;
    }
    if (std::strlen(lang) == 2) {
        for (const LocaleMap& m : SHORT_LOCALES) {
            if (std::strcmp(lang, m.from) == 0) {
                std::snprintf(out, size, "%s", m.to);
                return;
            }
        }
    }
    std::snprintf(out, size, "%s", lang);
}

// Climbs from the widget and stops at the first name that counts, so a control's own section goes
// before its window's. Unnamed widgets are passed over, which is why a button made with an empty
// name gets the section of what holds it. The size must be at least 1, since out is emptied first.
void DUnxHelp::sectionOf(Widget w, char* out, size_t size)
{
    out[0] = 0;
    for (; w; w = XtParent(w)) {
        const char* name = XtName(w);
        if (!name || !name[0]) continue;
        if (std::strcmp(name, "help") == 0) {
            std::snprintf(out, size, "help");
            return;
        }
        if (std::strncmp(name, "res", 3) == 0) {
            std::snprintf(out, size, "%s", name);
            return;
        }
    }
}

void DUnxHelp::cgDisplayHelpOnItem(void* widget)
{
    char section[HELP_NAME_LEN];
    sectionOf(static_cast<Widget>(widget), section, sizeof section);
    if (std::strcmp(section, "help") == 0) {
        cgDisplayHelpOnHelp();
        return;
    }
    if (!section[0]) {
        cgDisplayHelpSection(static_cast<const char*>(nullptr));
        return;
    }
    // The redirect is applied last and once: it touches neither help on help nor a control without
    // a section, and its target is not looked up again.
    if (redirectFrom[0] && std::strcmp(section, redirectFrom) == 0)
        std::snprintf(section, sizeof section, "%s", redirectTo);
    cgDisplayHelpSection(section);
}

void DUnxHelp::RedirectHook(const char* from, const char* to)
{
    // Null, or two equal names, takes the redirect away. There is one redirect at a time, and a
    // new one replaces the old.
    if (!from || !to || std::strcmp(from, to) == 0) {
        redirectFrom[0] = redirectTo[0] = 0;
        return;
    }
    std::snprintf(redirectFrom, sizeof redirectFrom, "%s", from);
    std::snprintf(redirectTo, sizeof redirectTo, "%s", to);
}

const char* DUnxHelp::LocateNLSVolume(const char* pattern)
{
    // Each call overwrites the path, so a caller that needs it longer has to copy it.
    static char path[HELP_PATH_LEN + HELP_LOCALE_LEN];
    char key[sizeof path + 8];
    // The pattern is used as the format, so it must hold exactly one %s and no other conversion.
    std::snprintf(path, sizeof path, pattern, localeName);
    std::snprintf(key, sizeof key, "%s.key", path);
    // Only the locale's key file is looked for. The en_US path is returned without a test, so the
    // files may still be lacking.
    if (access(key, R_OK) != 0) std::snprintf(path, sizeof path, pattern, "en_US");
    return path;
}

// For callbacks installed on a whole window: w is the window, so the control meant is found
// through the keyboard focus.
void DUnxHelp::HelpCallback(Widget w, XtPointer, XtPointer)
{
    if (!help()) return;
    // The shell's focus widget, or the window itself.
    Widget shell = w;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    Widget focus = shell ? XmGetFocusWidget(shell) : nullptr;
    help()->cgDisplayHelpOnItem(focus ? focus : w);
}

// For menu items: the help is for w itself and the focus is not asked.
void DUnxHelp::DirectHelpCallback(Widget w, XtPointer, XtPointer)
{
    if (help()) help()->cgDisplayHelpOnItem(w);
}

void DUnxHelp::HelpButtonCb(Widget w, void*, void*)
{
    if (help()) help()->cgDisplayHelpOnItem(w);
}

void DUnxHelp::InstallHelpCallback(Widget w)
{
    if (w) XtAddCallback(w, XmNhelpCallback, HelpCallback, nullptr);
}

void DUnxHelp::InstallDirectHelpCallback(Widget w)
{
    if (w) XtAddCallback(w, XmNhelpCallback, DirectHelpCallback, nullptr);
}

// Needs a command, a known source, no server bit and at least one local bit. If both a file and
// the server are marked as sources, the answer is false.
bool DUnxHelp::BooksAvailable()
{
    clientOptions* o = options();
    if (!o || !o->booksCmd[0]) return false;
    uint8_t source = 0;
    optionObject* obj = optGetThreadOptionObjectP();
    if (!obj || !optGetSourceEntry(obj, OPT_ID_BOOKS, &source)) return false;
    return (source & (SRC_SERVER | SRC_SERVERFORCE)) == 0 && (source & LOCAL_SOURCES) != 0;
}

int DUnxHelp::RunBooksCommand()
{
    // Tested again here although the menu item may be disabled, because the menu was built earlier
    // and this can be called without it.
    if (!BooksAvailable()) return -1;
    return psCmdExecute(options()->booksCmd, 0);
}

// Entries get an id and no callback of their own; HandleMenuEntry acts on the same ids. The
// message names the entry for the window's help and also decides its section.
void DUnxHelp::CreateHelpMenu(MotifMenu* menu, int message)
{
    if (!menu) return;
    InstallDirectHelpCallback(menu->AddHelpMenuPulldown(MSG_WIN_MENU_HELP, "res30503"));
    struct Entry { int message; int id; const char* name; };
    const Entry entries[] = {
        {MSG_WIN_HELP_INDEX, HELP_ENTRY_INDEX, "res1050"},
        {0, 0, nullptr},
        {message, HELP_ENTRY_WINDOW, message == MSG_WIN_HELP_MAIN ? "res1047" : "res1052"},
        {MSG_WIN_HELP_GETTING_STARTED, HELP_ENTRY_GETTING_STARTED, "res1049"},
        {MSG_WIN_HELP_BOOKS, HELP_ENTRY_BOOKS, "res1048"},
        {MSG_WIN_HELP_ABOUT, HELP_ENTRY_ABOUT, "res1035"},
    };
    for (const Entry& e : entries) {
        // A null name marks a separator.
        if (!e.name) {
            menu->AddSeparator();
            continue;
        }
        MotifMenuEntry* item = menu->AddMenuEntry(e.message, e.id, nullptr, nullptr, e.name);
        if (!item) continue;
        InstallDirectHelpCallback(item->widget);
        // Decided once, when the menu is built. Options changed later do not enable the entry.
        if (e.id == HELP_ENTRY_BOOKS && !BooksAvailable()) item->DisableItem();
    }
}

void DUnxHelp::HandleMenuEntry(DBaseWindow* window, int entry, const char* section)
{
    // The help object is tested in each case and not up front, so that the BOOKS command and the
    // About box work without one.
    DcgHelp* h = help();
    switch (entry) {
    case HELP_ENTRY_INDEX: if (h) h->cgDisplayHelp(static_cast<const char*>(nullptr)); break;
    case HELP_ENTRY_WINDOW: if (h) h->cgDisplayHelp(section); break;
    case HELP_ENTRY_PICK: if (h) h->cgDisplayHelpPickItem(window ? window->_widget : nullptr); break;
    case HELP_ENTRY_ON_HELP: if (h) h->cgDisplayHelpOnHelp(); break;
    case HELP_ENTRY_GETTING_STARTED: if (h) h->cgDisplayGettingStarted(); break;
    case HELP_ENTRY_BOOKS: RunBooksCommand(); break;
    case HELP_ENTRY_ABOUT: DAboutDialog::ciDoAboutBox(true); break;
    default: break;
    }
}
