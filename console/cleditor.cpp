// The line editor. The screen cursor is tracked as a line position: the
// character at position p lies on row p / w, column first + p % w, where w
// is the number of columns a row of the line holds.
#include "console/cleditor.h"
#include "console/clplatform.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cstdio>
#include <cstring>

namespace {

// Reads one console line with editing in place and keeps a history between calls. Edit sets up the
// terminal, builds a Line for the call, and feeds each decoded key to act until the line is
// complete; it then stores the line in the history and restores the terminal. The helpers keep two
// positions, the logical cursor and the screen cursor, which must agree again when a key has been
// handled. StartEditor comes before the first Edit and EndEditor after the last.
EditorNode* newNode()
{
    return (EditorNode*)zqvCalloc(1, sizeof(EditorNode), __FILE__, __LINE__);
}

// Editing state of one call.
struct Line {
    EditorObj* ed;
    char*      buf;
    // Counts the terminator, so len is at most size - 1.
    int        size;
    int        len;
    int        pos;       // cursor in the line
    int        screen;    // line position the screen cursor stands on
    int        insert;
    int        column;
    // Counted from the row of the prompt, which is 0.
    int        row;
    int        first;     // prompt width, the indent of continuation rows
    int        rows;
    int        columns;   // last usable column
};

void refreshSize(Line* l)
{
    int r = 23, c = 79;
    clUtGetScreenSize(&r, &c);
    l->rows = r;
    // Keeps at least one column beyond the indent: with a prompt of 10 and a screen value of 8 the
    // result is 11.
    l->columns = c > l->first ? c : l->first + 1;
}

// Writes the character at the screen cursor and moves it one position on.
void put(Line* l, int ch)
{
    // Column and row are passed by address because the move may wrap onto the next row. The
    // logical cursor is left to the caller.
    MoveFwd(ch, &l->column, l->columns, l->first, &l->row, l->first);
    l->screen++;
}

void MoveBack(Line* l)
{
    if (l->screen <= 0) return;
    // A backspace cannot climb to the row above, so the first column of a continuation row needs
    // psLineUp.
    if (l->column == l->first && l->row > 0) {
        psLineUp(l->columns, l->buf, l->screen, &l->column, &l->row, l->first);
    } else {
        std::fputc('\b', stdout);
        l->column--;
    }
    l->screen--;
}

void moveBackTo(Line* l, int target)
{
    while (l->screen > target) MoveBack(l);
}

void GoHome(Line* l)
{
    moveBackTo(l, 0);
    l->pos = 0;
}

// Moves right by printing the characters already in the buffer, so the buffer must still match the
// screen.
void GoToEnd(Line* l)
{
    while (l->screen < l->len) put(l, l->buf[l->screen]);
    l->pos = l->len;
}

// Rewrites the line from the cursor to its end; 1 when it had to ring.
int PutTheRest(Line* l)
{
    // A full line with the cursor at its end has nothing to rewrite.
    if (l->len >= l->size - 1 && l->pos >= l->len) {
        psBell();
        return 1;
    }
    int rang = 0;
    while (l->screen < l->len) {
        put(l, l->buf[l->screen]);
        if (l->row >= l->rows - 1) {
            psBell();
            rang = 1;
        }
    }
    return rang;
}

// Follows PutTheRest, which leaves the screen cursor at the end of the text while pos stays where
// it was.
void MoveBackToCurrPos(Line* l) { moveBackTo(l, l->pos); }

// Blanks the old text after the new end of the line and moves back.
void ClearTheRest(Line* l, int oldLen)
{
    // The screen cursor must already stand at the new end, or the blanks would cover valid text.
    int back = l->screen;
    while (l->screen < oldLen) put(l, ' ');
    moveBackTo(l, back);
}

void setLine(Line* l, const char* text)
{
    int oldLen = l->len;
    GoHome(l);
    // The last byte is spared because it holds the terminator.
    std::memset(l->buf, ' ', (size_t)l->size - 1);
    int n = (int)std::strlen(text);
    if (n > l->size - 1) n = l->size - 1;
    std::memcpy(l->buf, text, (size_t)n);
    l->len = n;
    int rang = PutTheRest(l);
    l->pos = l->len;
    if (!rang && oldLen > l->len) ClearTheRest(l, oldLen);
}

// Ends the line with a text of its own (QUIT, ESC).
void replaceAndEnd(Line* l, const char* text)
{
    // GoToEnd reads the old text from the buffer, so it has to run before the copy.
    GoToEnd(l);
    int n = (int)std::strlen(text);
    if (n > l->size - 1) n = l->size - 1;
    std::memcpy(l->buf, text, (size_t)n);
    l->len = n;
}

void addHistory(EditorObj* ed, const char* text)
{
    // Empty lines and lines that start with ESC are not stored, but the arrow keys still start
    // again from the empty last node.
    if (!text[0] || text[0] == 0x1B) {
        ed->current = nullptr;
        for (EditorNode* n = ed->history; n; n = n->next) ed->current = n;
        return;
    }
    EditorNode* last = ed->history;
    while (last && last->next) last = last->next;
    // The last node is the empty one, so the newest stored line is the node before it.
    EditorNode* newest = last ? last->prev : nullptr;
    if (!(newest && newest->text && std::strcmp(newest->text, text) == 0)) {
        char* copy = zqvStrdup(text, __FILE__, __LINE__);
        EditorNode* fresh = copy ? newNode() : nullptr;
        if (!copy || !fresh || !last) {
            // Out of memory: the history starts again, empty.
            if (copy) zqvFree(copy, __FILE__, __LINE__);
            DeleteLinesInMemory(ed);
            ed->history = newNode();
            ed->current = ed->history;
            return;
        }
        // The text goes into the empty node and a fresh one is hung behind it, which keeps an
        // empty node at the end of the list.
        last->text = copy;
        last->next = fresh;
        fresh->prev = last;
        last = fresh;
        ed->lines++;
    }
    ed->current = last;
    // The 21st line pushes out the oldest.
    if (ed->lines > ed->maxLines) DeleteFirst(ed);
}

void wordLeft(Line* l)
{
    // In "ab cd" with the cursor at the end, 5, the blank there is skipped, the scan stops on the
    // blank at 2, and the step forward gives 3, the start of "cd".
    int p = l->pos;
    while (p > 0 && l->buf[p] != ' ' && p < l->len) p--;
    while (p > 0 && l->buf[p] == ' ') p--;
    while (p > 0 && l->buf[p] != ' ') p--;
    if (p > 0) p++;
    while (l->pos > p) { MoveBack(l); l->pos--; }
}

void wordRight(Line* l)
{
    // From position 0 of "ab cd" the scan passes the word to 2 and the blank to 3.
    int p = l->pos;
    if (p < l->len && l->buf[p] == ' ')
        while (p < l->len && l->buf[p] == ' ') p++;
    while (p < l->len && l->buf[p] != ' ') p++;
    while (p < l->len && l->buf[p] == ' ') p++;
    while (l->pos < p) { put(l, l->buf[l->pos]); l->pos++; }
}

void typeChar(Line* l, int ch)
{
    bool roomRow = l->row < l->rows;
    if (!l->insert) {
        if (l->pos < l->size - 1 && roomRow) {
            l->buf[l->pos] = (char)ch;
            // Overwriting lengthens the line only when the cursor is at its end.
            if (l->pos == l->len) l->len++;
            put(l, ch);
            l->pos++;
        } else {
            psBell();
        }
    } else if (l->pos == l->len) {
        if (l->len < l->size - 1 && roomRow) {
            l->buf[l->len++] = (char)ch;
            put(l, ch);
            l->pos++;
        } else {
            psBell();
        }
    } else {
        if (l->len < l->size - 1 && roomRow) {
            // Typing b at position 1 of "ac" moves one byte and gives "abc"; the tail is then
            // reprinted from the old cursor position and the screen cursor brought back.
            std::memmove(l->buf + l->pos + 1, l->buf + l->pos, (size_t)(l->len - l->pos));
            l->buf[l->pos] = (char)ch;
            l->len++;
            l->pos++;
            PutTheRest(l);
            MoveBackToCurrPos(l);
        } else {
            psBell();
        }
    }
}

// Takes the character at the cursor out: the rest shifts left, the old last
// character is blanked on the screen, the cursor stays.
void deleteAtCursor(Line* l)
{
    // Needs pos < len, since the byte count would otherwise be negative. For "abc" at position 1
    // the buffer becomes "ac" and a blank; len drops only after PutTheRest, so that the blank is
    // printed over the old c.
    std::memmove(l->buf + l->pos, l->buf + l->pos + 1, (size_t)(l->len - l->pos - 1));
    l->buf[l->len - 1] = ' ';
    PutTheRest(l);
    l->len--;
    MoveBackToCurrPos(l);
}

// Acts on one decoded key; true when the line is complete.
bool act(Line* l, int key, int mapped)
{
    EditorObj* ed = l->ed;
    int fd = ed->term.ttyFd;
    // Key codes overlap printable characters: 72 is Home in the key tables and also 'H'. The
    // mapped flag tells them apart.
    bool isKey = mapped || key < 51 || key == KEY_CTRL_D || key == KEY_CTRL_L || key == KEY_CTRL_R;
    if (isKey) {
        switch (key) {
        case KEY_ENTER: return true;
        case KEY_CTRL_C: replaceAndEnd(l, "QUIT"); return true;
        case KEY_ESC:
            // With no more bytes waiting, ESC was pressed alone and ends the line; otherwise it is
            // ignored here.
            if (psRemainingBytes(fd) < 1) { replaceAndEnd(l, "\x1b"); return true; }
            return false;
        case KEY_F3: replaceAndEnd(l, "\x1b"); return true;
        case KEY_BACKSPACE:
            if (l->pos > 0) {
                // Stepping back first puts the cursor on the character to remove, as
                // deleteAtCursor expects.
                MoveBack(l);
                l->pos--;
                deleteAtCursor(l);
            }
            return false;
        case KEY_DELETE:
            psScarf(fd);
            if (l->pos < l->len) deleteAtCursor(l);
            return false;
        case KEY_CTRL_D: case KEY_CTRL_DELETE: {
            psScarf(fd);
            int oldLen = l->len;
            std::memset(l->buf + l->pos, ' ', (size_t)(oldLen - l->pos));
            // The cursor becomes the new end, which is where ClearTheRest has to start.
            l->len = l->pos;
            ClearTheRest(l, oldLen);
            return false;
        }
        case KEY_LEFT:
            if (l->pos > 0) { MoveBack(l); l->pos--; }
            return false;
        case KEY_RIGHT:
            if (l->pos < l->len) { put(l, l->buf[l->pos]); l->pos++; }
            return false;
        case KEY_TAB_LEFT:
            for (int i = 0; i < 5 && l->pos > 0; i++) { MoveBack(l); l->pos--; }
            return false;
        case KEY_TAB_RIGHT:
            for (int i = 0; i < 5 && l->pos < l->len; i++) { put(l, l->buf[l->pos]); l->pos++; }
            return false;
        case KEY_HOME: psScarf(fd); GoHome(l); return false;
        case KEY_END: psScarf(fd); GoToEnd(l); return false;
        case KEY_CTRL_LEFT: case KEY_CTRL_L: psScarf(fd); wordLeft(l); return false;
        case KEY_CTRL_RIGHT: case KEY_CTRL_R: psScarf(fd); wordRight(l); return false;
        case KEY_INSERT: psScarf(fd); l->insert = !l->insert; return false;
        case KEY_UP:
            if (!ed->current || !ed->current->prev) psBell();
            else { ed->current = ed->current->prev; setLine(l, ed->current->text); }
            return false;
        case KEY_DOWN:
            // Moving down can reach the empty last node, whose null text is shown as an empty
            // line; moving up only meets nodes with text.
            if (!ed->current || !ed->current->next) psBell();
            else { ed->current = ed->current->next; setLine(l, ed->current->text ? ed->current->text : ""); }
            return false;
        default:
            // Unmapped codes from 32 to 50, such as the digit '2', fall through to be typed.
            if (mapped || key < 32) return false;   // other keys do nothing
        }
    }
    if (key >= 32 && key <= 168) typeChar(l, key);
    return false;
}

}  // namespace

int StartEditor(EditorObj** editor, int plainRead)
{
    EditorObj* ed = (EditorObj*)zqvCalloc(1, sizeof(EditorObj), __FILE__, __LINE__);
    *editor = ed;
    if (!ed) return RC_NO_MEMORY;
    ed->maxLines = EDITOR_HISTORY_MAX;
    ed->plainRead = plainRead;
    ed->term.ttyFd = -1;
    ed->history = newNode();
    // The editor stays allocated in this case, so the caller still has to pass it to EndEditor.
    if (!ed->history) return RC_NO_MEMORY;
    return 0;
}

void DeleteLinesInMemory(EditorObj* ed)
{
    EditorNode* n = ed->history;
    while (n) {
        EditorNode* next = n->next;
        if (n->text) zqvFree(n->text, __FILE__, __LINE__);
        zqvFree(n, __FILE__, __LINE__);
        n = next;
    }
    ed->history = nullptr;
    ed->current = nullptr;
    ed->lines = 0;
}

void DeleteFirst(EditorObj* ed)
{
    EditorNode* first = ed->history;
    // A single node is the empty end node and must stay.
    if (!first || !first->next) return;
    ed->history = first->next;
    ed->history->prev = nullptr;
    // Keeps current from pointing at the node freed below.
    if (ed->current == first) ed->current = ed->history;
    if (first->text) zqvFree(first->text, __FILE__, __LINE__);
    zqvFree(first, __FILE__, __LINE__);
    ed->lines--;
}

void EndEditor(EditorObj* ed)
{
    if (!ed) return;
    // The terminal state lies inside the editor, so it is cleaned up before the memory goes.
    psCleanUp(&ed->term);
    DeleteLinesInMemory(ed);
    zqvFree(ed, __FILE__, __LINE__);
}

const char* edHistoryLine(const EditorObj* ed, int index)
{
    const EditorNode* n = ed->history;
    for (int i = 0; n && i < index; i++) n = n->next;
    // Null also results for the empty last node.
    return n ? n->text : nullptr;
}

char* Edit(EditorObj* ed, char* buffer, int size, int promptWidth)
{
    if (size < 2) return nullptr;
    if (!ed->plainRead) {
        int rc = psInitialize(&ed->term);
        // The fallback is remembered in the editor, so later calls go straight to fgets.
        if (rc == RC_TERM_PLAIN_READ) ed->plainRead = 1;
        else if (rc != 0) return nullptr;
    }
    // This path adds nothing to the history, and fgets keeps the newline that an edited line does
    // not have.
    if (ed->plainRead) return std::fgets(buffer, size, stdin);
    if (!ed->history) ed->history = newNode();
    if (!ed->current) {
        for (EditorNode* n = ed->history; n; n = n->next) ed->current = n;
    }

    Line l{};
    l.ed = ed;
    l.buf = buffer;
    l.size = size;
    l.first = promptWidth;
    l.column = promptWidth;
    std::memset(buffer, ' ', (size_t)size - 1);
    buffer[size - 1] = '\0';
    refreshSize(&l);
    // Brings the caller's prompt onto the screen before the wait for a key.
    std::fflush(stdout);

    bool done = false, lost = false;
    while (!done) {
        int key = psGetch(&ed->term);
        if (key < 0) { lost = true; break; }
        int control = 0, mapped = 0;
        psPreDetermineControl(&ed->term, key, &control);
        psRemapControlChar(&key, &control, ed->term.ttyFd, &mapped);
        done = act(&l, key, mapped);
        std::fflush(stdout);
        psPostDetermineControl(&mapped, &control);
        // Repeated after each key so that a resized window is taken into account.
        refreshSize(&l);
    }
    // Enter may come in mid-line; the line break below must follow the whole text.
    if (!lost) GoToEnd(&l);
    // Until now the buffer was padded with blanks, so the text ends only here.
    buffer[l.len] = '\0';
    if (!lost) addHistory(ed, buffer);
    psCleanUp(&ed->term);
    std::fputs("\n\r", stdout);
    std::fflush(stdout);
    return lost ? nullptr : buffer;
}
