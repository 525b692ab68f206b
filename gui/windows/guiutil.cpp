// Message texts by number and the small component helpers.
#include "gui/controllers/winseam.h"   // before the X headers, whose Success clashes
#include "gui/windows/guiutil.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/msgrepo.h"

#include <cstdio>
#include <cstring>

namespace {
// Texts fetched one after another stay valid together for a while.
constexpr int TEXT_RING = 8;
// The eighth successful fetch after a given one overwrites its slot, so a text needed for longer
// must be copied.
char ring[TEXT_RING][NL_MSGBUF_LEN];
int  ringNext;
}   // namespace

const char* DGuiUtil::ciGetNLSMessage(int number)
{
    static char missing[16];
    // The range is tested before the cast, so zero, negative numbers and numbers above 65535 count
    // as missing and are not looked up.
    const char* text = number > 0 && number < 65536 ? nlmessage(unsigned(number)) : nullptr;
    // An empty text and one that begins with three question marks are both treated as no text.
    if (text && text[0] && std::strncmp(text, "???", 3) != 0) {
        char* out = ring[ringNext];
        ringNext = (ringNext + 1) % TEXT_RING;
        std::snprintf(out, NL_MSGBUF_LEN, "%s", text);
        return out;
    }
    std::snprintf(missing, sizeof missing, "??%05d??", number);
    return missing;
}

void DGuiUtil::ciSetStaticText(MotifLabel* label, const char* text)
{
    if (label) label->setLabel(text ? text : "");
}

void DGuiUtil::ciSetNLSWidgetTextFromID(MotifLabel* label, int number)
{
    if (label) label->setLabel(ciGetNLSMessage(number));
}

void DGuiUtil::ciSetNLSWidgetTextFromID(MotifButton* button, int number)
{
    if (button) button->setText(ciGetNLSMessage(number));
}

void DGuiUtil::ciGetEditFieldText(MotifTextLine* field, char* buffer, unsigned size)
{
    if (!buffer || size == 0) return;
    // The buffer is ended first, so the caller reads an empty string when there is no field.
    buffer[0] = 0;
    if (field) field->getText(buffer, int(size));
}

void DGuiUtil::ciDisEnableButton(MotifComponent* c, zqEnableState_t state)
{
    if (!c) return;
    if (state == 1) c->sensitive();
    else c->insensitive();
}

void DGuiUtil::ciNotYetAvailable()
{
    msgAlertBoxNLS(MB_WARNING, MSG_WIN_NOT_YET_AVAILABLE);
}
