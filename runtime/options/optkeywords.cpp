// The keyword table, its lookup object and the language table.
#include "runtime/options/optkeywords.h"
#include "runtime/options/optids.h"
#include "runtime/memheap.h"
#include "runtime/options/opttypes.h"
#include "runtime/textutil_case.h"
#include "runtime/textutil_token.h"
#include "runtime/retcodes.h"

#include <cstring>

// Keyword, minimum abbreviation, option id, administered. With these minimum
// lengths no token is accepted by two rows, so the first match is the match.
// Id 421 has two keywords (PP, PRESERVEPATH); id 422 has a row in the option
// table but no keyword.
const optKeywordEntry optSharedOptionTable[] = {
    { "ADMINPROMPTNL",            6, OPT_ID_ADMINPROMPTNL, 0 },
    { "ALL",                      2, OPT_ID_ALL, 0 },
    { "ALLOWWILDCARDCH",         15, OPT_ID_ALLOWWILDCARDCH, 0 },
    { "ARCHIVESERVER",            8, OPT_ID_ARCHIVESERVER, 0 },
    { "ARCHMC",                   5, OPT_ID_ARCHMC, 0 },
    { "AUTOMOUNT",                5, OPT_ID_AUTOMOUNT, 0 },
    { "BACKUPSERVER",             7, OPT_ID_BACKUPSERVER, 0 },
    { "BOOKS",                    5, OPT_ID_BOOKS, 1 },
    { "CHANGINGRETRIES",          3, OPT_ID_CHANGINGRETRIES, 1 },
    { "CHECKTHRESHOLDS",          3, OPT_ID_CHECKTHRESHOLDS, 0 },
    { "CLEARPASSWORDCHANGE",      5, OPT_ID_CLEARPASSWORDCHANGE, 0 },
    { "CLIENTUSE",                6, OPT_ID_CLIENTUSE, 0 },
    { "COMMMETHOD",               5, OPT_ID_COMMMETHOD, 0 },
    { "COMMRESTARTDURATION",     12, OPT_ID_COMMRESTARTDURATION, 0 },
    { "COMMRESTARTINTERVAL",     12, OPT_ID_COMMRESTARTINTERVAL, 0 },
    { "COMPRESSALWAYS",           9, OPT_ID_COMPRESSALWAYS, 1 },
    { "COMPRESSION",              9, OPT_ID_COMPRESSION, 1 },
    { "CONFIRMBTWDATAVERB",       8, OPT_ID_CONFIRMBTWDATAVERB, 0 },
    { "CONFIRMFILESIZE",          8, OPT_ID_CONFIRMFILESIZE, 0 },
    { "CPICBUFFERSIZE",           5, OPT_ID_CPICBUFFERSIZE, 0 },
    { "CPICMODENAME",             5, OPT_ID_CPICMODENAME, 0 },
    { "CRYPTKEY",                 6, OPT_ID_CRYPTKEY, 0 },
    { "CRYPTVECTOR",              6, OPT_ID_CRYPTVECTOR, 0 },
    { "DATEFORMAT",               4, OPT_ID_DATEFORMAT, 0 },
    { "DEFAULTSERVER",            8, OPT_ID_DEFAULTSERVER, 0 },
    { "DELETEFILES",              3, OPT_ID_DELETEFILES, 0 },
    { "DESCRIPTION",              3, OPT_ID_DESCRIPTION, 0 },
    { "DETAIL",                   3, OPT_ID_DETAIL, 0 },
    { "DIRMC",                    4, OPT_ID_DIRMC, 1 },
    { "DIRSONLY",                 2, OPT_ID_DIRSONLY, 0 },
    { "DOMAIN",                   3, OPT_ID_DOMAIN, 1 },
    { "DOTDIRCHECK",              6, OPT_ID_DOTDIRCHECK, 1 },
    { "ZQVCDEFAULTCOMMAND",       7, OPT_ID_ZQVCDEFAULTCOMMAND, 1 },
    { "E2AOBJNAME",              11, OPT_ID_E2AOBJNAME, 0 },
    { "EDITOR",                   2, OPT_ID_EDITOR, 0 },
    { "ENDTXNWAIT",               7, OPT_ID_ENDTXNWAIT, 0 },
    { "ERRORLOGNAME",             9, OPT_ID_ERRORLOGNAME, 0 },
    { "ERRORLOGRETENTION",        9, OPT_ID_ERRORLOGRETENTION, 0 },
    { "ERRORPROG",                6, OPT_ID_ERRORPROG, 0 },
    { "EVENTLOGGING",             6, OPT_ID_EVENTLOGGING, 0 },
    { "EXCLUDE",                  7, OPT_ID_EXCLUDE, 0 },
    { "EXCLUDE.BACKUP",           9, OPT_ID_EXCLUDE_BACKUP, 0 },
    { "EXCLUDE.DIR",              9, OPT_ID_EXCLUDE_DIR, 0 },
    { "EXCLUDE.FILE",             9, OPT_ID_EXCLUDE_FILE, 0 },
    { "EXCLUDE.FILE.BACKUP",     14, OPT_ID_EXCLUDE_FILE_BACKUP, 0 },
    { "EXCLUDE.FILE.SPACEMGMT",  14, OPT_ID_EXCLUDE_FILE_SPACEMGMT, 0 },
    { "EXCLUDE.FS",              10, OPT_ID_EXCLUDE_FS, 0 },
    { "EXCLUDE.SPACEMGMT",        9, OPT_ID_EXCLUDE_SPACEMGMT, 0 },
    { "FASTQUERYBACKUP",          5, OPT_ID_FASTQUERYBACKUP, 0 },
    { "FILESONLY",                6, OPT_ID_FILESONLY, 0 },
    { "FILESPACE",                6, OPT_ID_FILESPACE, 0 },
    { "FOLLOWSYMBOLIC",           3, OPT_ID_FOLLOWSYMBOLIC, 0 },
    { "ARCHSYMLINKASFILE",        8, OPT_ID_ARCHSYMLINKASFILE, 1 },
    { "FROMDATE",                 5, OPT_ID_FROMDATE, 0 },
    { "FROMNODE",                 5, OPT_ID_FROMNODE, 0 },
    { "FROMOWNER",                5, OPT_ID_FROMOWNER, 0 },
    { "FROMTIME",                 5, OPT_ID_FROMTIME, 0 },
    { "FSTYPES",                  6, OPT_ID_FSTYPES, 0 },
    { "GROUPS",                   2, OPT_ID_GROUPS, 0 },
    { "GUIFILESYSINFO",           4, OPT_ID_GUIFILESYSINFO, 0 },
    { "GUITREEVIEWAFTERBACKUP",   8, OPT_ID_GUITREEVIEWAFTERBACKUP, 0 },
    { "HTTPPORT",                 4, OPT_ID_HTTPPORT, 0 },
    { "HTTPSPORT",                5, OPT_ID_HTTPSPORT, 0 },
    { "IFNEWER",                  3, OPT_ID_IFNEWER, 0 },
    { "INACTIVE",                 3, OPT_ID_INACTIVE, 0 },
    { "INCLEXCL",                 5, OPT_ID_INCLEXCL, 1 },
    { "INCLUDE",                  7, OPT_ID_INCLUDE, 0 },
    { "INCLUDE.FILE",             9, OPT_ID_INCLUDE_FILE, 0 },
    { "INCRBYDATE",               4, OPT_ID_INCRBYDATE, 0 },
    { "IPXBUFFERSIZE",            4, OPT_ID_IPXBUFFERSIZE, 0 },
    { "IPXSERVERADDRESS",         5, OPT_ID_IPXSERVERADDRESS, 0 },
    { "IPXSOCKET",                5, OPT_ID_IPXSOCKET, 0 },
    { "KERNELMESSAGES",           4, OPT_ID_KERNELMESSAGES, 0 },
    { "KEYRINGPASSWORD",          7, OPT_ID_KEYRINGPASSWORD, 0 },
    { "LANADAPTER",               4, OPT_ID_LANADAPTER, 0 },
    { "LANGUAGE",                 4, OPT_ID_LANGUAGE, 0 },
    { "LATEST",                   3, OPT_ID_LATEST, 0 },
    { "LOGO",                     4, OPT_ID_LOGO, 0 },
    { "LARGECOMMBUFFERS",         8, OPT_ID_LARGECOMMBUFFERS, 0 },
    { "MACHINENAME",              4, OPT_ID_MACHINENAME, 0 },
    { "MAILPROG",                 4, OPT_ID_MAILPROG, 0 },
    { "MAKESPARSEFILE",           6, OPT_ID_MAKESPARSEFILE, 0 },
    { "MAXCMDRETRIES",            7, OPT_ID_MAXCMDRETRIES, 1 },
    { "MAXRECALLDAEMONS",         7, OPT_ID_MAXRECALLDAEMONS, 0 },
    { "MAXRECONCILEPROC",         7, OPT_ID_MAXRECONCILEPROC, 0 },
    { "MAXTHRESHOLDPROC",         4, OPT_ID_MAXTHRESHOLDPROC, 0 },
    { "MEMORYEFFICIENTBACKUP",    8, OPT_ID_MEMORYEFFICIENTBACKUP, 1 },
    { "MIGFILEEXPIRATION",        4, OPT_ID_MIGFILEEXPIRATION, 0 },
    { "MIGRATESERVER",            4, OPT_ID_MIGRATESERVER, 0 },
    { "MINMIGFILESIZE",           4, OPT_ID_MINMIGFILESIZE, 0 },
    { "MINRECALLDAEMONS",         4, OPT_ID_MINRECALLDAEMONS, 0 },
    { "NAMEDPIPENAME",            3, OPT_ID_NAMEDPIPENAME, 0 },
    { "NETBIOSBUFFERSIZE",        8, OPT_ID_NETBIOSBUFFERSIZE, 0 },
    { "NETBIOSNAME",              8, OPT_ID_NETBIOSNAME, 0 },
    { "NETBIOSSERVERNAME",        8, OPT_ID_NETBIOSSERVERNAME, 0 },
    { "NETBIOSTIMEOUT",           8, OPT_ID_NETBIOSTIMEOUT, 0 },
    { "NFSTIMEOUT",               7, OPT_ID_NFSTIMEOUT, 1 },
    { "NODENAME",                 3, OPT_ID_NODENAME, 0 },
    { "NOPROMPT",                 3, OPT_ID_NOPROMPT, 0 },
    { "NOTRACE",                  3, OPT_ID_NOTRACE, 0 },
    { "NUMBERFORMAT",             3, OPT_ID_NUMBERFORMAT, 0 },
    { "NWUSER",                   4, OPT_ID_NWUSER, 0 },
    { "OFF",                      2, OPT_ID_OFF, 0 },
    { "ON",                       2, OPT_ID_ON, 0 },
    { "OPTIONFORMAT",             7, OPT_ID_OPTIONFORMAT, 0 },
    { "OPTFILE",                  7, OPT_ID_OPTFILE, 0 },
    { "OVERLAPRECALL",            2, OPT_ID_OVERLAPRECALL, 0 },
    { "PARTNERLUNAME",            3, OPT_ID_PARTNERLUNAME, 0 },
    { "PASSWORD",                 3, OPT_ID_PASSWORD, 0 },
    { "PASSWORDACCESS",           9, OPT_ID_PASSWORDACCESS, 0 },
    { "PASSWORDDIR",             11, OPT_ID_PASSWORDDIR, 0 },
    { "PICK",                     2, OPT_ID_PICK, 0 },
    { "PITDATE",                  4, OPT_ID_PITDATE, 0 },
    { "PITTIME",                  4, OPT_ID_PITTIME, 0 },
    { "POSTNSCHEDULECMD",         5, OPT_ID_POSTNSCHEDULECMD, 1 },
    { "POSTSCHEDULECMD",          5, OPT_ID_POSTSCHEDULECMD, 1 },
    { "PP",                       2, OPT_ID_PP, 0 },
    { "PRENSCHEDULECMD",          4, OPT_ID_PRENSCHEDULECMD, 1 },
    { "PRESCHEDULECMD",           4, OPT_ID_PRESCHEDULECMD, 1 },
    { "PRESERVEPATH",             6, OPT_ID_PP, 0 },
    { "PROCESSORUTILIZATION",     9, OPT_ID_PROCESSORUTILIZATION, 0 },
    { "QUERYSCHEDPERIOD",         8, OPT_ID_QUERYSCHEDPERIOD, 1 },
    { "QUIET",                    5, OPT_ID_QUIET, 1 },
    { "RECONCILEINTERVAL",        4, OPT_ID_RECONCILEINTERVAL, 0 },
    { "REPLACE",                  3, OPT_ID_REPLACE, 0 },
    { "RETRYPERIOD",              6, OPT_ID_RETRYPERIOD, 1 },
    { "REVOKEREMOTEACCESS",       6, OPT_ID_REVOKEREMOTEACCESS, 0 },
    { "SCHEDCOMPLETEACTION",      8, OPT_ID_SCHEDCOMPLETEACTION, 0 },
    { "SCHEDLOGNAME",             9, OPT_ID_SCHEDLOGNAME, 0 },
    { "SCHEDLOGRETENTION",        9, OPT_ID_SCHEDLOGRETENTION, 0 },
    { "SCHEDMODE",                8, OPT_ID_SCHEDMODE, 1 },
    { "SCHEDRUNS",                8, OPT_ID_SCHEDRUNS, 0 },
    { "SCROLLLINES",              7, OPT_ID_SCROLLLINES, 1 },
    { "SCROLLPROMPT",             7, OPT_ID_SCROLLPROMPT, 1 },
    { "SERVERNAME",               2, OPT_ID_SERVERNAME, 0 },
    { "SHMPORT",                  4, OPT_ID_SHMPORT, 0 },
    { "SHMQUEUENAME",             4, OPT_ID_SHMQUEUENAME, 0 },
    { "SLOWINCREMENTAL",          4, OPT_ID_SLOWINCREMENTAL, 1 },
    { "SUBDIR",                   2, OPT_ID_SUBDIR, 1 },
    { "SYMBOLICDESTINATION",      3, OPT_ID_SYMBOLICDESTINATION, 0 },
    { "TAPEPROMPT",               5, OPT_ID_TAPEPROMPT, 1 },
    { "TCPBUFFSIZE",              4, OPT_ID_TCPBUFFSIZE, 0 },
    { "TCPCLIENTADDRESS",        10, OPT_ID_TCPCLIENTADDRESS, 0 },
    { "TCPCLIENTPORT",           10, OPT_ID_TCPCLIENTPORT, 0 },
    { "TCPDEBUG",                 4, OPT_ID_TCPDEBUG, 0 },
    { "TCPPORT",                  4, OPT_ID_TCPPORT, 0 },
    { "TCPSERVERADDRESS",         4, OPT_ID_TCPSERVERADDRESS, 0 },
    { "TCPWINDOWSIZE",            4, OPT_ID_TCPWINDOWSIZE, 0 },
    { "TESTFLAGS",                2, OPT_ID_TESTFLAGS, 0 },
    { "TFLAGS",                   2, OPT_ID_TFLAGS, 0 },
    { "TIMEFORMAT",               4, OPT_ID_TIMEFORMAT, 0 },
    { "TODATE",                   3, OPT_ID_TODATE, 0 },
    { "TOTIME",                   3, OPT_ID_TOTIME, 0 },
    { "TPNAME",                   2, OPT_ID_TPNAME, 0 },
    { "TRACEFILE",                7, OPT_ID_TRACEFILE, 0 },
    { "TRACEFLAGS",               7, OPT_ID_TRACEFLAGS, 1 },
    { "TRACEMAX",                 6, OPT_ID_TRACEMAX, 1 },
    { "TXNBYTELIMIT",             4, OPT_ID_TXNBYTELIMIT, 1 },
    { "USELARGEBUFFERS",          6, OPT_ID_USELARGEBUFFERS, 0 },
    { "USERS",                    4, OPT_ID_USERS, 0 },
    { "USEUNCNAMES",              6, OPT_ID_USEUNCNAMES, 0 },
    { "VERBOSE",                  2, OPT_ID_VERBOSE, 1 },
    { "VIRTUALMOUNTPOINT",        8, OPT_ID_VIRTUALMOUNTPOINT, 0 },
    { "VIRTUALNODENAME",          8, OPT_ID_VIRTUALNODENAME, 0 },
    { "VIRTUALROOTUSER",          8, OPT_ID_VIRTUALROOTUSER, 0 },
    { "VOLINFORMATION",           3, OPT_ID_VOLINFORMATION, 0 },
    // Options of the maker's other operating systems: accepted, no effect here.
    { "ACTIVATEKEY",              8, OPT_ID_ACTIVATEKEY, 0 },
    { "AFSBACKUPMNTPNT",          4, OPT_ID_AFSBACKUPMNTPNT, 0 },
    { "BACKUPEVENTLOG",           7, OPT_ID_BACKUPEVENTLOG, 0 },
    { "BACKUPREGISTRY",           7, OPT_ID_BACKUPREGISTRY, 0 },
    { "CLUSTERNODE",              7, OPT_ID_CLUSTERNODE, 0 },
    { "COMPORT",                  5, OPT_ID_COMPORT, 0 },
    { "DFSBACKUPMNTPNT",          4, OPT_ID_DFSBACKUPMNTPNT, 0 },
    { "DFSINCLEXCL",              4, OPT_ID_DFSINCLEXCL, 0 },
    { "DIALMODE",                 5, OPT_ID_DIALMODE, 0 },
    { "DTESPEED",                 3, OPT_ID_DTESPEED, 0 },
    { "EVENTBACKUPDIR",           6, OPT_ID_EVENTBACKUPDIR, 0 },
    { "EVENTRESTOREDIR",          6, OPT_ID_EVENTRESTOREDIR, 0 },
    { "FILTERFS",                 4, OPT_ID_FILTERFS, 0 },
    { "ICSSNAME",                 5, OPT_ID_ICSSNAME, 0 },
    { "MATCHALLCHAR",             6, OPT_ID_MATCHALLCHAR, 0 },
    { "MATCHONECHAR",             6, OPT_ID_MATCHONECHAR, 0 },
    { "MODEMTYPE",                6, OPT_ID_MODEMTYPE, 0 },
    { "NWIGNORECOMPRESSBIT",     11, OPT_ID_NWIGNORECOMPRESSBIT, 0 },
    { "NWPWFILE",                 5, OPT_ID_NWPWFILE, 0 },
    { "NWWAITONERROR",            3, OPT_ID_NWWAITONERROR, 0 },
    { "PHONENUMBER",              6, OPT_ID_PHONENUMBER, 0 },
    { "REGBACKUPDIR",            10, OPT_ID_REGBACKUPDIR, 0 },
    { "REGSAVEDIR",               8, OPT_ID_REGSAVEDIR, 0 },
    { "RESTOREMIGSTATE",          4, OPT_ID_RESTOREMIGSTATE, 0 },
    { "RUNASSERVICE",             6, OPT_ID_RUNASSERVICE, 1 },
    { "SKIPNTPERMISSIONS",        7, OPT_ID_SKIPNTPERMISSIONS, 0 },
    { "SKIPNTSECURITYCRC",        7, OPT_ID_SKIPNTSECURITYCRC, 0 },
    { "SLIPDESTADDRESS",          5, OPT_ID_SLIPDESTADDRESS, 0 },
    { "SLIPHOSTADDRESS",          5, OPT_ID_SLIPHOSTADDRESS, 0 },
    { "SLIPINTERFACE",            5, OPT_ID_SLIPINTERFACE, 0 },
    { "TCPNODELAY",               4, OPT_ID_TCPNODELAY, 0 },
    { "VIEWERBUFFSIZE",           4, OPT_ID_VIEWERBUFFSIZE, 0 },
    { "USEUNICODEFILENAMES",     11, OPT_ID_USEUNICODEFILENAMES, 0 },
    { "ZZZLASTENTRY",             3, OPT_ID_ZZZLASTENTRY, 0 },
};
// The count includes the closing ZZZLASTENTRY row, so a loop over real keywords has to stop one
// row earlier, as scanForId does. A new row needs no change here but must go before the closing
// one.
const int optSharedOptionTableRows =
    (int)(sizeof optSharedOptionTable / sizeof optSharedOptionTable[0]);

// Process-wide lookups (optGetOptionId) need no object: scan the table.
static int scanForId(const char* token)
{
    // A null or empty token gets the same answer as an unknown word. mayNameSecret in optfiles.cpp
    // recognises that answer by comparing with OPT_ID_ZZZLASTENTRY, so OPT_ID_LAST has to equal
    // it, or the search for mistyped secret keywords there is never reached.
    if (!token || !*token) return OPT_ID_LAST;
    // The bound leaves out the closing row; otherwise ZZZ, which reaches its minimum of 3, would
    // match as though it were a keyword.
    for (int i = 0; i < optSharedOptionTableRows - 1; i++) {
        const optKeywordEntry& e = optSharedOptionTable[i];
        // PASS gives PASSWORD (minimum 3), because PASSWORDACCESS wants 9 letters; TRACEF gives
        // nothing, since TRACEFILE and TRACEFLAGS both want 7. Returning at the first hit is right
        // only while no two rows accept the same token, so check a new row's minimum against the
        // keywords that begin alike.
        if (Abbrev(token, e.keyword, e.minLen)) return e.id;
    }
    // optSTGetEntry refuses this id, so a caller may pass it on to the lookups below and gets null
    // or 0.
    return OPT_ID_LAST;
}

// Gives code that holds no optSharedTable the same answer as optSTStringToId, since both run the
// same scan.
int optGetOptionId(const char* token) { return scanForId(token); }

// Turns a keyword or its abbreviation into an id by scanning the rows, because the index is
// ordered by id and cannot be searched by text. The table argument only makes the function fit its
// slot, so even null will do. Callers in optfiles.cpp put the word in upper case first.
int optSTStringToId(optSharedTable* table, const char* token)
{
    (void)table;
    return scanForId(token);
}

// Finds the row of an id in one step through the index that new_optSharedTable builds. The row
// belongs to the constant table, so the caller must not free it.
const optKeywordEntry* optSTGetEntry(optSharedTable* table, int id)
{
    // The id that stands for an unknown word is turned away here and never reaches the array. The
    // array has OPT_ID_LIMIT slots, so OPT_ID_LAST must not be larger than OPT_ID_LIMIT.
    if (!table || !table->index || id < 0 || id >= OPT_ID_LAST) return nullptr;
    // An id in range may still have no keyword; its slot was never filled and gives null, which
    // the four functions below test before they read the row.
    return table->index[id];
}

// Gives the full keyword whatever abbreviation was written, or null when the id has no row. For
// OPT_ID_PP it is PRESERVEPATH, because the index holds one row per id.
const char* optSTGetKeyWord(optSharedTable* table, int id)
{
    const optKeywordEntry* e = optSTGetEntry(table, id);
    return e ? e->keyword : nullptr;
}

// For SERVERNAME this is 2. A result of 0 means that the id has no row, since the lengths in the
// table start at 2.
int optSTGetMinLen(optSharedTable* table, int id)
{
    const optKeywordEntry* e = optSTGetEntry(table, id);
    return e ? e->minLen : 0;
}

// Gives 1 for DOMAIN and 0 for NODENAME. An id without a row also gives 0, so a caller that must
// tell the two apart has to ask optSTGetEntry.
int optSTGetAdministered(optSharedTable* table, int id)
{
    const optKeywordEntry* e = optSTGetEntry(table, id);
    return e ? e->administered : 0;
}

// Asks whether a token stands for one given option, where optSTStringToId asks which option it
// stands for. SE is accepted for OPT_ID_SERVERNAME, whose minimum is 2, and S is not. For
// OPT_ID_PP only the indexed row counts, PRESERVEPATH with minimum 6, while the scan knows both
// spellings.
int optSTAbbrev(optSharedTable* table, const char* token, int id)
{
    const optKeywordEntry* e = optSTGetEntry(table, id);
    if (!e || !token) return 0;
    return Abbrev(token, e->keyword, e->minLen) ? 1 : 0;
}

// Builds a lookup object in two allocations, the struct and its index. The caller owns it and
// releases it with delete_optSharedTable; null means that memory ran out and nothing is left
// allocated. Each object has its own index, but all of them point to the same constant rows.
optSharedTable* new_optSharedTable()
{
    optSharedTable* t = (optSharedTable*)ZQ_CALLOC(1, sizeof(optSharedTable));
    if (!t) return nullptr;
    // One pointer for each possible id, addressed by the id itself. The slots have to start as
    // null, because the loop below writes only those for which a row exists.
    t->index = (const optKeywordEntry**)ZQ_CALLOC(OPT_ID_LIMIT, sizeof(optKeywordEntry*));
    if (!t->index) {
        ZQ_FREE(t);
        return nullptr;
    }
    // optfiles.cpp calls through these slots without a null test, so they must be set before the
    // object is handed out.
    t->new_optSharedTable    = new_optSharedTable;
    t->delete_optSharedTable = delete_optSharedTable;
    t->optSTStringToId       = optSTStringToId;
    t->optSTGetEntry         = optSTGetEntry;
    t->optSTGetKeyWord       = optSTGetKeyWord;
    t->optSTGetMinLen        = optSTGetMinLen;
    t->optSTGetAdministered  = optSTGetAdministered;
    t->optSTAbbrev           = optSTAbbrev;
    // In table order, so an id with two keywords keeps the later row.
    for (int i = 0; i < optSharedOptionTableRows; i++) {
        // This has to be a reference: the index keeps the address of e, which is that of the
        // constant row. With a copy, each slot would point to a local that is gone after the pass.
        const optKeywordEntry& e = optSharedOptionTable[i];
        // An id at or above OPT_ID_LIMIT would be written past the end of the index, so its row is
        // left out. scanForId could still find such a keyword by text, but no lookup by id would.
        if (e.id < OPT_ID_LIMIT) t->index[e.id] = &e;
    }
    return t;
}

// Frees the index and then the struct that holds its address, but not the rows, which are
// constants. Rows and keywords obtained earlier therefore remain usable. Null does nothing.
void delete_optSharedTable(optSharedTable* table)
{
    if (!table) return;
    if (table->index) ZQ_FREE(table->index);
    ZQ_FREE(table);
}

// ---- Language table ----------------------------------------------------------

const optLangEntry optLangTable[OPT_LANG_ROWS] = {
    {  0, "ameng", "ameng" },
    {  1, "deu",   "german" },
    {  2, "fra",   "french" },
    {  3, "esp",   "spanish" },
    {  4, "ita",   "italian" },
    {  5, "sve",   "swedish" },
    {  6, "japan", "japanese" },
    {  7, "sch",   "schinese" },
    {  8, "cht",   "tchinese" },
    {  9, "kor",   "korean" },
    { 10, "ptb",   "bportuguese" },
    { 11, "ameng", "ameng" },      // end row: the default
};

// Translates a language name into its abbreviation: German is lowered to german, matches row 1 and
// gives deu. The whole name is needed; a shortened one is not found. word is changed in place, so
// it must be writable, and out needs room for OPT_LANG_OUTLEN bytes.
int optLangToken2Abbrev(char* word, char* out, int allowDefault)
{
    if (!word || !out) return RC_INVALID_KEYWORD;
    // Clearing all of out has two effects. An unknown word leaves an empty string, replacing for
    // instance the ameng that optGetLanguage put there, and the last byte stays zero as the
    // terminator, which strncpy does not add when it fills its limit.
    memset(out, 0, OPT_LANG_OUTLEN);
    StrLower(word);
    // The closing row is not searched: it holds the default for the branch below, and its ameng is
    // already matched by row 0.
    for (int i = 0; i < OPT_LANG_ROWS - 1; i++) {
        if (strcmp(optLangTable[i].word, word) == 0) {
            strncpy(out, optLangTable[i].abbrev, OPT_LANG_OUTLEN - 1);
            return RC_OK;
        }
    }
    // The default is given for the value 1 alone, not for any nonzero value. optGetLanguage passes
    // 0, so it can report an unknown language.
    if (allowDefault == 1) {
        strncpy(out, optLangTable[OPT_LANG_ROWS - 1].abbrev, OPT_LANG_OUTLEN - 1);
        return RC_OK;
    }
    return RC_INVALID_OPTION;
}

// Searches the abbreviation column and gives the row's id, so DEU is lowered to deu and gives 1,
// while a name such as german is not accepted. abbrev is changed in place and must be writable.
int optLangAbbrev2Radio(char* abbrev, int* idOut, int allowDefault)
{
    if (!abbrev || !idOut) return RC_INVALID_KEYWORD;
    StrLower(abbrev);
    for (int i = 0; i < OPT_LANG_ROWS - 1; i++) {
        if (strcmp(optLangTable[i].abbrev, abbrev) == 0) {
            *idOut = (int)optLangTable[i].id;
            return RC_OK;
        }
    }
    *idOut = 0;
    // The 0 just stored is also the id of ameng, so only the return code can show that nothing
    // matched, and with allowDefault 1 even that is RC_OK. This fallback is a fixed number, not
    // read from the closing row, so changing the default language in the table does not change it.
    return allowDefault == 1 ? RC_OK : RC_INVALID_OPTION;
}
