// The status-bar composer: texts by kind, shortened paths, and the two
// receivers (a window or a controller).
#include "gui/controllers/statusbar.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/textutil_path.h"
#include "runtime/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Composes status texts from message numbers and shortened paths, and passes them to a window or a
// controller as inform codes. The public overloads differ in receiver and buffer and share the
// templates custom and afterOpen, where the overloaded send picks the receiver's own method. Texts
// for windows, for controllers and for load progress have a static buffer each, so a returned
// pointer shows the new text once the same buffer is composed again.
char windowText[STATUS_TEXT_LEN];
char controllerText[STATUS_TEXT_LEN];
char loadText[STATUS_TEXT_LEN];

int send(DWindowInforms* w, cgInformCode_t code, void* data) { return w->ciListenToInforms(code, data); }
int send(DcgBaseController* c, cgInformCode_t code, void* data) { return c->cgListenToInforms(code, data); }

// A message into out (STATUS_TEXT_LEN), cut to fit.
void format(char* out, unsigned msgNum, ...)
{
    // The message is expanded in a buffer of its own and then cut to 511 characters, so callers
    // need only provide STATUS_TEXT_LEN.
    char text[NL_MSGBUF_LEN] = "";
    va_list args;
    va_start(args, msgNum);
    nlvsprintf(text, msgNum, args);
    va_end(args);
    std::snprintf(out, STATUS_TEXT_LEN, "%s", text);
}

// Works on a copy, because the path is shortened in place; a null path gives an empty text.
void shortened(const char* path, char* out, size_t size)
{
    std::snprintf(out, size, "%s", path ? path : "");
    strCompressPathName(out, STATUS_PATH_LEN);
}

void composeOpened(DcgStatusSource* tree, void* node, char* out)
{
    char fs[1024] = "", dir[1025] = "", shown[2100] = "";
    tree->cgStatusFilespacePath(node, fs, sizeof fs, dir, sizeof dir);
    // Without a file-space name the node's own name is shown, and a null name becomes an empty
    // text.
    if (!fs[0]) {
        const char* name = tree->cgStatusNodeName(node);
        std::snprintf(shown, sizeof shown, "%s", name ? name : "");
    } else if (std::strcmp(fs, "/") == 0) {
        // The root's "/" is not put before the directory: "/" and "/usr" give "/usr", not "//usr".
        // Other names are joined, so "/home" and "/ann" give "/home/ann".
        std::snprintf(shown, sizeof shown, "%s", dir[0] ? dir : "/");
    } else {
        std::snprintf(shown, sizeof shown, "%s%s", fs, dir);
    }
    strCompressPathName(shown, STATUS_PATH_LEN);
    format(out, MSG_GUI_STATUS_OPENED, shown);
}

template <class R> const char* afterOpen(R* receiver, DcgStatusSource* tree, void* node, char* out)
{
    composeOpened(tree, node, out);
    int filtered = tree->cgStatusNodeFiltered(node) ? 1 : 0;
    // The receiver gets the address of a local flag, which is valid only during the call.
    if (receiver) send(receiver, INFORM_STATUS_FILTERED, &filtered);
    return out;
}

template <class R> const char* custom(R* receiver, MessageType_t type, const MessageSpec_t* spec, char* out)
{
    // Cleared first, so that a kind refused below returns an empty text and not the previous one.
    out[0] = '\0';
    bool needsSpec = type != STATUS_READY;
    if (needsSpec && (!spec || (type == STATUS_OPENED && !spec->tree))) {
        TRACE(TR_ERROR, "DcgStatusBar::cgCustomMessage: kind %d without its details\n", (int)type);
        return out;
    }
    char path[2100];
    switch (type) {
    case STATUS_READY:
        DCursor::ciSpinCursor(0);
        format(out, MSG_GUI_STATUS_READY);
        break;
    // Sends the filtered flag from within afterOpen; the text follows at the end of this function,
    // so the receiver gets 3610 before 3603.
    case STATUS_OPENED: afterOpen(receiver, spec->tree, spec->node, out); break;
    case STATUS_LOADING:
        DCursor::ciSpinCursor(1);
        shortened(spec->path, path, sizeof path);
        format(out, MSG_GUI_STATUS_LOADING, path, spec->count);
        break;
    case STATUS_EXPANDED:
        shortened(spec->path, path, sizeof path);
        format(out, MSG_GUI_STATUS_EXPANDED, path);
        break;
    case STATUS_DISPLAY:
        shortened(spec->path, path, sizeof path);
        format(out, MSG_GUI_STATUS_DISPLAY, path);
        break;
    // No arguments are passed on, so the numbered message must be one that takes none.
    default: format(out, spec->msgNum); break;
    }
    if (receiver) send(receiver, INFORM_STATUS_TEXT, out);
    return out;
}

}   // namespace

const char* DcgStatusBar::cgCustomMessage(DWindowInforms* w, MessageType_t type, const MessageSpec_t* spec)
{
    return custom(w, type, spec, windowText);
}

const char* DcgStatusBar::cgCustomMessage(DcgBaseController* c, MessageType_t type, const MessageSpec_t* spec)
{
    return custom(c, type, spec, controllerText);
}

const char* DcgStatusBar::cgMessageAfterOpen(DWindowInforms* w, DcgStatusSource* tree, void* node)
{
    return afterOpen(w, tree, node, windowText);
}

const char* DcgStatusBar::cgMessageAfterOpen(DcgBaseController* c, DcgStatusSource* tree, void* node)
{
    return afterOpen(c, tree, node, controllerText);
}

// Uses the caller's buffer and informs nobody, so the shared texts stay as they are.
const char* DcgStatusBar::cgMessageAfterOpen(DcgStatusSource* tree, void* node, char* out)
{
    composeOpened(tree, node, out);
    return out;
}

void DcgStatusBar::cgUpdateFilterButton(DWindowInforms* w, int filtered)
{
    if (w) w->ciListenToInforms(INFORM_STATUS_FILTERED, &filtered);
}

void DcgStatusBar::cgUpdateFilterButton(DcgBaseController* c, int filtered)
{
    if (c) c->cgListenToInforms(INFORM_STATUS_FILTERED, &filtered);
}

int DcgStatusBar::cgLoadTreeCallback(const char* path, int count, void* controller)
{
    auto* c = static_cast<DcgBaseController*>(controller);
    // Counts 5, 10 and 15 refresh the line; 12 falls through to the plain return and sends
    // nothing.
    if (count > 0 && count % 5 == 0) {
        DCursor::ciSpinCursor(1);
        char shown[2100];
        shortened(path, shown, sizeof shown);
        format(loadText, MSG_GUI_STATUS_LOADING, shown, count);
    } else if (count == -1) {
        DCursor::ciSpinCursor(0);
        format(loadText, MSG_GUI_STATUS_READY);
    } else {
        return 0;
    }
    // The text is composed even without a controller; only the sending is left out.
    if (c) c->cgListenToInforms(INFORM_STATUS_TEXT, loadText);
    return 0;
}
