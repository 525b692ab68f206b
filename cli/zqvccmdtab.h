// The command table of zqvc, the subcommand tables, the option lists each
// command accepts, and the abbreviation lookups over them.
#pragma once

struct cmdTableEntry {
    const char*        name;
    unsigned           shortest;
    int                code;
    const char* const* options;   // keywords accepted besides the common ones, or null
};

struct cmdSubTable {
    int                  command;
    const cmdTableEntry* rows;
    int                  count;
};

extern const cmdTableEntry cmdTable[];
extern const int cmdTableRows;
extern const char* const commonOpts[];

// Subcommand codes.
enum : int {
    SUB_ACCESS = 1, SUB_ARCHIVE = 2, SUB_BACKUP = 3, SUB_FILESPACE = 4, SUB_MGMTCLASS = 5,
    SUB_OPTIONS = 6, SUB_PASSWORD = 7, SUB_RESTORE = 8, SUB_SCHEDULE = 9, SUB_TRACESTATUS = 10,
    SUB_SESSION = 11, SUB_DEVELOPERS = 12, SUB_INCLEXCL = 13, SUB_TSA = 14,
};

// Command code of the token (upper-cased first), 98 for a token that starts
// with ESC, 0 for none; *index the row (-1 for none).
int ParseCommand(const char* token, int* index);
// Code of the first row whose name the token abbreviates; 0 and -1 for none.
int ParseSubCommand(const char* token, const cmdTableEntry* table, int rowCount, int* index);
// The subcommand table of a command, or null.
const cmdSubTable* clcSubTable(int command);
// Whether the command (table row) takes the option: in the common list, in
// the row's list or, for a command without a list, in the subcommand's.
bool clcOptionAccepted(int id, const cmdTableEntry* cmdRow, const cmdTableEntry* subRow);
// Whether the command has an option list (its own or its subcommand's).
bool clcHasOptionList(const cmdTableEntry* cmdRow, const cmdTableEntry* subRow);
// Option id of an exact keyword of the option table; 999 when none.
int clcOptionIdOf(const char* keyword);
