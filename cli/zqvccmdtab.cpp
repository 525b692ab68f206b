// Command, subcommand and option tables of zqvc.
#include "cli/zqvccmdtab.h"
#include "cli/zqvccb.h"
#include "runtime/options/optkeywords.h"
#include "runtime/textutil_token.h"

#include <cctype>
#include <cstring>

namespace {

// Finds out which command, subcommand and options a typed word stands for, using constant tables.
// ParseCommand searches cmdTable, clcSubTable finds the second table of a command that has one,
// and ParseSubCommand searches that. The row numbers they hand back lead to the option lists,
// which clcOptionAccepted checks together with commonOpts, comparing ids and not texts. LIST
// closes a list with a null pointer, where inList gives up its search.
#define LIST(name, ...) const char* const name[] = { __VA_ARGS__, nullptr }

// Keywords need the exact spelling of optSharedOptionTable, because inList looks up their ids with
// clcOptionIdOf; an unknown spelling yields 999 instead of the option's id.
LIST(incrementalOpts, "CHANGINGRETRIES", "DOMAIN", "DIRSONLY", "FILESONLY", "INCRBYDATE",
     "MEMORYEFFICIENTBACKUP", "SKIPNTPERMISSIONS", "SKIPNTSECURITYCRC", "SLOWINCREMENTAL", "SUBDIR",
     "TAPEPROMPT", "VOLINFORMATION");
LIST(selectiveOpts, "CHANGINGRETRIES", "DIRSONLY", "FILESONLY", "SKIPNTPERMISSIONS",
     "SKIPNTSECURITYCRC", "SUBDIR", "TAPEPROMPT", "VOLINFORMATION");
LIST(archiveOpts, "ARCHMC", "CHANGINGRETRIES", "DELETEFILES", "DESCRIPTION", "DIRSONLY", "FILESONLY",
     "SKIPNTPERMISSIONS", "SKIPNTSECURITYCRC", "SUBDIR", "TAPEPROMPT", "VOLINFORMATION");
LIST(restoreOpts, "DIRSONLY", "FILESONLY", "FROMDATE", "FROMNODE", "FROMOWNER", "FROMTIME", "IFNEWER",
     "INACTIVE", "LATEST", "PICK", "PITDATE", "PITTIME", "PRESERVEPATH", "REPLACE", "RESTOREMIGSTATE",
     "SKIPNTPERMISSIONS", "SKIPNTSECURITYCRC", "SUBDIR", "TAPEPROMPT", "TODATE", "TOTIME",
     "VOLINFORMATION");
LIST(retrieveOpts, "DESCRIPTION", "DIRSONLY", "FILESONLY", "FROMNODE", "FROMOWNER", "FROMDATE",
     "FROMTIME", "IFNEWER", "PICK", "PRESERVEPATH", "REPLACE", "RESTOREMIGSTATE", "SKIPNTPERMISSIONS",
     "SKIPNTSECURITYCRC", "SUBDIR", "TAPEPROMPT", "TODATE", "TOTIME", "VOLINFORMATION");
LIST(deleteArchiveOpts, "DESCRIPTION", "PICK", "SUBDIR", "NOPROMPT");
LIST(queryArchiveOpts, "DESCRIPTION", "DIRSONLY", "FILESONLY", "FROMDATE", "FROMNODE", "FROMOWNER",
     "FROMTIME", "SUBDIR", "TODATE", "TOTIME");
LIST(queryBackupOpts, "DIRSONLY", "FILESONLY", "FROMDATE", "FROMNODE", "FROMOWNER", "FROMTIME",
     "PITDATE", "PITTIME", "SUBDIR", "TODATE", "TOTIME", "INACTIVE");
LIST(queryFilespaceOpts, "FROMNODE");
LIST(queryMgmtclassOpts, "FROMNODE", "DETAIL");
LIST(queryTracestatusOpts, "ALL", "OFF", "ON");

// Four names share SUB_FILESPACE, so the code is the same whichever word was typed. ACCESS and
// ARCHIVE need two letters because one would fit both.
const cmdTableEntry delsubcmdtab[] = {
    { "ACCESS", 2, SUB_ACCESS, nullptr }, { "ARCHIVE", 2, SUB_ARCHIVE, deleteArchiveOpts },
    { "FILESPACE", 1, SUB_FILESPACE, nullptr }, { "FILESYSTEM", 1, SUB_FILESPACE, nullptr },
    { "DRIVE", 1, SUB_FILESPACE, nullptr }, { "VOLUME", 1, SUB_FILESPACE, nullptr },
};
const cmdTableEntry setsubcmdtab[] = {
    { "ACCESS", 1, SUB_ACCESS, nullptr }, { "PASSWORD", 1, SUB_PASSWORD, nullptr },
};
// A shortest length equal to the name's own length demands the full word, as with DEVELOPERS (10),
// INCLEXCL (8) and TSA (3). So D finds DRIVE and T finds TRACESTATUS.
const cmdTableEntry qrysubcmdtab[] = {
    { "ACCESS", 2, SUB_ACCESS, nullptr },          { "ARCHIVE", 2, SUB_ARCHIVE, queryArchiveOpts },
    { "BACKUP", 1, SUB_BACKUP, queryBackupOpts },   { "DEVELOPERS", 10, SUB_DEVELOPERS, nullptr },
    { "FILESPACE", 1, SUB_FILESPACE, queryFilespaceOpts },
    { "FILESYSTEM", 1, SUB_FILESPACE, queryFilespaceOpts },
    { "INCLEXCL", 8, SUB_INCLEXCL, nullptr },      { "DRIVE", 1, SUB_FILESPACE, queryFilespaceOpts },
    { "VOLUME", 1, SUB_FILESPACE, queryFilespaceOpts },
    { "MGMTCLASS", 1, SUB_MGMTCLASS, queryMgmtclassOpts }, { "OPTIONS", 1, SUB_OPTIONS, nullptr },
    { "RESTORE", 1, SUB_RESTORE, nullptr },        { "SCHEDULE", 2, SUB_SCHEDULE, nullptr },
    { "SESSION", 2, SUB_SESSION, nullptr },        { "TSA", 3, SUB_TSA, nullptr },
    { "TRACESTATUS", 1, SUB_TRACESTATUS, queryTracestatusOpts },
};
const cmdTableEntry cancelsubcmdtab[] = { { "RESTORE", 1, SUB_RESTORE, nullptr } };
const cmdTableEntry restartsubcmdtab[] = { { "RESTORE", 1, SUB_RESTORE, nullptr } };

// Taking the array by reference lets the compiler deduce its length, so the counts follow when
// rows are added; a plain pointer does not compile here.
template <int N> constexpr int rows(const cmdTableEntry (&)[N]) { return N; }

const cmdSubTable subTables[] = {
    { CMD_DELETE, delsubcmdtab, rows(delsubcmdtab) },
    { CMD_SET, setsubcmdtab, rows(setsubcmdtab) },
    { CMD_QUERY, qrysubcmdtab, rows(qrysubcmdtab) },
    { CMD_CANCEL, cancelsubcmdtab, rows(cancelsubcmdtab) },
    { CMD_RESTART, restartsubcmdtab, rows(restartsubcmdtab) },
};

bool inList(const char* const* list, int id)
{
    // A null list accepts nothing, which covers the rows without options.
    for (; list && *list; list++)
        if (clcOptionIdOf(*list) == id) return true;
    return false;
}

// Upper-cased copy for the abbreviation rule.
void upper(const char* in, char* out, size_t size)
{
    size_t i = 0;
    // The cast keeps bytes above 127 from reaching toupper as negative values, for which it is
    // undefined. Text that does not fit is cut, so callers check the length first.
    for (; in[i] && i + 1 < size; i++) out[i] = (char)std::toupper((unsigned char)in[i]);
    out[i] = '\0';
}

}  // namespace

// Accepted with all commands, since clcOptionAccepted looks here first. The extern declaration in
// the header gives this const array external linkage; without it the name would be local to this
// file.
LIST(commonOpts, "ACTIVATEKEY", "BACKUPEVENTLOG", "BACKUPREGISTRY", "CLUSTERNODE", "COMMMETHOD",
     "COMPORT", "COMPRESSION", "COMPRESSALWAYS", "CPICBUFFERSIZE", "CPICMODENAME", "DATEFORMAT",
     "DOMAIN", "ERRORLOGNAME", "EDITOR", "ERRORLOGRETENTION", "EVENTLOGGING", "FILESPACE",
     "FOLLOWSYMBOLIC", "ARCHSYMLINKASFILE", "IPXBUFFERSIZE", "IPXSERVERADDRESS", "IPXSOCKET",
     "LANADAPTER", "LANGUAGE", "LARGECOMMBUFFERS", "MACHINENAME", "MAXCMDRETRIES", "NAMEDPIPENAME",
     "NETBIOSBUFFERSIZE", "NETBIOSNAME", "NETBIOSSERVERNAME", "NETBIOSTIMEOUT", "NFSTIMEOUT",
     "NODENAME", "NOTRACE", "NUMBERFORMAT", "NWPWFILE", "NWUSER", "OPTFILE", "PARTNERLUNAME",
     "PASSWORD", "PASSWORDACCESS", "POSTNSCHEDULECMD", "POSTSCHEDULECMD", "PRENSCHEDULECMD",
     "PRESCHEDULECMD", "QUERYSCHEDPERIOD", "QUIET", "RETRYPERIOD", "RUNASSERVICE",
     "SCHEDCOMPLETEACTION", "SCHEDLOGNAME", "SCHEDLOGRETENTION", "SCHEDMODE", "SCHEDRUNS",
     "SCROLLLINES", "SCROLLPROMPT", "SERVERNAME", "SKIPNTPERMISSIONS", "SKIPNTSECURITYCRC",
     "SYMBOLICDESTINATION", "TAPEPROMPT", "TCPBUFFSIZE", "TCPCLIENTADDRESS", "TCPCLIENTPORT",
     "TCPPORT", "TCPSERVERADDRESS", "TCPWINDOWSIZE", "TESTFLAGS", "TIMEFORMAT", "TFLAGS", "TPNAME",
     "TRACEFILE", "TRACEFLAGS", "TRACEMAX", "TXNBYTELIMIT", "USELARGEBUFFERS", "USEUNCNAMES",
     "VERBOSE", "VIRTUALMOUNTPOINT", "VIRTUALNODENAME", "VIRTUALROOTUSER", "USEUNICODEFILENAMES");

// The first fitting row wins, and the shortest lengths keep similar names apart: SE gives
// SELECTIVE but SET gives SET, QU gives QUERY but QUI gives QUIT, REST gives RESTORE but RESTA
// gives RESTART.
const cmdTableEntry cmdTable[] = {
    { "INCREMENTAL", 1, CMD_INCREMENTAL, incrementalOpts }, { "SELECTIVE", 1, CMD_SELECTIVE, selectiveOpts },
    { "RESTORE", 3, CMD_RESTORE, restoreOpts },             { "RESTART", 5, CMD_RESTART, nullptr },
    { "ARCHIVE", 1, CMD_ARCHIVE, archiveOpts },             { "RETRIEVE", 3, CMD_RETRIEVE, retrieveOpts },
    { "HELP", 1, CMD_HELP, nullptr },                       { "QUERY", 1, CMD_QUERY, nullptr },
    { "MACRO", 2, CMD_MACRO, nullptr },                     { "?", 1, CMD_HELP, nullptr },
    { "QUIT", 3, CMD_QUIT, nullptr },                       { "LOOP", 4, CMD_LOOP, nullptr },
    { "DELETE", 1, CMD_DELETE, nullptr },                   { "SET", 3, CMD_SET, nullptr },
    { "SCHEDULE", 3, CMD_SCHEDULE, nullptr },               { "CANCEL", 3, CMD_CANCEL, nullptr },
};
const int cmdTableRows = rows(cmdTable);

int clcOptionIdOf(const char* keyword)
{
    for (int i = 0; i < optSharedOptionTableRows; i++)
        if (std::strcmp(optSharedOptionTable[i].keyword, keyword) == 0) return optSharedOptionTable[i].id;
    return 999;
}

int ParseCommand(const char* token, int* index)
{
    *index = -1;
    // Tested before the length, so a token of 64 characters or more still counts when it starts
    // with ESC; *index stays -1.
    if (token[0] == 0x1B) return CMD_ESCAPE;
    char up[64];
    // Refused here because upper would cut the token to 63 characters and the search would run
    // with a different word.
    if (std::strlen(token) >= sizeof up) return CMD_NONE;
    upper(token, up, sizeof up);
    for (int i = 0; i < cmdTableRows; i++) {
        if (Abbrev(up, cmdTable[i].name, cmdTable[i].shortest)) {
            *index = i;
            return cmdTable[i].code;
        }
    }
    return CMD_NONE;
}

// Works like ParseCommand on the caller's table, without the ESC case. When an abbreviation fits
// two rows the earlier one decides, so F in a query gives the FILESPACE row.
int ParseSubCommand(const char* token, const cmdTableEntry* table, int rowCount, int* index)
{
    *index = -1;
    char up[64];
    if (std::strlen(token) >= sizeof up) return 0;
    upper(token, up, sizeof up);
    for (int i = 0; i < rowCount; i++) {
        if (Abbrev(up, table[i].name, table[i].shortest)) {
            *index = i;
            return table[i].code;
        }
    }
    return 0;
}

const cmdSubTable* clcSubTable(int command)
{
    // The reference matters: &t is the address of the static row, so the returned pointer stays
    // valid.
    for (const cmdSubTable& t : subTables)
        if (t.command == command) return &t;
    return nullptr;
}

bool clcHasOptionList(const cmdTableEntry* cmdRow, const cmdTableEntry* subRow)
{
    // A subcommand's list counts only under a command row that has none of its own; without a
    // command row the result is false.
    return (cmdRow && cmdRow->options) || (cmdRow && !cmdRow->options && subRow && subRow->options);
}

bool clcOptionAccepted(int id, const cmdTableEntry* cmdRow, const cmdTableEntry* subRow)
{
    if (inList(commonOpts, id)) return true;
    // A command's own list decides alone. QUERY has none, so PITDATE passes for QUERY BACKUP
    // through queryBackupOpts and fails for QUERY ARCHIVE, where neither its list nor commonOpts
    // holds it.
    if (cmdRow && cmdRow->options) return inList(cmdRow->options, id);
    return subRow && inList(subRow->options, id);
}
