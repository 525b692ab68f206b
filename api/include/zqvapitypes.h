/* Types and records of the zqv programming interface: the session handle,
 * dates, versions, the set-up record, session and option reports. */
#ifndef ZQVAPITYPES_H
#define ZQVAPITYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint32_t zqvHandle;

/* A 64-bit number as two halves. */
typedef struct {
    uint32_t hi;
    uint32_t lo;
} zqvUint64;

/* The library's own version (zqvQueryApiVersion). */
#define ZQV_API_VERSION 3
#define ZQV_API_RELEASE 1
#define ZQV_API_LEVEL   8

/* Field sizes, the terminating zero included. */
#define ZQV_PATH_LEN        1280
#define ZQV_NAME_LEN        65
#define ZQV_SERVER_TYPE_LEN 33
#define ZQV_NODE_TYPE_LEN   17
#define ZQV_POLICY_NAME_LEN 31
#define ZQV_ADDRESS_LEN     1024
#define ZQV_MAX_PASSWORD    64     /* characters */
#define ZQV_MAX_EVENT_TEXT  1024   /* characters of a zqvLogEvent text */
#define ZQV_RCMSG_LEN       1034   /* a message text, its identifier and the zero */
#define ZQV_DES_KEY_LEN     8
#define ZQV_MAX_CLEAR_TEXT  64
#define ZQV_CIPHER_LEN      64

/* Record versions the library knows. */
#define ZQV_ENVSETUP_VERSION  2
#define ZQV_SESSINFO_VERSION  2

/* Log types of ApiLogInfo. */
#define ZQV_LOG_SERVER 0   /* the server's activity log */
#define ZQV_LOG_LOCAL  1   /* the local error log */
#define ZQV_LOG_BOTH   2   /* any other value: both */

typedef struct {
    uint16_t year;
    uint8_t  month;
    uint8_t  day;
    uint8_t  hour;
    uint8_t  minute;
    uint8_t  second;
} ZqvDate;

/* Shared with the open backup services header, so that a program may
 * include both. */
#ifndef ZQV_API_VERSION_RECORD
#define ZQV_API_VERSION_RECORD
typedef struct {
    uint16_t version;
    uint16_t release;
    uint16_t level;
} ApiVersionRecord;
#endif

/* zqvSetUp: an empty string leaves the setting to the environment. */
typedef struct {
    uint16_t version;                    /* 1, or 2 to read errorLogName */
    char     installDir[ZQV_PATH_LEN];
    char     configFile[ZQV_PATH_LEN];
    char     errorLogDir[ZQV_PATH_LEN];
    char**   argv;                       /* may be null */
    char     errorLogName[ZQV_PATH_LEN];
} ApiEnvSetUp;

typedef struct {
    uint16_t version;                          /* set by the caller: 1 or 2 */
    char     serverHost[ZQV_NAME_LEN];
    uint16_t serverPort;
    ZqvDate  serverDate;
    char     serverType[ZQV_SERVER_TYPE_LEN];
    uint16_t serverVer;
    uint16_t serverRel;
    uint16_t serverLev;
    uint16_t serverSubLev;
    char     nodeType[ZQV_NODE_TYPE_LEN];
    char     fsDelim;
    char     hlDelim;
    uint8_t  compression;                      /* 1 yes, 3 the client decides, other no */
    uint8_t  archDel;                          /* the node may delete archive copies */
    uint8_t  backDel;                          /* the node may delete backups */
    uint32_t reserved;                         /* left as the caller set it */
    uint16_t maxObjPerTxn;
    char     node[ZQV_NAME_LEN];
    char     owner[ZQV_NAME_LEN];
    char     confFile[ZQV_PATH_LEN];
    uint8_t  zero;
    char     domainName[ZQV_POLICY_NAME_LEN];
    char     policySetName[ZQV_POLICY_NAME_LEN];
    ZqvDate  polActDate;
    char     dfltMCName[ZQV_POLICY_NAME_LEN];
    uint16_t gpBackRetn;
    uint16_t gpArchRetn;
    char     serverName[ZQV_NAME_LEN];         /* version 2 only */
} ApiSessionInfo;

typedef struct {
    char     installDir[ZQV_PATH_LEN];
    char     configFile[ZQV_PATH_LEN];
    char     serverName[ZQV_NAME_LEN];
    uint16_t commMethod;                       /* 1 TCP/IP */
    char     serverAddress[ZQV_ADDRESS_LEN];
    char     nodeName[ZQV_NAME_LEN];
    int32_t  compression;
    int32_t  compressAlways;
    int32_t  passwordAccess;                   /* 1 GENERATE, 0 PROMPT */
} ApiOptionRecord;

typedef struct {
    const char* message;                       /* at most ZQV_MAX_EVENT_TEXT characters */
    uint32_t    logType;                       /* ZQV_LOG_* */
} ApiLogInfo;

/* File spaces: zqvRegisterFS, zqvUpdateFS, zqvDeleteFS. */
#define ZQV_FS_INFO_MAX_REG   480
#define ZQV_FS_INFO_MAX_UPD   500
#define ZQV_FSDATA_VERSION    1

/* Update actions of zqvUpdateFS (any of them). */
#define ZQV_FSUPD_TYPE        0x02
#define ZQV_FSUPD_INFO        0x04   /* the information is replaced */
#define ZQV_FSUPD_OCCUPANCY   0x08
#define ZQV_FSUPD_CAPACITY    0x10
#define ZQV_FSUPD_BACKSTART   0x20
#define ZQV_FSUPD_BACKCOMPLETE 0x40

/* Repositories of zqvDeleteFS. */
#define ZQV_REPOS_ALL     1
#define ZQV_REPOS_ARCHIVE 10
#define ZQV_REPOS_BACKUP  11

typedef struct {
    uint16_t    version;                    /* ZQV_FSDATA_VERSION */
    const char* fsName;                     /* begins with "/" */
    const char* fsType;                     /* the application's type */
    zqvUint64   occupancy;
    zqvUint64   capacity;
    uint16_t    fsInfoLength;               /* at most ZQV_FS_INFO_MAX_REG */
    char        fsInfo[ZQV_FS_INFO_MAX_REG];
} ApiRegFSData;

typedef struct {
    uint16_t    version;                    /* ZQV_FSDATA_VERSION */
    const char* fsType;
    zqvUint64   occupancy;
    zqvUint64   capacity;
    uint16_t    fsInfoLength;               /* at most ZQV_FS_INFO_MAX_UPD */
    char        fsInfo[ZQV_FS_INFO_MAX_UPD];
} ApiUpdFSData;

/* A caller's buffer: what it holds (send) or can take (get, query). */
#define ZQV_DATABLK_VERSION 1
typedef struct {
    uint16_t version;                       /* ZQV_DATABLK_VERSION */
    uint32_t bufferLen;
    uint32_t numBytes;                      /* set by the library */
    char*    bufferPtr;
} DataBlk;

/* Query types of zqvBeginQuery. */
#define ZQV_QUERY_ARCHIVE       0
#define ZQV_QUERY_BACKUP        1
#define ZQV_QUERY_ACTIVE_BACKUP 2
#define ZQV_QUERY_FS            3
#define ZQV_QUERY_MC            4

#define ZQV_FS_NAME_LEN        1025
#define ZQV_FS_TYPE_LEN        33
#define ZQV_FSQUERY_VERSION    1
#define ZQV_FSREPLY_VERSION    2      /* the newest reply record; 1 lacks the dates */

typedef struct {
    uint16_t    version;                    /* ZQV_FSQUERY_VERSION */
    const char* fsName;                     /* a pattern ("*" and "?") */
} ApiFSQueryDesc;

/* One file space of a query; version 1 ends with fsInfo. */
typedef struct {
    uint16_t  version;                      /* set by the caller: 1 or 2 */
    char      fsName[ZQV_FS_NAME_LEN];
    char      fsType[ZQV_FS_TYPE_LEN];
    zqvUint64 occupancy;
    zqvUint64 capacity;
    uint16_t  fsInfoLength;
    char      fsInfo[ZQV_FS_INFO_MAX_UPD];
    ZqvDate   backStartDate;                /* version 2 only */
    ZqvDate   backCompleteDate;             /* version 2 only */
} ApiFSReply;

/* Object names: fs, hl and ll joined as they stand make the full name. */
#define ZQV_HL_LEN 1025
#define ZQV_LL_LEN 257
#define ZQV_OBJ_FILE      1
#define ZQV_OBJ_DIRECTORY 2
#define ZQV_OBJ_ANY       0xFF   /* query descriptors only */
typedef struct {
    char    fs[ZQV_FS_NAME_LEN];
    char    hl[ZQV_HL_LEN];
    char    ll[ZQV_LL_LEN];
    uint8_t objType;
} ApiObjectName;

/* Send types of zqvBindMC and zqvSendObj. */
#define ZQV_SEND_BACKUP           0
#define ZQV_SEND_ARCHIVE          1
#define ZQV_SEND_BACKUP_MOUNTWAIT 2
#define ZQV_SEND_ARCHIVE_MOUNTWAIT 3

#define ZQV_MC_NAME_LEN   31
#define ZQV_MC_DESCR_LEN  257
#define ZQV_MCBINDKEY_VERSION 1
#define ZQV_MCQUERY_VERSION   1
#define ZQV_MCREPLY_VERSION   1

/* What zqvBindMC bound. */
typedef struct {
    uint16_t version;                       /* ZQV_MCBINDKEY_VERSION */
    char     mcName[ZQV_MC_NAME_LEN];
    int32_t  backupCgExists;
    int32_t  archiveCgExists;
    char     backupCgName[ZQV_MC_NAME_LEN];
    char     archiveCgName[ZQV_MC_NAME_LEN];
} ApiMCBindKey;

typedef struct {
    uint16_t    version;                    /* ZQV_MCQUERY_VERSION */
    const char* mcName;                     /* empty: every class */
    int32_t     mcDetail;                   /* 1: ApiMCDetailReply records */
} ApiMCQueryDesc;

typedef struct {
    uint16_t version;                       /* set by the caller: 1 */
    char     mcName[ZQV_MC_NAME_LEN];
    char     mcDescription[ZQV_MC_DESCR_LEN];
} ApiMCReply;

typedef struct {
    uint16_t version;                       /* set by the caller: 1 */
    char     mcName[ZQV_MC_NAME_LEN];
    char     mcDescription[ZQV_MC_DESCR_LEN];
    char     archCgName[ZQV_MC_NAME_LEN];
    uint16_t archCopyFrequency;
    uint16_t archRetainVersions;
    uint8_t  archCopySerial;
    uint8_t  archCopyMode;
    char     archDestName[ZQV_MC_NAME_LEN];
    char     backCgName[ZQV_MC_NAME_LEN];
    uint16_t backCopyFrequency;
    uint16_t backVerDataExists;
    uint16_t backVerDataDeleted;
    uint16_t backRetainExtraVers;
    uint16_t backRetainOnlyVers;
    uint8_t  backCopySerial;
    uint8_t  backCopyMode;
    char     backDestName[ZQV_MC_NAME_LEN];
} ApiMCDetailReply;

/* An object's attributes for zqvSendObj. */
#define ZQV_OBJATTR_VERSION 2          /* 1 lacks mcNameP */
#define ZQV_OWNER_LEN       65
#define ZQV_OBJINFO_MAX     255
#define ZQV_DESCR_MAX       255
typedef struct {
    uint16_t    version;                    /* 1 or 2 */
    char        owner[ZQV_OWNER_LEN];       /* empty: the session's owner is filled in */
    zqvUint64   sizeEst;                    /* the data's size in bytes (0: no data) */
    int32_t     objCompressed;              /* 1: the data is compressed already */
    uint16_t    objInfoLen;                 /* at most ZQV_OBJINFO_MAX */
    const char* objInfo;
    const char* mcNameP;                    /* version 2: a class in place of the bound one */
} ApiObjectAttributes;

/* The sendBuff of the archive send types. */
#define ZQV_ARCHSEND_VERSION 1
typedef struct {
    uint16_t    version;                    /* ZQV_ARCHSEND_VERSION */
    const char* descr;                      /* at most ZQV_DESCR_MAX characters; null: empty */
} ApiArchiveSendBuffer;

/* Votes of zqvEndTxn. */
#define ZQV_VOTE_COMMIT 1
#define ZQV_VOTE_ABORT  2

/* The size of a version-1 file-space reply record. */
#define ZQV_FSREPLY_V1_SIZE (offsetof(ApiFSReply, fsInfo) + ZQV_FS_INFO_MAX_UPD)

/* Access rules: zqvSetAccess, zqvQueryAccess, zqvDeleteAccess. */
#define ZQV_ACCESS_BACKUP  0
#define ZQV_ACCESS_ARCHIVE 1
typedef struct {
    uint16_t      version;                  /* not set by the library */
    char          node[ZQV_NAME_LEN];       /* the node given access */
    char          owner[ZQV_OWNER_LEN];
    ApiObjectName objName;                  /* fs "", hl "*", ll "": every object */
    uint32_t      accessType;               /* ZQV_ACCESS_* */
    uint32_t      ruleNumber;               /* what zqvDeleteAccess takes */
} ApiAccessRule;

/* Object queries (ZQV_QUERY_ARCHIVE, _BACKUP, _ACTIVE_BACKUP). */
#define ZQV_ARCHQUERY_VERSION   1
#define ZQV_BACKQUERY_VERSION   2      /* 1 lacks pitDate */
#define ZQV_ABACKQUERY_VERSION  1
#define ZQV_ARCHREPLY_VERSION   2      /* 1 ends with objInfo */
#define ZQV_BACKREPLY_VERSION   2      /* 1 ends with objInfo */
#define ZQV_ABACKREPLY_VERSION  1
#define ZQV_STATE_ACTIVE        1
#define ZQV_STATE_INACTIVE      2
#define ZQV_STATE_ANY           0xFF
#define ZQV_DESCR_LEN           256
#define ZQV_OBJINFO_LEN         256
#define ZQV_RESTORE_ORDER_WORDS 5

/* Date bounds: a lower bound of year 0 and an upper bound of year 65535
 * are open. */
typedef struct {
    uint16_t             version;           /* ZQV_ARCHQUERY_VERSION */
    const ApiObjectName* objName;           /* may hold "*" and "?" */
    const char*          owner;             /* empty or null: the session's */
    ZqvDate              insDateLowerBound;
    ZqvDate              insDateUpperBound;
    ZqvDate              expDateLowerBound;
    ZqvDate              expDateUpperBound;
    const char*          descr;             /* a pattern; null or empty: "*" */
} ApiArchiveQueryDesc;

typedef struct {
    uint16_t             version;           /* 1 or 2 */
    const ApiObjectName* objName;
    const char*          owner;
    uint8_t              objState;          /* ZQV_STATE_* */
    ZqvDate              pitDate;           /* version 2: year 0 none */
} ApiBackupQueryDesc;

typedef struct {
    uint16_t             version;           /* ZQV_ABACKQUERY_VERSION */
    const ApiObjectName* objName;           /* only fs and objType count */
} ApiActiveBackupQueryDesc;

typedef struct {
    uint16_t      version;                  /* set by the caller: 1 or 2 */
    ApiObjectName objName;
    uint32_t      copyGroup;
    char          mcName[ZQV_MC_NAME_LEN];
    char          owner[ZQV_OWNER_LEN];
    zqvUint64     objId;
    zqvUint64     restoreOrder;             /* version 1: the low 64 bits */
    uint8_t       mediaClass;
    ZqvDate       insDate;
    ZqvDate       expDate;
    char          descr[ZQV_DESCR_LEN];
    uint16_t      objInfoLen;
    char          objInfo[ZQV_OBJINFO_LEN];
    uint32_t      restoreOrderExt[ZQV_RESTORE_ORDER_WORDS];   /* version 2, most significant first */
    zqvUint64     sizeEstimate;             /* version 2 */
} ApiArchiveReply;

typedef struct {
    uint16_t      version;                  /* set by the caller: 1 or 2 */
    ApiObjectName objName;
    uint32_t      copyGroup;
    char          mcName[ZQV_MC_NAME_LEN];
    char          owner[ZQV_OWNER_LEN];
    zqvUint64     objId;
    zqvUint64     restoreOrder;             /* version 1: the low 64 bits */
    uint8_t       mediaClass;
    uint8_t       objState;                 /* 1 active, 2 inactive */
    ZqvDate       insDate;
    ZqvDate       expDate;
    uint16_t      objInfoLen;
    char          objInfo[ZQV_OBJINFO_LEN];
    uint32_t      restoreOrderExt[ZQV_RESTORE_ORDER_WORDS];   /* version 2 */
    zqvUint64     sizeEstimate;             /* version 2 */
} ApiBackupReply;

typedef struct {
    uint16_t      version;                  /* set by the caller: 1 */
    ApiObjectName objName;
    uint32_t      copyGroup;
    char          mcName[ZQV_MC_NAME_LEN];
    char          owner[ZQV_OWNER_LEN];
    ZqvDate       insDate;
    uint16_t      objInfoLen;
    char          objInfo[ZQV_OBJINFO_LEN];
} ApiActiveBackupReply;

#define ZQV_ARCHREPLY_V1_SIZE offsetof(ApiArchiveReply, restoreOrderExt)
#define ZQV_BACKREPLY_V1_SIZE offsetof(ApiBackupReply, restoreOrderExt)

/* The objects of a get sequence (zqvBeginGetData), named by the ids of
 * their query replies and asked for in the order the server sends them. */
#define ZQV_GETLIST_VERSION   2
#define ZQV_GETLIST_PARTIAL   3        /* with partObj: a part of each object */
#define ZQV_GET_MAX_IDS       4080
#define ZQV_GET_MAX_PARTIAL   1300
typedef struct {
    uint32_t  reserved;                 /* not read */
    zqvUint64 offset;                   /* of the object's own bytes */
    zqvUint64 length;                   /* offset and length 0: the whole object */
} ApiPartialObjData;

typedef struct {
    uint16_t           version;         /* 1, 2 or ZQV_GETLIST_PARTIAL */
    uint32_t           numObjId;
    zqvUint64*         objId;
    ApiPartialObjData* partObj;         /* version 3: numObjId entries */
} zqvGetList;

/* zqvGetObj positions on an object of zqvGetList::objId; getType of
 * zqvBeginGetData: */
#define ZQV_GET_BACKUP  0
#define ZQV_GET_ARCHIVE 1               /* any other value too */

/* zqvDeleteObj: an archived object by its id, or the active backup of a
 * name deactivated (copyGroup of its backup query reply). */
#define ZQV_DELETE_ARCHIVE 0
#define ZQV_DELETE_BACKUP  1
#define ZQV_DELINFO_VERSION 1
typedef struct {
    uint16_t  version;                  /* ZQV_DELINFO_VERSION */
    zqvUint64 objId;
} ApiDelArchive;
typedef struct {
    uint16_t             version;       /* ZQV_DELINFO_VERSION */
    const ApiObjectName* objName;
    uint32_t             copyGroup;
} ApiDelBackup;
typedef union {
    ApiDelArchive archive;
    ApiDelBackup  backup;
} ApiDeleteInfo;

/* Update actions of zqvUpdateObj. */
#define ZQV_UPDATE_OWNER   0x1
#define ZQV_UPDATE_OBJINFO 0x2
#define ZQV_UPDATE_DESCR   0x4          /* archives only */

#endif
