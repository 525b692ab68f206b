// The three-line button: its button column, text column and layout.
#include "gui/motif/threelinebutton.h"
#include "gui/motif/motmess.h"

// Builds a row of one button and a column of three labels. Each constructor keeps the same order:
// init clears the pointers and stores the callback, the button is made, buildText fills the text
// column, and finish arranges and manages the row. init has to come first because buildIcon takes
// the callback from the fields. The forms with message numbers create empty lines and then fill
// them through setText. Later changes reach the children through the stored pointers.
void Motif3LinePushButton::init(MotifCallback cb, void* d)
{
    button = nullptr;
    textColumn = nullptr;
    lines[0] = lines[1] = lines[2] = nullptr;
    callback = cb;
    data = d;
}

// A column holding the icon button at the top and a 1-pixel space below it.
void Motif3LinePushButton::buildIcon(MotifApplication* app, const char* normal, const char* pressed,
                                     const char* insensitive, bool threeIcons)
{
    MotifLineForm* column = nullptr;
    addColumnForm(column, "button column");
    // Without a column button stays null, which setCallback tests, so the rest of the row still
    // works.
    if (!column) return;
    // The pressed and insensitive names are read in this branch only; the single-icon forms pass
    // null for them.
    if (threeIcons)
        button = new ("Motif3LinePushButton", "MotifIconButton", "button")
            MotifIconButton(column, nullptr, normal, pressed, insensitive, app, callback, data);
    else
        button = new ("Motif3LinePushButton", "MotifIconButton", "button")
            MotifIconButton(column, nullptr, normal, app, callback, data);
    if (button) *column += button;
    column->addSpace(1);
    column->Arrange(-2);
}

void Motif3LinePushButton::buildText(const char* text1, const char* text2, const char* text3)
{
    addColumnForm(textColumn, "text column");
    if (!textColumn) return;
    const char* texts[3] = {text1, text2, text3};
    for (int i = 0; i < 3; ++i) {
        // lines[0] takes text1, so setText(0, ...) later changes that line. A label that could not
        // be made leaves its slot null, and setText skips it.
        lines[i] = new ("Motif3LinePushButton", "MotifLabel", "line") MotifLabel(textColumn, nullptr, texts[i], 'L');
        if (lines[i]) *textColumn += lines[i];
    }
    textColumn->Arrange(-1);
}

void Motif3LinePushButton::finish(MotifApplication* app, bool iconForm)
{
    Arrange(1);
    // An average character width of 7 gives a margin of 3, and no application gives 0. The plain
    // form leaves border and margin as they are.
    if (iconForm) setBorderAndMargin(0, app ? app->getAverageCharWidth() / 2 : 0);
    manage();
}

Motif3LinePushButton::Motif3LinePushButton(MotifComponent* parent, const char* name, const char* text1,
                                           const char* text2, const char* text3, MotifCallback cb, void* d)
    : MotifLineForm(parent, name, 'R', 0)
{
    init(cb, d);
    // The plain button goes straight into the row, without a column of its own, and shows a single
    // blank as its label.
    button = new ("Motif3LinePushButton", "MotifPushButton", "button") MotifPushButton(this, nullptr, " ", cb, d);
    if (button) *this += button;
    buildText(text1, text2, text3);
    // The null application does no harm, as finish reads it only when iconForm is true.
    finish(nullptr, false);
}

Motif3LinePushButton::Motif3LinePushButton(MotifComponent* parent, const char* name, MotifApplication* app,
                                           const char* iconName, const char* text1, const char* text2,
                                           const char* text3, MotifCallback cb, void* d)
    : MotifLineForm(parent, name, 'R', 0)
{
    init(cb, d);
    buildIcon(app, iconName, nullptr, nullptr, false);
    buildText(text1, text2, text3);
    finish(app, true);
}

Motif3LinePushButton::Motif3LinePushButton(MotifComponent* parent, const char* name, MotifApplication* app,
                                           const char* iconName, int message1, int message2, int message3,
                                           MotifCallback cb, void* d)
    : MotifLineForm(parent, name, 'R', 0)
{
    init(cb, d);
    buildIcon(app, iconName, nullptr, nullptr, false);
    // One message at a time: a missing text's fallback buffer is shared.
    buildText("", "", "");
    int messages[3] = {message1, message2, message3};
    for (int i = 0; i < 3; ++i) setText(i, MotifMessage(messages[i]));
    finish(app, true);
}

Motif3LinePushButton::Motif3LinePushButton(MotifComponent* parent, const char* name, MotifApplication* app,
                                           const char* normalIcon, const char* pressedIcon,
                                           const char* insensitiveIcon, int message1, int message2, int message3,
                                           MotifCallback cb, void* d)
    : MotifLineForm(parent, name, 'R', 0)
{
    init(cb, d);
    buildIcon(app, normalIcon, pressedIcon, insensitiveIcon, true);
    buildText("", "", "");
    int messages[3] = {message1, message2, message3};
    // Each text is handed to its label before the next message is fetched. Three MotifMessage
    // results passed to buildText together could all point to the same fallback buffer and show
    // the same text.
    for (int i = 0; i < 3; ++i) setText(i, MotifMessage(messages[i]));
    finish(app, true);
}

Motif3LinePushButton::~Motif3LinePushButton() {}

void Motif3LinePushButton::setText(int line, const char* text)
{
    // The range is tested before the slot, so lines is not read outside 0 to 2.
    if (line < 0 || line > 2 || !lines[line]) return;
    lines[line]->setLabel(text);
}

void Motif3LinePushButton::setCallback(MotifCallback cb, void* d)
{
    callback = cb;
    data = d;
    // The button was given the earlier pair when it was made, so changing the two fields alone
    // would not reach it.
    if (button) button->setCallback(cb, d);
}
