/* Types, records and return codes of the X/Open Backup Services layer
 * (libOpenBsa). Every character field holds its terminating zero. */
#ifndef ZQVBSATYPES_H
#define ZQVBSATYPES_H

#include <stdint.h>
#include <time.h>

/* The session handle (1 while a session is open). */
typedef uint32_t BSAHandle;

/* A 64-bit number as two halves. */
typedef struct {
    uint32_t hi;
    uint32_t lo;
} BSAUInt64;

/* Shared with the programming interface's header, so that a program may
 * include both. */
#ifndef ZQV_API_VERSION_RECORD
#define ZQV_API_VERSION_RECORD
typedef struct {
    uint16_t version;
    uint16_t release;
    uint16_t level;
} ApiVersionRecord;
#endif

#define BSA_API_VERSION 3
#define BSA_API_RELEASE 1
#define BSA_API_LEVEL   8

/* Field sizes; the limits in characters are one less. */
#define BSA_MAX_OWNER        65     /* 64 characters */
#define BSA_MAX_TOKEN        64     /* characters of a security token */
#define BSA_MAX_OSNAME       1025   /* object space name: 1024 characters */
#define BSA_MAX_PATHNAME     1025   /* path name: 1024 characters */
#define BSA_MAX_LG_NAME      31     /* lifecycle group (management class) */
#define BSA_MAX_CG_NAME      31     /* copy group */
#define BSA_MAX_RESOURCE     32     /* resource type */
#define BSA_MAX_DESC         256    /* at most 100 characters are kept */
#define BSA_MAX_OBJINFO      512    /* at most 100 characters are kept */
#define BSA_KEPT_DESC        100
#define BSA_KEPT_OBJINFO     100
#define BSA_ENV_STRING_LEN   80     /* room for each string of BSAGetEnvironment */

/* Copy types. */
#define BSA_COPY_ARCHIVE 2
#define BSA_COPY_BACKUP  3

/* Object types: 2 and 4 a file, 3 a directory, 1 any (queries only). */
#define BSA_OBJ_ANY       1
#define BSA_OBJ_FILE      2
#define BSA_OBJ_DIRECTORY 3
#define BSA_OBJ_OTHER     4

/* Object status: 1 any (queries only), 2 active, 3 inactive. */
#define BSA_STATUS_ANY      1
#define BSA_STATUS_ACTIVE   2
#define BSA_STATUS_INACTIVE 3

/* Votes of BSAEndTxn. */
#define BSA_VOTE_COMMIT 1
#define BSA_VOTE_ABORT  2

/* Return codes. */
#define BSA_RC_OK                 0
#define BSA_RC_NAME_NOT_USABLE    2    /* a wildcard in the name, or no active backup of it */
#define BSA_RC_SERVER_ERROR       3
#define BSA_RC_ACCESS_FAILURE     4    /* sign-on or authentication refused */
#define BSA_RC_BAD_CALL_SEQUENCE  5    /* also: a call this layer does not offer */
#define BSA_RC_BAD_HANDLE         6
#define BSA_RC_BUFFER_TOO_SMALL   7
#define BSA_RC_DESC_TOO_LONG      8
#define BSA_RC_OBJSPACE_TOO_LONG  9
#define BSA_RC_PASSWORD_TOO_LONG  10
#define BSA_RC_BAD_VOTE           11
#define BSA_RC_BAD_OPTION         12
#define BSA_RC_MORE_DATA          14   /* more data or more objects follow */
#define BSA_RC_NO_NEW_TOKEN       16
#define BSA_RC_NO_MATCH           17
#define BSA_RC_NO_MORE_DATA       18
#define BSA_RC_NO_RESOURCES       19   /* server or memory resources exhausted */
#define BSA_RC_NULL_DATABLOCK     20
#define BSA_RC_NULL_OBJNAME       21
#define BSA_RC_NULL_ARGUMENT      22
#define BSA_RC_PATH_PART_TOO_LONG 24
#define BSA_RC_DELETE_LIST_FAILED 26
#define BSA_RC_OBJINFO_TOO_LONG   27
#define BSA_RC_NAME_TOO_LONG      28   /* object space or path name */
#define BSA_RC_NO_OLD_TOKEN       30
#define BSA_RC_TOKEN_EXPIRED      31
#define BSA_RC_TXN_ABORTED        32
#define BSA_RC_QUOTE_UNBALANCED   33
#define BSA_RC_UNTRANSLATED       96   /* the interface's text is in the error log */
#define BSA_RC_OWNER_MISMATCH     97   /* not the session's node */
#define BSA_RC_BAD_COPY_TYPE      98
#define BSA_RC_BAD_OBJECT_TYPE    99
#define BSA_RC_BAD_STATUS         100
#define BSA_RC_OWNER_TOO_LONG     102
#define BSA_RC_TOKEN_TOO_LONG     103
#define BSA_RC_OWNER_REFUSED      104  /* the session took no node or owner */

typedef struct {
    char bsaObjectOwner[BSA_MAX_OWNER];    /* the system-wide owner: the node */
    char appObjectOwner[BSA_MAX_OWNER];    /* the application's owner */
} BSAObjectOwner;

typedef struct {
    char objectSpaceName[BSA_MAX_OSNAME];  /* the file space, "/..." */
    char pathName[BSA_MAX_PATHNAME];       /* "/dir/.../name" */
} BsaObjectName;

/* An object as BSACreateObject takes it and the queries return it. */
typedef struct {
    uint32_t       version;                      /* 1 */
    BSAObjectOwner owner;
    char           objectSpaceName[BSA_MAX_OSNAME];
    char           pathName[BSA_MAX_PATHNAME];
    struct tm      createTime;                   /* the server's insert date (queries) */
    uint32_t       copyType;                     /* BSA_COPY_* */
    BSAUInt64      copyId;                       /* the server's object id */
    uint32_t       restoreOrder[2];
    char           lgName[BSA_MAX_LG_NAME];      /* empty: the bound class */
    char           cgName[BSA_MAX_CG_NAME];
    BSAUInt64      size;
    char           resourceType[BSA_MAX_RESOURCE];
    uint32_t       objectType;                   /* BSA_OBJ_* */
    uint32_t       status;                       /* BSA_STATUS_* */
    uint32_t       encodingList;                 /* not used */
    char           desc[BSA_MAX_DESC];
    char           objectInfo[BSA_MAX_OBJINFO];
} ObjectDescriptor;

/* What BSAQueryObject looks for. */
typedef struct {
    BSAObjectOwner owner;
    char           objectSpaceName[BSA_MAX_OSNAME];
    char           pathName[BSA_MAX_PATHNAME];   /* "/" and "*" alone: every object of the space */
    struct tm      createTimeLowerBound;         /* archives: tm_year 0 is open */
    struct tm      createTimeUpperBound;         /* archives: tm_year 0xFFFF is open */
    struct tm      expireTimeLowerBound;         /* the same */
    struct tm      expireTimeUpperBound;
    uint32_t       copyType;                     /* BSA_COPY_* */
    char           lgName[BSA_MAX_LG_NAME];      /* not read */
    char           cgName[BSA_MAX_CG_NAME];      /* not read */
    char           resourceType[BSA_MAX_RESOURCE];   /* not read */
    uint32_t       objectType;                   /* BSA_OBJ_* */
    uint32_t       status;                       /* BSA_STATUS_* */
    char           desc[BSA_MAX_DESC];           /* a pattern, archives only */
} QueryDescriptor;

/* A caller's buffer: on a send bufferLen bytes are taken; on a get
 * numBytes tells how many were delivered. */
typedef struct {
    uint16_t bufferLen;
    uint16_t numBytes;
    void*    bufferPtr;
} BsaDataBlock;

#endif
