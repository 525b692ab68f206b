// The cells of a table row: the 6-byte cell header and the formatters by
// cell type. A cell's value is always read by its stated length, so a value
// of an unexpected length never moves the stream off its records.
#pragma once
#include "admin/admbuf.h"
#include "admin/admstream.h"

#include <cstdint>

constexpr int ADM_CELL_HDR_LEN = 6;
constexpr int ADM_DECIMAL_MAX  = 31;   // longest decimal value text taken
constexpr int ADM_AGGR_DEPTH   = 4;    // aggregates inside aggregates, at most
constexpr int ADM_AGGR_MAX     = 1545; // longest joined aggregate text
constexpr int ADM_FMT_NO_FIT   = 4;    // an aggregate element that does not fit
constexpr int ADM_FMT_BAD_CELL = 136;  // a cell of a type no table may hold

enum : uint8_t {
    CELL_AGGREGATE = 0, CELL_STRING = 1, CELL_UNSIGNED = 2, CELL_INTEGER = 3, CELL_DECIMAL = 4,
    CELL_DATE = 10, CELL_TIME = 11, CELL_DATETIME = 12, CELL_AGGR_END = 254, CELL_EMPTY = 253,
    CELL_END = 255,
};

struct AdmCellHdr {
    uint8_t  type;
    uint8_t  decimals;
    uint16_t length;
};

int admReadCellHdr(AdmStream* s, AdmCellHdr* h);

// The whole text of a cell (its value read from the stream) into text;
// *wrap tells whether a too-long text is word-wrapped (strings, date-times,
// aggregates) or cut (numbers, dates, times). 0, 4 for an aggregate
// element that does not fit or aggregates nested too deep, 136 for an
// unknown type, 5 or the stream's code.
int admCellText(AdmStream* s, const AdmCellHdr* h, uint8_t codeSet, AdmBuf* text, bool* wrap);

// The decimal value text with the given decimal places, as the cell shows
// it (rounded half away from zero, the sign taken before the cut).
int admFormatDecimal(const char* valueText, int decimals, AdmBuf* out);
