// The suite's return codes: one numbering shared by the client library, the
// front ends, the programming interface, the agent and the stat helper.
// Codes keep their values across program boundaries. Add a code in its
// range, with its value, when a module first returns it; modules use these
// names and define no codes of their own. Each value appears once, under one
// name (tests/runtime/retcodes_test.cpp): where one number has two meanings,
// its name says both.
#pragma once

enum : int {
    RC_OK                        = 0,

    // -58 to -50: TCP/IP communication method.
    RC_TCPIP_SHUTDOWN            = -58,   // the connection was shut down while data were to move
    RC_TCPIP_HOST_UNKNOWN        = -53,   // the server address could not be resolved
    RC_TCPIP_FAILURE             = -50,

    // 1 to 70: abort reasons reported by the server; 50 + r for sign-on results.
    RC_ABORT_NO_MATCH            = 2,
    RC_PASSWORD_EXPIRED          = 52,
    RC_NODE_UNKNOWN              = 53,    // the server does not know the node
    RC_SERVER_DOWNLEVEL          = 58,    // the verb needs a newer server level
    RC_SIGNON_RESULT_19          = 69,    // sign-on result 19 while reconnecting

    // 101 to 192: client errors and callback replies.
    RC_USER_ABORT                = 101,
    RC_NO_MEMORY                 = 102,
    RC_FILE_NOT_FOUND            = 104,
    RC_PATH_NOT_FOUND            = 105,   // a directory that does not exist (or another user's link in its place)
    RC_ACCESS_DENIED             = 106,
    RC_FILE_EXISTS               = 108,
    RC_INVALID_KEYWORD           = 109,
    RC_INVALID_HANDLE            = 110,   // a handle without its magic number
    RC_DISK_FULL                 = 111,
    RC_RESOURCE_UNAVAILABLE      = 112,
    RC_REQUEST_REFUSED           = 113,   // refused before anything is done: a password empty or over
                                          // 64 characters, a date selector other than 8 or 0x10, a
                                          // restore object already busy
    RC_INTERNAL_ERROR            = 114,   // a state or argument no caller may produce
    RC_TCA_EXEC_OR_NOT_PENDING   = 115,   // two meanings: the agent could not be run for another
                                          // reason; a programming-interface call found no pending state
    RC_FILE_BUSY                 = 116,
    RC_SYMLINK_LOOP              = 118,
    RC_NAME_TOO_LONG             = 119,
    RC_NO_MORE_DATA              = 121,
    RC_BAD_ATTRIB                = 122,   // an attribute block of an unknown form
    RC_NO_DELIMITER              = 124,   // a path without a directory delimiter
    RC_NOT_A_DIRECTORY           = 126,   // an object on a path to be made is no directory
    RC_BAD_DIRECTORY             = 127,   // a directory path that is not valid
    RC_PATH_TOO_LONG             = 128,
    RC_NOT_COMPRESSED            = 129,   // no sound compressed stream: bad header or corrupt codes
    RC_COMPRESS_TOO_WIDE         = 130,   // the stream's code width exceeds the accepted width
    RC_SYSTEM_ERROR              = 131,
    RC_FS_UNKNOWN                = 133,   // no such file space: the server knows none of that name, an
                                          // operand names none, or the local one is not mounted
    RC_UNSAFE_NAME               = 134,   // a name from the server would lead out of the destination
    RC_DATA_INCOMPLETE           = 135,   // an object's data fell short of what its stream announced
    RC_INVALID_VERB              = 136,
    RC_AUTH_FAILURE              = 137,
    RC_TCA_NOT_TRUSTED           = 138,   // the agent is not set-user-id root, or a start check failed
    RC_CONTINUE                  = 140,
    RC_REPLACE                   = 141,
    RC_SKIP                      = 142,
    RC_RETRY                     = 143,   // restore question: try the same step again
    RC_SKIP_DELETE_OR_ENV_UNSET  = 144,   // two meanings: skip the object and delete what was written
                                          // (a restore or media-wait answer); ${VAR} names an unset
                                          // variable, whose value then counts as empty
    RC_PATTERN_TOO_LONG          = 146,   // compiled pattern does not fit its buffer
    RC_PATTERN_SYNTAX            = 147,   // class not closed, escape or range without its character
    RC_DIRWILD_NO_SEP_AFTER      = 148,   // "..." not followed by the separator
    RC_DIRWILD_NO_SEP_BEFORE     = 149,   // "..." not after the separator
    RC_UNKNOWN_STREAM_VERSION    = 150,   // a data stream of a version this client cannot read
    RC_READ_ERROR                = 152,
    RC_FILE_CHANGED              = 153,
    RC_NO_COMPRESSOR             = 154,   // the compression object cannot be made
    RC_COMPRESS_GREW             = 155,
    RC_COMM_METHOD_UNSUPPORTED   = 156,
    RC_WILL_ABORT                = 157,
    RC_SKIPPED                   = 159,
    RC_TCA_NOT_FOUND             = 160,
    RC_TCA_NO_ACCESS             = 161,   // the caller may not run the agent
    RC_FS_UNSUPPORTED            = 162,   // the file system is not supported, or the server would not
                                          // register the file space
    RC_OBJECT_REMOTE             = 163,
    RC_IO_ERROR                  = 164,
    RC_WRITE_ERROR               = 165,
    RC_FILE_TOO_LARGE            = 166,
    RC_DIR_ACCESS_DENIED         = 167,   // a directory of the path could not be made
    RC_PSWD_FILE_NOT_FOUND       = 168,   // no stored password file, or it cannot be read
    RC_STALE_HANDLE              = 171,
    RC_SOCKET_FILE               = 172,   // a socket cannot be restored
    RC_TERMINAL_UNREADABLE       = 173,   // the input has ended or the terminal cannot be read
    RC_NOT_AUTHORIZED            = 175,   // the session's owner may not back up this owner's object
    RC_PATTERN_DBCS_IN_CLASS     = 176,   // double-byte character inside a class
    RC_QUOTE_UNBALANCED          = 177,   // quoted token not closed, or a quote inside a token
    RC_NOT_APPLICABLE            = 180,
    RC_POLICY_TWO_GROUPS         = 181,   // a class with two copy groups of one kind
    RC_POLICY_NO_DEFAULT         = 183,   // the policy set names no default class
    RC_NO_BACKUP_GROUP           = 184,   // bound to a class without a backup copy group
    RC_OBJECT_EXCLUDED           = 185,
    RC_NO_ARCHIVE_GROUP          = 186,   // the class has no archive copy group
    RC_ARCHMC_NOT_FOUND          = 187,   // the archive class override names no class
    RC_NO_POLICY                 = 188,   // the server found no policy for the node
    RC_DIRMC_NOT_FOUND           = 189,   // DIRMC names no class
    RC_DIRMC_NO_BACKUP_GROUP     = 190,   // the DIRMC class has no backup copy group

    // 200 to 298: session, options file and trusted-agent start-up.
    RC_TCA_SHM_ATTACH_FAILED     = 200,   // the agent cannot attach or accept the session pool
    RC_OPTFILE_OR_TCA_FORK       = 292,   // two meanings: OPTFILE (the caller takes the value); the
                                          // agent's process could not be made
    RC_TCA_DIED                  = 294,   // the agent ended (during start-up or later)
    RC_TCA_INVALID_REQUEST       = 295,
    RC_TCA_SEM_ALLOC_FAILED      = 297,
    RC_TCA_SEM_INIT_FAILED       = 298,

    // 302 to 307: the scheduler.
    RC_SCHED_BAD_ACTION          = 302,   // an action code the client does not know
    RC_SCHED_MODE_REFUSED        = 303,   // server mode 3 for a polling client
    RC_SCHED_POLL_REFUSED        = 304,   // another mode for a polling client
    RC_SCHED_PROMPT_REFUSED      = 305,   // a mode a prompted client cannot use
    RC_SCHED_NOT_CONFIRMED       = 306,   // the server did not agree to a start or result
    RC_SCHED_WRONG_NODE          = 307,   // an inbound ping names another node

    // 400 to 422: option errors.
    RC_INVALID_OPTION            = 400,
    RC_OPT_QUOTE                 = 402,   // a quoted value has no closing quote
    RC_OPT_USER_ALLOWED          = 403,
    RC_OPT_USER_REFUSED          = 404,
    RC_OPT_NO_SERVER_ADDRESS     = 405,   // the chosen stanza has no TCPSERVERADDRESS
    RC_OPT_FILE_NOT_FOUND        = 406,
    RC_OPT_BAD_NODENAME          = 407,
    RC_OPT_NODENAME_IS_HOST      = 408,
    RC_OPT_NO_STANZA             = 409,
    RC_OPT_NOT_GLOBAL            = 410,   // before the first stanza: not a global option
    RC_OPT_BAD_PATTERN           = 411,
    RC_OPT_PATTERN_CLASS         = 412,   // unclosed class or missing escaped character
    RC_OPT_NOT_ADMINISTERED      = 417,
    RC_OPT_LOCAL_WINS            = 418,   // set locally; the server's value is not forced
    RC_OPT_SERVER_NOT_OVER_LOCAL = 419,   // the server may not set the option over a local value
    RC_OPT_IE_FILE_NOT_FOUND     = 420,
    RC_OPT_CLUSTER_NAME          = 421,
    RC_OPT_CLUSTER_NOT_RUNNING   = 422,

    // 500 to 935: further client conditions.
    RC_REOPEN_FAILED             = 500,   // reconnecting is not configured or failed
    RC_MSG_REPOSITORY_UNREADABLE = 600,   // the message repository cannot be read
    RC_MSG_REPOSITORY_INVALID    = 601,   // the message repository is not valid
    RC_NLS_CANT_OPEN_REPOSITORY  = 610,
    RC_NLS_BAD_HEADER            = 611,
    RC_NLS_BAD_CONTROL_RECORD    = 612,
    RC_NLS_BAD_NUMBER_FORMAT     = 615,
    RC_EVENT_EMPTY               = 616,   // the message layer gave an empty event record
    RC_LOG_OPEN_FAILED           = 620,
    RC_LOG_WRITE_FAILED          = 621,
    RC_LOG_NAME_NOT_SET          = 622,
    RC_EVENT_TOO_LONG            = 623,   // an event record over 3000 bytes is not sent
    RC_CONN_ABORTED_READ         = 830,   // a read of a file ended with ECONNABORTED
    RC_CMD_FORK_FAILED           = 901,
    RC_CMD_EXEC_FAILED           = 902,
    RC_REPLACE_ALL               = 904,
    RC_SKIP_ALL                  = 905,
    RC_ROOT_DECLINED_OR_WAIT     = 907,   // three meanings: not writable, but the superuser may
                                          // write it; the client said no to a Confirm of the query;
                                          // a media-wait answer: wait for the mount and send again
    RC_MEDIA_WAIT_ASK_AGAIN      = 908,
    RC_MEDIA_WAIT_ASK_NO_MORE    = 909,
    RC_MEDIA_SKIP_ASK_AGAIN      = 910,
    RC_MEDIA_SKIP_VOLUME         = 911,
    RC_MEDIA_SKIP_ASK_NO_MORE    = 912,
    RC_TERM_PLAIN_READ           = 921,   // standard input is a regular file
    RC_CROSS_CLIENT_ATTRIBS      = 922,   // attributes of another platform's client

    // 2000 to 2419: returned only by the programming interface.
    RC_API_NULL_OBJNAME          = 2000,
    RC_API_NULL_DATABLK          = 2001,  // a data block the call needs is null
    RC_NULL_POINTER              = 2002,  // a pointer the call needs is null
    RC_API_NULL_OBJATTR          = 2004,
    RC_API_NO_SESSION            = 2006,
    RC_API_NO_POLICY             = 2007,
    RC_API_EMPTY_DATABLK         = 2008,  // a data block of length 0 where data must go
    RC_API_NULL_BUFFER           = 2009,  // a data block without its buffer
    RC_API_BAD_OBJ_TYPE          = 2010,  // an object type other than file or directory
    RC_API_BAD_VOTE              = 2011,
    RC_API_NO_UPDATE_ACTION      = 2012,  // a file-space update that selects nothing
    RC_UNKNOWN_HANDLE            = 2014,
    RC_API_BAD_REPOSITORY        = 2015,
    RC_API_BAD_FS_NAME           = 2016,  // a file space name without its leading "/"
    RC_API_BAD_FULL_PATH         = 2017,  // a joined object name empty or without its leading "/"
    RC_API_BAD_LL_NAME           = 2018,
    RC_API_OWNER_DIFFERS         = 2019,
    RC_API_BAD_SEND_TYPE         = 2020,  // of a binding
    RC_API_BAD_SEND_TYPE_OBJ     = 2022,  // of an object sent
    RC_API_BAD_DELETE_TYPE       = 2023,  // zqvDeleteObj: not archive or backup
    RC_API_BAD_OBJ_STATE         = 2024,  // a query's object state not active, inactive or both
    RC_MGMT_CLASS_NOT_FOUND      = 2025,
    RC_API_EMPTY_FS_NAME         = 2027,
    RC_API_BAD_HL_NAME           = 2028,
    RC_NUM_OBJID_EXCEEDED        = 2029,
    RC_NO_NEW_PASSWORD           = 2030,
    RC_NO_OLD_PASSWORD           = 2031,
    RC_OWNER_WITH_GENERATE       = 2032,  // an owner name given while PASSWORDACCESS is GENERATE
    RC_NODE_WITH_GENERATE        = 2033,
    RC_BAD_CALL_SEQUENCE         = 2041,
    RC_API_WILDCARD              = 2050,
    RC_API_FS_NOT_FOUND          = 2060,  // the file space to delete is not registered
    RC_API_FS_NOT_REGISTERED     = 2061,  // the file space to update is not registered
    RC_API_FS_ALREADY_REGISTERED = 2062,
    RC_API_NO_OBJECT_IDS         = 2063,  // a get list without ids
    RC_BAD_RECORD_VERSION        = 2065,
    RC_API_TXN_FULL              = 2070,  // the server's object limit, or another destination
    RC_API_NO_COPY_GROUP_NUMBER  = 2081,  // a backup delete without the version's copy group
    RC_API_NO_COPY_GROUP         = 2082,
    RC_API_BAD_QUERY_TYPE        = 2090,
    RC_API_DESCR_TOO_LONG        = 2100,
    RC_API_OBJINFO_TOO_LONG      = 2101,
    RC_API_HL_TOO_LONG           = 2102,
    RC_PASSWORD_TOO_LONG         = 2103,
    RC_API_FS_TOO_LONG           = 2104,
    RC_API_LL_TOO_LONG           = 2105,
    RC_API_FS_INFO_TOO_LONG      = 2106,
    RC_API_ACCESS_CHECK_FAILED   = 2111,  // the objects of an access rule's pattern could not be asked for
    RC_API_ACCESS_NO_BACKUP      = 2112,
    RC_API_ACCESS_NO_ARCHIVE     = 2113,
    RC_API_ACCESS_BAD_RULE       = 2114,  // no node, a bad access type, or a pattern not checked
    RC_API_EVENT_TOO_LONG        = 2120,
    RC_MORE_DATA                 = 2200,  // a record was returned, more may follow
    RC_BUFFER_TOO_SMALL          = 2210,  // the caller's buffer cannot hold the record
    RC_NO_SYSTEM_OPTIONS_FILE    = 2230,
    RC_NO_PARTIAL_RETRIEVE       = 2231,  // the server cannot send parts of objects
    RC_NO_PASSWORD_AUTHORITY     = 2300,
    RC_API_NOT_BOUND             = 2301,  // the object is not the one bound
    RC_TXN_ABORTED               = 2302,
};
