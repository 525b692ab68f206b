// The option keywords with their minimum abbreviations and administered
// flags, the keyword table object that looks them up, and the language table
// that maps LANGUAGE words to message repository names.
#pragma once
#include <cstdint>

// One keyword row; the table ends with "ZZZLASTENTRY", id 999.
struct optKeywordEntry {
    const char* keyword;         // upper case
    uint16_t    minLen;
    uint16_t    id;
    uint16_t    administered;    // 1: the server may set it over a local value
};

extern const optKeywordEntry optSharedOptionTable[];
extern const int optSharedOptionTableRows;   // the end row included

// The keyword table object: an index by option id and its lookups.
struct optSharedTable {
    const optKeywordEntry** index;           // 1000 entries; later row wins

    optSharedTable* (*new_optSharedTable)();
    void (*delete_optSharedTable)(optSharedTable*);
    int  (*optSTStringToId)(optSharedTable*, const char*);
    const optKeywordEntry* (*optSTGetEntry)(optSharedTable*, int);
    const char* (*optSTGetKeyWord)(optSharedTable*, int);
    int  (*optSTGetMinLen)(optSharedTable*, int);
    int  (*optSTGetAdministered)(optSharedTable*, int);
    int  (*optSTAbbrev)(optSharedTable*, const char*, int);
};

optSharedTable* new_optSharedTable();
void delete_optSharedTable(optSharedTable* table);
// Id of the first row (table order) that the upper-case token abbreviates;
// 999 when none does.
int  optSTStringToId(optSharedTable* table, const char* token);
int  optGetOptionId(const char* token);
const optKeywordEntry* optSTGetEntry(optSharedTable* table, int id);
const char* optSTGetKeyWord(optSharedTable* table, int id);
int  optSTGetMinLen(optSharedTable* table, int id);
int  optSTGetAdministered(optSharedTable* table, int id);
// True when the token abbreviates the keyword of id.
int  optSTAbbrev(optSharedTable* table, const char* token, int id);

// Language table: id, repository abbreviation, LANGUAGE word.
struct optLangEntry {
    uint32_t id;
    char     abbrev[27];
    char     word[81];
};
extern const optLangEntry optLangTable[];
constexpr int OPT_LANG_ROWS   = 12;   // the end row ("ameng") included
constexpr int OPT_LANG_OUTLEN = 24;   // size of an abbreviation buffer

// Lower-cases word in place and gives its abbreviation in out (24 bytes).
// Unknown: "ameng" and 0 with allowDefault 1, else 400 with out empty.
int optLangToken2Abbrev(char* word, char* out, int allowDefault);
// Row id of an abbreviation (lower-cased in place); unknown: 0, and 400
// unless allowDefault is 1.
int optLangAbbrev2Radio(char* abbrev, int* idOut, int allowDefault);
