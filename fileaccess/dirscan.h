// The directory scan: the entries of one directory (or one object by
// itself) with their attributes, one at a time; and the two name-sorted
// lists of a directory, subdirectories and other objects, with excluded
// directories left out and every object bound to its management class.
#pragma once
#include "filedesc/fioattrib.h"
#include "filedesc/filespec.h"
#include "runtime/zqtypes.h"

#include <cstddef>
#include <cstdint>

constexpr int DS_NAME_MAX = 255;                 // an entry's name
constexpr int DS_PATH_BUF = 1024 + DS_NAME_MAX + 2;

// Selection flags of a scan.
constexpr int DS_SEL_DIRS   = 0x1;   // ordinary directories
constexpr int DS_SEL_OTHERS = 0x2;   // every other object
constexpr int DS_FOLLOW     = 0x4;   // status through symbolic links

constexpr uint8_t DE_STAT_FAILED    = 0x1;   // the entry is present, its attributes are not
constexpr uint8_t DE_STAT_GONE      = 0x2;   // with DE_STAT_FAILED: it went before its status was read
constexpr uint8_t DE_STAT_TIMED_OUT = 0x4;   // with DE_STAT_FAILED: its status call timed out

// Functions of the callers that change what the lists hold.
constexpr int DS_FUNC_BACKUP  = 0;
constexpr int DS_FUNC_ARCHIVE = 3;    // excluded directories listed, failed entries not in the file list
constexpr int DS_FUNC_NO_BIND = 10;   // objects other than directories are not bound

struct fioDirEntry {
    fioDirEntry* next;
    Attrib       attr;
    uint8_t      flags;                  // DE_STAT_*
    char         name[DS_NAME_MAX + 2];  // the delimiter, the name, the terminator
};
// Bytes of an entry in use: the fixed fields, the delimiter, the name, the terminator.
size_t fioDirEntryLength(const fioDirEntry* entry);

struct fioScan_t;

int  fioScanBegin(fileSpec_t* spec, int isDirectory, char* path, size_t nameOffset, int flags, void* word,
                  fioScan_t** scan);
int  fioScanDirEntry(fileSpec_t* spec, fioDirEntry* entry, size_t* entryLength, fioScan_t* scan);
void fioScanEnd(fioScan_t* scan);
// Whether the directory could not be opened (the first result then ends the level).
int  fioScanDirFailed(const fioScan_t* scan);

// Exclusion and binding of the objects of a directory; any slot may be none.
struct fioBinder {
    void* policy;
    // 0 when the directory path is excluded.
    int (*dirExcluded)(void* policy, const char* path, uint8_t fsType);
    int (*bindDir)(void* policy, const char* name, Attrib* attr, int function);
    int (*bindFile)(void* policy, const char* name, Attrib* attr, int function);
};

// What fioGetDirEntries2 lists and how it orders the lists.
enum : unsigned {
    DS_LIST_DIR   = 0x1,   // the specification names a directory: its entries (else the object alone)
    DS_SORT_FILES = 0x2,   // the file list in name order
    DS_SORT_DIRS  = 0x4,   // the directory list in name order (one list: either flag sorts it)
};

int fioGetDirEntries2(const fioBinder* binder, MemPool dirPool, MemPool filePool, fileSpec_t* spec,
                      fioDirEntry** dirList, fioDirEntry** fileList, int function, unsigned listFlags,
                      void* word);
int fioDoSubdirsExist(fileSpec_t* spec, int mode);
// A scan of the directory spec names lists it only when it is the one the
// entry of its parent's list saw (else RC_FILE_CHANGED).
void fioExpectDir(fileSpec_t* spec, const fioDirEntry* entry);

// Name comparison of the sorted lists: 1 case-sensitive (the start), 2
// case-insensitive; returns the previous setting, other values change nothing.
int fioSetCompare(int mode);
int CmpDirEntNode(void* a, void* b, void* user);
int InsertNodeInList(MemPool pool, fioDirEntry** head, fioDirEntry** tail, const fioDirEntry* entry,
                     size_t length);
