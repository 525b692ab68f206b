// The terminal layer under the line editor, shared by the console programs:
// character mode on the controlling terminal, reading and decoding keys
// through the key table of the terminal type, discarding typed-ahead
// input, and the cursor moves the editor needs.
#pragma once
#include "console/clkeytab.h"
#include "jur/psstop.h"
#include "runtime/retcodes.h"

#include <csignal>
#include <cstdio>

struct termSaved;   // the settings found, the ones applied, the SIGINT action

// The terminal of one editing call.
struct TermState {
    int        ttyFd;   // "/dev/tty", or -1 outside a call
    termSaved* saved;
};

// 921 when standard input is a regular file; 102 when the terminal cannot be
// opened or memory runs out; -1 when its settings cannot be read or set;
// else 0 with the terminal in character mode and SIGINT caught.
int  psInitialize(TermState* t);
// Restores what psInitialize changed; nothing when it is not in force.
void psCleanUp(TermState* t);
// Async-signal-safe: puts the terminal settings found by the call in force
// back (for a program that must end while a line is being edited).
void psEmergencyRestore();

// Selects the key table once per process from TERM.
void SetupTerm();
// The active table (selecting it first).
const termKeyTable* psActiveTable();
// Tests: select a table by terminal name, and the erase character (-1: none).
void psSelectTable(const char* term);
void psSetEraseChar(int c);

// The next byte of the terminal: 0 to 255, or -1 at end of input, on a read
// error, or when a stop was requested (psSetStopFlag) during the wait.
int  psGetch(TermState* t);
int  psReadByte(int fd);
// Discards all bytes waiting on fd; the count waiting.
void psScarf(int fd);
int  psRemainingBytes(int fd);
// Decodes the byte in *key into an internal key code, reading the rest of
// an escape sequence from fd. Marked keys (found in the table) set *mapped
// and *control.
void psRemapControlChar(int* key, int* control, int fd, int* mapped);
void psPreDetermineControl(TermState* t, int key, int* control);
void psPostDetermineControl(int* mapped, int* control);


// Cursor moves, written to standard output.
void MoveFwd(int ch, int* column, int lastColumn, int firstColumn, int* row, int indent);
void psLineUp(int lastColumn, const char* line, int position, int* column, int* row,
              int firstColumn);
void psBell();

// Cursor shapes: nothing to do on this platform.
void psGetCursorSize();
void psGetCursorShape();
void psSetCursorShape();
void psDisplayInputCursor();
void psHideInputCursor();
