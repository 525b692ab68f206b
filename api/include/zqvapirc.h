/* Return codes of the zqv programming interface that a caller tests for;
 * every other code has its text through zqvRCMsg. */
#ifndef ZQVAPIRC_H
#define ZQVAPIRC_H

#define ZQV_RC_OK                     0
#define ZQV_RC_NO_MATCH               2     /* nothing matches; zqvGetObj: the object is not in the stream */
#define ZQV_RC_PASSWORD_EXPIRED       52    /* the handle stays usable for zqvChangePW */
#define ZQV_RC_NODE_UNKNOWN           53
#define ZQV_RC_NO_MEMORY              102
#define ZQV_RC_NO_MORE_DATA           121   /* a query or a get has nothing more */
#define ZQV_RC_COMPRESS_TOO_WIDE      130   /* more code bits than the expander takes */
#define ZQV_RC_SYSTEM_ERROR           131   /* a verb out of sequence */
#define ZQV_RC_FS_UNKNOWN             124   /* zqvSetAccess: the server has no such file space */
#define ZQV_RC_AUTH_FAILURE           137
#define ZQV_RC_NO_BACKUP_GROUP        184   /* the class has no backup copy group */
#define ZQV_RC_OBJECT_EXCLUDED        185
#define ZQV_RC_NO_ARCHIVE_GROUP       186
#define ZQV_RC_UNKNOWN_STREAM         150   /* object data of a form this library cannot read */
#define ZQV_RC_NO_COMPRESSOR          154
#define ZQV_RC_COMPRESS_GREW          155   /* compressed data grew, COMPRESSALWAYS no */
#define ZQV_RC_WILL_ABORT             157
#define ZQV_RC_INVALID_OPTION         400
#define ZQV_RC_NLS_CANT_OPEN_REPOS    610
#define ZQV_RC_NULL_OBJNAME           2000
#define ZQV_RC_NULL_DATABLK           2001
#define ZQV_RC_NULL_POINTER           2002
#define ZQV_RC_NULL_OBJATTR           2004
#define ZQV_RC_NO_SESSION             2006
#define ZQV_RC_NO_POLICY              2007
#define ZQV_RC_EMPTY_DATABLK          2008
#define ZQV_RC_NULL_BUFFER            2009
#define ZQV_RC_BAD_OBJ_TYPE           2010  /* not a file or a directory */
#define ZQV_RC_BAD_VOTE               2011
#define ZQV_RC_NO_UPDATE_ACTION       2012
#define ZQV_RC_UNKNOWN_HANDLE         2014
#define ZQV_RC_BAD_REPOSITORY         2015
#define ZQV_RC_BAD_FS_NAME            2016  /* does not begin with "/" */
#define ZQV_RC_BAD_FULL_PATH          2017
#define ZQV_RC_BAD_LL_NAME            2018  /* empty or without its leading "/" */
#define ZQV_RC_OWNER_DIFFERS          2019  /* not the session's owner */
#define ZQV_RC_BAD_SEND_TYPE          2020
#define ZQV_RC_BAD_SEND_TYPE_OBJ      2022  /* zqvSendObj */
#define ZQV_RC_BAD_DELETE_TYPE        2023
#define ZQV_RC_BAD_OBJ_STATE          2024  /* not ZQV_STATE_ACTIVE, _INACTIVE or _ANY */
#define ZQV_RC_MC_NOT_FOUND           2025
#define ZQV_RC_EMPTY_FS_NAME          2027
#define ZQV_RC_BAD_HL_NAME            2028  /* not empty and not beginning with "/" */
#define ZQV_RC_NUM_OBJID_EXCEEDED     2029
#define ZQV_RC_NO_NEW_PASSWORD        2030
#define ZQV_RC_NO_OLD_PASSWORD        2031
#define ZQV_RC_OWNER_WITH_GENERATE    2032
#define ZQV_RC_NODE_WITH_GENERATE     2033
#define ZQV_RC_BAD_CALL_SEQUENCE      2041
#define ZQV_RC_WILDCARD               2050  /* a wildcard character in the name */
#define ZQV_RC_FS_NOT_FOUND           2060  /* zqvDeleteFS */
#define ZQV_RC_FS_NOT_REGISTERED      2061  /* zqvUpdateFS */
#define ZQV_RC_FS_ALREADY_REGISTERED  2062
#define ZQV_RC_NO_OBJECT_IDS          2063
#define ZQV_RC_BAD_RECORD_VERSION     2065
#define ZQV_RC_TXN_FULL               2070  /* the object limit, or another destination */
#define ZQV_RC_NO_COPY_GROUP_NUMBER   2081  /* zqvDeleteObj of a backup */
#define ZQV_RC_NO_COPY_GROUP          2082
#define ZQV_RC_BAD_QUERY_TYPE         2090
#define ZQV_RC_DESCR_TOO_LONG         2100
#define ZQV_RC_OBJINFO_TOO_LONG       2101
#define ZQV_RC_HL_TOO_LONG            2102
#define ZQV_RC_PASSWORD_TOO_LONG      2103
#define ZQV_RC_FS_TOO_LONG            2104
#define ZQV_RC_LL_TOO_LONG            2105
#define ZQV_RC_FS_INFO_TOO_LONG       2106
#define ZQV_RC_ACCESS_CHECK_FAILED    2111  /* the stored objects could not be asked for */
#define ZQV_RC_ACCESS_NO_BACKUP       2112  /* no backed-up object matches the rule */
#define ZQV_RC_ACCESS_NO_ARCHIVE      2113  /* no archived object matches the rule */
#define ZQV_RC_ACCESS_BAD_RULE        2114  /* no node, an access type not 0 or 1, or no pattern */
#define ZQV_RC_EVENT_TOO_LONG         2120
#define ZQV_RC_MORE_DATA              2200  /* a record was returned: call again */
#define ZQV_RC_BUFFER_TOO_SMALL       2210
#define ZQV_RC_NO_SYSTEM_OPTIONS      2230
#define ZQV_RC_NO_PARTIAL_RETRIEVE    2231
#define ZQV_RC_NO_PASSWORD_AUTHORITY  2300  /* also: an active-backup query in a session with an owner */
#define ZQV_RC_NOT_BOUND              2301  /* not the object zqvBindMC bound */
#define ZQV_RC_TXN_ABORTED            2302  /* the server aborted; the reason tells why */

#endif
