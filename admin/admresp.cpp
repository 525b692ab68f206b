/*
 * Reads an answer record by record, each introduced by a type byte, and passes the resulting text
 * to the caller's output callback. One Loop lives for the whole answer, so the count for paging,
 * the cancel flag and the room on an open line carry over from record to record. Texts and blocks
 * are wrapped to the line width, console messages are first built into one line and then treated
 * as blocks, and tables come line by line from the table formatter. The end record supplies the
 * return code.
 */
#include "admin/admresp.h"
#include "admin/admbuf.h"
#include "admin/admtable.h"
#include "admin/admtext.h"
#include "messages/msgnames.h"
#include "runtime/bigendian.h"
#include "runtime/codepage.h"
#include "runtime/memheap.h"
#include "runtime/msgform.h"
#include "runtime/msgout.h"

#include <cstdio>
#include <cstring>

namespace {

struct Loop {
    AdmStream*           s;
    const AdmRespConfig* cfg;
    AdmOutput*           out;
    int                  width;      // current line width
    int                  lines;      // counted since the last page question
    // Set when the user gives up at the page question. Output is dropped from then on, though
    // records may still be read.
    bool                 cancel;
    // Set by text records, so that the next one can go on in the same line; blocks and tables
    // reset it.
    int                  space;      // room left on an open line, 0 when none
};

void put(Loop* L, const char* text, bool redirect)
{
    if (!L->cancel) L->out->write(L->out->ctx, text, redirect);
}

void putMsg(Loop* L, bool redirect, unsigned number, ...)
{
    char buf[NL_MSGBUF_LEN];
    va_list args;
    va_start(args, number);
    nlvsprintf(buf, number, args);
    va_end(args);
    put(L, buf, redirect);
}

// The blank line of the message catalogue, written as itself.
void newline(Loop* L, bool redirect) { put(L, "\n", redirect); }

void countLine(Loop* L)
{
    const AdmRespConfig* c = L->cfg;
    if (c->rows <= 0 || c->redirected || !c->paging || L->cancel) return;
    // With 25 rows the question comes after 24 counted lines.
    if (++L->lines < c->rows - 1) return;
    // Without a callback the answer is -1: the count starts again and the cancel flag stays as it
    // was.
    int answer = L->out->askPage ? L->out->askPage(L->out->ctx) : -1;
    if (answer == 1) {
        newline(L, false);
        putMsg(L, false, MSG_REST_ANSWER_NOT_SHOWN);
    }
    newline(L, false);
    // Set only after the message and the blank line are out, because put writes nothing once it is
    // set.
    if (answer >= 0) L->cancel = answer == 1;
    L->lines = 0;
}

// On success the caller owns the text and must free it; on failure nothing is handed over.
int readText(Loop* L, uint16_t n, char** text)
{
    char* p = static_cast<char*>(ZQ_MALLOC((size_t)n + 1));
    if (!p) return ADM_NO_MEMORY;
    int rc = admStreamRead(L->s, p, n);
    if (rc != 0) {
        ZQ_FREE(p);
        return rc;
    }
    p[n] = '\0';
    Cvt2ClientCS(L->cfg->codeSet, p, n);
    *text = p;
    return 0;
}

// Records 1 and 4: wrapped text that may continue an open line.
int textRecord(Loop* L, bool terminalOnly)
{
    uint16_t n = 0;
    int rc = admStreamU16(L->s, &n);
    char* text = nullptr;
    if (rc == 0) rc = readText(L, n, &text);
    if (rc != 0) return rc;
    bool redirect = !terminalOnly;
    // Terminal texts keep to the terminal's width even when redirection has widened the other
    // lines.
    int full = terminalOnly ? L->cfg->columns : L->width;
    if (full < 1) full = 1;
    char* line = static_cast<char*>(ZQ_MALLOC((size_t)full + 2));
    if (!line) {
        ZQ_FREE(text);
        return ADM_NO_MEMORY;
    }
    const char* cursor = text;
    int left = n;
    while (left > 0) {
        // A text goes on where the last one stopped: after 30 characters on a line of 80, the next
        // record first gets the remaining 50.
        int avail = L->space > 0 ? L->space : full;
        // The open room may come from a wider redirected line, so it is held to this record's own
        // width.
        if (avail > full) avail = full;
        bool brk = false;
        int before = left;
        int len = admFormatText('-', line, avail, &cursor, &left, &brk);
        put(L, line, redirect);
        if (left > 0) {
            if (!brk) newline(L, redirect);
            L->space = 0;
            countLine(L);
            // Without this the loop would never end when the formatter takes no characters.
            if (left == before) break;   // nothing taken: give the rest up
        } else if (!brk && len < avail) {
            // The line stays open, so it is neither ended nor counted yet.
            L->space = avail - len;
        } else {
            if (!brk) newline(L, redirect);
            L->space = 0;
            countLine(L);
        }
    }
    ZQ_FREE(line);
    ZQ_FREE(text);
    return 0;
}

// A text block at the full width; true in *stop when the loop must end.
int blockText(Loop* L, const char* text, int n, bool* stop)
{
    int full = L->width < 1 ? 1 : L->width;
    char* line = static_cast<char*>(ZQ_MALLOC((size_t)full + 2));
    if (!line) {
        *stop = true;
        return ADM_NO_MEMORY;
    }
    const char* cursor = text;
    int left = n;
    while (left > 0) {
        bool brk = false;
        int before = left;
        admFormatText('-', line, full, &cursor, &left, &brk);
        put(L, line, true);
        if (left > 0 && !brk) newline(L, true);
        countLine(L);
        if (left == before) break;
    }
    L->space = 0;
    ZQ_FREE(line);
    // Also true when the cancel came in an earlier record, so the first block after it ends the
    // loop.
    if (L->cancel) *stop = true;
    return 0;
}

int blockRecord(Loop* L, bool* stop)
{
    uint8_t hdr[ADM_BLOCK_HDR_LEN];
    int rc = admStreamRead(L->s, hdr, sizeof hdr);
    char* text = nullptr;
    // The text length is in the last two bytes of the header.
    if (rc == 0) rc = readText(L, GetTwo(hdr + 10), &text);
    if (rc != 0) return rc;
    rc = blockText(L, text, GetTwo(hdr + 10), stop);
    ZQ_FREE(text);
    return rc;
}

int consoleRecord(Loop* L, bool* stop)
{
    uint8_t hdr[ADM_CONSOLE_HDR_LEN];
    int rc = admStreamRead(L->s, hdr, sizeof hdr);
    if (rc != 0) return rc;
    // The descriptors start 16 bytes after the type byte.
    uint32_t offs[ADM_CONSOLE_FIELDS], lens[ADM_CONSOLE_FIELDS];
    uint32_t total = 0;
    for (int i = 0; i < ADM_CONSOLE_FIELDS; ++i) {
        // The header was read without its type byte, hence 15 and not 16. Nine descriptors of four
        // bytes, an offset and a length, fill it exactly: 15 + 36 = 51.
        offs[i] = GetTwo(hdr + 15 + 4 * i);
        lens[i] = GetTwo(hdr + 15 + 4 * i + 2);
        // The data area is as long as all field lengths together; nine 16-bit lengths cannot
        // overflow the sum.
        total += lens[i];
    }
    char* data = static_cast<char*>(ZQ_MALLOC((size_t)total + 1));
    if (!data) {
        admStreamRead(L->s, nullptr, total);
        return ADM_NO_MEMORY;
    }
    rc = admStreamRead(L->s, data, total);
    if (rc != 0) {
        ZQ_FREE(data);
        return rc;
    }
    Cvt2ClientCS(L->cfg->codeSet, data, total);
    // A field that lies outside the data area is shown empty.
    auto field = [&](int i, const char** p, int* n) {
        if (offs[i] + lens[i] <= total) {
            *p = data + offs[i];
            *n = (int)lens[i];
        } else {
            *p = "";
            *n = 0;
        }
    };
    const char *name, *text;
    int nameLen, textLen;
    field(1, &name, &nameLen);
    field(8, &text, &textLen);
    int32_t number = (int32_t)GetFour(hdr + 4);
    // Room for the two fields, both catalogue labels and, in the extra 64 bytes, the identifier,
    // the number and the punctuation.
    size_t size = (size_t)nameLen + textLen + 2 * NL_MSGBUF_LEN + 64;
    char* line = static_cast<char*>(ZQ_MALLOC(size));
    if (!line) {
        ZQ_FREE(data);
        return ADM_NO_MEMORY;
    }
    // Two bytes are held back for the end mark that may be added below.
    int len = admConsoleLine(text, textLen, name, nameLen, number, line, (int)size - 2);
    ZQ_FREE(data);
    // The client built this line: it ends it, or console messages would run together.
    if (len == 0 || (line[len - 1] != '~' && (uint8_t)line[len - 1] != 0xB4)) {
        line[len++] = '~';
        line[len] = '\0';
    }
    rc = blockText(L, line, len, stop);
    ZQ_FREE(line);
    return rc;
}

// Writes a table result line by line, each counted.
void putLines(Loop* L, const char* text)
{
    // Cuts after each newline, because a title, heading or row may span several lines and paging
    // counts each of them. A last piece without a newline counts too.
    while (*text) {
        const char* nl = strchr(text, '\n');
        size_t n = nl ? (size_t)(nl - text) + 1 : strlen(text);
        char* piece = static_cast<char*>(ZQ_MALLOC(n + 1));
        if (!piece) return;
        memcpy(piece, text, n);
        piece[n] = '\0';
        put(L, piece, true);
        ZQ_FREE(piece);
        countLine(L);
        text += n;
    }
}

int tableRecord(Loop* L)
{
    // The comma wins when both delimiters are asked for.
    char delim = L->cfg->commaDelim ? ',' : L->cfg->tabDelim ? '\t' : ' ';
    bool delimited = delim != ' ';
    int width = delimited ? ADM_DELIM_WIDTH : L->width;
    AdmFmtCtx ctx;
    admFmtInit(&ctx, L->s, L->cfg->displayMode);
    int rc = admBeginTable(&ctx, width, L->cfg->codeSet);
    if (rc != 0) return rc;
    AdmBuf line;
    admBufInit(&line);
    // Delimited output carries rows only, without titles and headings. In each stage 0 means that
    // line holds text to write; 1 ends the titles, then the headings, and is turned back to 0 so
    // that the rows can start.
    if (!delimited) {
        while ((rc = admTableTitle(&ctx, &line)) == 0) putLines(L, line.text);
        if (rc == 1) {
            newline(L, true);
            countLine(L);
            while ((rc = admTableHeadings(&ctx, &line)) == 0) putLines(L, line.text);
        }
        if (rc == 1) rc = 0;
    }
    while (rc == 0) {
        rc = admTableLine(&ctx, &line, delim);
        if (rc == 0) putLines(L, line.text);
    }
    // Reached after errors as well, so the buffer and the table context are released in either
    // case.
    admBufFree(&line);
    admEndTable(&ctx);
    L->space = 0;
    // The row stage ends with -1 when there are no more rows, which is success here.
    return rc == -1 ? 0 : rc;
}

}   // namespace

int admConsoleLine(const char* field, int fieldLen, const char* name, int nameLen, int32_t number,
                   char* out, int outSize)
{
    char id[9] = "        ";
    const char* text = field;
    int textLen = fieldLen;
    // "QEW0001Ihello" splits into the identifier QEW0001I and the text hello. Without the prefix,
    // eight blanks stand for the identifier and the whole field is the text.
    if (fieldLen >= 3 && memcmp(field, "QEW", 3) == 0) {
        int idLen = fieldLen < 8 ? fieldLen : 8;
        // Zeros replace the blanks, so an identifier shorter than eight characters ends where the
        // field does.
        memset(id, 0, sizeof id);
        memcpy(id, field, (size_t)idLen);
        text = field + idLen;
        textLen = fieldLen - idLen;
    }
    char label1[NL_MSGBUF_LEN], label2[NL_MSGBUF_LEN];
    nlsprintf(label1, MSG_NUMBER);
    nlsprintf(label2, MSG_NAME);
    int n = snprintf(out, (size_t)outSize, "%.8s (%s: %d, %s: %.*s) %.*s", id, label1, number, label2,
                     nameLen, name, textLen, text);
    // When the line is cut, snprintf returns the length it would have needed; the caller uses the
    // result as an index, so it gets the length really written.
    return n < 0 ? 0 : n >= outSize ? outSize - 1 : n;
}

int admProcessResponse(AdmStream* s, const AdmRespConfig* cfg, AdmOutput* out)
{
    Loop L{s, cfg, out, cfg->redirected ? ADM_DELIM_WIDTH : cfg->columns, 0, false, 0};
    if (L.width < 1) L.width = 1;
    for (;;) {
        uint8_t type = 0;
        int rc = admStreamU8(s, &type);
        if (rc != 0) return rc;
        bool stop = false;
        switch (type) {
        case REC_END: {
            uint16_t code = 0;
            uint32_t count = 0;
            rc = admStreamU16(s, &code);
            if (rc == 0) rc = admStreamU32(s, &count);
            if (rc != 0) return rc;
            // The row count is shown only for a code of 0 and at least one row.
            if (code == 0 && count > 0) putMsg(&L, true, MSG_ROWS_RETURNED, (unsigned)count);
            return code;
        }
        case REC_TEXT:
        case REC_TERMINAL_TEXT:
            rc = textRecord(&L, type == REC_TERMINAL_TEXT);
            break;
        case REC_BLOCK:
            rc = blockRecord(&L, &stop);
            break;
        case REC_CONSOLE:
            rc = consoleRecord(&L, &stop);
            break;
        case REC_TABLE:
            rc = tableRecord(&L);
            break;
        default:
            break;   // an unknown type byte stands alone
        }
        // Tested before stop, so an error is not hidden by the 0 returned for a cancel.
        if (rc != 0) return rc;
        // A cancel seen in a block or console message ends the answer without reading up to the
        // end record. After a cancel in a text or table, the loop reads on silently until such a
        // record or the end.
        if (stop) return 0;
    }
}
