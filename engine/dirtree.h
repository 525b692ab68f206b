// The in-memory directory tree of one file space: the directories and files
// the server reports (or the directories known to exist), each directory
// holding its subdirectories and files sorted by name. Built from sorted
// query answers, so look-ups and inserts try the recent child, the last
// child, the cached path and the last-added file before scanning. All
// memory comes from the tree's pool and goes with it.
#pragma once
#include "filedesc/fioattrib.h"
#include "filedesc/filespec.h"
#include "runtime/zqtypes.h"

#include <cstddef>
#include <cstdint>

constexpr int DT_SRV_ATTR_LEN   = 44;   // server's extra record of a directory
constexpr int DT_SRV_DATE_OFF   = 9;    // its 7-byte insert date
constexpr int DT_SRV_DATE_LEN   = 7;
constexpr int DT_NAME_PATH_LEN  = 1024;
constexpr int DT_SUBDIR_SLOTS   = 512;  // first size of the dtGetSubDir stack; it grows
constexpr int DT_SUBDIR_PATHLEN = 1280; // first size of its path; it grows
// A directory on the path is missing (the return-code table has no name for 105 yet).
constexpr int DT_DIR_MISSING    = 105;
constexpr int DT_NEXT_DIR = 1, DT_NEXT_FILE = 2;
constexpr int DT_CASE_SENSITIVE = 1, DT_CASE_INSENSITIVE = 2;

struct dtFile {
    dtFile* next;
    Attrib  attr;
    char*   name;
};

struct dtNode {
    dtNode*  next;          // next sibling
    dtNode*  firstChild;    // sorted by name
    dtNode*  lastChild;     // where the last child was appended
    dtNode*  recentChild;   // the child most recently found or inserted
    dtFile*  files;         // sorted by name
    dtFile*  lastFile;      // the entry most recently added
    Attrib   attr;          // valid with DT_KNOWN
    uint8_t* srvAttr;       // DT_SRV_ATTR_LEN bytes, or none
    uint8_t  flags;
    char*    name;          // last path component; empty for the root
};
constexpr uint8_t DT_KNOWN = 0x01;

struct DirTree {
    dtNode*  root;
    MemPool  pool;          // new nodes and entries (dtChgMemPool)
    MemPool  ownPool;       // made by dtCreate, destroyed by dtDestroy
    dtNode*  curNode;       // cursors of dtStrtExam / dtGetNext
    dtNode*  curChild;
    dtFile*  curFile;
    dtNode*  findNode;      // hint of dtFindFile
    dtFile*  findFile;
    char*    cachedPath;    // heap text, cachedCap bytes
    size_t   cachedCap;
    dtNode*  cachedNode;
    char*    scratch;       // one path component during a look-up
    size_t   scratchCap;
    long     label;
    char*    name;
    int      useAltName;
    char     delimiter;     // of the paths given, '/' until one is seen
    char     namePath[DT_NAME_PATH_LEN];
};

DirTree* dtCreate(long label, const char* name);
void     dtDestroy(DirTree* tree);
dtNode*  dtRoot(DirTree* tree);

// 0; 1 when the directory was known and no server record was given; -1 out of memory.
int dtInsDir(DirTree* tree, const char* path, const Attrib* attr, const uint8_t* srvAttr);
// 0, or RC_NO_MEMORY.
int dtInsFile(DirTree* tree, const char* path, const char* name, const Attrib* attr);

// Cursors: 1, or 0 when path is not in the tree.
int         dtStrtExam(DirTree* tree, const char* path);
const char* dtGetNext(DirTree* tree, int which, Attrib* attr);
void        dtInitFindFile(DirTree* tree);
int         dtFindFile(DirTree* tree, const char* path, const char* name, Attrib* attr, int useCache);

// Calls back for every file and known subdirectory below the specification's
// path plus name: a directory's files first, each subdirectory after its own
// subtree. A nonzero callback result stops the walk and is returned.
typedef int (*dtWalkCallback)(void* data, fileSpec_t* spec, const Attrib* attr);
int dtWalk(DirTree* tree, const fileSpec_t* spec, dtWalkCallback callback, void* data);

// Every directory node in pre-order: with a tree it starts at the root,
// with none it goes on. Gives the parent's path ("" for the root and its
// children), the name, the attributes and server record (zeros and none
// unless known), the depth (root 0) and whether it is the last sibling.
// The texts stay valid until the next call. 0, RC_NO_MEMORY or RC_NO_MORE_DATA.
int dtGetSubDir(DirTree* tree, const char** path, const char** name, Attrib* attr,
                const uint8_t** srvAttr, int* depth, int* last);
int dtCountSubDirs(const dtNode* node);

// 0 when every component of path is a known directory; else DT_DIR_MISSING
// with out holding the path up to the first one that is not (cut to outSize).
int dtFindMissingDir(DirTree* tree, const char* path, char* out, size_t outSize);

int         dtSetCompare(int mode);             // the previous mode
int         dtCompareNames(const char* a, const char* b);
void        dtSetUseAltName(DirTree* tree, int flag);
const char* dtDirPath(DirTree* tree);
MemPool     dtChgMemPool(DirTree* tree, MemPool pool);
void        dtPrintDirTree(const dtNode* node);

// Inside the tree's modules: find (mode 1) or find or make (mode 2) a node.
// 0 found, 1 not there, RC_NO_MEMORY.
constexpr int DT_FIND = 1, DT_CREATE = 2;
int dtPrivFindDir(DirTree* tree, const char* path, dtNode** node, int mode, int useCache);
