// The simple message dialog: buttons, the message-box symbol, the wrapped
// text, and the modal wait for an answer.
#include "gui/motif/simpledialog.h"
#include "gui/motif/multilabel.h"

#include <Xm/MessageB.h>

namespace {

// Builds a modal message dialog and turns a button press into a number. The constructor fills the
// action area and build lays out a symbol column and a text column; the button callbacks only
// store 1, 2 or 3 in answer, which WaitForButton gives to the application's event processing to
// watch and then returns. MotifDoSimpleDialog runs the whole sequence: create, manage, wait,
// unmanage, delete.
constexpr int TEXT_PERCENT = 50;

// A type outside the four named ones, such as 0, becomes a plain message, for which Motif has no
// symbol.
unsigned char dialogType(int type)
{
    switch (type) {
    case MotifSimpleWarning:     return XmDIALOG_WARNING;
    case MotifSimpleError:       return XmDIALOG_ERROR;
    case MotifSimpleInformation: return XmDIALOG_INFORMATION;
    case MotifSimpleQuestion:    return XmDIALOG_QUESTION;
    default:                     return XmDIALOG_MESSAGE;
    }
}

// The symbol of a message box of the type. The box stays, unmanaged, with
// the dialog's tree: the symbol belongs to it.
Pixmap symbolPixmap(Widget form, int type)
{
    Arg args[1];
    XtSetArg(args[0], XmNdialogType, dialogType(type));
    // Created only so that the toolkit supplies its standard symbol; it is never managed, so it
    // does not appear.
    Widget box = XmCreateMessageBox(form, (char*)"symbol", args, 1);
    Pixmap p = XmUNSPECIFIED_PIXMAP;
    XtVaGetValues(box, XmNsymbolPixmap, &p, nullptr);
    return p;
}

}  // namespace

// The data pointer is the dialog, as passed to AddButton. Closing is left to the code that waits
// for the answer.
void MotifSimpleDialog::button1CB(Widget, void* d, void*) { static_cast<MotifSimpleDialog*>(d)->answer = 1; }
void MotifSimpleDialog::button2CB(Widget, void* d, void*) { static_cast<MotifSimpleDialog*>(d)->answer = 2; }
void MotifSimpleDialog::button3CB(Widget, void* d, void*) { static_cast<MotifSimpleDialog*>(d)->answer = 3; }

MotifSimpleDialog::MotifSimpleDialog(MotifApplication* app, MotifComponent* parent, int type, const char* title,
                                     const char* text, const char* button1, const char* button2,
                                     const char* button3)
    : MotifDialogShell(parent ? parent : app, title, app, 'C'), application(app), icon(nullptr), answer(0)
{
    if (!_widget || !actionAreaP || !button1) return;
    actionAreaP->AddButton("button1", button1, button1CB, this, 0);
    if (button2) actionAreaP->AddButton("button2", button2, button2CB, this, 0);
    // A third button needs a second one, so the numbers have no gap: with button1 and button3
    // alone, only button1 is shown.
    if (button2 && button3) actionAreaP->AddButton("button3", button3, button3CB, this, 0);
    build(type, text);
    if (title) setTitel(title);
}

void MotifSimpleDialog::build(int type, const char* text)
{
    Pixmap symbol = symbolPixmap(_widget, type);
    actionAreaP->setDefaultButton(0);
    actionAreaP->Arrange();

    MotifLineForm* work = getForm();
    // Both pointers start as null and are tested before use, so a column that was not made is left
    // out while the rest is still built.
    MotifLineForm* left = nullptr;
    MotifLineForm* right = nullptr;
    work->addColumnForm(left, "icon column");
    work->addColumnForm(right, "text column");
    if (left) {
        left->addCharSpace(0.5f);
        icon = new ("MotifSimpleDialog", "MotifIcon", "icon") MotifIcon(left, "icon", "default", application);
        if (icon) {
            *left += icon;
            // The icon is created under the name "default" and then switched to the message-box
            // symbol, which also serves for the insensitive state.
            if (icon->_widget)
                XtVaSetValues(icon->_widget, XmNlabelType, XmPIXMAP, XmNlabelPixmap, symbol,
                              XmNlabelInsensitivePixmap, symbol, nullptr);
        }
        left->addCharSpace(0.5f);
        left->addSpace(1);
        left->Arrange(-2);
        left->setBorderAndMargin(0, 5);
    }
    if (right) {
        right->addCharSpace(0.3f);
        auto* label = new ("MotifSimpleDialog", "MotifMultiLineLabel", "text")
            MotifMultiLineLabel(right, "text", text, application, TEXT_PERCENT);
        if (label) *right += label;
        right->addCharSpace(0.3f);
        right->Arrange(-2);
        right->setBorderAndMargin(0, 5);
    }
    work->setBorderAndMargin(0, 5);
    work->Arrange('R', 0);
    // The zero for resize also fixes the size and clears the resize, minimize and maximize
    // functions; the close function stays only if a delete function is set.
    setWMStyle(0, 0, 0, 0);
    setApplicationModal();
}

MotifSimpleDialog::~MotifSimpleDialog()
{
    // This body runs before the base destructor, so the icon lets go of the symbol, which belongs
    // to the message box, while the widgets still exist.
    if (icon && icon->_widget)
        XtVaSetValues(icon->_widget, XmNlabelPixmap, XmUNSPECIFIED_PIXMAP, XmNlabelInsensitivePixmap,
                      XmUNSPECIFIED_PIXMAP, nullptr);
}

int MotifSimpleDialog::WaitForButton()
{
    if (!actionAreaP || actionAreaP->getButtonCount() == 0 || !application) return 0;
    // The address is passed because a button callback changes answer while events are being
    // processed.
    application->ProcessEventAndWaitFor(&answer);
    return answer;
}

int MotifDoSimpleDialog(MotifApplication* app, MotifComponent* parent, int type, const char* title, const char* text,
                        const char* button1, const char* button2, const char* button3)
{
    if (!app || !button1) return 0;
    auto* dialog = new ("MotifDoSimpleDialog", "MotifSimpleDialog", "dialog")
        MotifSimpleDialog(app, parent, type, title, text, button1, button2, button3);
    if (!dialog) return 0;
    dialog->manage();
    // The answer is copied out here because the dialog holding it is deleted before the return.
    int answer = dialog->WaitForButton();
    dialog->unmanage();
    delete dialog;
    return answer;
}
