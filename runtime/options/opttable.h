// The option table: one row per option id (101 to 440) naming the field of
// clientOptions it sets, its type, its rule with limits, its transform, where
// it may stand, which clients it serves and the callback that stores it.
// The choices behind each row are recorded in docs/options.md.
#pragma once
#include "runtime/options/opttypes.h"

extern const optionTableEntry optionTable[];
extern const int optOptTableEntries;          // rows, the end row included

// The row of an id, by a scan of the table; null when the id has no row.
const optionTableEntry* optFindTableRow(int id);
// Address of a row's field in a record; null for a row without a field.
void* optFieldP(clientOptions* rec, const optionTableEntry* row);
