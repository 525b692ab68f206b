// The keyword table, its lookup object and the language table.
#include "runtime/options/optkeywords.h"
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
    { "ADMINPROMPTNL",            6, 121, 0 },
    { "ALL",                      2, 401, 0 },
    { "ALLOWWILDCARDCH",         15, 437, 0 },
    { "ARCHIVESERVER",            8, 123, 0 },
    { "ARCHMC",                   5, 402, 0 },
    { "AUTOMOUNT",                5, 124, 0 },
    { "BACKUPSERVER",             7, 132, 0 },
    { "BOOKS",                    5, 133, 1 },
    { "CHANGINGRETRIES",          3, 141, 1 },
    { "CHECKTHRESHOLDS",          3, 142, 0 },
    { "CLEARPASSWORDCHANGE",      5, 120, 0 },
    { "CLIENTUSE",                6, 143, 0 },
    { "COMMMETHOD",               5, 144, 0 },
    { "COMMRESTARTDURATION",     12, 145, 0 },
    { "COMMRESTARTINTERVAL",     12, 146, 0 },
    { "COMPRESSALWAYS",           9, 148, 1 },
    { "COMPRESSION",              9, 149, 1 },
    { "CONFIRMBTWDATAVERB",       8, 150, 0 },
    { "CONFIRMFILESIZE",          8, 151, 0 },
    { "CPICBUFFERSIZE",           5, 152, 0 },
    { "CPICMODENAME",             5, 153, 0 },
    { "CRYPTKEY",                 6, 117, 0 },
    { "CRYPTVECTOR",              6, 118, 0 },
    { "DATEFORMAT",               4, 161, 0 },
    { "DEFAULTSERVER",            8, 162, 0 },
    { "DELETEFILES",              3, 403, 0 },
    { "DESCRIPTION",              3, 404, 0 },
    { "DETAIL",                   3, 405, 0 },
    { "DIRMC",                    4, 166, 1 },
    { "DIRSONLY",                 2, 406, 0 },
    { "DOMAIN",                   3, 167, 1 },
    { "DOTDIRCHECK",              6, 168, 1 },
    { "ZQVCDEFAULTCOMMAND",       7, 169, 1 },
    { "E2AOBJNAME",              11, 439, 0 },
    { "EDITOR",                   2, 181, 0 },
    { "ENDTXNWAIT",               7, 182, 0 },
    { "ERRORLOGNAME",             9, 183, 0 },
    { "ERRORLOGRETENTION",        9, 184, 0 },
    { "ERRORPROG",                6, 185, 0 },
    { "EVENTLOGGING",             6, 186, 0 },
    { "EXCLUDE",                  7, 187, 0 },
    { "EXCLUDE.BACKUP",           9, 188, 0 },
    { "EXCLUDE.DIR",              9, 189, 0 },
    { "EXCLUDE.FILE",             9, 190, 0 },
    { "EXCLUDE.FILE.BACKUP",     14, 191, 0 },
    { "EXCLUDE.FILE.SPACEMGMT",  14, 192, 0 },
    { "EXCLUDE.FS",              10, 193, 0 },
    { "EXCLUDE.SPACEMGMT",        9, 194, 0 },
    { "FASTQUERYBACKUP",          5, 436, 0 },
    { "FILESONLY",                6, 407, 0 },
    { "FILESPACE",                6, 201, 0 },
    { "FOLLOWSYMBOLIC",           3, 203, 0 },
    { "ARCHSYMLINKASFILE",        8, 205, 1 },
    { "FROMDATE",                 5, 408, 0 },
    { "FROMNODE",                 5, 409, 0 },
    { "FROMOWNER",                5, 410, 0 },
    { "FROMTIME",                 5, 411, 0 },
    { "FSTYPES",                  6, 204, 0 },
    { "GROUPS",                   2, 211, 0 },
    { "GUIFILESYSINFO",           4, 212, 0 },
    { "GUITREEVIEWAFTERBACKUP",   8, 213, 0 },
    { "HTTPPORT",                 4, 433, 0 },
    { "HTTPSPORT",                5, 434, 0 },
    { "IFNEWER",                  3, 412, 0 },
    { "INACTIVE",                 3, 413, 0 },
    { "INCLEXCL",                 5, 222, 1 },
    { "INCLUDE",                  7, 223, 0 },
    { "INCLUDE.FILE",             9, 224, 0 },
    { "INCRBYDATE",               4, 414, 0 },
    { "IPXBUFFERSIZE",            4, 225, 0 },
    { "IPXSERVERADDRESS",         5, 226, 0 },
    { "IPXSOCKET",                5, 227, 0 },
    { "KERNELMESSAGES",           4, 231, 0 },
    { "KEYRINGPASSWORD",          7, 119, 0 },
    { "LANADAPTER",               4, 241, 0 },
    { "LANGUAGE",                 4, 242, 0 },
    { "LATEST",                   3, 415, 0 },
    { "LOGO",                     4, 243, 0 },
    { "LARGECOMMBUFFERS",         8, 244, 0 },
    { "MACHINENAME",              4, 251, 0 },
    { "MAILPROG",                 4, 252, 0 },
    { "MAKESPARSEFILE",           6, 253, 0 },
    { "MAXCMDRETRIES",            7, 256, 1 },
    { "MAXRECALLDAEMONS",         7, 257, 0 },
    { "MAXRECONCILEPROC",         7, 258, 0 },
    { "MAXTHRESHOLDPROC",         4, 259, 0 },
    { "MEMORYEFFICIENTBACKUP",    8, 264, 1 },
    { "MIGFILEEXPIRATION",        4, 260, 0 },
    { "MIGRATESERVER",            4, 261, 0 },
    { "MINMIGFILESIZE",           4, 431, 0 },
    { "MINRECALLDAEMONS",         4, 262, 0 },
    { "NAMEDPIPENAME",            3, 271, 0 },
    { "NETBIOSBUFFERSIZE",        8, 272, 0 },
    { "NETBIOSNAME",              8, 273, 0 },
    { "NETBIOSSERVERNAME",        8, 274, 0 },
    { "NETBIOSTIMEOUT",           8, 275, 0 },
    { "NFSTIMEOUT",               7, 282, 1 },
    { "NODENAME",                 3, 276, 0 },
    { "NOPROMPT",                 3, 416, 0 },
    { "NOTRACE",                  3, 417, 0 },
    { "NUMBERFORMAT",             3, 277, 0 },
    { "NWUSER",                   4, 279, 0 },
    { "OFF",                      2, 418, 0 },
    { "ON",                       2, 419, 0 },
    { "OPTIONFORMAT",             7, 291, 0 },
    { "OPTFILE",                  7, 292, 0 },
    { "OVERLAPRECALL",            2, 432, 0 },
    { "PARTNERLUNAME",            3, 301, 0 },
    { "PASSWORD",                 3, 302, 0 },
    { "PASSWORDACCESS",           9, 303, 0 },
    { "PASSWORDDIR",             11, 304, 0 },
    { "PICK",                     2, 420, 0 },
    { "PITDATE",                  4, 426, 0 },
    { "PITTIME",                  4, 427, 0 },
    { "POSTNSCHEDULECMD",         5, 306, 1 },
    { "POSTSCHEDULECMD",          5, 307, 1 },
    { "PP",                       2, 421, 0 },
    { "PRENSCHEDULECMD",          4, 308, 1 },
    { "PRESCHEDULECMD",           4, 309, 1 },
    { "PRESERVEPATH",             6, 421, 0 },
    { "PROCESSORUTILIZATION",     9, 310, 0 },
    { "QUERYSCHEDPERIOD",         8, 321, 1 },
    { "QUIET",                    5, 322, 1 },
    { "RECONCILEINTERVAL",        4, 331, 0 },
    { "REPLACE",                  3, 334, 0 },
    { "RETRYPERIOD",              6, 336, 1 },
    { "REVOKEREMOTEACCESS",       6, 435, 0 },
    { "SCHEDCOMPLETEACTION",      8, 341, 0 },
    { "SCHEDLOGNAME",             9, 342, 0 },
    { "SCHEDLOGRETENTION",        9, 343, 0 },
    { "SCHEDMODE",                8, 344, 1 },
    { "SCHEDRUNS",                8, 345, 0 },
    { "SCROLLLINES",              7, 346, 1 },
    { "SCROLLPROMPT",             7, 347, 1 },
    { "SERVERNAME",               2, 348, 0 },
    { "SHMPORT",                  4, 349, 0 },
    { "SHMQUEUENAME",             4, 350, 0 },
    { "SLOWINCREMENTAL",          4, 355, 1 },
    { "SUBDIR",                   2, 356, 1 },
    { "SYMBOLICDESTINATION",      3, 357, 0 },
    { "TAPEPROMPT",               5, 361, 1 },
    { "TCPBUFFSIZE",              4, 362, 0 },
    { "TCPCLIENTADDRESS",        10, 363, 0 },
    { "TCPCLIENTPORT",           10, 364, 0 },
    { "TCPDEBUG",                 4, 365, 0 },
    { "TCPPORT",                  4, 367, 0 },
    { "TCPSERVERADDRESS",         4, 368, 0 },
    { "TCPWINDOWSIZE",            4, 369, 0 },
    { "TESTFLAGS",                2, 370, 0 },
    { "TFLAGS",                   2, 371, 0 },
    { "TIMEFORMAT",               4, 372, 0 },
    { "TODATE",                   3, 423, 0 },
    { "TOTIME",                   3, 424, 0 },
    { "TPNAME",                   2, 373, 0 },
    { "TRACEFILE",                7, 374, 0 },
    { "TRACEFLAGS",               7, 375, 1 },
    { "TRACEMAX",                 6, 376, 1 },
    { "TXNBYTELIMIT",             4, 377, 1 },
    { "USELARGEBUFFERS",          6, 381, 0 },
    { "USERS",                    4, 382, 0 },
    { "USEUNCNAMES",              6, 383, 0 },
    { "VERBOSE",                  2, 391, 1 },
    { "VIRTUALMOUNTPOINT",        8, 393, 0 },
    { "VIRTUALNODENAME",          8, 395, 0 },
    { "VIRTUALROOTUSER",          8, 394, 0 },
    { "VOLINFORMATION",           3, 425, 0 },
    // Options of the maker's other operating systems: accepted, no effect here.
    { "ACTIVATEKEY",              8, 438, 0 },
    { "AFSBACKUPMNTPNT",          4, 122, 0 },
    { "BACKUPEVENTLOG",           7, 130, 0 },
    { "BACKUPREGISTRY",           7, 131, 0 },
    { "CLUSTERNODE",              7, 440, 0 },
    { "COMPORT",                  5, 147, 0 },
    { "DFSBACKUPMNTPNT",          4, 163, 0 },
    { "DFSINCLEXCL",              4, 164, 0 },
    { "DIALMODE",                 5, 165, 0 },
    { "DTESPEED",                 3, 170, 0 },
    { "EVENTBACKUPDIR",           6, 195, 0 },
    { "EVENTRESTOREDIR",          6, 196, 0 },
    { "FILTERFS",                 4, 202, 0 },
    { "ICSSNAME",                 5, 221, 0 },
    { "MATCHALLCHAR",             6, 254, 0 },
    { "MATCHONECHAR",             6, 255, 0 },
    { "MODEMTYPE",                6, 263, 0 },
    { "NWIGNORECOMPRESSBIT",     11, 281, 0 },
    { "NWPWFILE",                 5, 278, 0 },
    { "NWWAITONERROR",            3, 280, 0 },
    { "PHONENUMBER",              6, 305, 0 },
    { "REGBACKUPDIR",            10, 332, 0 },
    { "REGSAVEDIR",               8, 333, 0 },
    { "RESTOREMIGSTATE",          4, 335, 0 },
    { "RUNASSERVICE",             6, 337, 1 },
    { "SKIPNTPERMISSIONS",        7, 429, 0 },
    { "SKIPNTSECURITYCRC",        7, 430, 0 },
    { "SLIPDESTADDRESS",          5, 352, 0 },
    { "SLIPHOSTADDRESS",          5, 353, 0 },
    { "SLIPINTERFACE",            5, 354, 0 },
    { "TCPNODELAY",               4, 366, 0 },
    { "VIEWERBUFFSIZE",           4, 392, 0 },
    { "USEUNICODEFILENAMES",     11, 428, 0 },
    { "ZZZLASTENTRY",             3, 999, 0 },
};
const int optSharedOptionTableRows =
    (int)(sizeof optSharedOptionTable / sizeof optSharedOptionTable[0]);

// Process-wide lookups (optGetOptionId) need no object: scan the table.
static int scanForId(const char* token)
{
    if (!token || !*token) return OPT_ID_LAST;
    for (int i = 0; i < optSharedOptionTableRows - 1; i++) {
        const optKeywordEntry& e = optSharedOptionTable[i];
        if (Abbrev(token, e.keyword, e.minLen)) return e.id;
    }
    return OPT_ID_LAST;
}

int optGetOptionId(const char* token) { return scanForId(token); }

int optSTStringToId(optSharedTable* table, const char* token)
{
    (void)table;
    return scanForId(token);
}

const optKeywordEntry* optSTGetEntry(optSharedTable* table, int id)
{
    if (!table || !table->index || id < 0 || id >= OPT_ID_LAST) return nullptr;
    return table->index[id];
}

const char* optSTGetKeyWord(optSharedTable* table, int id)
{
    const optKeywordEntry* e = optSTGetEntry(table, id);
    return e ? e->keyword : nullptr;
}

int optSTGetMinLen(optSharedTable* table, int id)
{
    const optKeywordEntry* e = optSTGetEntry(table, id);
    return e ? e->minLen : 0;
}

int optSTGetAdministered(optSharedTable* table, int id)
{
    const optKeywordEntry* e = optSTGetEntry(table, id);
    return e ? e->administered : 0;
}

int optSTAbbrev(optSharedTable* table, const char* token, int id)
{
    const optKeywordEntry* e = optSTGetEntry(table, id);
    if (!e || !token) return 0;
    return Abbrev(token, e->keyword, e->minLen) ? 1 : 0;
}

optSharedTable* new_optSharedTable()
{
    optSharedTable* t = (optSharedTable*)ZQ_CALLOC(1, sizeof(optSharedTable));
    if (!t) return nullptr;
    t->index = (const optKeywordEntry**)ZQ_CALLOC(OPT_ID_LIMIT, sizeof(optKeywordEntry*));
    if (!t->index) {
        ZQ_FREE(t);
        return nullptr;
    }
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
        const optKeywordEntry& e = optSharedOptionTable[i];
        if (e.id < OPT_ID_LIMIT) t->index[e.id] = &e;
    }
    return t;
}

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

int optLangToken2Abbrev(char* word, char* out, int allowDefault)
{
    if (!word || !out) return RC_INVALID_KEYWORD;
    memset(out, 0, OPT_LANG_OUTLEN);
    StrLower(word);
    for (int i = 0; i < OPT_LANG_ROWS - 1; i++) {
        if (strcmp(optLangTable[i].word, word) == 0) {
            strncpy(out, optLangTable[i].abbrev, OPT_LANG_OUTLEN - 1);
            return RC_OK;
        }
    }
    if (allowDefault == 1) {
        strncpy(out, optLangTable[OPT_LANG_ROWS - 1].abbrev, OPT_LANG_OUTLEN - 1);
        return RC_OK;
    }
    return RC_INVALID_OPTION;
}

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
    return allowDefault == 1 ? RC_OK : RC_INVALID_OPTION;
}
