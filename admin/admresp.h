// The response loop: reads the records of one answer from the response
// stream and turns them into output lines (texts, text blocks, console
// messages, tables), counting lines for paging. Where the lines go, and how
// the page question is asked, are the caller's: the loop itself writes
// nothing anywhere.
#pragma once
#include "admin/admstream.h"

#include <cstdint>

enum : uint8_t {
    REC_TEXT = 1, REC_TABLE = 2, REC_BLOCK = 3, REC_TERMINAL_TEXT = 4, REC_CONSOLE = 5, REC_END = 255,
};
constexpr int ADM_BLOCK_HDR_LEN   = 12;   // after the type byte of a text block
constexpr int ADM_CONSOLE_HDR_LEN = 51;   // after the type byte of a console message
constexpr int ADM_CONSOLE_FIELDS  = 9;

struct AdmOutput {
    // One piece of output; redirect tells whether it may go to a redirection file.
    void (*write)(void* ctx, const char* text, bool redirect);
    // The page question: 1 the user cancelled the rest, 0 go on, -1 no
    // question could be asked (standard input or output redirected).
    int (*askPage)(void* ctx);
    void* ctx;
};

struct AdmRespConfig {
    int     rows;          // paging after rows - 1 lines; 0 for none
    int     columns;       // the terminal's width (for type-4 texts)
    bool    redirected;    // a redirection is active: lines of 1545, no paging
    bool    paging;        // paging applies (not quiet, not batch with an output file)
    bool    commaDelim;
    bool    tabDelim;
    int     displayMode;
    uint8_t codeSet;       // the server's
};

// Reads until the end record or an error: the end record's code, or the
// error (a stream's receive code is also left in stream->recvError).
int admProcessResponse(AdmStream* s, const AdmRespConfig* cfg, AdmOutput* out);

// The console-message line from its id-and-text field, name and number.
int admConsoleLine(const char* field, int fieldLen, const char* name, int nameLen, int32_t number,
                   char* out, int outSize);
