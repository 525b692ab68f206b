// Two file-access services the parser needs that the client library does
// not have yet; the least versions, kept here until file access supplies
// them: the pre-scan of a command line and the growth of the operand array.
#pragma once

struct clPreScanEntry {
    const char* name;
    char*       value;      // a heap copy made by the pre-scan, or null
    unsigned    shortest;
};

// Clears the table's values, then stores a copy of the value of every
// "-KEYWORD=value" token whose keyword abbreviates a row (the first such
// row). 0; 1 after message 1125 for a quote error; 102 out of memory.
int  clPreScan(clPreScanEntry* table, const char* line);
void clPreScanFree(clPreScanEntry* table);

// Room for one more operand pointer: the first 20 entries, then 20 more
// whenever the array is full; new entries are null. 0 or 102.
int  getParsingSpace(char*** array, int* count, int* capacity);
