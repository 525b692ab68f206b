// The help window: the index of topics beside the help text of the locale.
#include "gui/controllers/winseam.h"   // before the X headers, whose Success clashes
#include "gui/windows/unxhelp.h"
#include "gui/controllers/settings.h"
#include "gui/controllers/soup.h"
#include "gui/windows/basewin.h"
#include "gui/windows/zqvapp.h"
#include "messages/msgnames.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* DIVIDER_KEY = "NoCDEHelp.Doubleview.Divider";
constexpr int DIVIDER_DEFAULT = 30;
constexpr int INDEX_LINES = 8;
constexpr int SECTION_TEXT_LEN = 64;

// Gives null when there is no application, so callers test the result before they read or write a
// setting.
DcgBaseDataServer* store(MotifApplication* app)
{
    return app ? static_cast<DcgBaseDataServer*>(app->getBaseDataServer()) : nullptr;
}

}   // namespace

DcgHelp* DNoCdeHelp::ciCreateHelp(const char* volume, const char* secondName)
{
    return new DNoCdeHelpWindow(volume, secondName);
}

// No window is made here; the first cgDisplayHelp does that.
DNoCdeHelpWindow::DNoCdeHelpWindow(const char* volume, const char* secondName)
    : DUnxHelp(volume, secondName), application(gSoup.application)
{
}

DNoCdeHelpWindow::~DNoCdeHelpWindow()
{
    if (window) storeDivider();
}

void DNoCdeHelpWindow::cgQuitHelp()
{
    closeWindow();
}

// Returns 0 with all parts of the window built, or -1 with window null again, so that a later
// request can try once more. The window is not shown yet.
int DNoCdeHelpWindow::CreateHelpWindow()
{
    // Read again because the constructor could only take the application as it was at that time.
    application = gSoup.application;
    if (!application) return -1;
    window = new DBaseWindow(nullptr, application, "HelpDialogShell");
    if (!window || !window->_widget) {
        delete window;
        window = nullptr;
        return -1;
    }
    window->setTitel("Oryx Online Help");
    window->setWMStyle(1, 1, 1, 1);
    MotifLineForm* form = window->getForm();
    form->setBorderAndMargin(0, 4);
    // Pane 0 takes the index of topics and pane 1 the help text.
    paned = new MotifPanedForm(form, "HelpDialogPanedForm", 'R');
    *form += paned;
    list = new MotifList(paned->getForm(0), "HelpDialogListbox");
    *paned->getForm(0) += list;
    list->setVisibleLines(INDEX_LINES);
    list->setCallback(ListBoxCb, this);
    paned->getForm(0)->Arrange(-2);
    text = new MotifText(paned->getForm(1), "HelpDialogText", 0);
    *paned->getForm(1) += text;
    paned->getForm(1)->Arrange(-2);
    form->Arrange(-2);
    int divider = DIVIDER_DEFAULT;
    // Without a settings store the divider keeps the default set above.
    if (DcgBaseDataServer* s = store(application)) s->getInt(DIVIDER_KEY, &divider, DIVIDER_DEFAULT, 0, 100);
    paned->setScaleValue(divider);
    window->getActionArea()->AddButton("HelpDialogCloseButton", MSG_WIN_HELP_CLOSE, CloseButtonCb, this, 1);
    window->getActionArea()->Arrange();
    window->setShellDeleteFunction(CloseButtonCb, this);
    return 0;
}

// Loads both files or nothing: an empty keyList afterwards tells cgDisplayHelp that there is no
// help to show.
void DNoCdeHelpWindow::ReadHelpFile()
{
    keyList.clear();
    const char* base = LocateNLSVolume(cgGetHelpPath());
    std::string keyName = std::string(base) + ".key", textName = std::string(base) + ".text";
    // The e in the mode is the C library's close-on-exec flag, which keeps the open file from
    // programs started meanwhile.
    FILE* keys = std::fopen(keyName.c_str(), "re");
    if (!keys) return;
    std::vector<HelpKey> read = helpReadKeys(keys);
    std::fclose(keys);
    if (read.empty()) return;
    FILE* f = std::fopen(textName.c_str(), "re");
    if (!f) return;
    std::string body;
    char chunk[8192];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) body.append(chunk, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return;
    // Set only after the text file was read to its end, so a missing or unreadable text leaves the
    // list empty.
    keyList = std::move(read);
    // Topics are added in the order of keyList, so a position in the list is also an index into
    // keyList. ListBoxCb and selectPosition depend on this.
    for (const HelpKey& k : keyList) list->addItem(k.entry.c_str());
    text->appendText(body.c_str(), 0);
}

void DNoCdeHelpWindow::cgDisplayHelp(const char* section)
{
    if (!window) {
        if (CreateHelpWindow() != 0) return;
        ReadHelpFile();
    }
    if (keyList.empty()) {
        // Closing resets window to null, so the next request builds the window and reads the files
        // anew.
        closeWindow();
        msgAlertString("Help not available.");
        return;
    }
    // A null section shows the first topic.
    int index = 0;
    if (section) {
        unsigned number = 0;
        // "res2000" is looked up as section 2000. A name of another form counts as not found, just
        // like a number without a topic.
        index = std::sscanf(section, "res%u", &number) == 1 ? helpFindSection(keyList, number) : -1;
        if (index < 0) {
            // The fixed words take 22 characters and the section at most 30, so the message fits
            // with its final null.
            char message[SECTION_TEXT_LEN];
            std::snprintf(message, sizeof message, "Invalid help section: %.30s", section);
            msgAlertString(message);
            return;
        }
    }
    if (!window->isManaged()) window->manageCentred();
    // XtWindow gives nothing before the shell is realized. Raising matters when the window is
    // already open but lies behind others.
    if (Widget s = window->shell(); s && XtWindow(s)) XRaiseWindow(XtDisplay(s), XtWindow(s));
    text->scrollToLine(int(keyList[size_t(index)].line));
    list->selectPosition(index);
}

void DNoCdeHelpWindow::ListBoxCb(Widget, void* data, void* call)
{
    auto* self = static_cast<DNoCdeHelpWindow*>(data);
    int n = call ? *static_cast<int*>(call) : -1;
    // A missing position or one outside keyList is ignored, as it would index past the topics.
    if (!self || n < 0 || size_t(n) >= self->keyList.size()) return;
    self->text->scrollToLine(int(self->keyList[size_t(n)].line));
}

void DNoCdeHelpWindow::storeDivider()
{
    // paned is tested because the divider's place can only be read while the pane exists.
    if (DcgBaseDataServer* s = store(application); s && paned) s->setInt(DIVIDER_KEY, paned->getScaleValue());
}

void DNoCdeHelpWindow::closeWindow()
{
    if (!window) return;
    window->unmanage();
    // The divider is stored before the delete, as its value is read from the paned form inside the
    // window.
    storeDivider();
    delete window;
    window = nullptr;
    // These three were parts of the deleted window, so their pointers are dropped with it. keyList
    // stays and is cleared by the next ReadHelpFile.
    text = nullptr;
    list = nullptr;
    paned = nullptr;
}

void DNoCdeHelpWindow::CloseButtonCb(Widget, void* data, void*)
{
    if (auto* self = static_cast<DNoCdeHelpWindow*>(data)) self->closeWindow();
}
