// The sign-on dialogs' frame: layout of the lines, buttons and the wait.
#include "gui/windows/signdlg.h"
#include "gui/controllers/soup.h"
#include "gui/windows/unxhelp.h"
#include "gui/windows/zqvapp.h"
#include "messages/msgnames.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
constexpr int DIALOG_MARGIN = 10;
constexpr short FIELD_COLUMNS = 24;
}

// When the base class made no widget the constructor stops here, and a caller has to test _widget
// before adding lines.
DSignOnDialog::DSignOnDialog(MotifApplication* app, const char* name, int title) : DBaseWindow(nullptr, app, name)
{
    if (!_widget) return;
    setTitel(title);
    getForm()->setBorderAndMargin(0, DIALOG_MARGIN);
}

DSignOnDialog::~DSignOnDialog() {}

// Goes into the form at once, so it must be called before the first line is added if the intro is
// to stand above the lines.
MotifLabel* DSignOnDialog::addIntro(const char* icon, int message)
{
    MotifLineForm* form = getForm();
    MotifLineForm* top = new MotifLineForm(form, "intro", 'R', 0);
    *form += top;
    *top += new MotifIcon(top, "icon", icon, application);
    top->addSpace(DIALOG_MARGIN);
    auto* text = new MotifLabel(top, "introtext", message, 'C');
    *top += text;
    top->Arrange(-2);
    form->addSpace(DIALOG_MARGIN);
    return text;
}

MotifLineForm* DSignOnDialog::newLine(int caption, const char* captionName)
{
    // The container of the lines is made with the first line, so a dialog without lines has none,
    // and finish allows for that.
    if (!lines) {
        lines = new MotifLineForm(getForm(), "lines", 'C', 0);
        *getForm() += lines;
    }
    MotifLineForm* line = new MotifLineForm(lines, "line", 'R', 0);
    *lines += line;
    auto* label = new MotifLabel(line, captionName, caption, 'R');
    *line += label;
    line->addSpace(6);
    // Kept so that finish can bring the captions to one width. The vector only points to the
    // labels.
    captions.push_back(label);
    return line;
}

// The second half of addLine: newLine has put in the caption and the space, and the line can be
// arranged only once the value is there too. With a null value the line holds its caption alone.
void DSignOnDialog::finishLine(MotifLineForm* line, MotifComponent* value)
{
    if (value) *line += value;
    line->Arrange(-2);
}

MotifLabel* DSignOnDialog::addLabelLine(int caption, const char* captionName, const char* text)
{
    return addLine<MotifLabel>(caption, captionName,
                               [&](MotifLineForm* line) { return new MotifLabel(line, "value", text, 'L'); });
}

MotifTextPassword* DSignOnDialog::addPasswordLine(int caption, const char* captionName, const char* fieldName)
{
    return addLine<MotifTextPassword>(caption, captionName, [&](MotifLineForm* line) {
        auto* f = new MotifTextPassword(line, fieldName, 0, nullptr, nullptr);
        // The width is set while the line is being built, before finishLine arranges it.
        if (f && f->_widget) XtVaSetValues(f->_widget, XmNcolumns, FIELD_COLUMNS, nullptr);
        return f;
    });
}

MotifTextLine* DSignOnDialog::addTextLine(int caption, const char* captionName, const char* fieldName)
{
    return addLine<MotifTextLine>(caption, captionName, [&](MotifLineForm* line) {
        auto* f = new MotifTextLine(line, fieldName, nullptr, nullptr);
        if (f && f->_widget) XtVaSetValues(f->_widget, XmNcolumns, FIELD_COLUMNS, nullptr);
        return f;
    });
}

// Call it once, after the last line: the captions are measured here, and a line added later would
// not get the common width. It does not show the dialog; show does that, and wait comes after it.
void DSignOnDialog::finish(const char* okName, int okText, const char* cancelName, int cancelText,
                           const char* helpName)
{
    // Captions as wide as the widest, so that the fields line up.
    Dimension widest = 0;
    // With captions 60, 95 and 80 wide, widest ends as 95 and all three are set to it. Their texts
    // are right-aligned, so each ends next to its field.
    for (MotifLabel* c : captions) {
        Dimension w = 0;
        if (c->_widget) XtVaGetValues(c->_widget, XmNwidth, &w, nullptr);
        if (w > widest) widest = w;
    }
    for (MotifLabel* c : captions) {
        if (!c->_widget) continue;
        // Stops the label from going back to the width of its own text, and so must come before
        // the width is set.
        c->allowRecomputeSize(0);
        XtVaSetValues(c->_widget, XmNwidth, widest, nullptr);
    }
    // The lines are arranged before the form that holds them, and both after the captions have
    // their final width.
    if (lines) lines->Arrange(-1);
    getForm()->Arrange(-2);
    MotifDialogBoxActionArea* area = getActionArea();
    area->AddButton(okName ? okName : "", okText, ok_cb, this, 0);
    area->AddButton(cancelName ? cancelName : "", cancelText, cancel_cb, this, 1);
    // Help leaves result alone, so the wait goes on after the help is shown.
    area->AddButton(helpName, MSG_WIN_HELP, DUnxHelp::HelpButtonCb, this, 0);
    area->setDefaultButton(0);
    area->Arrange();
    setWMStyle(0, 0, 0, 0);
    DUnxHelp::InstallHelpCallback(_widget);
    setApplicationModal();
}

void DSignOnDialog::show(const char* geometry)
{
    if (geometry) manageAtPosition(geometry);
    else manageCentred();
}

// Sets result back first, so that an earlier answer does not end a new wait. A caller can
// therefore wait again on the same dialog, for instance after refusing an entry. Without an
// application the answer is SIGNON_OPEN, which is neither OK nor cancel.
int DSignOnDialog::wait()
{
    result = SIGNON_OPEN;
    if (application) application->ProcessEventAndWaitFor(&result);
    return result;
}

// The buffer must hold size + 1 bytes: with size 8, nine bytes are wiped and at most eight
// characters are kept. A null text leaves it empty. The text must not lie in the buffer itself,
// since the wipe comes first.
void signonCopy(char* buffer, int size, const char* text)
{
    if (!buffer || size < 0) return;
    // Unlike memset, explicit_bzero is not dropped by the compiler as a needless write.
    explicit_bzero(buffer, size_t(size) + 1);
    std::snprintf(buffer, size_t(size) + 1, "%s", text ? text : "");
}

void signonUpper(char* text)
{
    // The cast matters for characters above 127: toupper is not defined for negative values other
    // than EOF. A null text is passed over.
    for (; text && *text; ++text) *text = char(std::toupper((unsigned char)*text));
}
