// Showing options: one option as a trace line, the whole record under its
// headings, and the debugging dumps of the record, the private data and a
// table row. A secret (PASSWORD, CRYPTKEY, CRYPTVECTOR, KEYRINGPASSWORD) is
// never shown, only whether one is set.
#pragma once
#include "runtime/options/opttypes.h"

#include <cstdio>

// The printed name of a source byte ("Default", "File   ", "Multi  ", ...).
const char* optSourceName(uint8_t source);
// The first keyword of an id in table order, "BOGUS" when it has none.
const char* optFirstKeyword(int id);

int optPrintToScreen(optionObject* obj, int id, const char* value, int showServer);
int optDisplay(optionObject* obj);
int optPrintOptions(optionObject* obj, FILE* stream);
int optPrintPrivateData(optionObject* obj, FILE* stream);
int optPrintTableEntry(FILE* stream, const optionTableEntry* row);
