// The lists of one directory: subdirectories and other objects, each a
// chain of entries in the caller's pool, sorted by name, with excluded
// directories and mount points left out and every object bound.
#include "fileaccess/corrtab.h"
#include "fileaccess/dirscan.h"
#include "fileaccess/dirsort.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/sortmerge.h"
#include "runtime/textutil_cmp.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"

#include <cstring>

namespace {

// Shared by the whole process and read at each comparison, so the setting has to stay put while a
// list is being sorted.
int gCompare = 1;   // 1 case-sensitive, 2 case-insensitive

// False when the thread has no options record.
bool archSymLinkAsFile()
{
    const clientOptions* o = optGetThreadOptionP();
    return o && o->archSymLinkAsFile;
}

bool isPlainDir(const Attrib& a)
{
    return attrKind(a.objType) == ATTR_KIND_DIR && attrSubtype(a.objType) == ATTR_SUB_PLAIN;
}

// The roots of local and network file systems are directories too, so isPlainDir turns them down
// and this test must follow it; otherwise they would pass for other objects and land in the file
// list.
bool isMountPoint(const Attrib& a)
{
    int sub = attrSubtype(a.objType);
    return attrKind(a.objType) == ATTR_KIND_DIR && (sub == ATTR_SUB_LOCAL_ROOT || sub == ATTR_SUB_NET_ROOT);
}

// The scan's own specification: the directory is the path, each entry
// becomes the file name.
fileSpec_t* dirSpec(fileSpec_t* spec)
{
    // Works on a copy, so the caller's specification keeps its file name; the caller of dirSpec
    // deletes the copy.
    fileSpec_t* d = fmCopyFileSpec(spec);
    if (d && fmSetFileName(d, "") != RC_OK) {
        fmDeleteFileSpec(d);
        return nullptr;
    }
    return d;
}

// The directory's full path in buf and the offset for entry names (0 for the root).
bool dirPath(fileSpec_t* spec, char* buf, size_t* offset)
{
    const char* full = fmGetFullPath(spec);
    if (!full) return false;
    size_t n = strlen(full);
    // Room is kept for the delimiter, the longest name and the terminator. DS_PATH_BUF is 1024 +
    // 255 + 2 = 1281, so a path of 1024 bytes still fits (1024 + 257 = 1281) and one of 1025 is
    // refused.
    if (n + DS_NAME_MAX + 2 > DS_PATH_BUF) return false;
    memcpy(buf, full, n + 1);
    *offset = (n == 0 || (n == 1 && full[0] == spec->dirDelimiter)) ? 0 : n;
    return true;
}

// The two chains while they grow. The tails make appending independent of the length; a head and
// its tail start null together, which InsertNodeInList relies on.
struct Lists {
    MemPool      dirPool, filePool;
    fioDirEntry* dirHead = nullptr;
    fioDirEntry* dirTail = nullptr;
    fioDirEntry* fileHead = nullptr;
    fioDirEntry* fileTail = nullptr;
    bool         wantDirs, wantFiles, oneList;
};

int toDirs(Lists& l, const fioDirEntry* e, size_t len)
{
    // With one list, directories join the file chain and take their memory from filePool, so both
    // kinds stay in scan order until the sort.
    if (l.oneList) return InsertNodeInList(l.filePool, &l.fileHead, &l.fileTail, e, len);
    return l.wantDirs ? InsertNodeInList(l.dirPool, &l.dirHead, &l.dirTail, e, len) : RC_OK;
}

int toFiles(Lists& l, const fioDirEntry* e, size_t len)
{
    return l.wantFiles || l.oneList ? InsertNodeInList(l.filePool, &l.fileHead, &l.fileTail, e, len) : RC_OK;
}

fioDirEntry* sortedByName(fioDirEntry* head)
{
    // fioSortByName orders by the raw bytes of the names, so it can't serve the case-insensitive
    // setting; that one needs the merge sort with CmpDirEntNode.
    if (gCompare == 2) return static_cast<fioDirEntry*>(sortBinMerge(head, CmpDirEntNode, nullptr));
    return fioSortByName(head);
}

} // namespace

int fioSetCompare(int mode)
{
    int old = gCompare;
    if (mode == 1) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FILEOPS, MSG_NAMES_COMPARED_CASE_22120);
        gCompare = 1;
    } else if (mode == 2) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FILEOPS, MSG_NAMES_COMPARED_CASE_INSENSITIVELY);
        gCompare = 2;
    } else {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FILEOPS, MSG_COMPARISON_NOT_KNOWN_SETTING, mode);
    }
    return old;
}

int CmpDirEntNode(void* a, void* b, void*)
{
    // The names start with the delimiter; being the same in all entries of a directory, it does
    // not affect the order.
    const char* x = static_cast<fioDirEntry*>(a)->name;
    const char* y = static_cast<fioDirEntry*>(b)->name;
    return gCompare == 2 ? stricmp(x, y) : strcmp(x, y);
}

// Appends a copy cut to length bytes, so a node may be smaller than fioDirEntry: don't copy it as
// a whole structure or write a longer name into it. The caller may reuse its entry at once. Nodes
// belong to the pool and are not freed singly.
int InsertNodeInList(MemPool pool, fioDirEntry** head, fioDirEntry** tail, const fioDirEntry* entry, size_t length)
{
    fioDirEntry* n = static_cast<fioDirEntry*>(mpAlloc(pool, (long)length));
    if (!n) return RC_NO_MEMORY;
    memcpy(n, entry, length);
    n->next = nullptr;
    if (*tail) (*tail)->next = n;
    else *head = n;
    *tail = n;
    return RC_OK;
}

int fioGetDirEntries2(const fioBinder* binder, MemPool dirPool, MemPool filePool, fileSpec_t* spec,
                      fioDirEntry** dirList, fioDirEntry** fileList, int function, unsigned listFlags,
                      void* word)
{
    const int isDirectory = listFlags & DS_LIST_DIR ? 1 : 0;
    const bool sortFiles = listFlags & DS_SORT_FILES, sortDirs = listFlags & DS_SORT_DIRS;
    if (!spec) return RC_INVALID_KEYWORD;
    Lists l;
    // Passing the same address for both lists asks for one mixed list. The pools then still choose
    // the kinds: with only dirPool valid, flags becomes DS_SEL_DIRS and filePool below borrows
    // dirPool for the nodes.
    l.oneList = dirList && dirList == fileList;
    l.wantDirs = dirList && dirPool != MEMPOOL_INVALID;
    l.wantFiles = fileList && filePool != MEMPOOL_INVALID;
    l.dirPool = dirPool;
    l.filePool = l.oneList && filePool == MEMPOOL_INVALID ? dirPool : filePool;
    // Cleared before the scan, so a failure after this point leaves the caller with empty lists,
    // not half-filled ones.
    if (dirList) *dirList = nullptr;
    if (fileList) *fileList = nullptr;
    int flags = (l.wantDirs ? DS_SEL_DIRS : 0) | (l.wantFiles ? DS_SEL_OTHERS : 0);
    if (function == DS_FUNC_ARCHIVE && archSymLinkAsFile()) flags |= DS_FOLLOW;

    fileSpec_t* scanSpec = isDirectory ? dirSpec(spec) : fmCopyFileSpec(spec);
    char* path = static_cast<char*>(zqvMalloc(DS_PATH_BUF, __FILE_NAME__, __LINE__));
    fioDirEntry* entry = static_cast<fioDirEntry*>(zqvMalloc(sizeof(fioDirEntry), __FILE_NAME__, __LINE__));
    size_t offset = 0;
    fioScan_t* scan = nullptr;
    int rc = scanSpec && path && entry ? RC_OK : RC_NO_MEMORY;
    if (rc == RC_OK && !dirPath(scanSpec, path, &offset)) rc = RC_PATH_TOO_LONG;
    if (rc == RC_OK) rc = fioScanBegin(scanSpec, isDirectory, path, offset, flags, word, &scan);
    if (rc == RC_OK) memset(entry, 0, sizeof *entry);
    // Found once for the directory being scanned and handed to dirExcluded with every subdirectory
    // in it.
    const uint8_t fsType = rc == RC_OK ? (uint8_t)ctDriveTypeOf(scanSpec) : 0;
    while (rc == RC_OK) {
        size_t len = 0;
        int r = fioScanDirEntry(scanSpec, entry, &len, scan);
        // This test must come before the codes of single entries: RC_ACCESS_DENIED from opening
        // the directory would otherwise pass for one entry without attributes, and the loop would
        // go on.
        if (r != RC_OK && fioScanDirFailed(scan)) {
            // Only a directory that cannot be opened ends the level.
            path[offset] = '\0';
            trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FILEOPS, MSG_DIRECTORY_COULD_NOT_READ_20521, offset ? path : "/");
            rc = r;
            break;
        }
        // The codes named here concern one entry and let the scan continue. Anything else stops
        // it, and RC_NO_MORE_DATA is the normal end, turned into RC_OK.
        if (r != RC_OK && r != RC_ACCESS_DENIED && r != RC_FILE_NOT_FOUND && r != RC_SYMLINK_LOOP &&
            r != RC_FILE_TOO_LARGE && r != RC_STALE_HANDLE) {
            rc = r == RC_NO_MORE_DATA ? RC_OK : r;
            break;
        }
        zqYield(0);
        const char* full = path;
        // Such an object is only logged; it enters neither list.
        if (r == RC_FILE_TOO_LARGE) {
            TRNLSLOG(TR_FILEOPS, MSG_OBJECT_TOO_LARGE_STATUS, scanSpec->fs ? scanSpec->fs : "", scanSpec->hl ? scanSpec->hl : "",
                     entry->name, ">2GB");
        } else if (r == RC_ACCESS_DENIED || r == RC_FILE_NOT_FOUND || r == RC_STALE_HANDLE) {
            // Present without attributes: nothing is sent and nothing expired for it.
            entry->flags |= DE_STAT_FAILED;
            // The flags add up: access denied gives 0x1, an entry that went gives 0x1 + 0x2 = 0x3,
            // a timeout gives 0x1 + 0x4 = 0x5.
            if (r == RC_FILE_NOT_FOUND) entry->flags |= DE_STAT_GONE;
            if (r == RC_STALE_HANDLE) entry->flags |= DE_STAT_TIMED_OUT;
            if (r == RC_STALE_HANDLE) TRLOG(TR_FILEOPS, "The status of %s timed out; it is kept without attributes.\n", full);
            else TRACE(TR_FILEOPS, "fioGetDirEntries2: status of %s failed (%d); the entry is marked.\n", full, r);
            // Without attributes the kind is unknown, so the entry goes into both lists, as two
            // separate copies. A single list gets it once, through toFiles; for an archive, a
            // single list does not get it at all.
            if (function != DS_FUNC_ARCHIVE) rc = toFiles(l, entry, len);
            if (rc == RC_OK && !l.oneList) rc = toDirs(l, entry, len);
        } else {
            if (r == RC_SYMLINK_LOOP) entry->attr.objType |= 0x30;
            if (isPlainDir(entry->attr)) {
                // A missing binder or an empty slot excludes nothing, and an archive does not ask.
                bool excluded = function != DS_FUNC_ARCHIVE && binder && binder->dirExcluded &&
                                binder->dirExcluded(binder->policy, full, fsType) == 0;
                if (!excluded) {
                    // Binding has to precede toDirs, which copies the entry: what bindDir puts
                    // into the attributes later would not reach the list. The same order holds for
                    // bindFile and toFiles below.
                    if (binder && binder->bindDir) binder->bindDir(binder->policy, full, &entry->attr, function);
                    rc = toDirs(l, entry, len);
                }
            } else if (!isMountPoint(entry->attr)) {
                if (function != DS_FUNC_NO_BIND && binder && binder->bindFile)
                    binder->bindFile(binder->policy, full, &entry->attr, function);
                rc = toFiles(l, entry, len);
            }
        }
        // The flags above are only ever added with |=, so the entry is emptied before the next one
        // is read into it.
        memset(entry, 0, sizeof *entry);
    }
    if (entry) zqvFree(entry, __FILE_NAME__, __LINE__);
    if (path) zqvFree(path, __FILE_NAME__, __LINE__);
    // Reached on failures too, so scan may still be null here.
    fioScanEnd(scan);
    if (scanSpec) fmDeleteFileSpec(scanSpec);
    // Nodes already copied stay in the caller's pools, though no list points to them.
    if (rc != RC_OK) return rc;
    if (l.oneList) {
        if (sortFiles || sortDirs) l.fileHead = sortedByName(l.fileHead);
        *fileList = l.fileHead;
        return RC_OK;
    }
    if (sortFiles && l.fileHead) l.fileHead = sortedByName(l.fileHead);
    if (sortDirs && l.dirHead) l.dirHead = sortedByName(l.dirHead);
    if (fileList) *fileList = l.fileHead;
    if (dirList) *dirList = l.dirHead;
    return RC_OK;
}

// Takes the identity from the attributes, so the entry should be one whose status was read, not
// one marked DE_STAT_FAILED.
void fioExpectDir(fileSpec_t* spec, const fioDirEntry* entry)
{
    spec->dirDev = entry->attr.localDev;
    spec->dirIno = entry->attr.localIno;
    spec->dirIdSet = 1;
}

// Answers from the first entry the scan delivers, without building a list. With mode 1 any object
// counts, otherwise only directories. No binder is consulted, so an excluded subdirectory counts
// as well. The result 0 also covers failures: no memory, a path too long, a directory that can't
// be opened, or a first entry whose status can't be read.
int fioDoSubdirsExist(fileSpec_t* spec, int mode)
{
    if (!spec) return 0;
    fileSpec_t* d = dirSpec(spec);
    char* path = static_cast<char*>(zqvMalloc(DS_PATH_BUF, __FILE_NAME__, __LINE__));
    fioDirEntry* entry = static_cast<fioDirEntry*>(zqvMalloc(sizeof(fioDirEntry), __FILE_NAME__, __LINE__));
    size_t offset = 0;
    fioScan_t* scan = nullptr;
    int found = 0;
    // The order matters: dirPath fills path and offset, which fioScanBegin takes, and both need
    // the allocations tested first.
    if (d && path && entry && dirPath(d, path, &offset) &&
        fioScanBegin(d, 1, path, offset, mode == 1 ? (DS_SEL_DIRS | DS_SEL_OTHERS) : DS_SEL_DIRS, nullptr, &scan) ==
            RC_OK) {
        size_t len = 0;
        memset(entry, 0, sizeof *entry);
        found = fioScanDirEntry(d, entry, &len, scan) == RC_OK;
    }
    fioScanEnd(scan);
    if (entry) zqvFree(entry, __FILE_NAME__, __LINE__);
    if (path) zqvFree(path, __FILE_NAME__, __LINE__);
    if (d) fmDeleteFileSpec(d);
    return found;
}
