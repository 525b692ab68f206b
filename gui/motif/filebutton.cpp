// The file name form with its selection button.
#include "gui/motif/filebutton.h"
#include "gui/motif/filesel.h"
#include "gui/motif/motmess.h"

#include <cstring>

// Builds a two-row form with a caption and push button above and the current file name below. The
// shared state is fileName: keep cuts a name to fit it and show puts it on the label, so keep has
// to run before show. Both constructors copy the dialog's texts and finish in build. A press goes
// through push_button_cb to PushButtonCB, which runs the modal file dialog and takes over the name
// after OK.
void MotifFileWithSelectionButton::keep(const char* name)
{
    size_t n = name ? strlen(name) : 0;
    if (n > NAME_SIZE - 1) n = NAME_SIZE - 1;
    if (n) memcpy(fileName, name, n);
    fileName[n] = '\0';
}

// The label stays null when build finds no widget, so a name can be kept with nothing on screen.
// An empty name becomes " " or "" by the flag; any other name is shown unchanged.
void MotifFileWithSelectionButton::show(bool blankWhenEmpty)
{
    if (fileNameLabel) fileNameLabel->setLabel(fileName[0] || !blankWhenEmpty ? fileName : " ");
}

void MotifFileWithSelectionButton::build(const char* captionText, const char* buttonText, const char* name,
                                         bool blankWhenEmpty)
{
    // Stored ahead of the widget test, so getFilename gives the name even when no form could be
    // built.
    keep(name);
    if (!_widget) return;
    MotifLineForm* upper = nullptr;
    MotifLineForm* lower = nullptr;
    addRowForm(upper, nullptr);
    addRowForm(lower, nullptr);
    if (upper) {
        caption = new ("MotifFileWithSelectionButton", "MotifLabel", "caption") MotifLabel(upper, nullptr, captionText, 'C');
        if (caption) *upper += caption;
        upper->addCharSpace(1);
        selectionButton = new ("MotifFileWithSelectionButton", "MotifPushButton", "button")
            MotifPushButton(upper, nullptr, buttonText, push_button_cb, this);
        if (selectionButton) *upper += selectionButton;
        upper->addCharSpace(1);
        upper->MotifLineForm::Arrange(-2);
    }
    if (lower) {
        lower->addCharSpace(1);
        fileNameLabel = new ("MotifFileWithSelectionButton", "MotifLabel", "fileName") MotifLabel(lower, nullptr, "", 'L');
        if (fileNameLabel) *lower += fileNameLabel;
        lower->MotifLineForm::Arrange(-2);
    }
    // The label was created with an empty text; it gets the kept name here, before the outer form
    // is arranged and managed.
    show(blankWhenEmpty);
    MotifLineForm::Arrange(-2);
    manage();
}

MotifFileWithSelectionButton::MotifFileWithSelectionButton(MotifComponent* parent, const char* name,
                                                           MotifApplication* app, const char* file, char m,
                                                           int captionMessage, int buttonMessage, int t1, int t2,
                                                           int t3, int t4, int t5, int t6, int t7, int t8)
    : MotifLineForm(parent, name, 'C', 6), application(app), selectionButton(nullptr), caption(nullptr),
      fileNameLabel(nullptr), mode(m), fileName{}, texts{}
{
    const int messages[TEXTS] = {t1, t2, t3, t4, t5, t6, t7, t8};
    for (int i = 0; i < TEXTS; ++i) texts[i] = NewString(MotifMessage(messages[i]), "texts");
    build(MotifMessage(captionMessage), MotifMessage(buttonMessage), file, true);
}

MotifFileWithSelectionButton::MotifFileWithSelectionButton(MotifComponent* parent, const char* name,
                                                           MotifApplication* app, const char* file, char m,
                                                           const char* captionText, const char* buttonText,
                                                           const char* title, const char* t1, const char* t2,
                                                           const char* t3, const char* t4, const char* t5,
                                                           const char* t6, const char* t7)
    : MotifLineForm(parent, name, 'C', 6), application(app), selectionButton(nullptr), caption(nullptr),
      fileNameLabel(nullptr), mode(m), fileName{}, texts{}
{
    const char* given[TEXTS] = {title, t1, t2, t3, t4, t5, t6, t7};
    // Copies, because the texts are next needed at a button press, after the constructor has
    // returned. Entry 0 is the dialog's title.
    for (int i = 0; i < TEXTS; ++i) texts[i] = MemStrdup(given[i], "MotifFileWithSelectionButton", "texts");
    build(captionText, buttonText, file, false);
}

MotifFileWithSelectionButton::~MotifFileWithSelectionButton()
{
    for (char*& t : texts) {
        MemFree(t, "texts");
        t = nullptr;
    }
}

void MotifFileWithSelectionButton::setFilename(const char* name)
{
    // Null leaves the old name in place, while an empty string clears it and shows a blank.
    if (!name) return;
    keep(name);
    show(true);
}

const char* MotifFileWithSelectionButton::getFilename(char* buffer, int size)
{
    if (!buffer || size < 1) return fileName;
    size_t n = strlen(fileName);
    // One byte is left for the terminator: with size 5, "/tmp/a" comes back as "/tmp".
    if (n > (size_t)size - 1) n = (size_t)size - 1;
    memcpy(buffer, fileName, n);
    buffer[n] = '\0';
    return buffer;
}

void MotifFileWithSelectionButton::getFilename(char* buffer)
{
    if (buffer) strcpy(buffer, fileName);
}

void MotifFileWithSelectionButton::push_button_cb(Widget, void* data, void*)
{
    if (data) static_cast<MotifFileWithSelectionButton*>(data)->PushButtonCB();
}

void MotifFileWithSelectionButton::PushButtonCB()
{
    char work[NAME_SIZE];
    // The dialog gets a copy because it empties its buffer on Cancel, which would otherwise lose
    // the kept name. The copy is as large as fileName, so a choice the dialog accepts, at most 499
    // characters, passes through keep uncut.
    memcpy(work, fileName, sizeof work);
    MotifComponent* parent = application;
    if (MotifFileSelectionDialog::DoFileSelection(parent, application, work, sizeof work, mode, texts[0], texts[1],
                                                  texts[2], texts[3], texts[4], texts[5], texts[6], texts[7])) {
        keep(work);
        show(false);
    }
}
