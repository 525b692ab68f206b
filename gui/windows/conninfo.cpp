// The connection-information dialog: server, node and access of the session.
#include "gui/controllers/appstate.h"
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "gui/windows/signdlg.h"
#include "messages/msgnames.h"

namespace {

// Shows the data of the current session as captioned lines in a sign-on dialog without entry
// fields, and waits until it is closed. Most values come from info, but for the from-node and its
// owner the application state goes first. An empty or null value is shown as a dash, or as root
// for an owner. The result is 0 on every path.
const char* orRoot(const char* s) { return s && s[0] ? s : "root"; }
const char* orDash(const char* s) { return s && s[0] ? s : "-"; }

}   // namespace

int DoConnectionInfo(const loginConnInfo* info)
{
    if (!info || !gSoup.application) return 0;
    DSignOnDialog w(gSoup.application, "res3700", MSG_WIN_CONN_TITLE);
    if (!w._widget) return 0;
    // Both start empty, so without an application state the two from rows fall back to info.
    char node[128] = "", owner[128] = "";
    if (gSoup.appState) gSoup.appState->cgGetFromNodeOwner(node, owner);
    // The table only points to the texts; node, owner and info all outlive the loop that reads it.
    // Its order is the order of the lines.
    const struct { int caption; const char* name; const char* value; } rows[] = {
        {MSG_WIN_CONN_SERVER, "res3701", orDash(info->server)},
        {MSG_WIN_CONN_TYPE, "res3702", orDash(info->type)},
        {MSG_WIN_CONN_LEVEL, "res3703", orDash(info->level)},
        {MSG_WIN_CONN_ACCESS, "res3704", orDash(info->authDate)},
        {MSG_WIN_CONN_BACKUP_DELETE, "res3705", orDash(info->backupDelete)},
        {MSG_WIN_CONN_ARCHIVE_DELETE, "res3706", orDash(info->archiveDelete)},
        {MSG_WIN_CONN_NODE, "res3707", orDash(info->node)},
        {MSG_WIN_CONN_OWNER, "res3708", orRoot(info->owner)},
        {MSG_WIN_CONN_FROM_NODE, "res3707", node[0] ? node : orDash(info->fromNode)},
        {MSG_WIN_CONN_FROM_OWNER, "res3708", owner[0] ? owner : orRoot(info->fromOwner)},
    };
    for (const auto& r : rows) w.addLabelLine(r.caption, r.name, r.value);
    w.finish("ok-button", MSG_WIN_OK, nullptr, 0, "res3700");
    // One button is enough here: OK.
    if (MotifPushButton* cancel = w.getActionArea()->getButton(1)) cancel->unmanage();
    w.show(nullptr);
    // The result is ignored, as there is nothing to accept or cancel.
    w.wait();
    w.ciHideWindow();
    return 0;
}
