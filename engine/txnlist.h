// The transaction list: the objects an operation stores, expires, rebinds
// or deletes on the server, grouped into server transactions. The drivers
// add one item per object; the list decides when a transaction is full,
// sends its items between BeginTxn and EndTxn, reports each step through
// the caller's status callback, and applies the retry and abort rules to
// failed or aborted items (engine/txnsend.h). Made per operation.
#pragma once
#include "filedesc/fioattrib.h"
#include "filedesc/filespec.h"
#include "runtime/zqtypes.h"
#include "session/session.h"

#include <cstdint>

struct ConfirmSettings;
struct DirTree;
struct idObject;

// Status callback: code (TL_STATUS_*), a record that depends on the code,
// and the caller's data. Replies: RC_CONTINUE go on, RC_USER_ABORT stop,
// and where a code says so RC_SKIPPED or RC_MEDIA_SKIP_ASK_NO_MORE.
typedef int (*tlStatusCallback_t)(int code, void* record, void* data);

// Status codes the callback gets.
enum : int {
    TL_STATUS_SENDING     = 64,   // TxnBlock about to be sent: 140 send, 101 stop, 159 skip
    TL_STATUS_COMMITTED   = 65,   // TxnBlock committed
    TL_STATUS_FAILED      = 66,   // TxnBlock failed, its rc set; 140 goes on where a check failed it
    TL_STATUS_THROUGHPUT  = 67,   // tlThroughput: a data verb (16) or a transaction (17)
    TL_STATUS_EXAMINING   = 68,   // a TxnBlock-shaped record: examined, filtered, or sent as a parent
    TL_STATUS_SENT        = 69,   // TxnBlock sent, with its rc
    TL_STATUS_MEDIA_WAIT  = 70,   // TxnBlock; rc 0 ask the user, 1 inform only
    TL_STATUS_ERROR       = 71,   // tlErrorRecord {0, 0, code}
    TL_STATUS_RECONNECT_1 = 72,   // tlReconnectRecord: reconnect phases 1 to 5
    TL_STATUS_RECONNECT_2 = 73,
    TL_STATUS_RECONNECT_3 = 80,
    TL_STATUS_RECONNECT_4 = 81,
    TL_STATUS_RECONNECT_5 = 82,
    TL_STATUS_SYSTEM_DRIVE = 83,  // three words: 1, 0, phase (4 starting, 5 done, 6 failed)
};

// Item kinds.
enum : int {
    TL_KIND_BACK_FILE      = 1,
    TL_KIND_BACK_DIR       = 2,
    TL_KIND_BACK_LINK      = 4,
    TL_KIND_BACK_EXPIRE    = 5,
    TL_KIND_ARCH_FILE      = 6,
    TL_KIND_ARCH_DELETE    = 7,
    TL_KIND_BACK_REBIND    = 8,
    TL_KIND_BACK_UPDATTR   = 9,
    TL_KIND_MIGR_FILE      = 21,
    TL_KIND_MIGR_DELETE    = 22,
    TL_KIND_BACK_DATA      = 23,
    TL_KIND_MIGR_COPY      = 24,
    TL_KIND_ARCH_FILE_DEL  = 25,   // the front end deletes the local file after the commit
    TL_KIND_MIGR_26        = 26,
    TL_KIND_MIGR_27        = 27,
    TL_KIND_MIGR_COPY_DEL  = 28,
    TL_KIND_ARCH_DIR       = 29,
    TL_KIND_BACK_MOUNT     = 30,
    TL_KIND_ARCH_LINK      = 31,
    TL_KIND_ARCH_LINK_DEL  = 32,   // the front end deletes the local link after the commit
};

// List types (tlSetTxnType).
// Type 5 deletes archive copies: type 3 without the checks of type 2.
enum : int {
    TL_TYPE_INCR = 1, TL_TYPE_SELECTIVE = 2, TL_TYPE_ARCHIVE = 3, TL_TYPE_ARCHDEL = 5, TL_TYPE_SPACEMGMT = 6,
};

// Kinds of tlSolveSparseTree.
enum : int { TL_SPARSE_ARCHIVE = 10, TL_SPARSE_BACKUP = 11 };

// Item state bits.
enum : uint32_t {
    TL_ST_PENDING   = 0x01,
    TL_ST_DONE      = 0x02,
    TL_ST_POSTPONED = 0x04,
    TL_ST_ALONE     = 0x08,
    TL_ST_FAILED    = 0x10,
    TL_ST_STOP      = 0x40,
    TL_ST_SENT      = 0x80,
};

constexpr int TL_MOUNT_NO_WAIT = 1, TL_MOUNT_WAIT = 2;
// Copy-group serialization of an item.
enum : uint8_t { TL_SER_NONE = 0, TL_SER_STATIC = 1, TL_SER_SHARED_STATIC = 2, TL_SER_SHARED_DYNAMIC = 3,
                 TL_SER_DYNAMIC = 4 };
constexpr int TL_MEDIA_ASK     = 908, TL_MEDIA_INFORM = 909;   // media-wait modes
constexpr int TL_POOL_UNITS    = 4;
constexpr int TL_MAX_TRIES     = 5;    // sends of one item before it fails
constexpr int TL_POSTPONE_TRIES = 3;   // tries after which an item goes first in a later transaction
constexpr int TL_SIZE_RULE_USES = 3;
constexpr uint64_t TL_SIZE_RULE_SMALL = 307200;
// Reconnect-and-resend cycles of one flush before the communication code ends it.
constexpr int TL_MAX_RECONNECTS = 3;

// One item.
struct TxnBlock {
    int32_t     kind;
    int32_t     tries;           // sends, not counting those that saw the file change
    fileSpec_t* spec;            // copy in the list's pool
    Attrib      attr;            // copy of the caller's record, binding included
    int32_t     argA;            // kind 8: target class; tlBackUpdAttr: its value
    int32_t     argB;
    int32_t     rc;              // result of the last send, or why the item failed
    zqUint64_t  bytesSent;       // data bytes read from the object
    zqUint64_t  bytesWire;       // data bytes sent after compression
    char*       description;     // archive description, or none
    zqUint64_t  objId;           // kind 7
    uint8_t     compress;        // 2: sent compressed
    uint32_t    state;           // TL_ST_*
    int32_t     mountWait;       // TL_MOUNT_*
    int32_t     changedTries;    // sends that ended with RC_FILE_CHANGED
    uint8_t     serialization;   // 1 static, 2 shared static, 3 shared dynamic, 4 dynamic, 0 none
    int32_t     largerEstimate;  // 1 after abort reason 13
    int32_t     notAsScanned;    // the last send found another object at the name: it fails, whatever the serialization
    int32_t     sawChange;       // a send saw the object change: the front end must not delete it
};

// Records of the status codes.
struct tlErrorRecord {
    int32_t zero1;
    int32_t zero2;
    int32_t rc;
};
// Laid out as the object sender's rate record, which the same callback gets.
constexpr uint32_t TL_TP_DATA_VERB = 16, TL_TP_TXN = 17, TL_TP_READ = 18;
struct tlThroughput {
    uint32_t   kind;      // TL_TP_*
    uint32_t   zero;
    zqUint64_t bytes;
    double     seconds;
    uint32_t   last;      // 1 after a data verb, 2 after a read, 0 for a transaction
};
struct tlReconnectRecord {
    int32_t     phase;
    int32_t     zero1;
    int32_t     zero2;
    const char* text;     // the remaining reconnect time, formatted
};
// The record of status 68 (TL_STATUS_EXAMINING): shaped like a TxnBlock's head.
struct tlExamRecord {
    int32_t     kind;     // 1
    int32_t     tries;    // 0
    fileSpec_t* spec;
    Attrib      attr;
};

// One file space's tree of the directories known to exist on the server.
struct tlSparseTree {
    tlSparseTree* next;
    DirTree*      tree;
    uint32_t      fsID;
};

struct TxnList {
    Sess_o*            sess;
    tlStatusCallback_t statusCB;
    void*              cbData;
    tlStatusCallback_t migrCB;        // used only for list type 6
    int32_t            type;          // TL_TYPE_*
    tlErrorRecord      errRec;
    tlThroughput       txnStats;
    TxnBlock*          items;
    uint16_t           itemCount;
    uint16_t           renameCount;
    zqUint64_t         txnBytes;
    MemPool            pool;
    char*              lastDest;
    int32_t            inTxn;
    uint32_t           byteLimit;
    uint16_t           itemLimit;
    uint8_t            noWait;
    uint8_t            compression;   // 2 compress, 0 not
    int32_t            compressAlways;
    zqUint64_t         largestObj;
    zqUint64_t         smallestObj;
    int32_t            sizeRuleTries;
    zqUint64_t         committedBytes;
    uint32_t           committedObjs;
    zqUint64_t         bytesSent;
    zqUint64_t         bytesWire;
    int32_t            reason11;
    int32_t            clientAbort;
    int32_t            singleObj;
    int32_t            enhancedBegin;
    uint32_t           commTimeout;
    int32_t            mediaWaitMode;  // TL_MEDIA_*
    int32_t            mediaAsked;
    ConfirmSettings*   confirm;
    int32_t            sparseTree;
    tlSparseTree*      sparseList;
    MemPool            sparsePool;
    idObject*          ids;
    int32_t            changingRetries;   // CHANGINGRETRIES
    int32_t            tapePrompt;        // TAPEPROMPT
    int32_t            aborted;           // tlAbort ran: no items until tlInit
    int32_t            reconnects;        // reconnect cycles of the current flush
    int32_t            resend;            // PrivFlush2 goes on with what a lost session left pending
    struct fioAhead*   ahead;             // files read ahead of their send, made with the first plan
};

TxnList*  tlNewTransaction(Sess_o* sess, tlStatusCallback_t statusCB, int sparseTree, void* cbData);
TxnBlock* tlInitialzeEx(TxnList* list, uint32_t byteLimit, uint16_t itemLimit, uint8_t noWait);
int       tlInit(TxnList* list);
void      tlDeleteTransaction(TxnList* list);

int tlBackObj(TxnList* list, int kind, fileSpec_t* spec, const Attrib* attr);
int tlBackUpdAttr(TxnList* list, int kind, fileSpec_t* spec, const Attrib* attr, int value);
int tlArchFile(TxnList* list, int kind, fileSpec_t* spec, const Attrib* attr, const char* description);
int tlArchDel(TxnList* list, fileSpec_t* spec, int value, uint32_t idHigh, uint32_t idLow);
int tlBackRebind(TxnList* list, fileSpec_t* spec, const Attrib* attr, int mgmtClass);
int tlMigrObj(TxnList* list, int kind, fileSpec_t* spec, const Attrib* attr, int value, int* result);
int tlMigrDel(TxnList* list, fileSpec_t* spec, int value);
int tlRegMigrCB(TxnList* list, tlStatusCallback_t callback);

int tlFlush(TxnList* list);
int tlEnd(TxnList* list);
int tlAbort(TxnList* list);
// Before an abort that rc causes: every item not yet done is reported
// failed (status 66, its rc set to rc unless it has one), so that what
// was not committed is not taken for done. A user's abort reports none.
void tlFailPending(TxnList* list, int rc);

void      tlSetCompressStates(TxnList* list, int compress, int compressAlways);
void      tlSetTxnType(TxnList* list, int type);
void      tlSetSparseTree(TxnList* list, int flag);
void      tlDestroyMP(TxnList* list);
idObject* tlGetIdObject(TxnList* list);
Sess_o*   tlGetSessP(TxnList* list);
tlSparseTree** tlGetbmLL(TxnList* list);

// Missing parent directories of spec, sent before it (kind TL_SPARSE_*).
int tlSolveSparseTree(TxnList* list, Sess_o* sess, fileSpec_t* spec, int kind, const char* description);
// The owner of the item's object may be backed up by the session's owner.
int AuthToBackup(Sess_o* sess, const TxnBlock* item);
// Sends what is queued, reconnecting after communication failures.
int PrivFlush(TxnList* list);
