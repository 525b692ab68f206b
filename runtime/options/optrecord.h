// The record of every option value (clientOptions), the client program
// types, and the way to the process's record. Each row of the option table
// names the offset, type and size of its field here.
#pragma once
#include <cstdint>

// Client program type; selects which options apply.
enum cliType_t : int {
    ctCLBackup = 0, ctCLAdmin = 1, ctGUIBackup = 2, ctGUIAdmin = 3, ctGUISched = 4,
    ctCLAPI = 5, ctCLSpaceMGT = 6, ctDICAD = 7, ctDIAGENT = 8,
};

// Field widths, including the terminating zero.
constexpr int OPT_PATH_LEN      = 1024;   // language, client_use, traceFileName
constexpr int OPT_LONGPATH_LEN  = 1280;   // error_log, optFileName, schedule commands
constexpr int OPT_DIR_LEN       = 1023;   // zq_dir, zq_log, zq_pw, zq_config
constexpr int OPT_NAME_LEN      = 65;     // node, server and address names, verifier
constexpr int OPT_REPOS_LEN     = 26;     // msgRepositoryName
constexpr int OPT_PROG_LEN      = 128;    // mailprog, errorprog
constexpr int OPT_FSTYPES_MAX   = 3;
constexpr int OPT_CRYPTKEY_LEN  = 17;     // CRYPTKEY: 16 hexadecimal digits, one DES key
constexpr int OPT_CRYPTIV_LEN   = 9;      // CRYPTVECTOR: 8 characters, one DES block
constexpr int OPT_KEYRINGPW_LEN = 65;     // KEYRINGPASSWORD: 1 to 64 characters

struct OptInclExcl;       // include-exclude entry
struct OptDirExcl;        // directory and file-space exclude entry
struct DomainEntry;       // DOMAIN, FILESPACE, VIRTUALMOUNTPOINT and AUTOMOUNT entry
struct FSnameEntry;       // file-space name entry (not filled on this platform)
struct OptionErrorNode;   // chained option error
struct pmMgmtClass;       // management class of the policy set
struct optionObject;

// A management-class name with the class it resolved to.
struct optMgmtClassPair {
    char*        mcName;
    pmMgmtClass* mcP;
};

struct clientOptions {
    int32_t  commMethod;
    int32_t  compression;
    int32_t  compressal;
    int32_t  lanAdapter;
    char     msgRepositoryName[OPT_REPOS_LEN];
    char     language[OPT_PATH_LEN];
    char     error_log[OPT_LONGPATH_LEN];
    char     zq_dir[OPT_DIR_LEN];
    char     zq_log[OPT_DIR_LEN];
    char     zq_pw[OPT_DIR_LEN];
    char     machineName[OPT_NAME_LEN];
    int32_t  msgMode;
    char     pipeName[64];
    char     netbiosName[17];
    char     serverbiosName[17];
    int32_t  netbiosBufSize;
    int32_t  netbiosTimeout;
    int32_t  passwordAccess;
    char     servqueueName[32];
    int32_t  replace;
    char     serverName[OPT_NAME_LEN];
    char     defaultServerName[OPT_NAME_LEN];
    char     backupServerName[OPT_NAME_LEN];
    char     archiveServerName[OPT_NAME_LEN];
    char     migrateServerName[OPT_NAME_LEN];
    int32_t  followsym;
    int32_t  archSymLinkAsFile;
    int32_t  subdir;
    int32_t  tcpPortNum;
    int32_t  shmPortNum;
    char     tcpServerAddr[OPT_NAME_LEN];
    int32_t  tcpWindowSize;
    uint32_t tcpBuffSize;
    int32_t  tcpDebug;
    int32_t  tcpDelay;
    char     ipxSocket[4];
    char     ipxServerAddress[20];
    uint8_t  ipxServerNet[4];
    uint8_t  ipxServerNode[6];
    uint8_t  ipxServerSock[2];
    uint32_t ipxBuffSize;
    OptInclExcl* fileInExList;
    FSnameEntry* fsnameList;
    DomainEntry* domainList;
    char     client_use[OPT_PATH_LEN];
    int32_t  endTxnWait;
    int32_t  maxTxnByteLimit;
    int32_t  comfirmFileSize;
    uint16_t confirmBtwDataVerb;
    int32_t  maxRetries;
    char     traceFileName[OPT_PATH_LEN];
    int32_t  maxTraceLength;
    int32_t  slowIncr;
    int32_t  doSparseFile;
    int32_t  displayLogo;
    int32_t  guiStatistics;
    int32_t  guiTreeViewAfterBackup;
    OptDirExcl* dirExList;
    OptDirExcl* fsExList;
    char     zqvcDefaultCommand[21];
    DomainEntry* fileSpaceList;
    DomainEntry* automountList;
    char*    groups;
    char*    users;
    char     mailprog[OPT_PROG_LEN];
    char     errorprog[OPT_PROG_LEN];
    char*    inclExcl;
    int32_t  virtualMachine;
    int32_t  virutalRootUser;
    int32_t  dotDirCheck;
    char     MatchAllChar;
    char     MatchOneChar;
    int32_t  tapePrompt;
    uint8_t  schedCompleteAction;
    char     curVerifier[OPT_NAME_LEN];       // PASSWORD: never shown, traced or logged
    char     sym_dest_name[9];
    char     partner_LU_name[18];
    char     TP_name[65];
    char     modeName[9];
    int32_t  dCPICBufSize;
    int32_t  tcpOverSLIP;
    uint16_t scheduledRuns;
    uint16_t schedLogRetDays;
    int32_t  schedLogDisposition;
    uint16_t errorLogRetDays;
    int32_t  errorLogDisposition;
    char     zq_config[OPT_DIR_LEN];
    char     optFileName[OPT_LONGPATH_LEN];
    OptionErrorNode* errorList;
    int32_t  ViewerBufferSize;
    int32_t  allLocal;
    int32_t  allLofs;
    int32_t  date_format;
    int32_t  time_format;
    int32_t  number_format;
    int32_t  editor;
    int16_t  maxCmdRetries;
    int16_t  retryPeriod;
    int16_t  querySchedPeriod;
    char     schedLogName[OPT_LONGPATH_LEN];
    int32_t  schedMode;
    int32_t  tcpClientPortNum;
    char     tcpClientAddr[OPT_NAME_LEN];
    char     preScheduleCmd[OPT_LONGPATH_LEN];
    char     preNScheduleCmd[OPT_LONGPATH_LEN];
    char     postScheduleCmd[OPT_LONGPATH_LEN];
    char     postNScheduleCmd[OPT_LONGPATH_LEN];
    int32_t  waitforPreCmd;
    int32_t  waitforPostCmd;
    int32_t  blockCmd;
    char*    S_preScheduleCmd;
    char*    S_postScheduleCmd;
    int32_t  S_waitforPreCmd;
    int32_t  S_waitforPostCmd;
    int32_t  S_PreCmd;
    int32_t  S_PostCmd;
    char     booksCmd[OPT_LONGPATH_LEN];
    optMgmtClassPair archMC;
    optMgmtClassPair dirMC;
    optMgmtClassPair dirArchMC;
    int32_t  PromptOnScroll;
    int32_t  ScrollLines;
    int32_t  filterFS;
    char*    FSTypes[OPT_FSTYPES_MAX];
    int32_t  ShortOptForm;
    int32_t  checkThresholds;
    int32_t  reconcileInterval;
    int32_t  maxThresholdProc;
    int32_t  maxReconcileProce;
    int32_t  minRecallDaemons;
    int32_t  maxRecallDaemons;
    int32_t  migFileExpiration;
    int32_t  mfsDevFd;
    int32_t  mfsDataSize;
    int32_t  migfsck;
    int32_t  kernelMessages;
    int32_t  restoreMigState;
    int32_t  overlapRecall;
    uint32_t minMigFileSize;
    int32_t  maxTimeSlice;
    int32_t  bEventLogging;
    int32_t  bUseUNCNames;
    int32_t  bClusterNode;
    uint16_t commRestartDuration;
    uint16_t commRestartInterval;
    int32_t  NFStimeout;
    int32_t  useExtendedDataVerb;
    int32_t  LargeCommBufSize;
    int32_t  recalldSlave;
    int32_t  stubNotify;
    int32_t  adminPromptNl;
    char     fromNode[OPT_NAME_LEN];
    char     fromOwner[OPT_NAME_LEN];
    int32_t  fastQueryBackup;
    int32_t  allowWildcardCh;
    int32_t  e2aObjName;
    optionObject* owner;
    int32_t  httpPort;
    int32_t  httpsPort;
    uint32_t revokeRemoteAccess;
    int32_t  clearPswdChange;   // CLEARPASSWORDCHANGE: a password change may go to a server without a session key
    // Secrets of the system options file; empty means the built-in value.
    // Never shown, traced or logged, and wiped when the record is freed.
    char     cryptKey[OPT_CRYPTKEY_LEN];          // CRYPTKEY
    char     cryptVector[OPT_CRYPTIV_LEN];        // CRYPTVECTOR
    char     keyRingPassword[OPT_KEYRINGPW_LEN];  // KEYRINGPASSWORD
};

// The process's option object, and its record (null before one exists).
extern optionObject* optionObjectP;
optionObject*  optGetThreadOptionObjectP();
clientOptions* optGetThreadOptionP();
