// The option table. Rows are in id order; docs/options.md records why each
// rule, limit and transform is what it is.
#include "runtime/options/opttable.h"
#include "runtime/options/optcallbacks.h"

#include <cstddef>

#define FLD(f)  ((uint32_t)offsetof(clientOptions, f))
#define SZ(f)   ((uint32_t)sizeof(clientOptions::f))
#define CB(f)   (f)

// Valid-mode groups of the keyword lists.
constexpr uint16_t V_ANY    = VALID_ANY;                                        // every file
constexpr uint16_t V_SU     = VALID_COMBINED | VALID_SYSTEM | VALID_USER;       // system and user files
constexpr uint16_t V_USER   = VALID_COMBINED | VALID_USER;                      // user file
constexpr uint16_t V_IE     = VALID_COMBINED | VALID_SYSTEM | VALID_INCLEXCL | VALID_DFSINCLEXCL;
constexpr uint16_t V_SYS    = VALID_COMBINED | VALID_SYSTEM;                    // system file
constexpr uint16_t V_CMD    = 0;                                                // command options only
// The secrets of this build: the root-owned system file alone, not the
// combined file (a file of the user's own) nor a command line read in its mode.
constexpr uint16_t V_SYSONLY = VALID_SYSTEM;

constexpr uint16_t C_ANY = CLIENT_ANY;
constexpr uint16_t C_HSM = CLIENT_SPACEMGT;

// id, field offset, type, array size, platform, clients, valid mode,
// rule, parm 1, parm 2, transform, callback
#define ROW(id, off, type, size, env, cli, valid, rule, p1, p2, tr, cb) \
    { id, off, type, size, env, cli, valid, rule, p1, p2, tr, cb }
// A character-array field.
#define STR(id, f, cli, valid, rule, p1, p2, tr) \
    ROW(id, FLD(f), charType, SZ(f), ENV_ANY, cli, valid, rule, p1, p2, tr, CB(optGeneralCallBack))
// A numeric or boolean field.
#define NUM(id, f, type, cli, valid, rule, p1, p2, tr) \
    ROW(id, FLD(f), type, 0, ENV_ANY, cli, valid, rule, p1, p2, tr, CB(optGeneralCallBack))
// A field that the row's own callback fills.
#define FUN(id, off, type, size, cli, valid, tr, cb) \
    ROW(id, off, type, size, ENV_ANY, cli, valid, ruleFunction, 0, 0, tr, CB(cb))
// An include or exclude statement: parm 1 the mode, parm 2 the function.
#define INEX(id, f, type, mode, func) \
    ROW(id, FLD(f), type, 0, ENV_ANY, C_ANY, V_IE, ruleIncludeExclude, mode, func, transformNone, CB(optGeneralCallBack))
// An option of the command-line client's commands or the programming
// interface's option string: never accepted from a file or option string.
#define CMD(id) \
    ROW(id, OPT_NO_FIELD, zqInt32Type, 0, ENV_ANY, C_ANY, V_CMD, ruleNone, 0, 0, transformNone, CB(optGeneralCallBack))
// An option of another operating system: accepted, no effect on this one.
#define OTHER(id) \
    ROW(id, OPT_NO_FIELD, zqInt32Type, 0, ENV_OTHER, C_ANY, V_ANY, ruleNone, 0, 0, transformNone, CB(optGeneralCallBack))

const optionTableEntry optionTable[] = {
    FUN(117, FLD(cryptKey), charType, SZ(cryptKey), C_ANY, V_SYSONLY, transformNone, optCryptKeyCallBack),   // CRYPTKEY
    STR(118, cryptVector,                      C_ANY, V_SYSONLY, ruleStringLength, 8, 8,  transformNoUpper),   // CRYPTVECTOR
    STR(119, keyRingPassword,                  C_ANY, V_SYSONLY, ruleStringLength, 1, 64, transformNoUpper),   // KEYRINGPASSWORD
    NUM(120, clearPswdChange,    zqBoolType,   C_ANY, V_SYSONLY, ruleToggle,      1, 0,    transformNone),   // CLEARPASSWORDCHANGE
    NUM(121, adminPromptNl,      zqInt32Type,  C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone),
    OTHER(122),                                                                    // AFSBACKUPMNTPNT
    STR(123, archiveServerName,                C_ANY, V_ANY,  ruleStringLength, 1, 64,  transformNone),
    FUN(124, FLD(automountList), DomainEntryPtrType, 0, C_ANY, V_SYS, transformNone, optMountPointCallBack),
    OTHER(130),                                                                    // BACKUPEVENTLOG
    OTHER(131),                                                                    // BACKUPREGISTRY
    STR(132, backupServerName,                 C_ANY, V_ANY,  ruleStringLength, 1, 64,  transformNone),
    STR(133, booksCmd,                         C_ANY, V_SU,   ruleQuotedStringLength, 1, 1279, transformNone),
    NUM(141, maxRetries,         zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      0, 4,    transformNone),
    NUM(142, checkThresholds,    zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      1, 9999, transformNone),
    STR(143, client_use,                       C_ANY, V_ANY,  ruleQuotedStringLength, 1, 1023, transformNone),
    NUM(144, commMethod,         zqInt32Type,  C_ANY, V_SYS,  ruleCommMethod,  0, 0,    transformNone),
    NUM(145, commRestartDuration, zqUint16Type, C_ANY, V_SYS, ruleMinMax,      0, 9999, transformNone),
    NUM(146, commRestartInterval, zqUint16Type, C_ANY, V_SYS, ruleMinMax,      0, 65535, transformNone),
    OTHER(147),                                                                    // COMPORT
    NUM(148, compressal,         zqBoolType,   C_ANY, V_USER, ruleToggle,      1, 0,    transformNone),
    NUM(149, compression,        zqBoolType,   C_ANY, V_SYS,  ruleToggle,      1, 0,    transformNone),
    NUM(150, confirmBtwDataVerb, zqUint16Type, C_ANY, V_SYS,  ruleIsDigit,     0, 0,    transformNone),
    NUM(151, comfirmFileSize,    zqInt32Type,  C_ANY, V_SYS,  ruleIsDigit,     0, 0,    transformFileSize),
    NUM(152, dCPICBufSize,       zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1, 31,   transformKilobyteToByte),
    STR(153, modeName,                         C_ANY, V_SYS,  ruleStringLength, 1, 8,   transformModeName),
    NUM(161, date_format,        zqInt32Type,  C_ANY, V_USER, ruleFormat,      0, 5,    transformDateFormat),
    STR(162, defaultServerName,                C_ANY, V_ANY,  ruleStringLength, 1, 64,  transformNone),
    OTHER(163),                                                                    // DFSBACKUPMNTPNT
    OTHER(164),                                                                    // DFSINCLEXCL
    OTHER(165),                                                                    // DIALMODE
    ROW(166, FLD(dirMC.mcName), charPtrType, 0, ENV_ANY, C_ANY, V_SYS, ruleNone, 0, 0, transformNone, CB(optGeneralCallBack)),
    FUN(167, FLD(domainList), DomainEntryPtrType, 0, C_ANY, V_SU, transformNone, optDomainCallBack),
    NUM(168, dotDirCheck,        zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone),
    STR(169, zqvcDefaultCommand,               C_ANY, V_ANY,  ruleQuotedStringLength, 1, 20, transformNone),
    OTHER(170),                                                                    // DTESPEED
    NUM(181, editor,             zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone),
    NUM(182, endTxnWait,         zqInt32Type,  C_ANY, V_USER, ruleToggle,      1, 0,    transformNone),
    STR(183, error_log,                        C_ANY, V_SYS,  ruleErrorLogName, 1, 1279, transformErrorLog),
    FUN(184, FLD(errorLogRetDays), zqUint16Type, 0, C_ANY, V_SYS, transformNone, optLogRetentionCallBack),
    STR(185, errorprog,                        C_ANY, V_ANY,  ruleAbsolutePath, 0, 127, transformNone),
    NUM(186, bEventLogging,      zqBoolType,   C_ANY, V_USER, ruleToggle,      1, 0,    transformNone),
    INEX(187, fileInExList, OptInclExclPtrType, 2, 1),                             // EXCLUDE
    INEX(188, fileInExList, OptInclExclPtrType, 2, 3),                             // EXCLUDE.BACKUP
    INEX(189, dirExList,    OptDirExclPtrType,  2, 1),                             // EXCLUDE.DIR
    INEX(190, fileInExList, OptInclExclPtrType, 2, 1),                             // EXCLUDE.FILE
    INEX(191, fileInExList, OptInclExclPtrType, 2, 3),                             // EXCLUDE.FILE.BACKUP
    INEX(192, fileInExList, OptInclExclPtrType, 2, 4),                             // EXCLUDE.FILE.SPACEMGMT
    INEX(193, fsExList,     OptDirExclPtrType,  2, 1),                             // EXCLUDE.FS
    INEX(194, fileInExList, OptInclExclPtrType, 2, 4),                             // EXCLUDE.SPACEMGMT
    OTHER(195),                                                                    // EVENTBACKUPDIR
    OTHER(196),                                                                    // EVENTRESTOREDIR
    FUN(201, FLD(fileSpaceList), DomainEntryPtrType, 0, C_ANY, V_SYS, transformNone, optMountPointCallBack),
    OTHER(202),                                                                    // FILTERFS
    NUM(203, followsym,          zqInt32Type,  C_ANY, V_USER, ruleToggle,      1, 2,    transformNone),
    FUN(204, FLD(FSTypes), charPtrType, OPT_FSTYPES_MAX, C_ANY, V_USER, transformNone, optFsTypeCallBack),
    NUM(205, archSymLinkAsFile,  zqInt32Type,  C_ANY, V_USER, ruleToggle,      1, 2,    transformNone),
    FUN(211, FLD(groups), charPtrType, 0, C_ANY, V_SYS, transformNone, optUserGroupCallBack),
    NUM(212, guiStatistics,      zqBoolType,   C_ANY, V_ANY,  ruleFileSysInfo, 0, 0,    transformNone),
    NUM(213, guiTreeViewAfterBackup, zqBoolType, C_ANY, V_ANY, ruleToggle,     1, 0,    transformNone),
    OTHER(221),                                                                    // ICSSNAME
    ROW(222, FLD(inclExcl), charPtrType, 0, ENV_ANY, C_ANY, V_SYS, ruleNone, 0, 0, transformNone, CB(optGeneralCallBack)),
    INEX(223, fileInExList, OptInclExclPtrType, 1, 1),                             // INCLUDE
    INEX(224, fileInExList, OptInclExclPtrType, 1, 1),                             // INCLUDE.FILE
    NUM(225, ipxBuffSize,        zqUint32Type, C_ANY, V_SYS,  ruleMinMax,      1, 16,   transformKilobyteToByte),
    STR(226, ipxServerAddress,                 C_ANY, V_SYS,  ruleIpxAddress,  20, 20,  transformNone),
    STR(227, ipxSocket,                        C_ANY, V_SYS,  ruleIpxSocket,   4, 4,    transformNone),
    NUM(231, kernelMessages,     zqBoolType,   C_HSM, V_ANY,  ruleToggle,      1, 0,    transformNone),
    NUM(241, lanAdapter,         zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      0, 1,    transformNone),
    FUN(242, FLD(language), charType, SZ(language), C_ANY, V_USER, transformNone, optLanguageCallBack),
    NUM(243, displayLogo,        zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone),
    ROW(244, FLD(useExtendedDataVerb), zqBoolType, 0, ENV_LARGEBUFFERS, C_ANY, V_SYS, ruleToggle, 1, 0, transformNone, CB(optGeneralCallBack)),
    FUN(251, FLD(machineName), charType, SZ(machineName), C_ANY, V_SU, transformNone, optMachineNameCallBack),
    STR(252, mailprog,                         C_ANY, V_SYS,  ruleAbsolutePath, 0, 127, transformNone),
    NUM(253, doSparseFile,       zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone),
    ROW(254, FLD(MatchAllChar), zqInt8Type, 0, ENV_OTHER, C_ANY, V_ANY, ruleFunction, 0, 0, transformNone, CB(optMatchCharCallBack)),
    ROW(255, FLD(MatchOneChar), zqInt8Type, 0, ENV_OTHER, C_ANY, V_ANY, ruleFunction, 0, 0, transformNone, CB(optMatchCharCallBack)),
    NUM(256, maxCmdRetries,      zqInt16Type,  C_ANY, V_SYS,  ruleMinMax,      0, 9999, transformNone),
    NUM(257, maxRecallDaemons,   zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      2, 99,   transformNone),
    NUM(258, maxReconcileProce,  zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      1, 99,   transformNone),
    NUM(259, maxThresholdProc,   zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      1, 99,   transformNone),
    NUM(260, migFileExpiration,  zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      0, 9999, transformNone),
    STR(261, migrateServerName,                C_ANY, V_ANY,  ruleStringLength, 1, 64,  transformNone),
    NUM(262, minRecallDaemons,   zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      1, 99,   transformNone),
    OTHER(263),                                                                    // MODEMTYPE
    NUM(264, slowIncr,           zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone),
    STR(271, pipeName,                         C_ANY, V_SYS,  ruleStringLength, 1, 63,  transformNoUpper),
    NUM(272, netbiosBufSize,     zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1, 31,   transformKilobyteToByte),
    STR(273, netbiosName,                      C_ANY, V_SYS,  ruleStringLength, 1, 16,  transformFullSpace),
    STR(274, serverbiosName,                   C_ANY, V_SYS,  ruleStringLength, 1, 16,  transformFullSpace),
    NUM(275, netbiosTimeout,     zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      0, 120,  transformNone),
    FUN(276, FLD(machineName), charType, SZ(machineName), C_ANY, V_SYS, transformNone, optMachineNameCallBack),
    NUM(277, number_format,      zqInt32Type,  C_ANY, V_USER, ruleFormat,      1, 6,    transformNumberFormat),
    OTHER(278),                                                                    // NWPWFILE
    FUN(279, OPT_NO_FIELD, zqInt32Type, 0, C_ANY, V_ANY, transformNone, optNWUserCallBack),
    OTHER(280),                                                                    // NWWAITONERROR
    OTHER(281),                                                                    // NWIGNORECOMPRESSBIT
    NUM(282, NFStimeout,         zqInt32Type,  C_ANY, V_ANY,  ruleMinimum,     0, 0,    transformNone),
    NUM(291, ShortOptForm,       zqInt32Type,  C_ANY, V_USER, ruleShortOptForm, 0, 0,   transformNone),
    STR(292, optFileName,                      C_ANY, V_SYS,  ruleOptFile,     1, 1279, transformNone),
    STR(301, partner_LU_name,                  C_ANY, V_SYS,  ruleStringLength, 1, 17,  transformNone),
    STR(302, curVerifier,                      C_ANY, V_ANY,  ruleStringLength, 1, 64,  transformNone),
    NUM(303, passwordAccess,     zqInt32Type,  C_ANY, V_ANY,  rulePasswordAccess, 0, 1, transformNone),
    STR(304, zq_pw,                            C_ANY, V_SYS,  ruleQuotedStringLength, 1, 1022, transformNone),
    OTHER(305),                                                                    // PHONENUMBER
    STR(306, postNScheduleCmd,                 C_ANY, V_SYS,  ruleQuotedStringLength, 0, 1279, transformScheduleCmd),
    STR(307, postScheduleCmd,                  C_ANY, V_SYS,  ruleQuotedStringLength, 0, 1279, transformScheduleCmd),
    STR(308, preNScheduleCmd,                  C_ANY, V_SYS,  ruleQuotedStringLength, 0, 1279, transformScheduleCmd),
    STR(309, preScheduleCmd,                   C_ANY, V_SYS,  ruleQuotedStringLength, 0, 1279, transformScheduleCmd),
    NUM(310, maxTimeSlice,       zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      0, 100,  transformNone),
    NUM(321, querySchedPeriod,   zqInt16Type,  C_ANY, V_SYS,  ruleMinMax,      1, 9999, transformNone),
    NUM(322, msgMode,            zqInt32Type,  C_ANY, V_USER, ruleNotNull,     0, 0,    transformQuietVerbose),
    NUM(331, reconcileInterval,  zqInt32Type,  C_HSM, V_ANY,  ruleMinMax,      0, 9999, transformNone),
    OTHER(332),                                                                    // REGBACKUPDIR
    OTHER(333),                                                                    // REGSAVEDIR
    NUM(334, replace,            zqInt32Type,  C_ANY, V_USER, ruleToggle,      2, 3,    transformReplace),
    ROW(335, FLD(restoreMigState), zqBoolType, 0, ENV_OTHER, C_ANY, V_ANY, ruleToggle, 1, 0, transformNone, CB(optGeneralCallBack)),
    NUM(336, retryPeriod,        zqInt16Type,  C_ANY, V_SYS,  ruleMinMax,      1, 9999, transformNone),
    OTHER(337),                                                                    // RUNASSERVICE
    NUM(341, schedCompleteAction, zqUint8Type, C_ANY, V_ANY,  ruleNotNull,     0, 0,    transformSchedCompleteAction),
    STR(342, schedLogName,                     C_ANY, V_SYS,  ruleQuotedStringLength, 1, 1279, transformNone),
    FUN(343, FLD(schedLogRetDays), zqUint16Type, 0, C_ANY, V_SYS, transformNone, optLogRetentionCallBack),
    NUM(344, schedMode,          zqInt32Type,  C_ANY, V_SYS,  ruleNotNull,     0, 0,    transformSchedMode),
    FUN(345, FLD(scheduledRuns), zqUint16Type, 0, C_ANY, V_SYS, transformNone, optSchedRunsCallBack),
    NUM(346, ScrollLines,        zqInt32Type,  C_ANY, V_ANY,  ruleMinMax,      1, 9999, transformNone),
    NUM(347, PromptOnScroll,     zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone),
    STR(348, serverName,                       C_ANY, V_USER, ruleStringLength, 1, 64,  transformNone),
    NUM(349, shmPortNum,         zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1000, 32767, transformNone),
    STR(350, servqueueName,                    C_ANY, V_SYS,  ruleStringLength, 1, 31,  transformNoUpper),
    OTHER(352),                                                                    // SLIPDESTADDRESS
    OTHER(353),                                                                    // SLIPHOSTADDRESS
    OTHER(354),                                                                    // SLIPINTERFACE
    NUM(355, slowIncr,           zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone),
    NUM(356, subdir,             zqInt32Type,  C_ANY, V_USER, ruleToggle,      1, 2,    transformNone),
    STR(357, sym_dest_name,                    C_ANY, V_SYS,  ruleStringLength, 1, 8,   transformNone),
    NUM(361, tapePrompt,         zqBoolType,   C_ANY, V_USER, ruleToggle,      1, 0,    transformNone),
    NUM(362, tcpBuffSize,        zqUint32Type, C_ANY, V_SYS,  ruleTcpBufferSize, 1, 512, transformNone),
    STR(363, tcpClientAddr,                    C_ANY, V_SYS,  ruleStringLength, 1, 64,  transformNoUpper),
    NUM(364, tcpClientPortNum,   zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1000, 32767, transformNone),
    NUM(365, tcpDebug,           zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone),
    ROW(366, FLD(tcpDelay), zqBoolType, 0, ENV_OTHER, C_ANY, V_ANY, ruleToggle, 1, 0, transformNone, CB(optGeneralCallBack)),
    NUM(367, tcpPortNum,         zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1000, 32767, transformNone),
    STR(368, tcpServerAddr,                    C_ANY, V_SYS,  ruleStringLength, 1, 64,  transformNoUpper),
    NUM(369, tcpWindowSize,      zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1, 2048, transformTcpWindowSize),
    FUN(370, OPT_NO_FIELD, zqInt32Type, 0, C_ANY, V_ANY, transformTestFlag,  optFlagCallBack),   // TESTFLAGS
    FUN(371, OPT_NO_FIELD, zqInt32Type, 0, C_ANY, V_ANY, transformTraceFlag, optFlagCallBack),   // TFLAGS
    NUM(372, time_format,        zqInt32Type,  C_ANY, V_USER, ruleFormat,      0, 4,    transformTimeFormat),
    STR(373, TP_name,                          C_ANY, V_SYS,  ruleStringLength, 1, 64,  transformNone),
    FUN(374, FLD(traceFileName), charType, SZ(traceFileName), C_ANY, V_USER, transformTraceFile, optFlagCallBack),
    FUN(375, OPT_NO_FIELD, zqInt32Type, 0, C_ANY, V_ANY, transformTraceFlag, optFlagCallBack),   // TRACEFLAGS
    NUM(376, maxTraceLength,     zqInt32Type,  C_ANY, V_USER, ruleDefMinMax,   10, 2097151, transformTraceFileLength),
    NUM(377, maxTxnByteLimit,    zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      300, 2097152, transformKilobyteToByte),
    ROW(381, FLD(useExtendedDataVerb), zqBoolType, 0, ENV_LARGEBUFFERS, C_ANY, V_SYS, ruleToggle, 1, 0, transformNone, CB(optGeneralCallBack)),
    FUN(382, FLD(users), charPtrType, 0, C_ANY, V_SYS, transformNone, optUserGroupCallBack),
    NUM(383, bUseUNCNames,       zqBoolType,   C_ANY, V_USER, ruleToggle,      1, 0,    transformNone),
    NUM(391, msgMode,            zqInt32Type,  C_ANY, V_USER, ruleNotNull,     4, 0,    transformQuietVerbose),
    OTHER(392),                                                                    // VIEWERBUFFSIZE
    FUN(393, FLD(fileSpaceList), DomainEntryPtrType, 0, C_ANY, V_ANY, transformNone, optMountPointCallBack),
    NUM(394, virutalRootUser,    zqBoolType,   C_ANY, V_ANY,  ruleToggle,      1, 0,    transformNone),
    FUN(395, FLD(machineName), charType, SZ(machineName), C_ANY, V_USER, transformNone, optMachineNameCallBack),
    CMD(401),                                                                      // ALL
    ROW(402, FLD(archMC.mcName), charPtrType, 0, ENV_ANY, C_ANY, V_CMD, ruleNone, 0, 0, transformNone, CB(optGeneralCallBack)),
    CMD(403), CMD(404), CMD(405), CMD(406), CMD(407), CMD(408),                   // DELETEFILES .. FROMDATE
    ROW(409, FLD(fromNode), charType, SZ(fromNode), ENV_ANY, C_ANY, V_CMD, ruleStringLength, 1, 64, transformNone, CB(optGeneralCallBack)),
    ROW(410, FLD(fromOwner), charType, SZ(fromOwner), ENV_ANY, C_ANY, V_CMD, ruleStringLength, 1, 64, transformNone, CB(optGeneralCallBack)),
    CMD(411), CMD(412), CMD(413), CMD(414), CMD(415), CMD(416),                   // FROMTIME .. NOPROMPT
    CMD(417), CMD(418), CMD(419), CMD(420), CMD(421), CMD(422),                   // NOTRACE .. PRESERVEPATH, 422
    CMD(423), CMD(424), CMD(425), CMD(426), CMD(427),                             // TODATE .. PITTIME
    OTHER(428),                                                                    // USEUNICODEFILENAMES
    OTHER(429),                                                                    // SKIPNTPERMISSIONS
    OTHER(430),                                                                    // SKIPNTSECURITYCRC
    NUM(431, minMigFileSize,     zqUint32Type, C_HSM, V_SYS,  ruleIsDigit,     0, 0,    transformNone),
    NUM(432, overlapRecall,      zqBoolType,   C_HSM, V_SYS,  ruleToggle,      1, 0,    transformNone),
    NUM(433, httpPort,           zqInt32Type,  C_ANY, V_SYS,  ruleMinMax,      1000, 32767, transformNone),
    NUM(434, httpsPort,          zqInt32Type,  C_ANY, V_SYS,  ruleDefMinMax,   1000, 32767, transformNone),
    ROW(435, FLD(revokeRemoteAccess), zqUint32Type, 0, ENV_ANY, CLIENT_DIAGENT, V_SU, ruleFunction, 0, 0, transformNone, CB(optRevokeAccessCallBack)),
    ROW(436, FLD(fastQueryBackup), zqInt32Type, 0, ENV_ANY, C_ANY, V_CMD, ruleToggle, 1, 2, transformNone, CB(optGeneralCallBack)),
    ROW(437, FLD(allowWildcardCh), zqInt32Type, 0, ENV_ANY, C_ANY, V_CMD, ruleToggle, 1, 2, transformNone, CB(optGeneralCallBack)),
    OTHER(438),                                                                    // ACTIVATEKEY
    ROW(439, FLD(e2aObjName), zqInt32Type, 0, ENV_ANY, C_ANY, V_CMD, ruleToggle, 1, 2, transformNone, CB(optGeneralCallBack)),
    ROW(440, FLD(bClusterNode), zqBoolType, 0, ENV_OTHER, C_ANY, V_ANY, ruleToggle, 1, 0, transformNone, CB(optGeneralCallBack)),
    ROW(999, OPT_NO_FIELD, zqInt32Type, 0, ENV_ANY, C_ANY, V_CMD, ruleLast, 0, 0, transformLast, nullptr),
};
const int optOptTableEntries = (int)(sizeof optionTable / sizeof optionTable[0]);

const optionTableEntry* optFindTableRow(int id)
{
    for (int i = 0; i < optOptTableEntries; i++)
        if ((int)optionTable[i].id == id) return &optionTable[i];
    return nullptr;
}

void* optFieldP(clientOptions* rec, const optionTableEntry* row)
{
    if (!rec || !row || row->offset == OPT_NO_FIELD) return nullptr;
    return (char*)rec + row->offset;
}
