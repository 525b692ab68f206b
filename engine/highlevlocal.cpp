// The walk over local subdirectories: the directory scan of every level
// entered into a directory tree, read back in pre-order.
#include "engine/highlev.h"

#include "fileaccess/dirscan.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxPath = 1023;
// Null means that no walk is active. Every walk shares this one pointer, so two walks cannot be
// interleaved.
DirTree* LocalTree = nullptr;   // the one active local walk

void endLocal()
{
    dtDestroy(LocalTree);
    LocalTree = nullptr;
}

// Scans one directory, then enters each subdirectory and descends into it before its next sibling.
// With a and c at the top and b inside a, the order of insertion is /a, /a/b, /c.
int fillLocal(DirTree* tree, const char* fileSpace, const std::string& path)
{
    // Each level has its own pools, because its entry list is still being read while the levels
    // below are scanned.
    MemPool dirPool = mpCreate(8), filePool = mpCreate(8);
    if (dirPool == MEMPOOL_INVALID || filePool == MEMPOOL_INVALID) {
        if (dirPool != MEMPOOL_INVALID) mpDestroy(dirPool);
        if (filePool != MEMPOOL_INVALID) mpDestroy(filePool);
        return RC_NO_MEMORY;
    }
    fileSpec_t* spec = fmNewFileSpec(fileSpace, path.c_str(), "");
    fioDirEntry *dirs = nullptr, *files = nullptr;
    int rc = spec ? fioGetDirEntries2(nullptr, dirPool, filePool, spec, &dirs, &files, DS_FUNC_NO_BIND,
                                      DS_LIST_DIR | DS_SORT_DIRS, nullptr)
                  : RC_NO_MEMORY;
    fmDeleteFileSpec(spec);
    zqYield(1);
    for (const fioDirEntry* d = dirs; rc == 0 && d; d = d->next) {
        std::string sub = path + d->name;   // the entry's name begins with the delimiter
        // A path of 1023 characters passes and one of 1024 does not. The error stops the loop at
        // every level above, so the whole walk fails, not just this branch.
        if (sub.size() > kMaxPath) {
            rc = RC_PATH_TOO_LONG;
            break;
        }
        if (dtInsDir(tree, sub.c_str(), &d->attr, nullptr) < 0) {
            rc = RC_NO_MEMORY;
            break;
        }
        rc = fillLocal(tree, fileSpace, sub);
    }
    mpDestroy(dirPool);
    mpDestroy(filePool);
    return rc;
}

// A tree as start begins the walk, null goes on with it. Any nonzero code, the normal end
// included, destroys the tree.
int nextLocal(DirTree* start, hlSubDir* out)
{
    const char *p, *n;
    const uint8_t* sa;
    Attrib a;
    int d, l;
    int rc = dtGetSubDir(start, &p, &n, &a, &sa, &d, &l);
    if (rc != 0) {
        endLocal();
        return rc;
    }
    // Without out the walk still moves on by one directory.
    if (out) {
        out->path = p;
        out->name = n;
        out->attr = a;
        out->srvAttr = sa;
        out->depth = d;
        out->last = l;
    }
    return 0;
}

} // namespace

// The complete tree is scanned before the first directory is returned, so scan errors appear here
// and not in the later calls. Calling it again abandons a walk still in progress.
int hlGetFirstClntSubDir(const char* fileSpace, const char* path, hlSubDir* out, int* count)
{
    TRACE(TR_GENERAL, "hlGetFirstClntSubDir: %s %s", fileSpace ? fileSpace : "", path ? path : "");
    endLocal();
    LocalTree = dtCreate(0, fileSpace);
    if (!LocalTree) return RC_NO_MEMORY;
    int rc = fillLocal(LocalTree, fileSpace ? fileSpace : "", path ? path : "");
    if (rc != 0) {
        endLocal();
        return rc;
    }
    if (count) *count = dtCountSubDirs(dtRoot(LocalTree));
    return nextLocal(LocalTree, out);
}

int hlGetNextClntSubDir(hlSubDir* out)
{
    // Reached before a first call and after a walk has ended, so asking again past the end is
    // harmless.
    if (!LocalTree) return RC_NO_MORE_DATA;
    return nextLocal(nullptr, out);
}
