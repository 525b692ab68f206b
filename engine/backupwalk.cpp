// One directory level of an incremental: the sorted local lists, filtered,
// merged with the tree's entries of the same path, then each local
// subdirectory in turn.
#include "engine/backupfill.h"

#include "fileaccess/fsregbind.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/switchproc.h"
#include "runtime/trace.h"
#include "session/mcbind.h"

#include <cstring>
#include <string>

namespace {

constexpr uint16_t REGULAR_MASK = 0xF03F, REGULAR_FILE = 0x9;
constexpr uint16_t DIR_MARK = 0x40;

bool keepDir(const Attrib& a)
{
    return attrKind(a.objType) == ATTR_KIND_DIR && attrSubtype(a.objType) == ATTR_SUB_PLAIN &&
           (a.objType & DIR_MARK);
}

bool keepFile(BackupObj* obj, const Attrib& a)
{
    const int kind = attrKind(a.objType), sub = attrSubtype(a.objType);
    const bool mount = kind == ATTR_KIND_DIR && (sub == ATTR_SUB_LOCAL_ROOT || sub == ATTR_SUB_NET_ROOT);
    if (!mount && !baOwnedBySession(obj, &a)) return false;
    if (pbBindState(&a) == BIND_EXCLUDED) return false;
    return (a.objType & REGULAR_MASK) == REGULAR_FILE || kind == ATTR_KIND_SPECIAL || sub == ATTR_SUB_SYMLINK ||
           mount;
}

// Drops what an incremental does not enter or send; each dropped entry is
// reported. Entries the scan marked as failed stay.
int filterList(BackupObj* obj, fileSpec_t* spec, fioDirEntry** list, bool dirs)
{
    for (fioDirEntry** p = list; *p;) {
        fioDirEntry* e = *p;
        if ((e->flags & DE_STAT_FAILED) || (dirs ? keepDir(e->attr) : keepFile(obj, e->attr))) {
            p = &e->next;
            continue;
        }
        *p = e->next;
        if (fmSetFileName(spec, e->name) != RC_OK) return RC_NO_MEMORY;
        if (int reply = baExamine(obj, spec, &e->attr)) return reply;
    }
    return RC_OK;
}

// Clears the files of path from the tree before their pool goes.
void dropFiles(DirTree* tree, const char* path)
{
    dtNode* n = nullptr;
    if (dtPrivFindDir(tree, path, &n, DT_FIND, 0) == 0 && n) {
        n->files = nullptr;
        n->lastFile = nullptr;
    }
    dtInitFindFile(tree);
}

} // namespace

int ProcList(BackupObj* obj, baSpec* bs, fileSpec_t* spec, int which, fioDirEntry* local, const nfDate* date,
             int mode)
{
    Attrib srvAttr{};
    const char* srvName = nullptr;
    const bool withServer = mode == BA_CMP_INCR && obj->tree;
    if (withServer) srvName = dtGetNext(obj->tree, which, &srvAttr);
    while (local || srvName) {
        if (local && fmSetFileName(spec, local->name) != RC_OK) return RC_NO_MEMORY;
        int rc;
        if (local) rc = baExamine(obj, spec, (local->flags & DE_STAT_FAILED) ? nullptr : &local->attr);
        else rc = RC_OK;
        if (rc != RC_OK) return rc;
        int advance = BA_ADV_LOCAL;
        if (mode == BA_CMP_INCR) rc = CompareIncr(obj, bs, spec, srvName, &srvAttr, local, &advance);
        else if (mode == BA_CMP_BY_DATE) rc = ComparePartIncr(obj, bs, spec, local, date, &advance);
        else rc = CompareSel(obj, bs, spec, local, &advance);
        if (rc == RC_CONTINUE) rc = RC_OK;
        if (rc != RC_OK) return rc;
        if (advance != BA_ADV_LOCAL) srvName = withServer ? dtGetNext(obj->tree, which, &srvAttr) : nullptr;
        if (advance != BA_ADV_SERVER && local) local = local->next;
        SwitchProcess(0);
    }
    return RC_OK;
}

namespace {

// One directory's two lists as the scan gave them, in pools of their own.
struct Lists {
    MemPool      dirPool = MEMPOOL_INVALID, filePool = MEMPOOL_INVALID;
    fioDirEntry* dirs = nullptr;
    fioDirEntry* files = nullptr;
    int          rc = RC_OK;
    bool         scanned = false;   // the scan ran (rc is its result)
};

void freeLists(Lists& l)
{
    if (l.dirPool != MEMPOOL_INVALID) mpDestroy(l.dirPool);
    if (l.filePool != MEMPOOL_INVALID) mpDestroy(l.filePool);
    l = Lists{};
}

void readLists(BackupObj* obj, fileSpec_t* spec, Lists& l)
{
    l.dirPool = mpCreate(BA_POOL_KB);
    l.filePool = mpCreate(BA_POOL_KB);
    if (l.dirPool == MEMPOOL_INVALID || l.filePool == MEMPOOL_INVALID || !spec) {
        l.rc = RC_NO_MEMORY;
        return;
    }
    fioBinder binder = fioPolicyBinder(obj->sess->sessGetPolicy(obj->sess));
    l.rc = fioGetDirEntries2(&binder, l.dirPool, l.filePool, spec, &l.dirs, &l.files, 0, 1, 1, 1, nullptr);
    l.scanned = true;
}

// Where the walk goes after a subtree: the first subdirectory it enters
// from this entry of the parent's list on, else what comes after the parent.
struct After {
    const std::string* path;
    const fioDirEntry* from;
    const After*       up;
};

bool enters(const std::string& path, const fioDirEntry* d)
{
    return !(d->flags & DE_STAT_FAILED) && path.size() + strlen(d->name) <= (size_t)BA_PATH_MAX;
}

// The walk of one incremental. While the server answers a directory's
// query the directory the walk enters next is read, so that the two sides
// work at the same time; its lists wait here until the walk gets there.
struct Walk {
    BackupObj*         obj = nullptr;
    baSpec*            bs = nullptr;
    const fileSpec_t*  opSpec = nullptr;
    // The directory being answered: its path, subdirectories and what follows it.
    const std::string* path = nullptr;
    const fioDirEntry* dirs = nullptr;
    const After*       after = nullptr;
    bool               readDone = false;
    bool               haveAhead = false;
    std::string        aheadPath;
    Lists              ahead;
};

bool nextDir(const Walk& w, std::string* out)
{
    if (!w.bs->subdir) return false;
    After here{w.path, w.dirs, w.after};
    for (const After* a = &here; a; a = a->up)
        for (const fioDirEntry* d = a->from; d; d = d->next)
            if (enters(*a->path, d)) {
                *out = *a->path + d->name;
                return true;
            }
    return false;
}

void readAhead(void* data)
{
    Walk& w = *static_cast<Walk*>(data);
    if (w.readDone || w.haveAhead) return;
    w.readDone = true;
    std::string next;
    if (!nextDir(w, &next)) return;
    fileSpec_t* s = fmCopyFileSpec(w.opSpec);
    if (!s) return;   // the walk reads it when it gets there
    if (fmSetPathName(s, next.c_str()) != RC_OK || fmSetFileName(s, "") != RC_OK) {
        fmDeleteFileSpec(s);
        return;
    }
    readLists(w.obj, s, w.ahead);
    fmDeleteFileSpec(s);
    if (!w.ahead.scanned) {
        freeLists(w.ahead);
        return;
    }
    w.haveAhead = true;
    w.aheadPath = next;
}

int incrLevel(Walk& w, fileSpec_t* opSpec, const nfDate* date, const After* after)
{
    BackupObj* obj = w.obj;
    baSpec* bs = w.bs;
    fileSpec_t* spec = fmCopyFileSpec(opSpec);
    fileSpec_t* sub = fmCopyFileSpec(opSpec);
    const std::string path = opSpec->hl ? opSpec->hl : "";
    Lists l;
    if (w.haveAhead && w.aheadPath == path) l = w.ahead;
    else if (w.haveAhead) freeLists(w.ahead);
    w.haveAhead = false;
    w.ahead = Lists{};
    if (!l.scanned && spec && sub) readLists(obj, spec, l);
    int rc = spec && sub ? l.rc : RC_NO_MEMORY;
    fioDirEntry* dirs = l.dirs;
    fioDirEntry* files = l.files;
    MemPool treeFiles = MEMPOOL_INVALID;

    if (rc == RC_PATH_TOO_LONG) {
        // Too deep to be read: this subtree is left out, the rest goes on.
        TRNLSLOG(TR_INCR, 21806, fmGetFullPath(spec), "");
        rc = RC_NO_MORE_DATA;
    }
    if (l.scanned && rc != RC_OK && rc != DS_RC_DIR_NOT_FOUND) TRNLSLOG(TR_INCR, 21808, fmGetFullPath(spec), rc);
    if (rc == RC_ACCESS_DENIED || rc == RC_FILE_NOT_FOUND || rc == DS_RC_DIR_NOT_FOUND) rc = RC_NO_MORE_DATA;
    if (rc == RC_OK) rc = filterList(obj, spec, &dirs, true);
    if (rc == RC_OK) rc = filterList(obj, spec, &files, false);

    if (rc == RC_OK && !bs->noDirs) {
        if (obj->tree && !date) dtStrtExam(obj->tree, path.c_str());
        rc = ProcList(obj, bs, spec, DT_NEXT_DIR, dirs, date, date ? BA_CMP_BY_DATE : BA_CMP_INCR);
    }
    if (rc == RC_OK && !bs->noFiles) {
        if (!date && obj->tree && bs->srvListMode == BA_LIST_PER_DIR) {
            // This directory's files, in a pool of their own that goes after the merge.
            dtNode* n = nullptr;
            treeFiles = mpCreate(BA_POOL_KB);
            if (treeFiles == MEMPOOL_INVALID || dtPrivFindDir(obj->tree, path.c_str(), &n, DT_CREATE, 0) != 0)
                rc = RC_NO_MEMORY;
            if (rc == RC_OK) {
                w.path = &path;
                w.dirs = dirs;
                w.after = after;
                w.readDone = false;
                MemPool old = dtChgMemPool(obj->tree, treeFiles);
                rc = FillDirFiles(obj, bs, opSpec, readAhead, &w);
                dtChgMemPool(obj->tree, old);
                w.path = nullptr;
            }
        }
        if (rc == RC_OK) {
            if (obj->tree && !date) dtStrtExam(obj->tree, path.c_str());
            rc = ProcList(obj, bs, spec, DT_NEXT_FILE, files, date, date ? BA_CMP_BY_DATE : BA_CMP_INCR);
        }
        if (treeFiles != MEMPOOL_INVALID) {
            dropFiles(obj->tree, path.c_str());
            mpDestroy(treeFiles);
        }
    }
    // The files are done with before the walk goes deeper.
    if (l.filePool != MEMPOOL_INVALID) mpDestroy(l.filePool);
    l.filePool = MEMPOOL_INVALID;
    if (rc == RC_OK && bs->subdir) {
        for (fioDirEntry* d = dirs; d && rc == RC_OK; d = d->next) {
            if (d->flags & DE_STAT_FAILED) continue;
            const std::string below = path + d->name;
            if (below.size() > BA_PATH_MAX) {
                // Too deep for the server's names: this subtree is left out, the rest goes on.
                TRNLSLOG(TR_INCR, 21806, fmGetFullPath(spec), d->name + 1);
                continue;
            }
            const After next{&path, d->next, after};
            if (fmSetPathName(sub, below.c_str()) != RC_OK || fmSetFileName(sub, "") != RC_OK) rc = RC_NO_MEMORY;
            else rc = incrLevel(w, sub, date, &next);
        }
    }
    if (rc == RC_NO_MORE_DATA) rc = RC_OK;
    if (spec) fmDeleteFileSpec(spec);
    if (sub) fmDeleteFileSpec(sub);
    freeLists(l);
    return rc;
}

} // namespace

int PrivIncrFileSpace(BackupObj* obj, baSpec* bs, fileSpec_t* opSpec, const nfDate* date)
{
    Walk w;
    w.obj = obj;
    w.bs = bs;
    w.opSpec = opSpec;
    int rc = incrLevel(w, opSpec, date, nullptr);
    if (w.haveAhead) freeLists(w.ahead);
    return rc;
}
