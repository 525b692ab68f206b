// The restore object, the restore specification and the restart list: the
// three records every restore, retrieve and archive delete runs on. The
// front ends build the object and the specification and hand them in; the
// list builders (restlist.h) fill the object's restore list and the batch
// runner (restbatch.h) empties it.
#pragma once
#include "engine/dirtree.h"
#include "filedesc/fioattrib.h"
#include "filedesc/filespec.h"
#include "fileaccess/lzw.h"
#include "jur/psidentity.h"
#include "runtime/hashtable.h"
#include "runtime/linklist.h"
#include "runtime/zqtypes.h"
#include "session/curestverbs.h"
#include "session/session.h"

#include <cstdint>

// Operations (RestoreObj.mode, RestoreSpec.operation).
constexpr uint32_t RM_RESTORE = 0, RM_RETRIEVE = 1, RM_ARCHDELETE = 2;

// Version selection.
constexpr uint32_t RM_ACTIVE_ONLY = 1, RM_ACTIVE_INACTIVE = 255;

// Object-type filter: files, directories, both; the no-query restore sends
// RM_OBJ_NOQUERY in place of both.
constexpr uint32_t RM_OBJ_FILES = 1, RM_OBJ_DIRS = 2, RM_OBJ_NOQUERY = 5, RM_OBJ_BOTH = 255;

// Replace setting (RestoreSpec.replaceSetting); any other value asks.
constexpr uint8_t RM_REPL_ASK = 0, RM_REPL_ALL = 2, RM_REPL_NEVER = 3, RM_REPL_ALL_DENIED = 4;
// Replace state for the next object (RestoreSpec.replaceState).
constexpr uint8_t RM_STATE_ASK = 0, RM_STATE_REPLACE = 1, RM_STATE_REPLACE_DENIED = 2, RM_STATE_KEEP = 3;

// PRESERVEPATH values.
constexpr uint32_t RM_PP_NONE = 0, RM_PP_SUBTREE = 1, RM_PP_COMPLETE = 2, RM_PP_NOBASE = 3;

// Receive and expansion buffer sizes.
constexpr uint32_t RM_BUFFER_LARGE = 1048564, RM_BUFFER_SMALL = 32768;
constexpr uint32_t RM_LIST_STEP    = 1024;   // restore list: first slots; it grows by half, at least this many

// Status callback kinds.
enum : int {
    RM_CB_START          = 1,    // a restore starts; 101 ends it at once
    RM_CB_OPENING        = 2,    // an object is about to be opened
    RM_CB_RESTORED       = 3,    // an object was restored
    RM_CB_FAILED         = 4,    // an object failed or was skipped; rc is the reason
    RM_CB_EXISTS         = 5,    // the destination exists, or is newer / may not be replaced
    RM_CB_DISK_FULL      = 6,
    RM_CB_ACCESS_DENIED  = 7,
    RM_CB_MEDIA_WAIT     = 8,    // the server waits for a volume; reply: the new media-wait mode
    RM_CB_END            = 9,    // the restore ended; rc is the final code
    RM_CB_PROGRESS       = 10,   // data arrives; count bytes, data mode 1 plain, 3 compressed, 2 expanded
    RM_CB_UNAVAILABLE    = 11,   // the server reports the data unavailable (rc 14)
    RM_CB_TOO_LARGE      = 14,   // larger than the local file system allows
    RM_CB_CLIENT_WAIT    = 15,   // the client waits for a volume
    RM_CB_COLLECTING     = 16,   // a no-query restore waits while the server collects files
    RM_CB_NO_RESTART     = 17,   // a no-query restore cannot be restarted
    RM_CB_QUERY_PROGRESS = 18,   // every 1000 query responses; 101 ends the build
    RM_CB_LINK_NO_TARGET = 19,   // a symbolic link without a target
    RM_CB_REOPEN_1       = 20,   // session reconnect steps 1 to 5 are kinds 20 to 24
    RM_CB_REOPEN_5       = 24,
};

// Data modes of kind 10.
constexpr int RM_DATA_PLAIN = 1, RM_DATA_EXPANDED = 2, RM_DATA_COMPRESSED = 3;

// Media-wait modes: the reply to kind 8, kept in the restore object.
// RC_MEDIA_WAIT_ASK_AGAIN (908) wait, ask again next time
// RC_MEDIA_WAIT_ASK_NO_MORE (909) wait, ask no more
// RC_MEDIA_SKIP_ASK_AGAIN (910) skip this object, ask again next time
// RC_MEDIA_SKIP_VOLUME (911) skip the volume's objects (no-query restore only)
// RC_MEDIA_SKIP_ASK_NO_MORE (912) skip, ask no more
// RC_USER_ABORT (101) after a cancel

constexpr int RM_MEDIA_NAME_LEN  = 101;
constexpr int RM_DEVICE_NAME_LEN = 107;

// The record passed with every callback.
struct rCallBackData {
    uint32_t    fsID;
    const char* hl;
    const char* ll;
    const char* destFs;
    const char* destHl;
    const char* destLl;
    Attrib*     attrib;
    zqUint64_t  responses;      // query responses read so far (kind 18)
    uint8_t     replace;        // the replace setting as the front end sees it: 2 all, 3/0 after skip all
    uint32_t    noMoreDenied;   // stops further access-denied questions
    uint32_t    noQuery;        // 0 classic, 1 no-query restore
    uint32_t    one;            // always 1
    const char* volume;         // media wait: volume ("N/A" in classic restore)
    const char* device;         // media wait: second name ("N/A" in classic restore)
    Sess_o*     session;
    int         reopenState;    // the value of a session reconnect step
    uint32_t    newDest;        // 1 when the specification names a destination
    fileSpec_t* dest;           // the specification's destination
};

// The restore status callback: kind, callback data, user data, rc, count,
// elapsed seconds, data mode. Replies are return codes; RC_CONTINUE goes on.
typedef int (*rmCallback_t)(int kind, rCallBackData* data, void* userData, int rc, zqUint64_t count,
                            double seconds, int dataMode);

struct RestoreEntry;    // restlist.h
struct rpLinkGroup;     // restlist.h
struct RcDestDirs;      // rcdest.h
struct RcWriters;       // rcwriters.h

struct RestoreObj {
    Sess_o*        session;
    uint32_t       mode;             // RM_RESTORE, RM_RETRIEVE, RM_ARCHDELETE
    uint32_t       versions;         // RM_ACTIVE_ONLY or RM_ACTIVE_INACTIVE
    uint32_t       objTypeFilter;    // RM_OBJ_*
    RestoreEntry** list;
    HashTable*     names;            // one copy of every file-space name and path of the list
    rCallBackData* cbData;
    void*          userData;
    rpLinkGroup*   linkGroups;       // hard-link groups (restlist.h)
    uint32_t       busy;             // 1 while the list is being restored
    uint32_t       count;            // entries in the list
    uint32_t       capacity;         // slots allocated
    uint32_t       linkedNames;      // further names of hard links, chained behind their first entry
    MemPool        pool;             // the entries and their strings; MEMPOOL_INVALID when none
    cmObject*      expansion;
    uint8_t*       buffer;           // receive and expansion buffer
    uint32_t       bufferSize;
    DirTree*       dirTree;          // directories the restore needs
    uint32_t       unavailable;      // objects whose data the server reported unavailable
    uint32_t       destSet;          // no-query restore: a destination was computed
    int            mediaWaitMode;    // 908 to 912, or 101 after a cancel
    char           lastVolume[RM_MEDIA_NAME_LEN];
    char           lastDevice[RM_DEVICE_NAME_LEN];
    idObject*      identity;         // owner names
    rmCallback_t   callback;
    // The pick list's entries in display order (heap), freed with the list.
    RestoreEntry** pick;
    uint32_t       pickCount;
    // Not in the front ends' view: the engine's link to the hashes of hard
    // links and of the entries' places (restlist.cpp), made with the pool.
    void*          linkHash;
    // The shapes of the list's packed attributes (rlattrib.h), in the pool.
    void*          attribShapes;
    // The whole attributes of the entry the callback data names.
    Attrib         entryAttrib;
    // The destination held open while the restore runs (rcdest.h).
    RcDestDirs*    destDirs;
    // The writer threads the batches of a classic run share (rcpool.h),
    // started by the first and ended with the run.
    RcWriters*     batchWriters;
    // While set, called before every callback (its data in beforeCallData):
    // what the writer threads finished is reported first; not 0 answers
    // the callback in its stead.
    int          (*beforeCall)(RestoreObj* obj);
    void*          beforeCallData;
};

constexpr int RM_DESC_LEN    = 255;
constexpr int RM_NAME_LEN    = 65;
constexpr int RM_OPERAND_LEN = 1027;

struct RestoreSpec {
    fileSpec_t* source;            // copy of the operand
    fileSpec_t* dest;              // copy of the destination, or null to restore in place
    uint32_t    operation;         // RM_RESTORE, RM_RETRIEVE, RM_ARCHDELETE
    uint8_t     replaceSetting;    // RM_REPL_*
    uint8_t     replaceState;      // RM_STATE_*; reset from the setting after every object
    uint32_t    waitNotice;        // 1 the user is told of media waits, 2 quiet
    uint32_t    subdir;
    uint32_t    volumeInfo;        // also restore the file space's root directory object
    uint32_t    wholeOperand;      // set by rmInitDefaultSpec; not read
    uint32_t    skipDirs;
    uint32_t    inactive;
    uint32_t    dataWord;          // copied into every RestData
    uint32_t    latest;
    uint32_t    filesOnly;
    uint32_t    dirsOnly;
    uint32_t    frontEnd[2];       // the front ends' own words
    uint32_t    ifNewer;
    uint32_t    restart;           // rebuilt from a restart entry
    uint32_t    automount;
    uint32_t    wildcards;         // the operand holds wildcard characters
    uint32_t    wholeDir;          // the operand's file name is the any-match pattern
    uint32_t    fromDateSet, toDateSet, pitDateSet;
    nfDate      fromDate, toDate, pitDate;
    uint32_t    preservePath;      // RM_PP_*
    uint32_t    objectsAdded;
    uint32_t    singleTarget;      // every object goes to one destination name
    uint32_t    neededDirs;        // the directories above the operand must be added
    uint32_t    existingTargetLen; // longest existing prefix of the destination path
    char        description[RM_DESC_LEN];
    char        node[RM_NAME_LEN];
    char        owner[RM_NAME_LEN];
    char        operand[RM_OPERAND_LEN];
    // When the restore began, in seconds (a restart: when the server began
    // it); 0 until known. What it wrote since is its own to replace.
    int64_t     startedAt;
};

// One restartable restore the server keeps for the node.
constexpr int RM_SRC_OPERAND_LEN = 1025;
struct RestartEntry_t {
    ListItem_t*     item;          // the list item that holds it
    uint8_t         reserved[2];
    char            node[RM_NAME_LEN];
    char            owner[RM_NAME_LEN];
    nfDate          pitDate;       // the response's second date
    nfDate          restoreDate;   // the response's first date
    uint8_t         objTypeFilter; // option byte 1
    uint8_t         waitNotice;    // option byte 2
    uint8_t         optBytes[4];   // option bytes 3 to 6
    uint32_t        optValues[2];
    uint8_t         preservePath;
    uint8_t         replaceSetting;
    uint8_t         subdir;
    uint8_t         ifNewer;
    uint32_t        restoreKey;
    char            source[RM_SRC_OPERAND_LEN];
    char            dest[RM_OPERAND_LEN];
};

struct RestartList_t {
    uint32_t        (*GetNumEntries)(RestartList_t* list);
    RestartEntry_t* (*GetItemAt)(RestartList_t* list, uint32_t index);
    RestartEntry_t* (*AddRestartItem)(RestartList_t* list, const CuRestartInfo* response, const uint8_t* block,
                                      uint16_t blockLength, const char* node, const char* owner);
    void*           priv;
};

// The restore object. Null when any allocation fails.
RestoreObj* new_RestoreObj(Sess_o* session, uint32_t mode, rmCallback_t callback, void* userData);
void        delete_RestoreObj(RestoreObj* obj);
void        rmSetrpType(RestoreObj* obj, uint32_t mode);
void        rmSetCallback(RestoreObj* obj, rmCallback_t callback);
void        rmSetactiveState(RestoreObj* obj, uint32_t state);
// Destroys the name table and the pool; the pool becomes MEMPOOL_INVALID.
void        rmDestroyMemPool(RestoreObj* obj);

// Calls the status callback with the object's callback data (RC_CONTINUE
// without a callback).
int rmCall(RestoreObj* obj, int kind, int rc, zqUint64_t count, double seconds, int dataMode);

// Zero-fills spec and copies the session's node and owner and both file
// specifications (a null destination stays null). 0 or RC_NO_MEMORY.
int  rmInitDefaultSpec(Sess_o* session, RestoreSpec* spec, const fileSpec_t* source, const fileSpec_t* dest,
                       uint32_t operation);
// The final preparation before a list is built: version selection, filters,
// the directory tree, the description and the existing target length.
// 0 or RC_NO_MEMORY.
int  rmInitFinalSpec(RestoreObj* obj, RestoreSpec* spec);
void rmDestroyRestSpec(RestoreSpec* spec);

// The node's restartable restores: 0 when entries were read,
// RC_ABORT_NO_MATCH when none, -1 when one could not be stored (the list
// is then emptied), or the query's error. An empty owner asks for all.
int            rmGetRestartList(Sess_o* session, const char* node, const char* owner, RestartList_t* list);
RestartList_t* new_RestartList();
void           delete_RestartList(RestartList_t* list);

// The fields of a restart entry that name its restore to the server
// (cuCancelRestore).
CuRestartInfo rmRestartInfo(const RestartEntry_t* entry);

// Rebuilds spec from a restart entry; the source operand is parsed against
// the correlation table. 0, or 133 when no file specification or file
// space results.
int rmInitRestartObjs(RestoreObj* obj, RestoreSpec* spec, const RestartEntry_t* entry, void* correlationTable);
