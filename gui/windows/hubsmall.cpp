// The compact hub: four icon buttons with bubble help and Exit.
#include "gui/windows/hubviews.h"
#include "gui/controllers/appctl.h"
#include "gui/motif/iconbutton.h"
#include "gui/windows/guiutil.h"
#include "gui/windows/unxhelp.h"
#include "gui/windows/zqvapp.h"
#include "messages/msgnames.h"

#include <string>

namespace {

// One function is made for each code, because the data pointer of a callback is already taken by
// the window.
template <cgInformCode_t CODE> void informCb(Widget, void* data, void*)
{
    static_cast<DHubSmallWindow*>(data)->inform(CODE);
}

}   // namespace

DHubView* DHubSmallView::ciCreateHubSmallView(DZqvApplication* parent)
{
    auto* w = new DHubSmallWindow(parent);
    // A missing widget means that the constructor gave up at once, so the object is deleted and
    // the caller gets null.
    if (!w->_widget) {
        delete w;
        return nullptr;
    }
    return w;
}

DHubSmallWindow::DHubSmallWindow(DZqvApplication* a) : DBaseWindow(nullptr, a, "res30000"), app(a)
{
    if (!_widget) return;
    MotifDialogBoxActionArea* area = getActionArea();
    area->AddButton("", MSG_WIN_SMALL_EXIT, exit_cb, this, 1);
    area->AddButton("", MSG_WIN_SMALL_FULL, informCb<INF_HUB_NORMAL>, this, 0);
    area->AddButton("res30000", MSG_WIN_HELP, DUnxHelp::HelpButtonCb, this, 0);
    area->setDefaultButton(0);
    area->Arrange();

    // The bubble is the message number of a menu entry of the normal hub, so both hubs name a
    // function with the same text.
    struct Spec { const char* name; const char* icon; const char* pressed; int bubble; MotifCallback cb; };
    const Spec buttons[] = {
        {"res30001", "bkup", "bkupp", MSG_WIN_MENU_BACKUP, informCb<INF_OPEN_BACKUP>},
        {"res30003", "rest", "restp", MSG_WIN_MENU_RESTORE, informCb<INF_OPEN_RESTORE>},
        {"res30002", "arch", "archp", MSG_WIN_MENU_ARCHIVE, informCb<INF_OPEN_ARCHIVE>},
        {"res30004", "ret", "retp", MSG_WIN_MENU_RETRIEVE, informCb<INF_OPEN_RETRIEVE>},
    };
    MotifLineForm* form = getForm();
    for (const Spec& b : buttons) {
        auto* button = new MotifIconButton(form, b.name, b.icon, b.pressed, nullptr, app, b.cb, this);
        *form += button;
        // The bubble shows the menu entry's text without its mnemonic marker.
        std::string text;
        // The pointer leads into a buffer shared by later fetches, so the text is copied character
        // by character before the next button asks for its own. "&Backup" becomes "Backup"; a
        // doubled marker would vanish altogether.
        for (const char* p = DGuiUtil::ciGetNLSMessage(b.bubble); *p; ++p)
            if (*p != '&') text += *p;
        addToBubble(button, text.c_str());
    }
    form->addSpace(1);
    // Switched on once, after the loop has given each button its text.
    enableBubbleHelp();
    form->Arrange('R', -2);
    DUnxHelp::InstallHelpCallback(_widget);
    setWMStyle(0, 1, 0, 1);
    setWMFunctions(1, 0, 1, 0);
    setTitel(MSG_WIN_SMALL_TITLE);
    // Closing the window through the window manager takes the same path as the Exit button.
    setShellDeleteFunction(exit_cb, this);
    setShellIcon("bkarch");
    manageCentred();
}

void DHubSmallWindow::inform(cgInformCode_t code)
{
    // Codes are dropped until a controller has been set.
    if (controller) controller->cgListenToInforms(code, app);
}

void DHubSmallWindow::ciDoCmd_Backup()
{
    // Goes to the application as a command, unlike the backup button, which informs the
    // controller; it therefore needs no controller.
    app->ObeyCommand(CMD_OPEN_BACKUP, nullptr);
}

void DHubSmallWindow::exit_cb(Widget, void* data, void*)
{
    static_cast<DHubSmallWindow*>(data)->app->Terminate();
}
