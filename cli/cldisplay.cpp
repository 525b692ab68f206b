// The paging display of the listings.
#include "cli/cldisplay.h"
#include "console/clprompt.h"
#include "cli/zqvccb.h"
#include "cli/zqvccmdtab.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"

#include <cstdio>
#include <cstring>

namespace {

// The two heading messages of the command now running, or false when it
// is not one of the listings that this routine serves.
bool headingOf(const zqvcCB_t* cb, unsigned* first, unsigned* second)
{
    *second = 0;
    // Any other QUERY subcommand gets no heading. On false, first is left unset, so the caller
    // must not read it; a second of 0 means a heading of one message.
    if (cb->command == CMD_QUERY) {
        switch (cb->subcommand) {
        case SUB_BACKUP: *first = 11017; *second = 11018; return true;
        case SUB_ARCHIVE: *first = 11015; *second = 11016; return true;
        case SUB_ACCESS: *first = 11009; *second = 11010; return true;
        case SUB_RESTORE: *first = 11560; return true;
        default: return false;
        }
    }
    if (cb->command == CMD_DELETE && cb->subcommand == SUB_ACCESS) {
        *first = 11011;
        *second = 11012;
        return true;
    }
    // Every RESTORE command, whatever its subcommand, and CANCEL RESTORE share the heading of
    // QUERY RESTORE.
    if ((cb->command == CMD_CANCEL && cb->subcommand == SUB_RESTORE) || cb->command == CMD_RESTORE) {
        *first = 11560;
        return true;
    }
    return false;
}

void printHeading(const zqvcCB_t* cb)
{
    unsigned first, second;
    if (!headingOf(cb, &first, &second)) return;
    nlprintf(first);
    if (second) nlprintf(second);
}

} // namespace

int CheckPrompt(int* lineCount, int* firstPage, int* noMorePrompts)
{
    zqvcCB_t* cb = &zqvcCB;
    clientOptions* o = optGetThreadOptionP();
    // With prompting off the counters are left as they are, so lineCount just keeps growing and
    // the heading is not repeated.
    if (!o || !o->PromptOnScroll || cb->noMoreScrollPrompts) return 0;
    int lines = o->ScrollLines > 0 ? o->ScrollLines : 20;
    // With a limit of 20, pieces 1 to 20 pass and the prompt comes before piece 21. A limit of 0
    // or less is taken as 20.
    if (*lineCount < lines) return 0;
    *firstPage = 0;
    nlprintf(MSG_PRESS_Q_STOP_LISTING);
    int answer = CheckResp(MSG_PRESS_Q_STOP_LISTING);
    if (answer == 1 || answer == RC_USER_ABORT) return RC_USER_ABORT;   // quit, or no more input
    if (answer == 2) {
        nlprintf(MSG_REST_LISTING_FOLLOWS_WITHOUT_STOPS);
        // Kept in the command block because the caller's own flag lasts for one call of
        // ZqcDisplayResp only; later lines find the prompts off here.
        cb->noMoreScrollPrompts = 1;
        *noMorePrompts = 1;
    }
    *lineCount = 0;
    return 0;
}

int ZqcDisplayResp(const char* text, int* lineCount)
{
    zqvcCB_t* cb = &zqvcCB;
    if (!text || !*text) return DISPLAY_EMPTY;
    char line[DISPLAY_LINE_MAX + 1];
    std::snprintf(line, sizeof line, "%s", text);
    // Trailing newlines and blanks are dropped, since each piece gets its own newline. A text of
    // nothing else becomes empty but still prints one blank line, because the loop below tests at
    // its end.
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == ' ')) line[--n] = '\0';

    int rows = 0, columns = 0;
    clcGetScreenSize(&rows, &columns);
    size_t width = columns > 0 ? (size_t)columns : 80;
    int firstPage = 1, noMorePrompts = 0;
    size_t at = 0;
    do {
        int rc = CheckPrompt(lineCount, &firstPage, &noMorePrompts);
        if (rc == RC_USER_ABORT) return RC_USER_ABORT;
        if (rc != 0) return RC_NO_MORE_DATA;
        // A count of 0 means the top of a page. The screen is cleared only after a prompt in this
        // call, so the first page follows whatever was on the screen. After the answer that turns
        // prompts off, the count is 0 too, but the listing runs on without a new heading.
        if (*lineCount == 0 && !noMorePrompts) {
            if (!firstPage) ClearScrn();
            printHeading(cb);
        }
        // On 80 columns a text of 200 bytes gives pieces of 80, 80 and 40 and adds 3 to lineCount.
        // The prompt is checked before each piece, so a long line may be split between two pages.
        size_t piece = n - at < width ? n - at : width;
        std::fwrite(line + at, 1, piece, stdout);
        std::fputc('\n', stdout);
        ++*lineCount;
        at += piece;
    } while (at < n);
    return 0;
}
