// The normal hub: menu bar, splash picture and the five function buttons.
#include "gui/windows/hubviews.h"
#include "gui/controllers/appctl.h"
#include "gui/motif/threelinebutton.h"
#include "gui/windows/unxhelp.h"
#include "gui/windows/zqvapp.h"
#include "messages/msgnames.h"

namespace {

constexpr cgInformCode_t INF_CHOOSE_NODE_OWNER = 3802;
constexpr int HUB_MARGIN = 6;

// The entries of lines are message numbers, not texts; name is the widget name and icon the name
// of the picture.
struct ButtonSpec {
    const char*    name;
    const char*    icon;
    int            lines[3];
    cgInformCode_t code;
};

// The code is a template argument because a callback is a plain function pointer with a single
// data pointer, and that one already carries the window. Each code used gets its own function this
// way.
template <cgInformCode_t CODE> void informCb(Widget, void* data, void*)
{
    static_cast<DHubNormalWindow*>(data)->inform(CODE);
}

}   // namespace

DHubView* DHubNormalView::ciCreateHubNormalView(DZqvApplication* parent)
{
    auto* w = new DHubNormalWindow(parent);
    // The constructor cannot return a failure, so the missing widget is the sign of one. The
    // window is then deleted and the caller gets null instead of a hub without contents.
    if (!w->_widget) {
        delete w;
        return nullptr;
    }
    return w;
}

DHubNormalWindow::DHubNormalWindow(DZqvApplication* a) : DBaseWindow(nullptr, a, "res30000"), app(a)
{
    // Without a widget nothing is built and menuBar stays null; ciCreateHubNormalView tests the
    // same member afterwards.
    if (!_widget) return;
    getActionArea()->AddButton("", MSG_WIN_HUB_COMPACT, informCb<INF_HUB_SMALL>, this, 0);
    getActionArea()->Arrange();

    MotifLineForm* form = getForm();
    menuBar = new MotifMenu(form, "menubar");
    *form += menuBar;
    // createMenu adds its pulldowns to menuBar, so the bar has to exist before this call.
    createMenu();
    form->addSpace(20);
    *form += new MotifIcon(form, "splash", "qivsplsh", app);
    form->addSpace(20);
    form->addSeparator('S');

    MotifLineForm* row = new MotifLineForm(form, "buttons", 'R', HUB_MARGIN);
    *form += row;
    MotifLineForm* left = new MotifLineForm(row, "left", 'C', HUB_MARGIN);
    *row += left;
    MotifLineForm* right = new MotifLineForm(row, "right", 'C', HUB_MARGIN);
    *row += right;
    const ButtonSpec leftButtons[] = {
        {"res30001", "backup", {MSG_WIN_HUB_BACKUP_1, MSG_WIN_HUB_BACKUP_2, MSG_WIN_HUB_BACKUP_3}, INF_OPEN_BACKUP},
        {"res30002", "archive", {MSG_WIN_HUB_ARCHIVE_1, MSG_WIN_HUB_ARCHIVE_2, MSG_WIN_HUB_ARCHIVE_3}, INF_OPEN_ARCHIVE},
        {"res30005", "startup", {MSG_WIN_HUB_START_1, MSG_WIN_HUB_START_2, MSG_WIN_HUB_START_3}, INF_GETTING_STARTED},
    };
    // The right column has two buttons against three on the left; the label named filler is added
    // below them as its third item.
    const ButtonSpec rightButtons[] = {
        {"res30003", "restore", {MSG_WIN_HUB_RESTORE_1, MSG_WIN_HUB_RESTORE_2, MSG_WIN_HUB_RESTORE_3}, INF_OPEN_RESTORE},
        {"res30004", "retriev", {MSG_WIN_HUB_RETRIEVE_1, MSG_WIN_HUB_RETRIEVE_2, MSG_WIN_HUB_RETRIEVE_3},
         INF_OPEN_RETRIEVE},
    };
    // The order is that of leftButtons followed by rightButtons, because one counter runs through
    // both loops. A button added to either table needs its callback at the matching place here, or
    // the buttons after it report the wrong function.
    const MotifCallback callbacks[] = {informCb<INF_OPEN_BACKUP>, informCb<INF_OPEN_ARCHIVE>,
                                       informCb<INF_GETTING_STARTED>, informCb<INF_OPEN_RESTORE>,
                                       informCb<INF_OPEN_RETRIEVE>};
    int i = 0;
    for (const ButtonSpec& b : leftButtons)
        *left += new Motif3LinePushButton(left, b.name, app, b.icon, b.lines[0], b.lines[1], b.lines[2], callbacks[i++], this);
    // The counter goes on from the left column, so the first button here takes callbacks[3], the
    // one for restore.
    for (const ButtonSpec& b : rightButtons)
        *right += new Motif3LinePushButton(right, b.name, app, b.icon, b.lines[0], b.lines[1], b.lines[2], callbacks[i++], this);
    *right += new MotifLabel(right, "filler", " ");
    left->setBorderAndMargin(0, HUB_MARGIN);
    right->setBorderAndMargin(0, HUB_MARGIN);
    row->setBorderAndMargin(0, HUB_MARGIN);
    // The forms are arranged from the inside out: the two columns, then the row that holds them,
    // then the whole form.
    left->Arrange(-1);
    right->Arrange(-1);
    row->Arrange(-1);
    form->Arrange(-2);

    DUnxHelp::InstallHelpCallback(_widget);
    setWMStyle(0, 1, 0, 1);
    setTitel(MSG_WIN_HUB_TITLE);
    setShellDeleteFunction(exit_button_cb, this);
    setShellIcon("bkarch");
    // The window is managed last, when its contents, title and callbacks are in place.
    manageAtPosition("HubWindow");
}

// Builds the menu bar from one table read from top to bottom. The id of an entry is what menuEntry
// later switches on, so a new row needs a case there as well.
void DHubNormalWindow::createMenu()
{
    // The pulldown is the message number of the menu title and also tells which menu a row belongs
    // to. A row without a name is a separator, and its message and id are not used.
    struct Entry { int pulldown; int message; int id; const char* name; };
    const Entry entries[] = {
        {MSG_WIN_MENU_FILE, MSG_WIN_MENU_CONNECTION, ENTRY_CONNECTION, "res1045"},
        {MSG_WIN_MENU_FILE, 0, 0, nullptr},
        {MSG_WIN_MENU_FILE, MSG_WIN_MENU_EXIT, ENTRY_EXIT, "res1001"},
        {MSG_WIN_MENU_ACTIONS, MSG_WIN_MENU_BACKUP, ENTRY_BACKUP, "res1007"},
        {MSG_WIN_MENU_ACTIONS, MSG_WIN_MENU_INCREMENTAL, ENTRY_INCREMENTAL, "res1058"},
        {MSG_WIN_MENU_ACTIONS, MSG_WIN_MENU_RESTORE, ENTRY_RESTORE, "res1008"},
        {MSG_WIN_MENU_ACTIONS, MSG_WIN_MENU_RESTARTABLE, ENTRY_RESTARTABLE, "res1046"},
        {MSG_WIN_MENU_ACTIONS, 0, 0, nullptr},
        {MSG_WIN_MENU_ACTIONS, MSG_WIN_MENU_ARCHIVE, ENTRY_ARCHIVE, "res1009"},
        {MSG_WIN_MENU_ACTIONS, MSG_WIN_MENU_RETRIEVE, ENTRY_RETRIEVE, "res1010"},
        {MSG_WIN_MENU_UTILITIES, MSG_WIN_MENU_CHANGE_PASSWORD, ENTRY_PASSWORD, "res1011"},
        {MSG_WIN_MENU_UTILITIES, MSG_WIN_MENU_ACCESS_RULES, ENTRY_ACCESS_RULES, "res1012"},
        {MSG_WIN_MENU_UTILITIES, MSG_WIN_MENU_OTHER_NODE, ENTRY_OTHER_NODE, "res1013"},
        {MSG_WIN_MENU_UTILITIES, MSG_WIN_MENU_POLICY, ENTRY_POLICY, "res1014"},
        {MSG_WIN_MENU_UTILITIES, 0, 0, nullptr},
        {MSG_WIN_MENU_UTILITIES, MSG_WIN_MENU_ARCHIVE_DELETE, ENTRY_ARCHIVE_DELETE, "res1044"},
        {MSG_WIN_MENU_UTILITIES, MSG_WIN_MENU_FILESPACE_DELETE, ENTRY_FILESPACE_DELETE, "res1015"},
        {MSG_WIN_MENU_UTILITIES, 0, 0, nullptr},
        {MSG_WIN_MENU_UTILITIES, MSG_WIN_MENU_PREFERENCES, ENTRY_PREFERENCES, "res1006"},
    };
    int pulldown = 0;
    for (const Entry& e : entries) {
        // A change of the title number opens the next pulldown, so the rows of one menu must stand
        // together. A menu taken up again further down the table would get a second pulldown.
        if (e.pulldown != pulldown) {
            DUnxHelp::InstallDirectHelpCallback(menuBar->AddMenuPulldown(e.pulldown, "res30503"));
            pulldown = e.pulldown;
        }
        // The separator is handled after the pulldown test, so it falls into the menu of its own
        // row.
        if (!e.name) {
            menuBar->AddSeparator();
            continue;
        }
        // Help is attached only when AddMenuEntry hands back an entry, since its widget is read
        // here.
        if (MotifMenuEntry* item = menuBar->AddMenuEntry(e.message, e.id, nullptr, nullptr, e.name))
            DUnxHelp::InstallDirectHelpCallback(item->widget);
    }
    // The help menu is added after the table's menus. Its entries are not in the table; their
    // numbers reach menuEntry through the same callback and fall to the default case.
    DUnxHelp::CreateHelpMenu(menuBar, MSG_WIN_HELP_MAIN);
    menuBar->setCallback(menu_cb, this);
}

// Passes a code to the controller together with the application. Until ciSetController has been
// given a controller the code is dropped without a message.
void DHubNormalWindow::inform(cgInformCode_t code)
{
    if (controller) controller->cgListenToInforms(code, app);
}

// Most entries become an inform to the controller. Exit, the password change and the preferences
// go straight to the application, so these work without a controller too.
void DHubNormalWindow::menuEntry(int entry)
{
    switch (entry) {
    case ENTRY_CONNECTION: inform(INF_CONNECTION_INFO); break;
    case ENTRY_EXIT: app->Terminate(); break;
    case ENTRY_BACKUP: inform(INF_OPEN_BACKUP); break;
    case ENTRY_INCREMENTAL: inform(INF_INCREMENTAL_DOMAIN); break;
    case ENTRY_RESTORE: inform(INF_OPEN_RESTORE); break;
    case ENTRY_RESTARTABLE: inform(INF_RESTARTABLE_RESTORE); break;
    case ENTRY_ARCHIVE: inform(INF_OPEN_ARCHIVE); break;
    case ENTRY_RETRIEVE: inform(INF_OPEN_RETRIEVE); break;
    case ENTRY_PASSWORD: app->ObeyCommand(CMD_CHANGE_PASSWORD, nullptr); break;
    case ENTRY_ACCESS_RULES: inform(INF_OPEN_ACCESS_RULES); break;
    case ENTRY_OTHER_NODE: inform(INF_CHOOSE_NODE_OWNER); break;
    case ENTRY_POLICY: inform(INF_OPEN_POLICY); break;
    case ENTRY_ARCHIVE_DELETE: inform(INF_OPEN_ARCHIVE_DELETE); break;
    case ENTRY_FILESPACE_DELETE: inform(INF_FILESPACE_DELETE); break;
    case ENTRY_PREFERENCES: app->ObeyCommand(CMD_PREFERENCES, nullptr); break;
    // A number that is none of the hub's own is taken for a help entry, with res30006 as the
    // section name passed along.
    default: DUnxHelp::HandleMenuEntry(this, entry, "res30006"); break;
    }
}

void DHubNormalWindow::menu_cb(Widget, void* data, void* call)
{
    // The call data points to the number of the chosen entry; without it there is nothing to act
    // on.
    if (data && call) static_cast<DHubNormalWindow*>(data)->menuEntry(*static_cast<int*>(call));
}

void DHubNormalWindow::exit_button_cb(Widget, void* data, void*)
{
    auto* self = static_cast<DHubNormalWindow*>(data);
    self->inform(INF_HUB_SMALL);
    self->app->Terminate();
}
