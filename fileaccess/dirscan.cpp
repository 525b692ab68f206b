// Reading one directory entry by entry, each with its attributes, or one
// object by itself.
#include "fileaccess/dirscan.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/statcli.h"
#include "jur/psfio.h"
#include "runtime/errnotrans.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>

struct fioScan_t {
    char*  path;         // the caller's buffer with the directory's path
    size_t nameOffset;   // where each entry's delimiter and name go
    int    flags;        // DS_SEL_*, DS_FOLLOW
    int    mode;         // 1 a directory, 0 the object itself
    int    first;
    int    dirFailed;
    void*  word;
    void*  dir;
    int    dirFd;        // the open directory, for status calls relative to it
    int    byPath;       // status by the full name instead (network names)
    struct NameBatch* batch;   // names read ahead, their status taken together
};

// Through the stat helper the names of a directory are read ahead and
// their status taken in batches: one exchange with the helper each. Two
// halves take turns: while the scan returns the entries of one, the
// helper answers the other. A directory's first batch is small, so that
// the helper starts soon; the next ones take as many names as a request
// holds, so that a large directory costs few exchanges (each a wake-up of
// the helper, which a busy machine makes slow). The scan returns a batch's
// names as the helper answers them.
constexpr int BATCH_FIRST = 64;
using NameSlot = char[DS_NAME_MAX + 1];
struct NameHalf {
    NameSlot* names;                                // room for cap names and their results
    zqvStatResult* results;
    int cap;
    int read;                                       // names read
    int made;                                       // ... of them with their result
    int next;                                       // the next to return
    bool out;                                       // handed to the helper, not collected
};
struct NameBatch {
    char dir[DS_PATH_BUF];                          // the directory's path
    uint64_t dev, ino;                              // ... and identity
    NameHalf half[2];
    int cur;                                        // the half being returned
    int size;                                       // the names the next batch takes
    bool end;                                       // every name is read
};
namespace { void freeBatch(NameBatch* b); }

size_t fioDirEntryLength(const fioDirEntry* e)
{
    return offsetof(fioDirEntry, name) + strlen(e->name) + 1;
}

int fioScanBegin(fileSpec_t*, int isDirectory, char* path, size_t nameOffset, int flags, void* word,
                 fioScan_t** scan)
{
    if (!scan) return RC_INVALID_KEYWORD;
    *scan = static_cast<fioScan_t*>(zqvMalloc(sizeof(fioScan_t), __FILE_NAME__, __LINE__));
    if (!*scan) return RC_NO_MEMORY;
    memset(*scan, 0, sizeof **scan);
    (*scan)->path = path;
    (*scan)->nameOffset = nameOffset;
    (*scan)->flags = flags;
    (*scan)->mode = isDirectory ? 1 : 0;
    (*scan)->first = 1;
    (*scan)->word = word;
    (*scan)->dirFd = -1;
    return RC_OK;
}

void fioScanEnd(fioScan_t* scan)
{
    if (!scan) return;
    if (scan->dir) psFioCloseDir(scan->dir);
    if (scan->batch) {
        for (NameHalf& h : scan->batch->half)
            if (h.out) zqvStatNamesCollect(h.results);
        freeBatch(scan->batch);
    }
    zqvFree(scan, __FILE_NAME__, __LINE__);
}

int fioScanDirFailed(const fioScan_t* scan) { return scan ? scan->dirFailed : 0; }

namespace {

// Status of the entry just read (its name in the path buffer); a link
// that leads nowhere is taken by itself.
int statEntry(fileSpec_t* spec, fioDirEntry* e, fioScan_t* scan)
{
    int follow = (scan->flags & DS_FOLLOW) != 0;
    for (;;) {
        int rc = scan->byPath ? fioGetAttrib(spec, &e->attr, follow)
                              : fioGetAttribAt(spec, scan->dirFd, e->name + 1, scan->path, &e->attr, follow);
        if (rc != RC_FILE_NOT_FOUND || !follow) return rc;
        follow = 0;
    }
}

// The directory at path, checked to be the one of the expected identity
// (a link at its end is followed only by a scan through links); null with
// *rc set otherwise (RC_FILE_CHANGED when another object stands there now).
void* openExpectedDir(const char* path, const fileSpec_t* spec, int follow, int* rc)
{
    int fd = psFioOpen(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW), 0);
    if (fd < 0) {
        int err = errno;
        *rc = err == ELOOP || err == ENOTDIR ? RC_FILE_CHANGED : 0;
        errno = err;
        return nullptr;
    }
    struct stat st;
    if (psFioFstat(fd, &st) != 0 || (uint64_t)st.st_dev != spec->dirDev || (uint64_t)st.st_ino != spec->dirIno) {
        psFioClose(fd);
        *rc = RC_FILE_CHANGED;
        return nullptr;
    }
    void* dir = psFioFdOpenDir(fd);
    if (!dir) {
        int err = errno;
        psFioClose(fd);
        errno = err;
    }
    return dir;
}

// Names of another server or name space are not the path the directory
// was opened by: their status goes by the specification's full name.
bool localNames(const fileSpec_t* spec)
{
    return !(spec->serverName && *spec->serverName) && spec->nameSpace != FM_NS_NDS;
}

bool isPlainDir(const Attrib& a)
{
    return attrKind(a.objType) == ATTR_KIND_DIR && attrSubtype(a.objType) == ATTR_SUB_PLAIN;
}

bool selected(const Attrib& a, int flags)
{
    return isPlainDir(a) ? (flags & DS_SEL_DIRS) != 0 : (flags & DS_SEL_OTHERS) != 0;
}

void freeHalf(NameHalf* h)
{
    if (h->names) zqvFree(h->names, __FILE_NAME__, __LINE__);
    if (h->results) zqvFree(h->results, __FILE_NAME__, __LINE__);
    h->names = nullptr;
    h->results = nullptr;
    h->cap = 0;
}

// Room in h, which is not out with the helper, for count names: false
// (the room it had kept) when memory runs short.
bool roomFor(NameHalf* h, int count)
{
    if (h->cap >= count) return true;
    auto* names = static_cast<NameSlot*>(zqvMalloc(sizeof(NameSlot) * size_t(count), __FILE_NAME__, __LINE__));
    auto* results = names ? static_cast<zqvStatResult*>(zqvMalloc(sizeof(zqvStatResult) * size_t(count),
                                                                   __FILE_NAME__, __LINE__))
                          : nullptr;
    if (!results) {
        if (names) zqvFree(names, __FILE_NAME__, __LINE__);
        return false;
    }
    freeHalf(h);
    h->names = names;
    h->results = results;
    h->cap = count;
    return true;
}

void freeBatch(NameBatch* b)
{
    for (NameHalf& h : b->half) freeHalf(&h);
    zqvFree(b, __FILE_NAME__, __LINE__);
}

// A batch for a scan whose status calls go to the stat helper; none
// (calls one by one) otherwise, or when memory runs short.
NameBatch* newBatch(const fioScan_t* scan, const char* where)
{
    struct stat st;
    if (scan->byPath || !zqvStatThroughHelper() || psFioFstat(scan->dirFd, &st) != 0) return nullptr;
    NameBatch* b = static_cast<NameBatch*>(zqvMalloc(sizeof(NameBatch), __FILE_NAME__, __LINE__));
    if (!b) return nullptr;
    snprintf(b->dir, sizeof b->dir, "%s", where);
    b->dev = uint64_t(st.st_dev);
    b->ino = uint64_t(st.st_ino);
    for (NameHalf& h : b->half) {
        h.names = nullptr;
        h.results = nullptr;
        h.cap = h.read = h.made = h.next = 0;
        h.out = false;
    }
    for (NameHalf& h : b->half)
        if (!roomFor(&h, BATCH_FIRST)) {
            freeBatch(b);
            return nullptr;
        }
    b->cur = 0;
    b->size = BATCH_FIRST;
    b->end = false;
    return b;
}

// The next name of the directory into name: false at its end.
bool nextName(fioScan_t* scan, char* name)
{
    while (psFioReadDir(scan->dir, name, DS_NAME_MAX + 1) == 0)
        if (name[0] && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) return true;
    return false;
}

// The next names of the directory into h, as many as the next batch
// takes: fewer when there is no room for more (a half holds
// BATCH_FIRST names at least).
void readHalf(fioScan_t* scan, NameHalf* h)
{
    NameBatch* b = scan->batch;
    h->read = h->made = h->next = 0;
    const int want = b->size;
    b->size = ZQV_STAT_NAMES_MAX;
    if (!roomFor(h, want)) b->size = h->cap;
    while (!b->end && h->read < std::min(want, h->cap)) {
        if (nextName(scan, h->names[h->read])) h->read++;
        else b->end = true;
    }
}

// Hands h's names to the helper; their results are collected when the scan
// gets to them.
void handHalf(NameBatch* b, NameHalf* h, int follow)
{
    const char* names[ZQV_STAT_NAMES_MAX];
    for (int i = 0; i < h->read; i++) names[i] = h->names[i];
    h->out = h->read > 0 && zqvStatNamesHand(b->dir, b->dev, b->ino, names, h->read, follow, h->results);
}

// The next name of a batched scan with its status: false at the end.
bool nextBatched(fioScan_t* scan, int follow, const char** name, const zqvStatResult** result)
{
    NameBatch* b = scan->batch;
    NameHalf* h = &b->half[b->cur];
    if (h->next == h->made) {
        if (h->made == h->read) {
            // This half is done with: the other one, handed over meanwhile, comes next.
            b->cur ^= 1;
            h = &b->half[b->cur];
            if (!h->out) {
                readHalf(scan, h);
                handHalf(b, h, follow);
            }
            if (h->read == 0) return false;
        }
        if (h->out) {
            // The names the helper has answered so far are returned while it goes on.
            const int in = zqvStatNamesUpTo(h->results, h->next + 1);
            if (in > h->next && in < h->read) {
                h->made = in;
            } else {
                h->out = false;
                h->made = std::max(h->made, zqvStatNamesCollect(h->results));
            }
        }
        if (h->made < h->read && !h->out) {
            const char* names[ZQV_STAT_NAMES_MAX];
            for (int i = h->made; i < h->read; i++) names[i - h->made] = h->names[i];
            h->made += zqvStatNames(b->dir, b->dev, b->ino, names, h->read - h->made, follow, h->results + h->made);
        }
        // The helper answers the next names while the scan returns these.
        NameHalf* other = &b->half[b->cur ^ 1];
        if (!b->end && !h->out && !other->out) {
            readHalf(scan, other);
            handHalf(b, other, follow);
        }
    }
    *name = h->names[h->next];
    *result = &h->results[h->next];
    h->next++;
    return true;
}

int scanOne(fileSpec_t* spec, fioDirEntry* e, size_t* len, fioScan_t* scan)
{
    if (!scan->first) return RC_NO_MORE_DATA;
    scan->first = 0;
    int follow = (scan->flags & DS_FOLLOW) != 0;
    int rc = fioGetAttrib(spec, &e->attr, follow);
    if (rc == RC_FILE_NOT_FOUND && follow) {
        rc = fioGetAttrib(spec, &e->attr, 0);
        if (rc != RC_OK) return rc;
    }
    snprintf(e->name, sizeof e->name, "%s", spec->ll ? spec->ll : "");
    *len = fioDirEntryLength(e);
    if (rc != RC_OK) {
        e->flags |= DE_STAT_FAILED;
        return rc;
    }
    if (isPlainDir(e->attr) && (scan->flags & (DS_SEL_DIRS | DS_SEL_OTHERS)) == 0) return RC_NO_MORE_DATA;
    return RC_OK;
}

} // namespace

int fioScanDirEntry(fileSpec_t* spec, fioDirEntry* e, size_t* len, fioScan_t* scan)
{
    if (!spec || !e || !len || !scan) return RC_INVALID_KEYWORD;
    *len = 0;
    if (!scan->mode) return scanOne(spec, e, len, scan);
    if (scan->first) {
        scan->first = 0;
        scan->path[scan->nameOffset] = '\0';
        const char* where = scan->nameOffset ? scan->path : "/";
        int changed = 0;
        scan->dir = spec->dirIdSet ? openExpectedDir(where, spec, scan->flags & DS_FOLLOW, &changed) : psFioOpenDir(where);
        if (!scan->dir) {
            int err = errno;
            scan->dirFailed = 1;
            if (changed) return changed;
            if (err == ENOENT) return RC_PATH_NOT_FOUND;
            return err == EACCES ? RC_ACCESS_DENIED : TransErrno(err, "opendir");
        }
        scan->dirFd = psFioDirFd(scan->dir);
        scan->byPath = !localNames(spec);
        scan->batch = newBatch(scan, where);
    }
    if (!scan->dir) return RC_NO_MORE_DATA;
    const char d = spec->dirDelimiter ? spec->dirDelimiter : '/';
    const int follow = (scan->flags & DS_FOLLOW) != 0;
    char own[DS_NAME_MAX + 1];
    const char* name = own;
    const zqvStatResult* known = nullptr;
    while (scan->batch ? nextBatched(scan, follow, &name, &known) : nextName(scan, own)) {
        size_t n = strlen(name);
        e->name[0] = d;
        memcpy(e->name + 1, name, n + 1);
        e->flags = 0;
        if (fmSetFileName(spec, e->name) != RC_OK) return RC_NO_MEMORY;
        memcpy(scan->path + scan->nameOffset, e->name, n + 2);
        int rc = known ? fioGetAttribKnown(spec, scan->path, known, &e->attr, follow) : statEntry(spec, e, scan);
        // A link that leads nowhere is taken by itself.
        if (known && rc == RC_FILE_NOT_FOUND && follow)
            rc = fioGetAttribAt(spec, scan->dirFd, e->name + 1, scan->path, &e->attr, 0);
        if (rc == RC_OK && !selected(e->attr, scan->flags)) continue;
        *len = fioDirEntryLength(e);
        // A failed status call (also a stale handle) comes back with its entry.
        if (rc != RC_OK) e->flags |= DE_STAT_FAILED;
        return rc;
    }
    return RC_NO_MORE_DATA;
}
