// Timing instrumentation: the elapsed-time stamp in front of trace lines
// (INSTR), the split of an operation's time between client, server and
// network (INSTR_CLIENT), the backup and restore engine's phases
// (INSTR_CLIENT_DETAIL) and the programming interface's calls (INSTR_API).
// Each family accounts its events to rows and prints a final table at its
// last event; INSTR_VERBOSE prints every event. Callers test the class first.
#pragma once
#include <cstdint>

// One row of an accounting table; times in microseconds.
struct instrRow {
    const char* name;
    double      total;
    double      last;
    uint32_t    count;
};
// An event and the row it is charged to (and, for the detailed family, the
// row whose last time it sets).
struct instrEvent {
    const char* name;
    int         row;
    int         lastRow;
};

constexpr int INSTR_CLIENT_EVENTS = 6, INSTR_CLIENT_ROWS = 4;
constexpr int INSTR_DETAIL_EVENTS = 20, INSTR_DETAIL_ROWS = 13;
constexpr int INSTR_API_EVENTS    = 12, INSTR_API_ROWS    = 6;

extern const instrEvent st_info_general[INSTR_CLIENT_EVENTS];
extern const instrEvent st_info_detail[INSTR_DETAIL_EVENTS];
extern const instrEvent st_info_api[INSTR_API_EVENTS];
extern instrRow acct_info_general[INSTR_CLIENT_ROWS];
extern instrRow acct_info_detail[INSTR_DETAIL_ROWS];
extern instrRow acct_info_api[INSTR_API_ROWS];

// Events of INSTR_CLIENT, driven by the verb send and receive operations.
enum : unsigned {
    INSTR_ENTRY = 0, INSTR_BEFORE_SEND = 1, INSTR_AFTER_SEND = 2,
    INSTR_BEFORE_RECV = 3, INSTR_AFTER_RECV = 4, INSTR_EXIT = 5,
};

// The elapsed-time stamp; msgForm 1 writes it as message 20279.
void trPrintTime(int msgForm);
// The next stamp starts the time base again.
void trInstrReset();

void trPrintInstr(unsigned event);         // 0 to 5
void trPrintInstrDetail(unsigned event);   // 0 to 19
void trInstrDetailReset();                 // switches INSTR_CLIENT_DETAIL off
void trPrintInstrAPI(unsigned event);      // 0 to 11
