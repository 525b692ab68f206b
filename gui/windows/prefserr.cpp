// The option error window: file, option, line number, line and problem of
// a line an options file holds that is not valid.
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "gui/windows/basewin.h"
#include "gui/windows/unxhelp.h"
#include "gui/windows/zqvapp.h"
#include "messages/msgnames.h"

namespace {

// Lives on the stack of ciDoPreferencesError, which builds it, fills it, shows it and waits on
// done. The constructor may stop early and leave _widget null, so _widget must be tested before
// the window is shown.
class DPreferencesErrorWindow : public DBaseWindow {
public:
    explicit DPreferencesErrorWindow(MotifApplication* app);
    void ciSetTextFields(const char* file, const char* keyword, const char* line, const char* message,
                         const char* number);
    // The flag the event loop waits on. It has to be an int of the object itself, because its
    // address is handed to the loop while ok_cb sets it from inside that loop.
    int done = 0;
    static void ok_cb(Widget, void* data, void*) { static_cast<DPreferencesErrorWindow*>(data)->done = 1; }

private:
    // Adds one row: a label to each of the two columns. Returns the value label so that its text
    // can be set later.
    MotifLabel* value(MotifLineForm* captions, MotifLineForm* values, int caption, const char* text);
    // Stay null when the constructor stops early, which ciSetTextFields allows for.
    MotifLabel *file = nullptr, *keyword = nullptr, *line = nullptr, *message = nullptr, *number = nullptr;
};

MotifLabel* DPreferencesErrorWindow::value(MotifLineForm* captions, MotifLineForm* values, int caption,
                                           const char* text)
{
    // Caption 0 is no message but a blank. The label is still added, because the columns are
    // separate forms and rows line up only while both hold the same number of labels.
    if (caption) *captions += new MotifLabel(captions, "caption", caption, 'R');
    else *captions += new MotifLabel(captions, "caption", " ", 'R');
    auto* v = new MotifLabel(values, "value", text, 'L');
    *values += v;
    return v;
}

DPreferencesErrorWindow::DPreferencesErrorWindow(MotifApplication* app) : DBaseWindow(nullptr, app, "res3900")
{
    if (!_widget) return;
    getActionArea()->AddButton("", MSG_WIN_OPTERR_OK, ok_cb, this, 1);
    // The button bears the window's own section name, so DUnxHelp::sectionOf finds the section at
    // the button itself without climbing to its ancestors.
    getActionArea()->AddButton("res3900", MSG_WIN_HELP, DUnxHelp::HelpButtonCb, this, 0);
    getActionArea()->setDefaultButton(0);
    getActionArea()->Arrange();

    MotifLineForm* form = getForm();
    form->setBorderAndMargin(0, 5);
    MotifLineForm* outer = new MotifLineForm(form, "outer", 'R', 0);
    *form += outer;
    outer->addCharSpace(1);
    MotifLineForm* main = new MotifLineForm(outer, "main", 'C', 0);
    *outer += main;
    MotifLineForm* head = new MotifLineForm(main, "head", 'R', 3);
    *main += head;
    head->setBorderAndMargin(2, 3);
    *head += new MotifLabel(head, "headline", MSG_WIN_OPTERR_TEXT, 'C');
    head->Arrange(-2);
    main->addCharSpace(1);
    MotifLineForm* table = new MotifLineForm(main, "table", 'R', 3);
    *main += table;
    table->setBorderAndMargin(2, 3);
    MotifLineForm* captions = new MotifLineForm(table, "captions", 'C', 0);
    *table += captions;
    table->addCharSpace(1);
    MotifLineForm* values = new MotifLineForm(table, "values", 'C', 0);
    *table += values;
    // The value labels are laid out with this text. ciSetTextFields puts the real texts in before
    // the window is shown.
    const char* wide = "XXXXXXXXXXXXXXXXXXXXX";
    file = value(captions, values, MSG_WIN_OPTERR_FILE, wide);
    // A blank row, to set the file apart from the entries about the line.
    value(captions, values, 0, " ");
    keyword = value(captions, values, MSG_WIN_OPTERR_KEYWORD, wide);
    number = value(captions, values, MSG_WIN_OPTERR_LINE_NUMBER, wide);
    line = value(captions, values, MSG_WIN_OPTERR_LINE, wide);
    value(captions, values, 0, " ");
    value(captions, values, 0, " ");
    message = value(captions, values, MSG_WIN_OPTERR_MESSAGE, "XXXXXXXXXXXXXXX");
    // Arranged from the inside out: the two columns, then the table, main, outer and the form.
    // Each container needs its children's final sizes, so a new row must be added above this
    // point.
    captions->Arrange(-1);
    values->Arrange(-1);
    table->Arrange(-2);
    main->Arrange(-2);
    outer->Arrange(-2);
    form->Arrange(-2);
    setWMStyle(0, 0, 0, 0);
    setTitel(MSG_WIN_OPTERR_TITLE);
    DUnxHelp::InstallHelpCallback(_widget);
}

// The arguments come in the order file, keyword, line, message, line number, which is not the
// order of the rows on the screen.
void DPreferencesErrorWindow::ciSetTextFields(const char* f, const char* k, const char* l, const char* m,
                                              const char* n)
{
    const struct { MotifLabel* label; const char* text; } fields[] = {
        {file, f}, {keyword, k}, {line, l}, {message, m}, {number, n}};
    // A null or empty text is shown as "-", so an entry without a value is still seen as a row.
    for (const auto& x : fields)
        if (x.label) x.label->setLabel(x.text && x.text[0] ? x.text : "-");
}

}   // namespace

// Returns only after the window has been answered. Without an application or a widget it returns
// at once and shows nothing.
void DPreferencesError::ciDoPreferencesError(const char* file, const char* keyword, const char* line,
                                             const char* text, const char* lineNumber)
{
    MotifApplication* app = gSoup.application;
    if (!app) return;
    DPreferencesErrorWindow w(app);
    if (!w._widget) return;
    // The texts go in before the window is managed, so the user does not see the layout text.
    w.ciSetTextFields(file, keyword, line, text, lineNumber);
    w.setApplicationModal();
    w.manageCentred();
    w.done = 0;
    // The window manager's close ends the wait as OK does (the close button).
    app->ProcessEventAndWaitFor(&w.done);
    // Hidden before w goes out of scope and its destructor runs.
    w.ciHideWindow();
}
