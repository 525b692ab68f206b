/* Return codes of the zqv programming interface that a caller tests for;
 * every other code has its text through zqvRCMsg. */
#ifndef ZQVAPIRC_H
#define ZQVAPIRC_H

#define ZQV_RC_OK                     0
#define ZQV_RC_PASSWORD_EXPIRED       52    /* the handle stays usable for zqvChangePW */
#define ZQV_RC_NODE_UNKNOWN           53
#define ZQV_RC_NO_MEMORY              102
#define ZQV_RC_AUTH_FAILURE           137
#define ZQV_RC_INVALID_OPTION         400
#define ZQV_RC_NLS_CANT_OPEN_REPOS    610
#define ZQV_RC_NULL_POINTER           2002
#define ZQV_RC_NO_SESSION             2006
#define ZQV_RC_NO_POLICY              2007
#define ZQV_RC_NO_UPDATE_ACTION       2012
#define ZQV_RC_UNKNOWN_HANDLE         2014
#define ZQV_RC_BAD_REPOSITORY         2015
#define ZQV_RC_BAD_FS_NAME            2016  /* does not begin with "/" */
#define ZQV_RC_EMPTY_FS_NAME          2027
#define ZQV_RC_NO_NEW_PASSWORD        2030
#define ZQV_RC_NO_OLD_PASSWORD        2031
#define ZQV_RC_OWNER_WITH_GENERATE    2032
#define ZQV_RC_NODE_WITH_GENERATE     2033
#define ZQV_RC_BAD_CALL_SEQUENCE      2041
#define ZQV_RC_FS_NOT_FOUND           2060  /* zqvDeleteFS */
#define ZQV_RC_FS_NOT_REGISTERED      2061  /* zqvUpdateFS */
#define ZQV_RC_FS_ALREADY_REGISTERED  2062
#define ZQV_RC_BAD_RECORD_VERSION     2065
#define ZQV_RC_PASSWORD_TOO_LONG      2103
#define ZQV_RC_FS_INFO_TOO_LONG       2106
#define ZQV_RC_EVENT_TOO_LONG         2120
#define ZQV_RC_NO_SYSTEM_OPTIONS      2230
#define ZQV_RC_NO_PASSWORD_AUTHORITY  2300

#endif
