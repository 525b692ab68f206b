// Key vocabulary of the console line editor: the internal key codes and the
// seven key-sequence tables, one per terminal type, chosen by TERM.
#pragma once
#include <cstdint>

// Internal key codes.
enum : uint32_t {
    KEY_CTRL_C = 3, KEY_CTRL_D = 4, KEY_BEEP = 7, KEY_BACKSPACE = 8, KEY_TAB_RIGHT = 9,
    KEY_ENTER = 10, KEY_CTRL_L = 12, KEY_ENTER2 = 13, KEY_CTRL_R = 18, KEY_CTRL_Z = 26,
    KEY_ESC = 27, KEY_INSERT = 51, KEY_END = 52, KEY_CTRL_LEFT = 53, KEY_CTRL_RIGHT = 54,
    KEY_F1 = 59, KEY_F3 = 61, KEY_UP = 65, KEY_DOWN = 66, KEY_RIGHT = 67, KEY_LEFT = 68,
    KEY_HOME = 72, KEY_DELETE = 80, KEY_TAB_LEFT = 90, KEY_CTRL_DELETE = 147,
};

constexpr int KEY_SEQ_MAX = 7;

// One row: code, byte sequence (zero-padded), its length, the key's name.
struct termKeyDesc {
    uint32_t    code;
    uint8_t     seq[KEY_SEQ_MAX];
    uint8_t     length;
    const char* name;
};

struct termKeyTable {
    const char*        term;    // the TERM value that selects it
    const termKeyDesc* rows;
    int                count;
};

constexpr int TERM_TABLE_COUNT = 7;
extern const termKeyTable termKeyTables[TERM_TABLE_COUNT];

// The table for a TERM value: the exact name of one of the seven, anything
// else (or null) the "xterm" table.
const termKeyTable* clKeyTableFor(const char* term);
// The name of an internal key code ("Up arrow"), or null.
const char* clKeyName(uint32_t code);
