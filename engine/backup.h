// The backup object a front end makes to back up or archive, the backup
// specification of one operand, and the drivers: incremental (the local
// directories merged with the server's active versions), incremental by
// date, and selective backup or archive. Each driver runs one operand and
// ends the transaction list before it returns, so that the operand's
// objects are committed by then.
#pragma once
#include "engine/dirtree.h"
#include "engine/txnlist.h"
#include "filedesc/filespec.h"
#include "runtime/zqtypes.h"
#include "session/session.h"

#include <cstdint>

// Operations of a backup specification.
enum : int { BA_OP_INCR = 0, BA_OP_INCR_BY_DATE = 1, BA_OP_SELECTIVE = 2, BA_OP_ARCHIVE = 3 };
// Server-list modes: the file space's active versions read at once, or per directory.
enum : int { BA_LIST_WHOLE = 1, BA_LIST_PER_DIR = 2 };
// What FillDirTree reads.
enum : int { BA_FILL_FILES = 1, BA_FILL_DIRS = 2 };

constexpr int BA_PATH_MAX      = 1023;   // longest path below a file space
constexpr int BA_PING_EVERY    = 500;    // examined objects between pings
constexpr int BA_STATUS_EVERY  = 100;    // query replies between status 67 reports
constexpr int BA_DESC_WILDCARD = 924;    // an archive description holds wildcard characters
constexpr int BA_POOL_KB       = 32;

// One operand: the words of the specification, by name.
struct baSpec {
    fileSpec_t* spec;          // file space, path and file-name pattern
    int         operation;     // BA_OP_*
    int         doBase;        // process the operand's base directory itself
    int         wildcards;     // the name holds wildcards (also for a whole file space)
    int         subdir;        // descend into subdirectories
    int         rootFirst;     // process the file-space root (and schema object) first
    int         noFiles;       // directories only
    int         noDirs;        // files only
    int         sparseTree;    // send missing parent directories first
    const char* description;   // archive description, or none
    int         deleteFiles;   // delete files after archiving
    int         matched;       // set by the drivers when an object matched
    int         wholeFS;       // the operand is a whole file space
    int         noPath;        // no path below the file space: no base step
    uint8_t     srvListMode;   // BA_LIST_*
};

struct BackupObj;
struct baWalk;

// Where the drivers queue what they decide; the transaction list's own
// operations unless replaced (tests watch the decisions there).
struct baListOps {
    int (*backObj)(TxnList* list, int kind, fileSpec_t* spec, const Attrib* attr);
    int (*backUpdAttr)(TxnList* list, int kind, fileSpec_t* spec, const Attrib* attr, int value);
    int (*archFile)(TxnList* list, int kind, fileSpec_t* spec, const Attrib* attr, const char* description);
    int (*backRebind)(TxnList* list, fileSpec_t* spec, const Attrib* attr, int mgmtClass);
    int (*solveSparseTree)(TxnList* list, Sess_o* sess, fileSpec_t* spec, int kind, const char* description);
    int (*flush)(TxnList* list);
    int (*end)(TxnList* list);
    int (*abort)(TxnList* list);
};

struct BackupObj {
    Sess_o*            sess;
    tlStatusCallback_t statusCB;
    void*              cbData;
    TxnList*           list;
    baListOps          ops;
    uint16_t           examined;   // objects examined since the last ping
    DirTree*           tree;       // server tree of the current operand, or none
    char*              pattern;    // encoded pattern object names must match (heap)
    nfDate             today;      // the server's date of this session
    baWalk*            walk;       // the incremental's walk while it runs, or none
    bool               pingOwed;   // a ping waits for the answers of a query sent ahead
};

BackupObj* baNewBackupObj(Sess_o* sess, tlStatusCallback_t statusCB, void* cbData);
void       baDeleteBackupObj(BackupObj* obj);
int        baResetBAObj(BackupObj* obj, void* cbData);
void       baInitDefaultSpec(baSpec* spec, fileSpec_t* fileSpec, int operation);
void       baSetCompressStates(BackupObj* obj, int compress, int compressAlways);
void*      baGetCallbackDataP(BackupObj* obj);

// The drivers: 0 or a return code. lastIncrDate is the date the file
// space's last incremental began (ctGetBackStartDate), not when it
// completed: what changed while that one ran is sent again.
int baIncremental(BackupObj* obj, baSpec* spec);
int baPartIncremental(BackupObj* obj, baSpec* spec, const nfDate* lastIncrDate);
int baSelective(BackupObj* obj, baSpec* spec);

// For the front ends' status callback, after a committed item (status 65)
// of an archive with delete-files: deletes the local object unless the
// send saw it change or it differs now from what was archived (then
// RC_FILE_CHANGED and it stays). 0 for other kinds.
int baDeleteArchived(const TxnBlock* item);
