// QUERY FILESPACE: the node's file spaces as the server holds them, in a
// numbered table (shared with DELETE FILESPACE).
#include "cli/clquery.h"
#include "cli/clerror.h"
#include "console/clprompt.h"
#include "cli/zqvccb.h"
#include "messages/msgnames.h"
#include "runtime/bigendian.h"
#include "runtime/dates.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <cstring>

namespace {

// Lists the file spaces of a node as a numbered table with its own paging. QueryFilespace fetches
// the table from the server, has an index array made of its entries and passes both to
// PrintFilespaceTable, which formats each entry with rowText, cuts it to the screen width and
// stops for the user when a page is full. The entries are read through the table object, so the
// table has to live until printing is done.
constexpr int kNoTable = 124;

void headings()
{
    nlprintf(MSG_LAST_INCR_DATE_TYPE);
    nlprintf(MSG_DASHES_11003);
}

// One table row as text.
void rowText(corrSTable_t* t, corrSEntry* e, int number, char* out, size_t size)
{
    nfDate done{};
    t->ctGetBackCompleteDate(&done, t, e);
    char date[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "";
    // A file space never backed up whole has no date to show.
    if (GetTwo(done.b) != 0) dateFmt(&done, date, time);
    const char* type = t->ctGetFilespaceType(t, e);
    const char* name = t->ctGetFilespaceName(t, e);
    int n = snprintf(out, size, "%3d   %-10s %-8s  %-6s   %-12s", number, date, time, type ? type : "", name ? name : "");
    // Appended only if the row was not cut; otherwise the remaining size would wrap around to a
    // huge value.
    if ((Trace[TR_GENERAL] || Trace[TR_FILEOPS]) && n > 0 && (size_t)n < size)
        snprintf(out + n, size - (size_t)n, " fsID: %d", (int)t->ctGetfsID(t, e));
}

} // namespace

int PrintFilespaceTable(corrSTable_t* t, corrSEntry** entries, uint32_t count)
{
    if (!t || !entries) return kNoTable;
    zqvcCB_t* cb = &zqvcCB;
    clientOptions* o = optGetThreadOptionP();
    int rows = 0, columns = 0;
    clcGetScreenSize(&rows, &columns);
    size_t width = columns > 0 ? (size_t)columns : 80;
    char prompt[NL_MSGBUF_LEN];
    int promptLen = nlsprintf(prompt, MSG_PRESS_Q_STOP_LISTING);
    // Leaves room for the prompt and four more rows: with 24 rows, 80 columns and a prompt of 100
    // characters, 24 - (1 + 4) gives 19 lines.
    int pageRows = rows - (promptLen / (int)width + 4);
    int scrollLines = o && o->ScrollLines > 0 ? o->ScrollLines : 20;
    bool prompts = o && o->PromptOnScroll && !cb->noMoreScrollPrompts;

    headings();
    int lines = 0;
    char line[CT_NAME_MAX + 128];
    for (uint32_t i = 0; i < count; i++) {
        rowText(t, entries[i], (int)i + 1, line, sizeof line);
        size_t n = strlen(line), at = 0;
        do {
            // Whichever limit is smaller ends the page. The test is made for each piece, so a page
            // can end in the middle of a long row.
            if (prompts && (lines >= scrollLines || lines >= pageRows)) {
                nlprintf(MSG_PRESS_Q_STOP_LISTING);
                int answer = CheckResp(MSG_PRESS_Q_STOP_LISTING);
                // Stopping the listing is the user's choice and not a failure, hence 0.
                if (answer == 1 || answer == RC_USER_ABORT) return 0;
                if (answer == 2) {
                    nlprintf(MSG_REST_LISTING_FOLLOWS_WITHOUT_STOPS);
                    prompts = false;
                }
                ClearScrn();
                lines = 0;
                headings();
            }
            // At width 80 a row of 140 characters goes out as pieces of 80 and 60 and counts as
            // two lines.
            size_t piece = n - at < width ? n - at : width;
            fwrite(line + at, 1, piece, stdout);
            fputc('\n', stdout);
            lines++;
            at += piece;
        } while (at < n);
    }
    return 0;
}

int QueryFilespace()
{
    zqvcCB_t* cb = &zqvcCB;
    Sess_o* s = cb->session;
    int rc = CheckSession(s, 0);
    if (rc != 0) {
        ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return rc;
    }
    const char* node = s->sessGetString(s, SI_FROM_NODE);
    corrSTable_t* t = new_CorrSTable(s, node);
    if (!t) {
        ProcessError2(RC_NO_MEMORY, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return -1;
    }
    // Stays -1 if the table cannot be fetched or the index array cannot be made; a node without
    // file spaces gives 0.
    int result = -1;
    if (t->ctGetTable(t) == RC_OK) {
        uint32_t count = t->ctGetNumEntries(t);
        if (count == 0) {
            nlprintf(MSG_NO_FILE_SPACES_KNOWN, node ? node : "");
            result = 0;
        } else if (corrSEntry** a = t->ctMakeIndexArray(t)) {
            // Both pointers are known to be set here, so the call can only return 0 and its result
            // is not looked at.
            PrintFilespaceTable(t, a, count);
            zqvFree(a, __FILE__, __LINE__);
            result = 0;
        }
    }
    delete_CorrSTable(t);
    return result;
}
