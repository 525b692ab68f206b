// The key-sequence tables. Within each table rows ascend by their byte
// sequences compared as unsigned bytes (the escape-sequence search relies on
// it); where two rows share a sequence the earlier one wins.
#include "console/clkeytab.h"

#include <cstring>

namespace {

// Describes, for several terminal types, which byte sequence each key sends, and gives the keys
// their codes and names. Macros build the rows, termKeyTables ties each row array to a terminal
// name, and clKeyTableFor picks one for decoding. clKeyName goes the other way, from a code to a
// name, across the tables. All data is constant, so returned pointers stay valid for the whole
// run.
constexpr uint8_t E = 0x1B;   // ESC
constexpr uint8_t D = 0x7F;   // DEL

// Counts arguments rather than looking for a terminator, because a sequence may contain a zero
// byte: Home of xterm, ESC '[' 0, has length 3.
template <class... B> constexpr uint8_t count(B...) { return (uint8_t)sizeof...(B); }
#define K(code, name, ...) { code, { __VA_ARGS__ }, count(__VA_ARGS__), name }
// For keys without a sequence; the length is 0 although one zero byte is stored. Such rows stand
// first, as an empty sequence sorts before all others.
#define K0(code, name) { code, { 0 }, 0, name }

// The control-key rows every table begins with.
#define CTRL_ROWS_A \
    K(3, "Ctrl-C", 3), K(4, "Ctrl-D", 4), K(7, "Beep", 7), K(8, "BackSpace", 8)
// Kept apart from the first block so that the Tab rows, byte 9, can stand between 8 and 10.
#define CTRL_ROWS_B \
    K(10, "Enter key", 10), K(12, "Ctrl-L", 12), K(13, "Enter key 2", 13), \
    K(18, "Ctrl-R", 18), K(26, "Ctrl-Z", 26), K(27, "Esc", E)

// Delete comes last because its single byte 0x7F is above ESC, 0x1B. Of the two Delete rows the
// second is never decoded, but its code 147 still gives clKeyName a name.
const termKeyDesc xtermDesc[] = {
    CTRL_ROWS_A, K(9, "Tab right", 9), K(90, "Tab left", 9), CTRL_ROWS_B,
    K(72, "Home", E, '[', 0), K(52, "End", E, '[', 0),
    K(59, "F1", E, '[', '1', '1', '~'), K(61, "F3", E, '[', '1', '3', '~'),
    K(51, "Insert", E, '[', '2', '~'),
    K(65, "Up arrow", E, '[', 'A'), K(66, "Down arrow", E, '[', 'B'),
    K(67, "Right arrow", E, '[', 'C'), K(54, "Ctrl right", E, '[', 'C'),
    K(68, "Left arrow", E, '[', 'D'), K(53, "Ctrl left", E, '[', 'D'),
    K(80, "Delete", D), K(147, "Ctrl delete", D),
};
// Sequences with digits come before those with letters, since '0' is 0x30 and 'A' is 0x41.
const termKeyDesc qivtermDesc[] = {
    CTRL_ROWS_A, K(9, "Tab right", 9), CTRL_ROWS_B,
    K(59, "F1", E, '[', '0', '0', '1', 'q'), K(61, "F3", E, '[', '0', '0', '3', 'q'),
    K(51, "Insert", E, '[', '1', '3', '9', 'q'), K(147, "Ctrl delete", E, '[', '1', '4', '2', 'q'),
    K(52, "End", E, '[', '1', '4', '6', 'q'), K(53, "Ctrl left", E, '[', '1', '5', '9', 'q'),
    K(54, "Ctrl right", E, '[', '1', '6', '8', 'q'),
    K(65, "Up arrow", E, '[', 'A'), K(66, "Down arrow", E, '[', 'B'),
    K(67, "Right arrow", E, '[', 'C'), K(68, "Left arrow", E, '[', 'D'),
    K(72, "Home", E, '[', 'H'), K(80, "Delete", E, '[', 'P'), K(90, "Tab left", E, '[', 'Z'),
};
const termKeyDesc dttermDesc[] = {
    K0(72, "Home"), K0(52, "End"),
    CTRL_ROWS_A, K(9, "Tab right", 9), CTRL_ROWS_B,
    K(59, "F1", E, '[', '1', '1', '~'), K(61, "F3", E, '[', '1', '3', '~'),
    K(51, "Insert", E, '[', '2', '~'),
    K(80, "Delete", E, '[', '3', '~'), K(147, "Ctrl delete", E, '[', '3', '~'),
    K(65, "Up arrow", E, '[', 'A'), K(66, "Down arrow", E, '[', 'B'),
    K(67, "Right arrow", E, '[', 'C'), K(54, "Ctrl right", E, '[', 'C'),
    K(68, "Left arrow", E, '[', 'D'), K(53, "Ctrl left", E, '[', 'D'),
    K(90, "Tab left", E),
};
// Tab left precedes Delete here: its sequence starts with 0x1B, while Delete is the lone byte
// 0x7F.
const termKeyDesc irisAnsiDesc[] = {
    K0(72, "Home"), K0(52, "End"),
    CTRL_ROWS_A, K(9, "Tab right", 9), CTRL_ROWS_B,
    K(59, "F1", E, '[', '0', '0', '1', 'q'), K(61, "F3", E, '[', '0', '0', '3', 'q'),
    K(51, "Insert", E, '[', '1', '3', '9', 'q'), K(147, "Ctrl delete", E, '[', '1', '4', '2', 'q'),
    K(53, "Ctrl left", E, '[', '1', '5', '9', 'q'), K(54, "Ctrl right", E, '[', '1', '6', '8', 'q'),
    K(65, "Up arrow", E, '[', 'A'), K(66, "Down arrow", E, '[', 'B'),
    K(67, "Right arrow", E, '[', 'C'), K(68, "Left arrow", E, '[', 'D'),
    K(90, "Tab left", E, '[', 'Z'), K(80, "Delete", D),
};
const termKeyDesc ansiTermDesc[] = {
    CTRL_ROWS_A, K(9, "Tab right", 9), CTRL_ROWS_B,
    // In byte order, as the search needs: with Insert, F1 and F3 ahead of
    // the arrows no arrow key could ever be decoded.
    K(65, "Up arrow", E, '[', 'A'), K(66, "Down arrow", E, '[', 'B'),
    K(67, "Right arrow", E, '[', 'C'), K(54, "Ctrl right", E, '[', 'C'),
    K(68, "Left arrow", E, '[', 'D'), K(53, "Ctrl left", E, '[', 'D'),
    K(52, "End", E, '[', 'F'), K(72, "Home", E, '[', 'H'),
    K(51, "Insert", E, '[', 'L'), K(59, "F1", E, '[', 'M'), K(61, "F3", E, '[', 'O'),
    K(90, "Tab left", E, '[', 'Z'),
};
// The 'O' sequences precede the '[' ones, 0x4F against 0x5B.
const termKeyDesc vt100Desc[] = {
    CTRL_ROWS_A, K(9, "Tab right", 9), CTRL_ROWS_B,
    K(59, "F1", E, 'O', 'P'), K(61, "F3", E, 'O', 'R'),
    K(65, "Up arrow", E, '[', 'A'), K(66, "Down arrow", E, '[', 'B'),
    K(67, "Right arrow", E, '[', 'C'), K(68, "Left arrow", E, '[', 'D'),
    K(72, "Home", E, '[', 'H'),
};
// Delete and Ctrl delete share ESC '[' '4' '~', which therefore decodes as Delete.
const termKeyDesc link220Desc[] = {
    CTRL_ROWS_A, K(9, "Tab right", 9), CTRL_ROWS_B,
    K(59, "F1", E, 'O', 'P'), K(61, "F3", E, 'O', 'R'),
    K(51, "Insert", E, '[', '1', '~'), K(72, "Home", E, '[', '2', '~'),
    K(80, "Delete", E, '[', '4', '~'), K(147, "Ctrl delete", E, '[', '4', '~'),
    K(52, "End", E, '[', '5', '~'),
    K(65, "Up arrow", E, '[', 'A'), K(66, "Down arrow", E, '[', 'B'),
    K(67, "Right arrow", E, '[', 'C'), K(54, "Ctrl right", E, '[', 'C'),
    K(68, "Left arrow", E, '[', 'D'), K(53, "Ctrl left", E, '[', 'D'),
};

#undef K
#undef K0

// Takes the array by reference, so the length comes from its type and follows when rows are added.
template <int N> constexpr int rows(const termKeyDesc (&)[N]) { return N; }

}  // namespace

// The first entry doubles as the default, so moving it changes what unknown terminals get.
const termKeyTable termKeyTables[TERM_TABLE_COUNT] = {
    { "xterm",     xtermDesc,    rows(xtermDesc) },
    { "qivterm",   qivtermDesc,  rows(qivtermDesc) },
    { "dtterm",    dttermDesc,   rows(dttermDesc) },
    { "iris-ansi", irisAnsiDesc, rows(irisAnsiDesc) },
    { "ansi-term", ansiTermDesc, rows(ansiTermDesc) },
    { "vt100",     vt100Desc,    rows(vt100Desc) },
    { "link220",   link220Desc,  rows(link220Desc) },
};

const termKeyTable* clKeyTableFor(const char* term)
{
    // Names must match exactly, case included: "xterm-256color" matches no entry and gets the
    // xterm table as the default, as a null name does.
    if (term)
        for (const termKeyTable& t : termKeyTables)
            if (std::strcmp(term, t.term) == 0) return &t;
    return &termKeyTables[0];
}

const char* clKeyName(uint32_t code)
{
    // The first table that holds the code supplies the name; 13 gives "Enter key 2", and a code
    // found in no table gives null.
    for (const termKeyTable& t : termKeyTables)
        for (int i = 0; i < t.count; i++)
            if (t.rows[i].code == code) return t.rows[i].name;
    return nullptr;
}
