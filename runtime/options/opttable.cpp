// The option table. Rows are in id order; docs/options.md records why each
// rule, limit and transform is what it is.
#include "runtime/options/opttable.h"
#include "runtime/options/optcallbacks.h"
#include "runtime/options/optdefaults.h"
#include "runtime/options/optids.h"

#include <cstddef>

// Describes the options as constant data: a row ties an option id to the clientOptions field it
// fills, the type and size of that field, the platforms, clients and files that may set it, the
// rule and transform for its text, a callback and a default. The row macros fill in the columns
// that a group of options has in common. Lookups enter through optFindTableRow, which gives the
// row of an id, and optFieldP, which turns the row's offset into an address inside one record. The
// table does not change at run time, so it serves as many records as the program holds.
#define FLD(f)  ((uint32_t)offsetof(clientOptions, f))
// The operand of sizeof is not evaluated, so the size comes from the member's type and no record
// is needed. It suits character arrays: on a pointer field it would give the size of the pointer,
// which is why the FSTYPES row passes OPT_FSTYPES_MAX and the list rows pass 0. The array size and
// the longest text in parm 2 are separate columns, so changing one does not move the other.
#define SZ(f)   ((uint32_t)sizeof(clientOptions::f))
// Adds nothing but parentheses, so the argument must already be a function of the callback's type.
// The closing row has no callback and writes nullptr into the column directly.
#define CB(f)   (f)

// Valid-mode groups of the keyword lists.
constexpr uint16_t V_ANY    = VALID_ANY;                                        // every file
// The masks are sets of bits, one for each kind of file. This one has no include-exclude bits, so
// it does not cover those files. BOOKS, DOMAIN, MACHINENAME and REVOKEREMOTEACCESS use it.
constexpr uint16_t V_SU     = VALID_COMBINED | VALID_SYSTEM | VALID_USER;       // system and user files
// Shares the combined bit with V_SYS but lacks the system bit, so SUBDIR or QUIET is marked for a
// user's file and not for a separate system file. Three rows write machineName under different
// masks: NODENAME with V_SYS, VIRTUALNODENAME with this one and MACHINENAME with V_SU. A change to
// one mask therefore does not close the field to the other two keywords.
constexpr uint16_t V_USER   = VALID_COMBINED | VALID_USER;                      // user file
// Used by the INEX rows alone, and without the user bit. The row's field picks the list:
// EXCLUDE.DIR goes to dirExList, EXCLUDE.FS to fsExList and the others to fileInExList, the same
// three lists that optTypeFreeOptions walks. The parms tell apart statements that share a list:
// INCLUDE has mode 1 and function 1, EXCLUDE.BACKUP mode 2 and function 3, EXCLUDE.SPACEMGMT mode
// 2 and function 4.
constexpr uint16_t V_IE     = VALID_COMBINED | VALID_SYSTEM | VALID_INCLEXCL | VALID_DFSINCLEXCL;
// Has the combined bit as well, so it is the wrong mask for a secret: a combined file may belong
// to the user. Rows for keys and passwords that must stay in the root-owned file take V_SYSONLY
// below.
constexpr uint16_t V_SYS    = VALID_COMBINED | VALID_SYSTEM;                    // system file
// With no bit set, an AND with whatever mode is being read gives 0. The mask does not mean that
// the option lacks storage: CMD rows have no field, but ARCHMC, FROMNODE, FROMOWNER and
// FASTQUERYBACKUP combine it with a real one, which the defaults step can still fill.
constexpr uint16_t V_CMD    = 0;                                                // command options only
// The secrets of this build: the root-owned system file alone, not the
// combined file (a file of the user's own) nor a command line read in its mode.
constexpr uint16_t V_SYSONLY = VALID_SYSTEM;

// The clients column is separate from the valid mode, so a row states both who may use the option
// and where it may be written. KERNELMESSAGES, for instance, has V_ANY for its files and yet is
// limited to one client by C_HSM.
constexpr uint16_t C_ANY = CLIENT_ANY;
// Marks the rows of the space management client, such as the recall daemon counts, the thresholds
// and the migration limits. REVOKEREMOTEACCESS belongs to neither group and names CLIENT_DIAGENT
// in its own row.
constexpr uint16_t C_HSM = CLIENT_SPACEMGT;

// The default column (optSetOptionDefaults stores it): none, the field is
// left alone (a list freed with the record, a value another step sets); a
// number; a text. The _C forms are stored only when the record is cleared,
// and a defaults step without clearing keeps the field's value.
constexpr optDefault DN{OPT_DEFAULT_NONE, 0, nullptr};
// The number is in the field's final unit, not the unit a user types: CPICBUFFERSIZE accepts 1 to
// 31, but its default is 31744, which is 31 * 1024. It may also lie outside the row's limits, as
// the 0 of HTTPSPORT does against 1000 to 32767. Rows that share a field should give the same
// number, as QUIET and VERBOSE do with 4 for msgMode; otherwise the result would depend on which
// row is stored last. The 64-bit parameter keeps 0xFFFFFFFF positive for REVOKEREMOTEACCESS.
constexpr optDefault DV(int64_t v) { return {OPT_DEFAULT_ALWAYS, v, nullptr}; }
// Keeps the pointer and not a copy, so the text must live as long as the table; the rows pass
// string literals. Backslashes are doubled in the source only: the default of NAMEDPIPENAME is 13
// characters long, not 15. A new default has to fit the array of its row, since the compiler does
// not compare the two.
constexpr optDefault DT(const char* t) { return {OPT_DEFAULT_ALWAYS, 0, t}; }
// For the date, number and time formats. If date_format holds 3 when defaults are set again
// without clearing, it stays 3, where DV would put it back to 0; clearing the record gives 0 in
// both cases.
constexpr optDefault DVC(int64_t v) { return {OPT_DEFAULT_ON_CLEAR, v, nullptr}; }
// The text counterpart, used by LANGUAGE and SHMQUEUENAME. A language file or queue name already
// in the record outlives a defaults step that does not clear it.
constexpr optDefault DTC(const char* t) { return {OPT_DEFAULT_ON_CLEAR, 0, t}; }

// id, field offset, type, array size, platform, clients, valid mode,
// rule, parm 1, parm 2, transform, callback, default
#define ROW(id, off, type, size, env, cli, valid, rule, p1, p2, tr, cb, dv) \
    { id, off, type, size, env, cli, valid, rule, p1, p2, tr, cb, dv }
// A character-array field.
#define STR(id, f, cli, valid, rule, p1, p2, tr, dv) \
    ROW(id, FLD(f), charType, SZ(f), ENV_ANY, cli, valid, rule, p1, p2, tr, CB(optGeneralCallBack), dv)
// A numeric or boolean field.
#define NUM(id, f, type, cli, valid, rule, p1, p2, tr, dv) \
    ROW(id, FLD(f), type, 0, ENV_ANY, cli, valid, rule, p1, p2, tr, CB(optGeneralCallBack), dv)
// A field that the row's own callback fills.
#define FUN(id, off, type, size, cli, valid, tr, cb, dv) \
    ROW(id, off, type, size, ENV_ANY, cli, valid, ruleFunction, 0, 0, tr, CB(cb), dv)
// An include or exclude statement: parm 1 the mode, parm 2 the function.
#define INEX(id, f, type, mode, func) \
    ROW(id, FLD(f), type, 0, ENV_ANY, C_ANY, V_IE, ruleIncludeExclude, mode, func, transformNone, CB(optGeneralCallBack), DN)
// An option of the command-line client's commands or the programming
// interface's option string: never accepted from a file or option string.
#define CMD(id) \
    ROW(id, OPT_NO_FIELD, zqInt32Type, 0, ENV_ANY, C_ANY, V_CMD, ruleNone, 0, 0, transformNone, CB(optGeneralCallBack), DN)
// An option of another operating system: accepted, no effect on this one.
#define OTHER(id) \
    ROW(id, OPT_NO_FIELD, zqInt32Type, 0, ENV_OTHER, C_ANY, V_ANY, ruleNone, 0, 0, transformNone, CB(optGeneralCallBack), DN)

// Columns are filled by position, so a value left out or swapped can still compile and land in the
// wrong one. What the parms mean depends on the rule: ruleMinMax takes limits, while ruleToggle
// takes a pair that differs between rows. Booleans pass 1 and 0, but SUBDIR and FOLLOWSYMBOLIC
// pass 1 and 2 and default to 2, so testing such a field for nonzero does not tell its two values
// apart. Limits must also fit the type column: COMMRESTARTINTERVAL ends at 65535, the largest
// value of 16 unsigned bits. Several keywords may name one field, as SLOWINCREMENTAL and
// MEMORYEFFICIENTBACKUP do with slowIncr.
const optionTableEntry optionTable[] = {
    FUN(OPT_ID_CRYPTKEY, FLD(cryptKey), charType, SZ(cryptKey), C_ANY, V_SYSONLY, transformNone, optCryptKeyCallBack, DN),
    STR(OPT_ID_CRYPTVECTOR, cryptVector,                      C_ANY, V_SYSONLY, ruleStringLength, 8, 8,  transformNoUpper, DN),
    STR(OPT_ID_KEYRINGPASSWORD, keyRingPassword,                  C_ANY, V_SYSONLY, ruleStringLength, 1, 64, transformNoUpper, DN),
    NUM(OPT_ID_CLEARPASSWORDCHANGE, clearPswdChange,    zqBoolType,   C_ANY, V_SYSONLY, ruleToggle,      1, 0,    transformNone, DV(0)),
    NUM(OPT_ID_ADMINPROMPTNL, adminPromptNl,      zqInt32Type,  C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone, DV(0)),
    OTHER(OPT_ID_AFSBACKUPMNTPNT),
    STR(OPT_ID_ARCHIVESERVER, archiveServerName,                C_ANY, V_ANY,  ruleStringLength, 1, 64,  transformNone, DT("")),
    FUN(OPT_ID_AUTOMOUNT, FLD(automountList), DomainEntryPtrType, 0, C_ANY, V_SYS, transformNone, optMountPointCallBack, DN),
    OTHER(OPT_ID_BACKUPEVENTLOG),
    OTHER(OPT_ID_BACKUPREGISTRY),
    STR(OPT_ID_BACKUPSERVER, backupServerName,                 C_ANY, V_ANY,  ruleStringLength, 1, 64,  transformNone, DT("")),
    STR(OPT_ID_BOOKS, booksCmd,                         C_ANY, V_SU,   ruleQuotedStringLength, 1, 1279, transformNone, DT("")),
    NUM(OPT_ID_CHANGINGRETRIES, maxRetries,         zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      0, 4,    transformNone, DV(4)),
    NUM(OPT_ID_CHECKTHRESHOLDS, checkThresholds,    zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      1, 9999, transformNone, DV(5)),
    STR(OPT_ID_CLIENTUSE, client_use,                       C_ANY, V_ANY,  ruleQuotedStringLength, 1, 1023, transformNone, DT("")),
    NUM(OPT_ID_COMMMETHOD, commMethod,         zqInt32Type,  C_ANY, V_SYS,  ruleCommMethod,  0, 0,    transformNone, DV(1)),
    NUM(OPT_ID_COMMRESTARTDURATION, commRestartDuration, zqUint16Type, C_ANY, V_SYS, ruleMinMax,      0, 9999, transformNone, DV(60)),
    NUM(OPT_ID_COMMRESTARTINTERVAL, commRestartInterval, zqUint16Type, C_ANY, V_SYS, ruleMinMax,      0, 65535, transformNone, DV(15)),
    OTHER(OPT_ID_COMPORT),
    NUM(OPT_ID_COMPRESSALWAYS, compressal,         zqBoolType,   C_ANY, V_USER, ruleToggle,      1, 0,    transformNone, DV(1)),
    NUM(OPT_ID_COMPRESSION, compression,        zqBoolType,   C_ANY, V_SYS,  ruleToggle,      1, 0,    transformNone, DV(0)),
    NUM(OPT_ID_CONFIRMBTWDATAVERB, confirmBtwDataVerb, zqUint16Type, C_ANY, V_SYS,  ruleIsDigit,     0, 0,    transformNone, DV(0)),
    NUM(OPT_ID_CONFIRMFILESIZE, comfirmFileSize,    zqInt32Type,  C_ANY, V_SYS,  ruleIsDigit,     0, 0,    transformFileSize, DV(2097152)),
    NUM(OPT_ID_CPICBUFFERSIZE, dCPICBufSize,       zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1, 31,   transformKilobyteToByte, DV(31744)),
    STR(OPT_ID_CPICMODENAME, modeName,                         C_ANY, V_SYS,  ruleStringLength, 1, 8,   transformModeName, DT("")),
    NUM(OPT_ID_DATEFORMAT, date_format,        zqInt32Type,  C_ANY, V_USER, ruleFormat,      0, 5,    transformDateFormat, DVC(0)),
    STR(OPT_ID_DEFAULTSERVER, defaultServerName,                C_ANY, V_ANY,  ruleStringLength, 1, 64,  transformNone, DT("")),
    OTHER(OPT_ID_DFSBACKUPMNTPNT),
    OTHER(OPT_ID_DFSINCLEXCL),
    OTHER(OPT_ID_DIALMODE),
    ROW(OPT_ID_DIRMC, FLD(dirMC.mcName), charPtrType, 0, ENV_ANY, C_ANY, V_SYS, ruleNone, 0, 0, transformNone, CB(optGeneralCallBack), DN),
    FUN(OPT_ID_DOMAIN, FLD(domainList), DomainEntryPtrType, 0, C_ANY, V_SU, transformNone, optDomainCallBack, DN),
    NUM(OPT_ID_DOTDIRCHECK, dotDirCheck,        zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone, DV(1)),
    STR(OPT_ID_ZQVCDEFAULTCOMMAND, zqvcDefaultCommand,               C_ANY, V_ANY,  ruleQuotedStringLength, 1, 20, transformNone, DT("LOOP")),
    OTHER(OPT_ID_DTESPEED),
    NUM(OPT_ID_EDITOR, editor,             zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone, DV(1)),
    NUM(OPT_ID_ENDTXNWAIT, endTxnWait,         zqInt32Type,  C_ANY, V_USER, ruleToggle,      1, 0,    transformNone, DV(0)),
    STR(OPT_ID_ERRORLOGNAME, error_log,                        C_ANY, V_SYS,  ruleErrorLogName, 1, 1279, transformErrorLog, DN),
    FUN(OPT_ID_ERRORLOGRETENTION, FLD(errorLogRetDays), zqUint16Type, 0, C_ANY, V_SYS, transformNone, optLogRetentionCallBack, DV(10000)),
    STR(OPT_ID_ERRORPROG, errorprog,                        C_ANY, V_ANY,  ruleAbsolutePath, 0, 127, transformNone, DT("")),
    NUM(OPT_ID_EVENTLOGGING, bEventLogging,      zqBoolType,   C_ANY, V_USER, ruleToggle,      1, 0,    transformNone, DV(0)),
    INEX(OPT_ID_EXCLUDE, fileInExList, OptInclExclPtrType, 2, 1),
    INEX(OPT_ID_EXCLUDE_BACKUP, fileInExList, OptInclExclPtrType, 2, 3),                             // EXCLUDE.BACKUP
    INEX(OPT_ID_EXCLUDE_DIR, dirExList,    OptDirExclPtrType,  2, 1),                             // EXCLUDE.DIR
    INEX(OPT_ID_EXCLUDE_FILE, fileInExList, OptInclExclPtrType, 2, 1),                             // EXCLUDE.FILE
    INEX(OPT_ID_EXCLUDE_FILE_BACKUP, fileInExList, OptInclExclPtrType, 2, 3),                             // EXCLUDE.FILE.BACKUP
    INEX(OPT_ID_EXCLUDE_FILE_SPACEMGMT, fileInExList, OptInclExclPtrType, 2, 4),                             // EXCLUDE.FILE.SPACEMGMT
    INEX(OPT_ID_EXCLUDE_FS, fsExList,     OptDirExclPtrType,  2, 1),                             // EXCLUDE.FS
    INEX(OPT_ID_EXCLUDE_SPACEMGMT, fileInExList, OptInclExclPtrType, 2, 4),                             // EXCLUDE.SPACEMGMT
    OTHER(OPT_ID_EVENTBACKUPDIR),
    OTHER(OPT_ID_EVENTRESTOREDIR),
    FUN(OPT_ID_FILESPACE, FLD(fileSpaceList), DomainEntryPtrType, 0, C_ANY, V_SYS, transformNone, optMountPointCallBack, DN),
    OTHER(OPT_ID_FILTERFS),
    NUM(OPT_ID_FOLLOWSYMBOLIC, followsym,          zqInt32Type,  C_ANY, V_USER, ruleToggle,      1, 2,    transformNone, DV(2)),
    FUN(OPT_ID_FSTYPES, FLD(FSTypes), charPtrType, OPT_FSTYPES_MAX, C_ANY, V_USER, transformNone, optFsTypeCallBack, DN),
    NUM(OPT_ID_ARCHSYMLINKASFILE, archSymLinkAsFile,  zqInt32Type,  C_ANY, V_USER, ruleToggle,      1, 2,    transformNone, DV(1)),
    FUN(OPT_ID_GROUPS, FLD(groups), charPtrType, 0, C_ANY, V_SYS, transformNone, optUserGroupCallBack, DN),
    NUM(OPT_ID_GUIFILESYSINFO, guiStatistics,      zqBoolType,   C_ANY, V_ANY,  ruleFileSysInfo, 0, 0,    transformNone, DV(0)),
    NUM(OPT_ID_GUITREEVIEWAFTERBACKUP, guiTreeViewAfterBackup, zqBoolType, C_ANY, V_ANY, ruleToggle,     1, 0,    transformNone, DV(0)),
    OTHER(OPT_ID_ICSSNAME),
    ROW(OPT_ID_INCLEXCL, FLD(inclExcl), charPtrType, 0, ENV_ANY, C_ANY, V_SYS, ruleNone, 0, 0, transformNone, CB(optGeneralCallBack), DN),
    INEX(OPT_ID_INCLUDE, fileInExList, OptInclExclPtrType, 1, 1),
    INEX(OPT_ID_INCLUDE_FILE, fileInExList, OptInclExclPtrType, 1, 1),                             // INCLUDE.FILE
    NUM(OPT_ID_IPXBUFFERSIZE, ipxBuffSize,        zqUint32Type, C_ANY, V_SYS,  ruleMinMax,      1, 16,   transformKilobyteToByte, DV(16384)),
    STR(OPT_ID_IPXSERVERADDRESS, ipxServerAddress,                 C_ANY, V_SYS,  ruleIpxAddress,  20, 20,  transformNone, DT("")),
    STR(OPT_ID_IPXSOCKET, ipxSocket,                        C_ANY, V_SYS,  ruleIpxSocket,   4, 4,    transformNone, DT("")),
    NUM(OPT_ID_KERNELMESSAGES, kernelMessages,     zqBoolType,   C_HSM, V_ANY,  ruleToggle,      1, 0,    transformNone, DV(1)),
    NUM(OPT_ID_LANADAPTER, lanAdapter,         zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      0, 1,    transformNone, DV(0)),
    FUN(OPT_ID_LANGUAGE, FLD(language), charType, SZ(language), C_ANY, V_USER, transformNone, optLanguageCallBack, DTC("zqcameng.txt")),
    NUM(OPT_ID_LOGO, displayLogo,        zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone, DV(1)),
    ROW(OPT_ID_LARGECOMMBUFFERS, FLD(useExtendedDataVerb), zqBoolType, 0, ENV_LARGEBUFFERS, C_ANY, V_SYS, ruleToggle, 1, 0, transformNone, CB(optGeneralCallBack), DV(0)),
    FUN(OPT_ID_MACHINENAME, FLD(machineName), charType, SZ(machineName), C_ANY, V_SU, transformNone, optMachineNameCallBack, DN),
    STR(OPT_ID_MAILPROG, mailprog,                         C_ANY, V_SYS,  ruleAbsolutePath, 0, 127, transformNone, DT("")),
    NUM(OPT_ID_MAKESPARSEFILE, doSparseFile,       zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone, DV(1)),
    ROW(OPT_ID_MATCHALLCHAR, FLD(MatchAllChar), zqInt8Type, 0, ENV_OTHER, C_ANY, V_ANY, ruleFunction, 0, 0, transformNone, CB(optMatchCharCallBack), DV('*')),
    ROW(OPT_ID_MATCHONECHAR, FLD(MatchOneChar), zqInt8Type, 0, ENV_OTHER, C_ANY, V_ANY, ruleFunction, 0, 0, transformNone, CB(optMatchCharCallBack), DV('?')),
    NUM(OPT_ID_MAXCMDRETRIES, maxCmdRetries,      zqInt16Type,  C_ANY, V_SYS,  ruleMinMax,      0, 9999, transformNone, DV(2)),
    NUM(OPT_ID_MAXRECALLDAEMONS, maxRecallDaemons,   zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      2, 99,   transformNone, DV(20)),
    NUM(OPT_ID_MAXRECONCILEPROC, maxReconcileProce,  zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      1, 99,   transformNone, DV(3)),
    NUM(OPT_ID_MAXTHRESHOLDPROC, maxThresholdProc,   zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      1, 99,   transformNone, DV(3)),
    NUM(OPT_ID_MIGFILEEXPIRATION, migFileExpiration,  zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      0, 9999, transformNone, DV(7)),
    STR(OPT_ID_MIGRATESERVER, migrateServerName,                C_ANY, V_ANY,  ruleStringLength, 1, 64,  transformNone, DT("")),
    NUM(OPT_ID_MINRECALLDAEMONS, minRecallDaemons,   zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      1, 99,   transformNone, DV(3)),
    OTHER(OPT_ID_MODEMTYPE),
    NUM(OPT_ID_MEMORYEFFICIENTBACKUP, slowIncr,           zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone, DV(0)),
    STR(OPT_ID_NAMEDPIPENAME, pipeName,                         C_ANY, V_SYS,  ruleStringLength, 1, 63,  transformNoUpper, DT("\\PIPE\\ZQVSERV")),
    NUM(OPT_ID_NETBIOSBUFFERSIZE, netbiosBufSize,     zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1, 31,   transformKilobyteToByte, DV(16384)),
    STR(OPT_ID_NETBIOSNAME, netbiosName,                      C_ANY, V_SYS,  ruleStringLength, 1, 16,  transformFullSpace, DT("ORYX")),
    STR(OPT_ID_NETBIOSSERVERNAME, serverbiosName,                   C_ANY, V_SYS,  ruleStringLength, 1, 16,  transformFullSpace, DT("ORYXSERV1")),
    NUM(OPT_ID_NETBIOSTIMEOUT, netbiosTimeout,     zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      0, 120,  transformNone, DV(60)),
    FUN(OPT_ID_NODENAME, FLD(machineName), charType, SZ(machineName), C_ANY, V_SYS, transformNone, optMachineNameCallBack, DN),
    NUM(OPT_ID_NUMBERFORMAT, number_format,      zqInt32Type,  C_ANY, V_USER, ruleFormat,      1, 6,    transformNumberFormat, DVC(0)),
    OTHER(OPT_ID_NWPWFILE),
    FUN(OPT_ID_NWUSER, OPT_NO_FIELD, zqInt32Type, 0, C_ANY, V_ANY, transformNone, optNWUserCallBack, DN),
    OTHER(OPT_ID_NWWAITONERROR),
    OTHER(OPT_ID_NWIGNORECOMPRESSBIT),
    NUM(OPT_ID_NFSTIMEOUT, NFStimeout,         zqInt32Type,  C_ANY, V_ANY,  ruleMinimum,     0, 0,    transformNone, DV(10)),
    NUM(OPT_ID_OPTIONFORMAT, ShortOptForm,       zqInt32Type,  C_ANY, V_USER, ruleShortOptForm, 0, 0,   transformNone, DV(0)),
    STR(OPT_ID_OPTFILE, optFileName,                      C_ANY, V_SYS,  ruleOptFile,     1, 1279, transformNone, DT("")),
    STR(OPT_ID_PARTNERLUNAME, partner_LU_name,                  C_ANY, V_SYS,  ruleStringLength, 1, 17,  transformNone, DT("")),
    STR(OPT_ID_PASSWORD, curVerifier,                      C_ANY, V_ANY,  ruleStringLength, 1, 64,  transformNone, DT("")),
    NUM(OPT_ID_PASSWORDACCESS, passwordAccess,     zqInt32Type,  C_ANY, V_ANY,  rulePasswordAccess, 0, 1, transformNone, DN),
    STR(OPT_ID_PASSWORDDIR, zq_pw,                            C_ANY, V_SYS,  ruleQuotedStringLength, 1, 1022, transformNone, DT("")),
    OTHER(OPT_ID_PHONENUMBER),
    STR(OPT_ID_POSTNSCHEDULECMD, postNScheduleCmd,                 C_ANY, V_SYS,  ruleQuotedStringLength, 0, 1279, transformScheduleCmd, DT("")),
    STR(OPT_ID_POSTSCHEDULECMD, postScheduleCmd,                  C_ANY, V_SYS,  ruleQuotedStringLength, 0, 1279, transformScheduleCmd, DT("")),
    STR(OPT_ID_PRENSCHEDULECMD, preNScheduleCmd,                  C_ANY, V_SYS,  ruleQuotedStringLength, 0, 1279, transformScheduleCmd, DT("")),
    STR(OPT_ID_PRESCHEDULECMD, preScheduleCmd,                   C_ANY, V_SYS,  ruleQuotedStringLength, 0, 1279, transformScheduleCmd, DT("")),
    NUM(OPT_ID_PROCESSORUTILIZATION, maxTimeSlice,       zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      0, 100,  transformNone, DV(0)),
    NUM(OPT_ID_QUERYSCHEDPERIOD, querySchedPeriod,   zqInt16Type,  C_ANY, V_SYS,  ruleMinMax,      1, 9999, transformNone, DV(12)),
    NUM(OPT_ID_QUIET, msgMode,            zqInt32Type,  C_ANY, V_USER, ruleNotNull,     0, 0,    transformQuietVerbose, DV(4)),
    NUM(OPT_ID_RECONCILEINTERVAL, reconcileInterval,  zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      0, 9999, transformNone, DV(24)),
    OTHER(OPT_ID_REGBACKUPDIR),
    OTHER(OPT_ID_REGSAVEDIR),
    NUM(OPT_ID_REPLACE, replace,            zqInt32Type,  C_ANY, V_USER, ruleToggle,      2, 3,    transformReplace, DV(1)),
    ROW(OPT_ID_RESTOREMIGSTATE, FLD(restoreMigState), zqBoolType, 0, ENV_OTHER, C_ANY, V_ANY, ruleToggle, 1, 0, transformNone, CB(optGeneralCallBack), DV(1)),
    NUM(OPT_ID_RETRYPERIOD, retryPeriod,        zqInt16Type,  C_ANY, V_SYS,  ruleMinMax,      1, 9999, transformNone, DV(20)),
    OTHER(OPT_ID_RUNASSERVICE),
    NUM(OPT_ID_SCHEDCOMPLETEACTION, schedCompleteAction, zqUint8Type, C_ANY, V_ANY,  ruleNotNull,     0, 0,    transformSchedCompleteAction, DV(0)),
    STR(OPT_ID_SCHEDLOGNAME, schedLogName,                     C_ANY, V_SYS,  ruleQuotedStringLength, 1, 1279, transformNone, DT("zqvsched.log")),
    FUN(OPT_ID_SCHEDLOGRETENTION, FLD(schedLogRetDays), zqUint16Type, 0, C_ANY, V_SYS, transformNone, optLogRetentionCallBack, DV(10000)),
    NUM(OPT_ID_SCHEDMODE, schedMode,          zqInt32Type,  C_ANY, V_SYS,  ruleNotNull,     0, 0,    transformSchedMode, DV(1)),
    FUN(OPT_ID_SCHEDRUNS, FLD(scheduledRuns), zqUint16Type, 0, C_ANY, V_SYS, transformNone, optSchedRunsCallBack, DV(10000)),
    NUM(OPT_ID_SCROLLLINES, ScrollLines,        zqInt32Type,  C_ANY, V_ANY,  ruleMinMax,      1, 9999, transformNone, DV(20)),
    NUM(OPT_ID_SCROLLPROMPT, PromptOnScroll,     zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone, DV(0)),
    STR(OPT_ID_SERVERNAME, serverName,                       C_ANY, V_USER, ruleStringLength, 1, 64,  transformNone, DT("")),
    NUM(OPT_ID_SHMPORT, shmPortNum,         zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1000, 32767, transformNone, DV(1510)),
    STR(OPT_ID_SHMQUEUENAME, servqueueName,                    C_ANY, V_SYS,  ruleStringLength, 1, 31,  transformNoUpper, DTC("\\QUEUES\\ORYX\\ZQVSERV")),
    OTHER(OPT_ID_SLIPDESTADDRESS),
    OTHER(OPT_ID_SLIPHOSTADDRESS),
    OTHER(OPT_ID_SLIPINTERFACE),
    NUM(OPT_ID_SLOWINCREMENTAL, slowIncr,           zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone, DV(0)),
    NUM(OPT_ID_SUBDIR, subdir,             zqInt32Type,  C_ANY, V_USER, ruleToggle,      1, 2,    transformNone, DV(2)),
    STR(OPT_ID_SYMBOLICDESTINATION, sym_dest_name,                    C_ANY, V_SYS,  ruleStringLength, 1, 8,   transformNone, DT("")),
    NUM(OPT_ID_TAPEPROMPT, tapePrompt,         zqBoolType,   C_ANY, V_USER, ruleToggle,      1, 0,    transformNone, DV(0)),
    NUM(OPT_ID_TCPBUFFSIZE, tcpBuffSize,        zqUint32Type, C_ANY, V_SYS,  ruleTcpBufferSize, 1, 512, transformNone, DV(OPT_DEFAULT_TCP_BUFFSIZE)),
    STR(OPT_ID_TCPCLIENTADDRESS, tcpClientAddr,                    C_ANY, V_SYS,  ruleStringLength, 1, 64,  transformNoUpper, DT("")),
    NUM(OPT_ID_TCPCLIENTPORT, tcpClientPortNum,   zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1000, 32767, transformNone, DV(OPT_DEFAULT_TCP_CLIENT_PORT)),
    NUM(OPT_ID_TCPDEBUG, tcpDebug,           zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone, DV(0)),
    ROW(OPT_ID_TCPNODELAY, FLD(tcpDelay), zqBoolType, 0, ENV_OTHER, C_ANY, V_ANY, ruleToggle, 1, 0, transformNone, CB(optGeneralCallBack), DV(0)),
    NUM(OPT_ID_TCPPORT, tcpPortNum,         zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1000, 32767, transformNone, DV(OPT_DEFAULT_TCP_PORT)),
    STR(OPT_ID_TCPSERVERADDRESS, tcpServerAddr,                    C_ANY, V_SYS,  ruleStringLength, 1, 64,  transformNoUpper, DT("")),
    NUM(OPT_ID_TCPWINDOWSIZE, tcpWindowSize,      zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1, 2048, transformTcpWindowSize, DV(OPT_DEFAULT_TCP_WINDOW)),
    FUN(OPT_ID_TESTFLAGS, OPT_NO_FIELD, zqInt32Type, 0, C_ANY, V_ANY, transformTestFlag,  optFlagCallBack, DN),
    FUN(OPT_ID_TFLAGS, OPT_NO_FIELD, zqInt32Type, 0, C_ANY, V_ANY, transformTraceFlag, optFlagCallBack, DN),
    NUM(OPT_ID_TIMEFORMAT, time_format,        zqInt32Type,  C_ANY, V_USER, ruleFormat,      0, 4,    transformTimeFormat, DVC(0)),
    STR(OPT_ID_TPNAME, TP_name,                          C_ANY, V_SYS,  ruleStringLength, 1, 64,  transformNone, DT("")),
    FUN(OPT_ID_TRACEFILE, FLD(traceFileName), charType, SZ(traceFileName), C_ANY, V_USER, transformTraceFile, optFlagCallBack, DN),
    FUN(OPT_ID_TRACEFLAGS, OPT_NO_FIELD, zqInt32Type, 0, C_ANY, V_ANY, transformTraceFlag, optFlagCallBack, DN),
    NUM(OPT_ID_TRACEMAX, maxTraceLength,     zqInt32Type,  C_ANY, V_USER, ruleDefMinMax,   10, 2097151, transformTraceFileLength, DV(0)),
    NUM(OPT_ID_TXNBYTELIMIT, maxTxnByteLimit,    zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      300, 2097152, transformKilobyteToByte, DV(2097152)),
    ROW(OPT_ID_USELARGEBUFFERS, FLD(useExtendedDataVerb), zqBoolType, 0, ENV_LARGEBUFFERS, C_ANY, V_SYS, ruleToggle, 1, 0, transformNone, CB(optGeneralCallBack), DV(0)),
    FUN(OPT_ID_USERS, FLD(users), charPtrType, 0, C_ANY, V_SYS, transformNone, optUserGroupCallBack, DN),
    NUM(OPT_ID_USEUNCNAMES, bUseUNCNames,       zqBoolType,   C_ANY, V_USER, ruleToggle,      1, 0,    transformNone, DV(0)),
    NUM(OPT_ID_VERBOSE, msgMode,            zqInt32Type,  C_ANY, V_USER, ruleNotNull,     4, 0,    transformQuietVerbose, DV(4)),
    OTHER(OPT_ID_VIEWERBUFFSIZE),
    FUN(OPT_ID_VIRTUALMOUNTPOINT, FLD(fileSpaceList), DomainEntryPtrType, 0, C_ANY, V_ANY, transformNone, optMountPointCallBack, DN),
    NUM(OPT_ID_VIRTUALROOTUSER, virutalRootUser,    zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone, DV(1)),
    FUN(OPT_ID_VIRTUALNODENAME, FLD(machineName), charType, SZ(machineName), C_ANY, V_USER, transformNone, optMachineNameCallBack, DN),
    CMD(OPT_ID_ALL),
    ROW(OPT_ID_ARCHMC, FLD(archMC.mcName), charPtrType, 0, ENV_ANY, C_ANY, V_CMD, ruleNone, 0, 0, transformNone, CB(optGeneralCallBack), DN),
    CMD(OPT_ID_DELETEFILES), CMD(OPT_ID_DESCRIPTION), CMD(OPT_ID_DETAIL), CMD(OPT_ID_DIRSONLY), CMD(OPT_ID_FILESONLY), CMD(OPT_ID_FROMDATE),                   // DELETEFILES .. FROMDATE
    ROW(OPT_ID_FROMNODE, FLD(fromNode), charType, SZ(fromNode), ENV_ANY, C_ANY, V_CMD, ruleStringLength, 1, 64, transformNone, CB(optGeneralCallBack), DT("")),
    ROW(OPT_ID_FROMOWNER, FLD(fromOwner), charType, SZ(fromOwner), ENV_ANY, C_ANY, V_CMD, ruleStringLength, 1, 64, transformNone, CB(optGeneralCallBack), DT("")),
    CMD(OPT_ID_FROMTIME), CMD(OPT_ID_IFNEWER), CMD(OPT_ID_INACTIVE), CMD(OPT_ID_INCRBYDATE), CMD(OPT_ID_LATEST), CMD(OPT_ID_NOPROMPT),                   // FROMTIME .. NOPROMPT
    CMD(OPT_ID_NOTRACE), CMD(OPT_ID_OFF), CMD(OPT_ID_ON), CMD(OPT_ID_PICK), CMD(OPT_ID_PP), CMD(OPT_ID_NOKEYWORD_422),                   // NOTRACE .. PRESERVEPATH, 422
    CMD(OPT_ID_TODATE), CMD(OPT_ID_TOTIME), CMD(OPT_ID_VOLINFORMATION), CMD(OPT_ID_PITDATE), CMD(OPT_ID_PITTIME),                             // TODATE .. PITTIME
    OTHER(OPT_ID_USEUNICODEFILENAMES),
    OTHER(OPT_ID_SKIPNTPERMISSIONS),
    OTHER(OPT_ID_SKIPNTSECURITYCRC),
    NUM(OPT_ID_MINMIGFILESIZE, minMigFileSize,     zqUint32Type, C_HSM, V_SYS,  ruleIsDigit,     0, 0,    transformNone, DV(0)),
    NUM(OPT_ID_OVERLAPRECALL, overlapRecall,      zqBoolType,   C_HSM, V_SYS,  ruleToggle,      1, 0,    transformNone, DV(0)),
    NUM(OPT_ID_HTTPPORT, httpPort,           zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1000, 32767, transformNone, DV(1581)),
    NUM(OPT_ID_HTTPSPORT, httpsPort,          zqInt32Type,  C_ANY, V_SYS,  ruleDefMinMax,   1000, 32767, transformNone, DV(0)),
    ROW(OPT_ID_REVOKEREMOTEACCESS, FLD(revokeRemoteAccess), zqUint32Type, 0, ENV_ANY, CLIENT_DIAGENT, V_SU, ruleFunction, 0, 0, transformNone, CB(optRevokeAccessCallBack), DV(0xFFFFFFFF)),
    ROW(OPT_ID_FASTQUERYBACKUP, FLD(fastQueryBackup), zqInt32Type, 0, ENV_ANY, C_ANY, V_CMD, ruleToggle, 1, 2, transformNone, CB(optGeneralCallBack), DV(2)),
    ROW(OPT_ID_ALLOWWILDCARDCH, FLD(allowWildcardCh), zqInt32Type, 0, ENV_ANY, C_ANY, V_CMD, ruleToggle, 1, 2, transformNone, CB(optGeneralCallBack), DV(2)),
    OTHER(OPT_ID_ACTIVATEKEY),
    ROW(OPT_ID_E2AOBJNAME, FLD(e2aObjName), zqInt32Type, 0, ENV_ANY, C_ANY, V_CMD, ruleToggle, 1, 2, transformNone, CB(optGeneralCallBack), DV(2)),
    ROW(OPT_ID_CLUSTERNODE, FLD(bClusterNode), zqBoolType, 0, ENV_OTHER, C_ANY, V_ANY, ruleToggle, 1, 0, transformNone, CB(optGeneralCallBack), DN),
    ROW(OPT_ID_ZZZLASTENTRY, OPT_NO_FIELD, zqInt32Type, 0, ENV_ANY, C_ANY, V_CMD, ruleLast, 0, 0, transformLast, nullptr, DN),
};
// The count is taken here because sizeof needs the complete array; code that sees just a
// declaration without a bound could not compute it. It includes the closing ZZZLASTENTRY row, so a
// loop up to this count also meets a row with no field and a null callback, and must test both
// before using them. Being const, the variable needs an extern declaration ahead of this
// definition to be visible to other sources such as optserver.cpp. Adding a row changes the count
// by itself.
const int optOptTableEntries = (int)(sizeof optionTable / sizeof optionTable[0]);

// Gives a pointer into the constant table, so the caller neither frees it nor writes through it,
// and it stays valid for the whole run. The row says nothing about a record's present value; for
// that, pass it to optFieldP together with the record.
const optionTableEntry* optFindTableRow(int id)
{
    // Searches by id instead of using the id as an index, because row positions and id numbers
    // need not match when ids have gaps. The first match wins, so a second row with the same id
    // would never be returned. The cast makes the comparison signed: a negative id stays negative
    // instead of turning into a large unsigned number. The scan covers the closing row too, so
    // OPT_ID_ZZZLASTENTRY finds a row and not null. The cost grows with the table, which matters
    // if it is called inside another loop over the rows.
    for (int i = 0; i < optOptTableEntries; i++)
        if ((int)optionTable[i].id == id) return &optionTable[i];
    // An id without a row is an ordinary result, not an error with a code, so callers test for
    // null before reading a column. The result can go straight into optFieldP, which accepts a
    // null row and passes the null on.
    return nullptr;
}

// Returns the address of the field inside rec, so a store through it changes that record and the
// pointer is good only while the record lives. The type column tells the caller what to cast to:
// for charType the address is the first character of an array, while for charPtrType it is the
// address of the pointer, which has to be read once more to reach the text. Rows that share a
// field return the same address, as NODENAME and VIRTUALNODENAME do.
void* optFieldP(clientOptions* rec, const optionTableEntry* row)
{
    // OPT_NO_FIELD is a marker and not a distance, so it must be caught before the addition or the
    // result would point outside the record. CMD and OTHER rows carry it, and so do TESTFLAGS,
    // TRACEFLAGS and NWUSER, whose callbacks do the work without a field. The test compares with
    // the marker and not with 0, because 0 is the valid offset of the first member.
    if (!rec || !row || row->offset == OPT_NO_FIELD) return nullptr;
    // The cast to char* makes the offset count bytes. Added to a clientOptions pointer, an offset
    // of 24 would move 24 whole records; here a record at address 1000 gives 1024. Offsets count
    // from the start of clientOptions even for a nested member such as dirMC.mcName, so one
    // addition reaches it. They are fixed when this source is compiled, so it must be rebuilt with
    // the code that allocates the records whenever the layout of clientOptions changes.
    return (char*)rec + row->offset;
}
