// Tables of the response stream (record type 2): the table reader, the
// choice between table and list form, the title, heading and row lines,
// and comma- or tab-delimited rows. Lines are built in growable texts, so
// the server's column widths decide the line length; none of this writes
// anything anywhere.
#pragma once
#include "admin/admbuf.h"
#include "admin/admcell.h"
#include "admin/admstream.h"

#include <cstdint>

constexpr int ADM_DELIM_WIDTH   = 1545;   // line width of delimited and redirected output
constexpr int ADM_MAX_COL_WIDTH = ADM_DELIM_WIDTH;   // a wider column is clipped

enum : int { ADM_DISPLAY_AUTO = 0, ADM_DISPLAY_TABLE = 1, ADM_DISPLAY_LIST = 2 };

struct AdmColumn {
    int         width;
    int         align;       // 1 left, 2 right, else centred
    char*       heading;     // in the client's code set
    int         headLen;
    const char* headCursor;  // next heading line
    int         headLeft;
    char*       value;       // the cell's continuation text, null when none
    const char* cursor;
    int         left;
};

struct AdmTable {
    int         ncols;
    int         lineWidth;
    int         gap;
    bool        list;
    int         longest;     // list form: the longest heading
    int         cur;         // list form: column of the next line, -1 after a row
    bool        pending;     // headings, or continuation lines, still to come
    bool        headingsDone;
    uint8_t     codeSet;
    char*       title;
    int         titleLen;
    const char* titleCursor;
    int         titleLeft;
};

struct AdmFmtCtx {
    AdmTable*  table;
    AdmColumn* cols;
    char       hyphen;
    int        displayMode;
    AdmStream* stream;
};

void admFmtInit(AdmFmtCtx* ctx, AdmStream* stream, int displayMode);

// Reads the table's header, title and headings and chooses the form: 0, 5
// without memory, or the stream's code.
int  admBeginTable(AdmFmtCtx* ctx, int lineWidth, uint8_t codeSet);
// The next title line (ending in a newline): 0, or 1 when the title is done.
int  admTableTitle(AdmFmtCtx* ctx, AdmBuf* line);
// The next heading line, then the underline: 0, or 1 when done (table form).
int  admTableHeadings(AdmFmtCtx* ctx, AdmBuf* line);
// The next line of the rows: 0; -1 at the end of the table; 4 for another
// delimiter than blank, comma or tab, or an aggregate element that does not
// fit; 136 for an unknown cell type; 5 or a stream code otherwise.
int  admTableLine(AdmFmtCtx* ctx, AdmBuf* line, char delimiter);
void admEndTable(AdmFmtCtx* ctx);
