// One directory level of an incremental: the sorted local lists, filtered,
// merged with the tree's entries of the same path, then each local
// subdirectory in turn.
#include "engine/backuppriv.h"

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

int PrivIncrFileSpace(BackupObj* obj, baSpec* bs, fileSpec_t* opSpec, const nfDate* date)
{
    MemPool dirPool = mpCreate(BA_POOL_KB), filePool = mpCreate(BA_POOL_KB);
    fileSpec_t* spec = fmCopyFileSpec(opSpec);
    fileSpec_t* sub = fmCopyFileSpec(opSpec);
    int rc = dirPool != MEMPOOL_INVALID && filePool != MEMPOOL_INVALID && spec && sub ? RC_OK : RC_NO_MEMORY;
    const std::string path = opSpec->hl ? opSpec->hl : "";
    fioDirEntry* dirs = nullptr;
    fioDirEntry* files = nullptr;
    MemPool treeFiles = MEMPOOL_INVALID;

    if (rc == RC_OK) {
        fioBinder binder = fioPolicyBinder(obj->sess->sessGetPolicy(obj->sess));
        rc = fioGetDirEntries2(&binder, dirPool, filePool, spec, &dirs, &files, 0, 1, 1, 1, nullptr);
        if (rc == RC_PATH_TOO_LONG) {
            // Too deep to be read: this subtree is left out, the rest goes on.
            TRNLSLOG(TR_INCR, 21806, fmGetFullPath(spec), "");
            rc = RC_NO_MORE_DATA;
        }
        if (rc != RC_OK && rc != DS_RC_DIR_NOT_FOUND) TRNLSLOG(TR_INCR, 21808, fmGetFullPath(spec), rc);
        if (rc == RC_ACCESS_DENIED || rc == RC_FILE_NOT_FOUND || rc == DS_RC_DIR_NOT_FOUND) rc = RC_NO_MORE_DATA;
    }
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
                MemPool old = dtChgMemPool(obj->tree, treeFiles);
                rc = FillDirTree(obj, bs, opSpec, BA_FILL_FILES);
                dtChgMemPool(obj->tree, old);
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
    if (filePool != MEMPOOL_INVALID) mpDestroy(filePool);
    filePool = MEMPOOL_INVALID;
    if (rc == RC_OK && bs->subdir) {
        for (fioDirEntry* d = dirs; d && rc == RC_OK; d = d->next) {
            if (d->flags & DE_STAT_FAILED) continue;
            const std::string below = path + d->name;
            if (below.size() > BA_PATH_MAX) {
                // Too deep for the server's names: this subtree is left out, the rest goes on.
                TRNLSLOG(TR_INCR, 21806, fmGetFullPath(spec), d->name + 1);
                continue;
            }
            if (fmSetPathName(sub, below.c_str()) != RC_OK || fmSetFileName(sub, "") != RC_OK) rc = RC_NO_MEMORY;
            else rc = PrivIncrFileSpace(obj, bs, sub, date);
        }
    }
    if (rc == RC_NO_MORE_DATA) rc = RC_OK;
    if (spec) fmDeleteFileSpec(spec);
    if (sub) fmDeleteFileSpec(sub);
    if (dirPool != MEMPOOL_INVALID) mpDestroy(dirPool);
    if (filePool != MEMPOOL_INVALID) mpDestroy(filePool);
    return rc;
}
