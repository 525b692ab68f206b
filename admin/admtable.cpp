/*
 * Reads a table from the response stream and hands it back as finished lines, one per call.
 * admBeginTable must come first: it takes in title, headings and widths, which precede the cells
 * in the stream, and settles on table or list form. admTableTitle and admTableHeadings are then
 * called until they give 1, admTableLine until it gives something other than 0, and admEndTable
 * frees the table. Between calls the place is kept by the cursors in AdmTable and AdmColumn. A
 * cell too long for its space leaves its rest in the column's value, to be printed by later calls.
 */
#include "admin/admtable.h"
#include "admin/admtext.h"
#include "runtime/codepage.h"
#include "runtime/memheap.h"

#include <cstring>

void admFmtInit(AdmFmtCtx* ctx, AdmStream* stream, int displayMode)
{
    ctx->table = nullptr;
    ctx->cols = nullptr;
    ctx->hyphen = '-';
    ctx->displayMode = displayMode;
    ctx->stream = stream;
}

// Copes with a half-built table: the members start out zeroed, so a null heading, value, title or
// cols marks what was not allocated. The table itself goes last because ncols bounds the column
// loop. Nulling both pointers makes a second call do nothing. Rows not yet read stay in the
// stream.
void admEndTable(AdmFmtCtx* ctx)
{
    AdmTable* t = ctx->table;
    if (ctx->cols && t) {
        for (int c = 0; c < t->ncols; ++c) {
            if (ctx->cols[c].heading) ZQ_FREE(ctx->cols[c].heading);
            if (ctx->cols[c].value) ZQ_FREE(ctx->cols[c].value);
        }
    }
    if (ctx->cols) ZQ_FREE(ctx->cols);
    if (t && t->title) ZQ_FREE(t->title);
    if (t) ZQ_FREE(t);
    ctx->cols = nullptr;
    ctx->table = nullptr;
}

// A text of n bytes from the stream, converted, zero-ended.
static int admReadText(AdmStream* s, uint16_t n, uint8_t codeSet, char** out)
{
    char* p = static_cast<char*>(ZQ_MALLOC((size_t)n + 1));
    if (!p) return ADM_NO_MEMORY;
    int rc = admStreamRead(s, p, n);
    // *out is set only on success, so after a failure the caller's zeroed pointer stays null and
    // admEndTable skips it.
    if (rc != 0) {
        ZQ_FREE(p);
        return rc;
    }
    p[n] = '\0';
    Cvt2ClientCS(codeSet, p, n);
    *out = p;
    return 0;
}

// Counts runs of non-blank characters: "Node Name" gives 4, an empty text 0.
static int admLongestWord(const char* text, int len)
{
    int best = 0, run = 0;
    for (int i = 0; i < len; ++i) {
        run = text[i] == ' ' ? 0 : run + 1;
        if (run > best) best = run;
    }
    return best;
}

// The stream holds the column count and title length, the title, then for each column its width,
// alignment, heading length and heading; the reads must keep to this order. A table still held in
// ctx is overwritten without being freed, so admEndTable has to come between two tables. A failure
// after the table is allocated ends it again, leaving ctx without one.
int admBeginTable(AdmFmtCtx* ctx, int lineWidth, uint8_t codeSet)
{
    AdmStream* s = ctx->stream;
    uint16_t ncols = 0, titleLen = 0;
    int rc = admStreamU16(s, &ncols);
    if (rc == 0) rc = admStreamU16(s, &titleLen);
    if (rc != 0) return rc;

    AdmTable* t = static_cast<AdmTable*>(ZQ_CALLOC(1, sizeof(AdmTable)));
    if (!t) return ADM_NO_MEMORY;
    ctx->table = t;
    t->ncols = ncols;
    t->lineWidth = lineWidth;
    t->codeSet = codeSet;
    rc = admReadText(s, titleLen, codeSet, &t->title);
    if (rc != 0) {
        admEndTable(ctx);
        return rc;
    }
    t->titleLen = titleLen;
    t->titleCursor = t->title;
    t->titleLeft = titleLen;

    // At least one element is asked for, so a table without columns still gets a non-null cols and
    // null can only mean no memory.
    ctx->cols = static_cast<AdmColumn*>(ZQ_CALLOC(ncols ? ncols : 1, sizeof(AdmColumn)));
    if (!ctx->cols) {
        admEndTable(ctx);
        return ADM_NO_MEMORY;
    }
    long total = 0;
    for (int c = 0; c < ncols; ++c) {
        AdmColumn* col = &ctx->cols[c];
        uint16_t width = 0, headLen = 0;
        uint8_t align = 0;
        rc = admStreamU16(s, &width);
        if (rc == 0) rc = admStreamU8(s, &align);
        if (rc == 0) rc = admStreamU16(s, &headLen);
        if (rc == 0) rc = admReadText(s, headLen, codeSet, &col->heading);
        if (rc != 0) {
            admEndTable(ctx);
            return rc;
        }
        // The column grows to its longest heading word before the clip: width 5 with the heading
        // "Platform" gives 8.
        int w = width;
        int word = admLongestWord(col->heading, headLen);
        if (word > w) w = word;
        if (w > ADM_MAX_COL_WIDTH) w = ADM_MAX_COL_WIDTH;
        col->width = w;
        col->align = align;
        col->headLen = headLen;
        col->headCursor = col->heading;
        col->headLeft = headLen;
        total += w;
        if (headLen > t->longest) t->longest = headLen;
    }

    t->gap = 0;
    // The widest gap from 5 down to 1 that fits wins. Columns of 10, 20 and 30 make 60; with
    // lineWidth 68, gap 5 needs 70 and gap 4 needs 68, so 4 is taken. With lineWidth 61 even gap 1
    // needs 62, so gap stays 0 and the list form follows, unless ADM_DISPLAY_TABLE forces a table
    // whose columns then touch.
    for (int gap = 5; gap >= 1; --gap) {
        if (total + (long)gap * (ncols > 0 ? ncols - 1 : 0) <= lineWidth) {
            t->gap = gap;
            break;
        }
    }
    t->list = ctx->displayMode == ADM_DISPLAY_LIST || (t->gap == 0 && ctx->displayMode != ADM_DISPLAY_TABLE);
    t->cur = 0;
    // List form prints its headings beside the values, so its heading phase counts as done at
    // once.
    t->pending = !t->list;
    t->headingsDone = t->list;
    return 0;
}

// One piece padded to width as admAlignText does.
static int admAddAligned(AdmBuf* line, const char* piece, int width, int align)
{
    int len = (int)strlen(piece);
    // A piece longer than width goes out uncut and without padding. Centring 3 characters in 8 has
    // pad 5: 2 blanks in front, 3 behind.
    int pad = len >= width ? 0 : width - len;
    int front = align == 1 ? 0 : align == 2 ? pad : pad / 2;
    int rc = admBufFill(line, ' ', (size_t)front);
    if (rc == 0) rc = admBufAdd(line, piece, (size_t)len);
    if (rc == 0) rc = admBufFill(line, ' ', (size_t)(pad - front));
    return rc;
}

// The next wrapped piece of a text, without the newline of a line break.
static int admNextPiece(AdmFmtCtx* ctx, const char** cursor, int* left, int width, AdmBuf* piece)
{
    admBufClear(piece);
    int w = width < 0 ? 0 : width;
    // The fill only sizes the buffer: admFormatText writes up to w characters, a newline and a
    // zero straight into text, and len is then set to what was really written.
    if (admBufFill(piece, ' ', (size_t)w + 2) != 0) return ADM_NO_MEMORY;
    int n = admFormatText(ctx->hyphen, piece->text, w, cursor, left, nullptr);
    if (n > 0 && piece->text[n - 1] == '\n') --n;
    piece->len = (size_t)n;
    piece->text[n] = '\0';
    return 0;
}

int admTableTitle(AdmFmtCtx* ctx, AdmBuf* line)
{
    AdmTable* t = ctx->table;
    admBufClear(line);
    if (!t || t->titleLeft <= 0) return 1;
    int before = t->titleLeft;
    int rc = admNextPiece(ctx, &t->titleCursor, &t->titleLeft, t->lineWidth, line);
    if (rc == 0) rc = admBufAdd(line, "\n", 1);
    if (rc != 0) return rc;
    if (t->titleLeft == before) t->titleLeft = 0;   // a width that takes nothing
    return 0;
}

// Each call takes one wrapped line from the columns that have heading text left and blanks from
// the others; once none has any, the dashes come out and the phase closes. Headings of two lines
// and one line thus take three calls, and the fourth returns 1. With all headings empty the
// underline is the first line.
int admTableHeadings(AdmFmtCtx* ctx, AdmBuf* line)
{
    AdmTable* t = ctx->table;
    admBufClear(line);
    if (!t || t->headingsDone) return 1;
    if (admBufAdd(line, "", 0) != 0) return ADM_NO_MEMORY;
    bool any = false;
    for (int c = 0; c < t->ncols; ++c)
        if (ctx->cols[c].headLeft > 0) any = true;

    AdmBuf piece;
    admBufInit(&piece);
    int rc = 0;
    for (int c = 0; c < t->ncols && rc == 0; ++c) {
        AdmColumn* col = &ctx->cols[c];
        bool last = c == t->ncols - 1;
        if (!any) {
            rc = admBufFill(line, '-', (size_t)col->width);
        } else if (col->headLeft > 0) {
            int before = col->headLeft;
            rc = admNextPiece(ctx, &col->headCursor, &col->headLeft, col->width, &piece);
            // A width that takes nothing would otherwise leave headLeft unchanged for good, and
            // the underline would never come.
            if (rc == 0 && col->headLeft == before) col->headLeft = 0;
            if (rc == 0) rc = admAddAligned(line, piece.text, col->width, col->align);
        } else {
            rc = admBufFill(line, ' ', (size_t)col->width);
        }
        if (rc == 0 && !last) rc = admBufFill(line, ' ', (size_t)t->gap);
    }
    admBufFree(&piece);
    if (rc == 0) rc = admBufAdd(line, "\n", 1);
    if (rc != 0) return rc;
    if (!any) {
        t->pending = false;
        t->headingsDone = true;
    }
    return 0;
}

// Fits a cell's whole text into space characters: the first piece goes to
// piece, what does not fit becomes the column's continuation text.
static int admFitCell(AdmFmtCtx* ctx, AdmColumn* col, AdmBuf* text, bool wrap, int space, AdmBuf* piece)
{
    // The column's former rest is dropped here, so it must have been printed before a new cell is
    // read.
    if (col->value) ZQ_FREE(col->value);
    col->value = nullptr;
    col->cursor = nullptr;
    col->left = 0;
    int len = (int)text->len;
    if (space < 0) space = 0;
    // Without wrap the text is cut at exactly space characters: 12 characters in a space of 8 give
    // a piece of 8 and a rest of 4. That rest is word-wrapped all the same when admContinue prints
    // it.
    if (!wrap) {
        int take = len <= space ? len : space;
        admBufClear(piece);
        int rc = admBufAdd(piece, text->text ? text->text : "", (size_t)take);
        if (rc != 0 || take == len) return rc;
        col->value = ZQ_STRDUP(text->text + take);
        if (!col->value) return ADM_NO_MEMORY;
        col->cursor = col->value;
        col->left = len - take;
        return 0;
    }
    // The cursor must point into a copy, since admCell frees text when it is done. The copy is
    // kept only while something is left, because a non-null value is what marks a continuation.
    col->value = ZQ_STRDUP(text->text);
    if (!col->value) return ADM_NO_MEMORY;
    col->cursor = col->value;
    col->left = len;
    int rc = admNextPiece(ctx, &col->cursor, &col->left, space, piece);
    if (rc == 0 && col->left <= 0) {
        ZQ_FREE(col->value);
        col->value = nullptr;
    }
    return rc;
}

// The next continuation piece of a column at width less one; a column
// whose width takes nothing drops its rest, so continuations always end.
static int admContinue(AdmFmtCtx* ctx, AdmColumn* col, int width, AdmBuf* piece)
{
    int before = col->left;
    int rc = admNextPiece(ctx, &col->cursor, &col->left, width, piece);
    if (rc == 0 && (col->left <= 0 || col->left == before)) {
        ZQ_FREE(col->value);
        col->value = nullptr;
        col->left = 0;
    }
    return rc;
}

static bool admAnyContinuation(AdmFmtCtx* ctx)
{
    for (int c = 0; c < ctx->table->ncols; ++c)
        if (ctx->cols[c].value) return true;
    return false;
}

// Continuation lines of table and delimited rows.
static int admContinuationLine(AdmFmtCtx* ctx, AdmBuf* line, AdmBuf* piece)
{
    AdmTable* t = ctx->table;
    int rc = 0;
    t->pending = false;
    for (int c = 0; c < t->ncols && rc == 0; ++c) {
        AdmColumn* col = &ctx->cols[c];
        if (col->value) {
            // The leading blank is taken out of the column's own width: with width 10 it is one
            // blank plus 9 characters, so the columns after it stay in line.
            rc = admBufAdd(line, " ", 1);
            if (rc == 0) rc = admContinue(ctx, col, col->width - 1, piece);
            if (rc == 0) rc = admAddAligned(line, piece->text, col->width - 1, col->align);
        } else {
            rc = admBufFill(line, ' ', (size_t)col->width);
        }
        // Delimited rows come through here too; their continuation lines are spaced with blanks,
        // not with the delimiter.
        if (rc == 0 && c < t->ncols - 1) rc = admBufFill(line, ' ', (size_t)t->gap);
    }
    if (rc == 0) t->pending = admAnyContinuation(ctx);
    return rc;
}

// One cell read and fitted into space.
static int admCell(AdmFmtCtx* ctx, const AdmCellHdr* h, AdmColumn* col, int space, AdmBuf* piece)
{
    AdmBuf text;
    admBufInit(&text);
    bool wrap = false;
    int rc = admCellText(ctx->stream, h, ctx->table->codeSet, &text, &wrap);
    if (rc == 0) rc = admFitCell(ctx, col, &text, wrap, space, piece);
    admBufFree(&text);
    return rc;
}

static int admTableRow(AdmFmtCtx* ctx, AdmBuf* line, AdmBuf* piece, char delimiter)
{
    AdmTable* t = ctx->table;
    bool delimited = delimiter != ' ';
    for (int c = 0; c < t->ncols; ++c) {
        AdmColumn* col = &ctx->cols[c];
        AdmCellHdr h;
        int rc = admReadCellHdr(ctx->stream, &h);
        if (rc != 0) return rc;
        // The end marker is looked for only in front of a row's first cell; a row once begun is
        // read through to its last column.
        if (c == 0 && h.type == CELL_END) return -1;
        bool last = c == t->ncols - 1;
        if (delimited) {
            // A delimited cell may use what is left of the line, whatever its column width. With
            // lineWidth 1545 and 21 characters already out, the next cell gets 1524.
            rc = admCell(ctx, &h, col, t->lineWidth - (int)line->len, piece);
            if (rc != 0) return rc;
            bool quote = piece->text && strchr(piece->text, delimiter);
            if (quote) rc = admBufAdd(line, "\"", 1);
            if (rc == 0) rc = admBufAdd(line, piece->text ? piece->text : "", piece->len);
            if (rc == 0 && quote) rc = admBufAdd(line, "\"", 1);
            if (rc == 0 && !last) rc = admBufAdd(line, &delimiter, 1);
        } else {
            rc = admCell(ctx, &h, col, col->width, piece);
            if (rc == 0) rc = admAddAligned(line, piece->text ? piece->text : "", col->width, col->align);
            if (rc == 0 && !last) rc = admBufFill(line, ' ', (size_t)t->gap);
        }
        if (rc != 0) return rc;
        if (col->value) t->pending = true;
    }
    if (t->ncols == 0) {
        // A table without columns still ends at its end marker.
        AdmCellHdr h;
        int rc = admReadCellHdr(ctx->stream, &h);
        if (rc != 0) return rc;
        if (h.type == CELL_END) return -1;
    }
    return 0;
}

// With three columns cur runs 0, 1, 2, -1 and, after the empty line, 0 again.
static void admNextListColumn(AdmTable* t)
{
    if (++t->cur >= t->ncols) t->cur = -1;
}

// Each call does one of three things: prints more of a long value, gives the empty line between
// rows, or reads and prints one cell. cur and pending carry the place from call to call.
static int admListLine(AdmFmtCtx* ctx, AdmBuf* line, AdmBuf* piece)
{
    AdmTable* t = ctx->table;
    // Headings are right-aligned to longest and followed by ": ". With lineWidth 80 and longest
    // 12, a value gets 66 characters after the first 14; a continuation has 15 blanks and 65
    // characters, so both end at 80.
    int valueWidth = t->lineWidth - (t->longest + 2);
    if (t->pending && t->cur >= 0) {
        AdmColumn* col = &ctx->cols[t->cur];
        int rc = admBufFill(line, ' ', (size_t)t->longest + 3);
        if (rc == 0) rc = admContinue(ctx, col, valueWidth - 1, piece);
        if (rc == 0) rc = admBufAdd(line, piece->text, piece->len);
        if (rc != 0) return rc;
        if (!col->value) {
            t->pending = false;
            admNextListColumn(t);
        }
        return 0;
    }
    if (t->cur < 0) {
        t->cur = 0;
        return 0;   // the empty line after a row
    }
    AdmColumn* col = &ctx->cols[t->cur];
    AdmCellHdr h;
    int rc = admReadCellHdr(ctx->stream, &h);
    if (rc != 0) return rc;
    if (h.type == CELL_END) return -1;
    int pad = t->longest - col->headLen;
    rc = admBufFill(line, ' ', (size_t)(pad > 0 ? pad : 0));
    if (rc == 0) rc = admBufAdd(line, col->heading, (size_t)col->headLen);
    if (rc == 0) rc = admBufAdd(line, ": ", 2);
    if (rc == 0) rc = admCell(ctx, &h, col, valueWidth, piece);
    if (rc == 0) rc = admBufAdd(line, piece->text ? piece->text : "", piece->len);
    if (rc != 0) return rc;
    if (col->value) t->pending = true;
    else admNextListColumn(t);
    return 0;
}

// Rests of long cells come before new cells, since reading a new cell into a column frees its
// rest. The newline is added only when rc is 0, so at the end of the table or after an error line
// holds no finished line. Comma and tab output ignores the list form and goes row by row.
int admTableLine(AdmFmtCtx* ctx, AdmBuf* line, char delimiter)
{
    AdmTable* t = ctx->table;
    admBufClear(line);
    if (!t) return -1;
    if (delimiter != ' ' && delimiter != ',' && delimiter != '\t') return ADM_FMT_NO_FIT;
    if (admBufAdd(line, "", 0) != 0) return ADM_NO_MEMORY;
    AdmBuf piece;
    admBufInit(&piece);
    int rc;
    if (t->list && delimiter == ' ') {
        if (t->ncols == 0) {
            AdmCellHdr h;
            rc = admReadCellHdr(ctx->stream, &h);
            if (rc == 0) rc = h.type == CELL_END ? -1 : 0;
        } else {
            rc = admListLine(ctx, line, &piece);
        }
    } else if (t->pending && admAnyContinuation(ctx)) {
        rc = admContinuationLine(ctx, line, &piece);
    } else {
        // pending may still be set from the heading phase with no rest to print; clearing it lets
        // admTableRow set it for this row alone.
        t->pending = false;
        rc = admTableRow(ctx, line, &piece, delimiter);
    }
    admBufFree(&piece);
    if (rc == 0) rc = admBufAdd(line, "\n", 1);
    return rc;
}
