// The message output family: a message named by number is fetched from the
// repository, filled with its inserts and sent to its destination (output
// hook or standard output, a stream, standard error, a buffer, the error
// and schedule logs, or the event form for the server). Messages of
// severity W, E and S are also written to the error log.
//
// Buffers handed to nlsprintf, nlvsprintf, nlMessage and nlapimsg hold
// NL_MSGBUF_LEN characters: a message is formatted, and truncated, in the
// message buffer of that size first.
#pragma once
#include "runtime/msgrepo.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

int   nlprintf(unsigned msgNum, ...);
int   nlvfprintf(FILE* stream, unsigned msgNum, va_list args);
int   nlfprintf(FILE* stream, unsigned msgNum, ...);
int   nlcprintf(unsigned msgNum, ...);
int   nlsprintf(char* buffer, unsigned msgNum, ...);
int   nlvsprintf(char* buffer, unsigned msgNum, va_list args);
char* nlmessage(unsigned msgNum, ...);
int   nlMessage(unsigned msgNum, char* buffer, ...);
int   nlresponse(unsigned msgNum, char* buffer);   // buffer of NL_RESPONSE_LEN
int   nlapimsg(unsigned msgNum, char* buffer);

// The event form: flags of NlsLogEventCtl.
enum : uint8_t {
    NL_EVT_NEWLINE = 0x01,   // append a new line to the local copy
    NL_EVT_STDOUT  = 0x02,   // write the local copy to standard output
    NL_EVT_ERRLOG  = 0x04,   // write it to the error log
    NL_EVT_EVENT   = 0x08,   // build the event form's insert items
    NL_EVT_HOOK    = 0x20,   // show it through the output hook of its severity
};
// Insert item types of the event form.
enum : uint16_t { NL_ITEM_CHAR = 1, NL_ITEM_SHORT = 2, NL_ITEM_INT = 3, NL_ITEM_STRING = 5 };
constexpr int NL_ITEM_HEADER_LEN = 4;   // big-endian length, then type

struct NlsLogEventCtl {
    uint16_t msgNum;          // set by the caller
    uint16_t textLen;         // length of the text produced, identifier included
    uint8_t  eventSeverity;   // in the event form
    uint8_t  insertCount;     // in the event form: every insert, with an item or not
    uint8_t  flags;           // NL_EVT_*
};

// Insert items and then the text (without a zero byte) into out, never
// more than size bytes; returns the bytes placed there, 0 on failure.
int   nlLogPrintf(NlsLogEventCtl* ctl, char* out, unsigned size, va_list args);

// Within the runtime: fills message m with its inserts into dst (size
// bytes, truncating); returns the length written, the identifier included.
int   nlFormatMessage(const NlsMessage* m, char* dst, size_t size, va_list args);
// Length of the identifier in front of a formatted message (0 or 9).
int   nlIdLength(const NlsMessage* m);
