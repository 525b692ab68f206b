// The trace window: the trace in a fixed-width text, Start/Stop and Save.
#include "gui/controllers/soup.h"
#include "gui/controllers/tracectl.h"
#include "gui/controllers/winseam.h"
#include "gui/motif/filesel.h"
#include "gui/motif/optionmenu.h"
#include "gui/motif/scrolledtext.h"
#include "gui/windows/basewin.h"
#include "gui/windows/guiutil.h"
#include "gui/windows/zqvapp.h"
#include "messages/msgnames.h"
#include "runtime/options/optfiles.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Both a window and the DTraceWindow that the controller side knows. The static callbacks get the
// object as DTraceConsole and cast it back to that same type, so with two bases no other pointer
// type may be passed as their data.
class DTraceConsole : public DBaseWindow, public DTraceWindow {
public:
    explicit DTraceConsole(DZqvApplication* app);
    // The cast is unchecked: c must be a DcgTraceController or null. Until this is called
    // Start/Stop does nothing and Save writes nothing.
    void ciSetController(DcgBaseController* c) override { controller = static_cast<DcgTraceController*>(c); }
    void ciInitializeConsole() override {}
    // Output is dropped when the constructor stopped before the text area was made.
    void ciOutputString(const char* text) override { if (area && text) area->appendText(text, 0); }
    void HandleStartStop();
    void HandleSave();

    static void StartStopCb(Widget, void* data, void*) { static_cast<DTraceConsole*>(data)->HandleStartStop(); }
    static void save_cb(Widget, void* data, void*) { static_cast<DTraceConsole*>(data)->HandleSave(); }

private:
    // Set from outside and not deleted by this class.
    DcgTraceController* controller = nullptr;
    MotifPushButton*    startStop = nullptr;
    MotifText*          area = nullptr;
};

DTraceConsole::DTraceConsole(DZqvApplication* app) : DBaseWindow(nullptr, app, "DBaseWindow")
{
    if (!_widget) return;
    MotifLineForm* form = getForm();
    MotifLineForm* row = new MotifLineForm(form, "tracerow", 'R', 6);
    *form += row;
    row->setBorderAndMargin(1, 6);
    auto* options = new MotifOptionMenu(row, "TraceOptionMenu", "");
    options->addOption(" temp ", 1);
    *row += options;
    row->addCharSpace(1);
    *row += new MotifPushButton(row, "savebutton", MSG_WIN_TRACE_SAVE, save_cb, this);
    row->addSpace(8);
    // The button starts out as Stop whatever the controller's state. It is brought in line with
    // that state only in HandleStartStop.
    startStop = new MotifPushButton(row, "startstopbutton", MSG_WIN_TRACE_STOP, StartStopCb, this);
    *row += startStop;
    row->Arrange(-1);
    area = new MotifText(form, "Tracetext", 0);
    *form += area;
    // XtVaTypedArg has Xt convert the font name to a font list. The length 6 is the five letters
    // of "fixed" and the end mark, so it must change with the name.
    if (area->getTextWidget())
        XtVaSetValues(area->getTextWidget(), XtVaTypedArg, XmNfontList, XmRString, "fixed", 6, nullptr);
    form->Arrange(-2);
    setWMStyle(1, 1, 1, 1);
    setWMFunctions(0, 1, 1, 1);
    setTitel(MSG_WIN_TRACE_TITLE);
    // Comes last, when all is arranged and titled, so creating the window also shows it.
    manageAt("TraceConsole");
}

void DTraceConsole::HandleStartStop()
{
    if (!controller) return;
    controller->cgStartStopTracing();
    // The label is taken from the controller after the switch and not simply flipped, so it stays
    // right if the switch did not take place.
    startStop->setText(controller->cgIsTracing() ? MSG_WIN_TRACE_STOP : MSG_WIN_TRACE_START);
}

void DTraceConsole::HandleSave()
{
    std::string labels[7];
    // Relies on seven consecutive message numbers from MSG_WIN_FILESEL_FILTER on, in the order the
    // file dialog takes its labels. The strings are held here so that their pointers stay valid
    // during the call.
    for (int i = 0; i < 7; i++) labels[i] = DGuiUtil::ciGetNLSMessage(MSG_WIN_FILESEL_FILTER + i);
    std::string title = DGuiUtil::ciGetNLSMessage(MSG_WIN_TRACE_SAVE_TITLE);
    char path[OPT_LONGPATH_LEN] = "";
    char cwd[OPT_LONGPATH_LEN];
    // Proposes trace.log in the current directory. The 11 bytes kept back are the ten of
    // "/trace.log" and the end mark, so a long directory is cut and the file name is not. If
    // getcwd fails, the path starts empty.
    if (getcwd(cwd, sizeof cwd)) std::snprintf(path, sizeof path, "%.*s/trace.log", int(sizeof path) - 11, cwd);
    int chosen = MotifFileSelectionDialog::DoFileSelection(
        this, application, path, int(sizeof path), MOTIF_SELECT_REGULAR, title.c_str(), labels[0].c_str(),
        labels[1].c_str(), labels[2].c_str(), labels[3].c_str(), labels[4].c_str(), labels[5].c_str(),
        labels[6].c_str());
    // Only the answer 1 with a path goes on to save; other answers end without a message.
    if (chosen != 1 || !path[0] || !controller) return;
    if (controller->cgSaveTraceMessages(path) != 0) msgAlertBoxNLS(MB_WARNING, MSG_GUI_WRITE_ERROR);
}

}   // namespace

// The window comes back already shown. The caller still has to hand it a controller through
// ciSetController.
DTraceWindow* DTraceWindow::ciCreateTraceWindow(DZqvApplication* parent)
{
    auto* w = new DTraceConsole(parent);
    // A console without a widget is deleted here, so the caller gets either a usable window or
    // null.
    if (!w->_widget) {
        delete w;
        return nullptr;
    }
    return w;
}
