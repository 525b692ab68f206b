// QUERY RESTORE.
#include "cli/clqueryre.h"
#include "cli/cldisplay.h"
#include "cli/clerror.h"
#include "cli/zqvccb.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "session/sesscontrol.h"

namespace {

// One line of an entry: the message with its insert, through the display.
int showLine(unsigned msg, const char* insert, int* lines)
{
    char text[NL_MSGBUF_LEN];
    nlsprintf(text, msg, insert);
    return ZqcDisplayResp(text, lines);
}

} // namespace

// Each entry goes out as separate lines through showLine, and one line counter runs across all
// entries, so the display can keep count over the whole list. A 101 from a line skips the
// remaining lines of the entry and ends the listing. Other codes do not stop it.
int ZqcPrintRestQryResp(RestartList_t* list)
{
    int lines = 0;
    uint32_t n = list->GetNumEntries(list);
    for (uint32_t i = 0; i < n; i++) {
        RestartEntry_t* e = list->GetItemAt(list, i);
        // A missing entry is left out but keeps its number. The numbers shown therefore stay index
        // + 1, which ChooseRestartSession relies on when it turns an answer back into an index.
        if (!e) continue;
        char number[16], when[DATE_STRING_LEN], date[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "";
        snprintf(number, sizeof number, "%u", i + 1);
        dateFmt(&e->restoreDate, date, time);
        snprintf(when, sizeof when, "%s %s", date, time);
        int rc = showLine(MSG_11561, number, &lines);
        if (rc != 101) rc = showLine(MSG_RESTORE_STARTED, when, &lines);
        if (rc != 101) rc = showLine(MSG_SOURCE, e->source, &lines);
        if (rc != 101) rc = showLine(MSG_NODE, e->node, &lines);
        // An empty destination means the objects go back to where they came from, which has a
        // message of its own without an insert.
        if (rc != 101) rc = e->dest[0] ? showLine(MSG_DESTINATION, e->dest, &lines) : showLine(MSG_DESTINATION_ORIGINAL_PLACE, nullptr, &lines);
        if (rc != 101) rc = ZqcDisplayResp(" ", &lines);
        if (rc == 101) return 101;
    }
    return 0;
}

int QueryRE()
{
    Sess_o* s = zqvcCB.session;
    int rc = CheckSession(s, 1);
    if (rc != 0) {
        ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return 1;
    }
    // The own owner unless FROMOWNER names another: an empty one asks for
    // every owner's restores on the node.
    s->sessSetString(s, SI_FROM_NODE, zqvcCB.fromNode);
    s->sessSetString(s, SI_FROM_OWNER, zqvcCB.fromOwner[0] ? zqvcCB.fromOwner : s->sessGetString(s, SI_OWNER));
    RestartList_t* list = new_RestartList();
    if (!list) return RC_NO_MEMORY;
    rc = rmGetRestartList(s, s->sessGetString(s, SI_FROM_NODE), s->sessGetString(s, SI_FROM_OWNER), list);
    // The listing's own result is not kept: a user who quits it still gets 0 from the query.
    if (rc == 0) ZqcPrintRestQryResp(list);
    else if (rc == RC_ABORT_NO_MATCH) {
        nlprintf(MSG_NO_RESTARTABLE_RESTORE_FOUND);
        // Finding nothing is told to the user and returned as a separate code, so callers can tell
        // it from a failed query.
        rc = RC_NO_MORE_DATA;
    }
    delete_RestartList(list);
    return rc;
}
