// Selective backup and archive: every local object that matches the
// operand is sent, without asking the server what it holds.
#include "engine/backuppriv.h"
#include "messages/msgnames.h"

#include "fileaccess/fileprim.h"
#include "filespace/fsregbind.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_cmp.h"
#include "runtime/trace.h"

#include <cstring>
#include <string>

namespace {

// Sends the local objects an operand selects, for a selective backup or an archive. The driver
// prepares the transaction list, runs the root, base and sparse tree steps that apply, then walks
// the directories recursively. Each level hands its scanned lists to ProcList, which calls back
// into CompareSel here for one entry at a time, and that sends through the object's operation
// table. A failure that comes back up to the driver aborts the list; otherwise the driver ends it.
constexpr int      SUB_VIRTUAL_MOUNT = 5, SUB_UNSUPPORTED = 6;
constexpr uint16_t MARK_OTHER = 0x80;
constexpr int      RC_SEL_TOLERATED = 814;
constexpr int      LONGNAME_SHORT = 2, LONGNAME_ALT = 4, LONGNAME_LONG = 1, LONGNAME_PLAIN = 3;

// Both halves of the type must qualify: an accepted subtype alone is not enough when the kind is
// the "other" one or the 0x80 bit is set.
bool eligible(const Attrib& a)
{
    const int sub = attrSubtype(a.objType);
    return (sub == ATTR_SUB_PLAIN || sub == ATTR_SUB_SYMLINK || sub == SUB_VIRTUAL_MOUNT) &&
           attrKind(a.objType) != ATTR_KIND_OTHER && !(a.objType & MARK_OTHER);
}

int backupKind(const Attrib& a)
{
    // The subtype is tested before the kind, so a symbolic link or virtual mount whose kind is
    // directory is still sent as a link or mount.
    const int sub = attrSubtype(a.objType);
    if (sub == ATTR_SUB_SYMLINK) return TL_KIND_BACK_LINK;
    if (sub == SUB_VIRTUAL_MOUNT) return TL_KIND_BACK_MOUNT;
    if (attrKind(a.objType) == ATTR_KIND_DIR) return TL_KIND_BACK_DIR;
    return TL_KIND_BACK_FILE;
}

int archiveKind(const Attrib& a, bool deleteFiles)
{
    // A directory has one archive kind whatever deleteFiles says; only links and files have a
    // deleting variant. A link of directory kind falls through to the link case.
    if (attrKind(a.objType) == ATTR_KIND_DIR && attrSubtype(a.objType) != ATTR_SUB_SYMLINK) return TL_KIND_ARCH_DIR;
    if (attrSubtype(a.objType) == ATTR_SUB_SYMLINK) return deleteFiles ? TL_KIND_ARCH_LINK_DEL : TL_KIND_ARCH_LINK;
    return deleteFiles ? TL_KIND_ARCH_FILE_DEL : TL_KIND_ARCH_FILE;
}

} // namespace

int CompareSel(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const fioDirEntry* local, int* advance)
{
    *advance = BA_ADV_LOCAL;
    // There is no server side in this mode, so the advance is local in every case, including the
    // early returns.
    if (!local) return RC_OK;
    if (fmSetFileName(spec, local->name) != RC_OK) return RC_NO_MEMORY;
    if (!IsMatch(obj, local->name)) return RC_OK;
    // PrivSelBack has reported unreadable entries before the merge, so this one is only traced; a
    // second report would count it twice.
    if (local->flags & DE_STAT_FAILED) {
        TRACE(TR_INCR, "CompareSel: %s has no attributes; left out\n", local->name);
        return RC_OK;
    }
    const Attrib& a = local->attr;
    if (!eligible(a)) {
        // Objects of a type the server cannot store are reported, not failed.
        TRNLSLOG(TR_INCR, MSG_TYPE_0_CANNOT_BACKED, fmGetFullName(spec) ? fmGetFullName(spec) : local->name, (unsigned)a.objType);
        // Only this subtype reaches the status callback; other ineligible types leave just the
        // message. The reply can stop the walk.
        if (attrSubtype(a.objType) == SUB_UNSUPPORTED) return baReportFailed(obj, spec, &a, RC_OK);
        return RC_OK;
    }
    // Set before the send, so it records that the operand selected something even if sending then
    // fails.
    bs->matched = 1;
    int rc = bs->operation == BA_OP_ARCHIVE
                 ? obj->ops.archFile(obj->list, archiveKind(a, bs->deleteFiles), spec, &a, bs->description)
                 : obj->ops.backObj(obj->list, backupKind(a), spec, &a);
    // Result 814 counts as sent and the walk goes on; other failures are traced and returned to
    // ProcList.
    if (rc != RC_OK && rc != RC_SEL_TOLERATED) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_INCR, MSG_SENDING_FAILED, local->name, rc);
        return rc;
    }
    return RC_OK;
}

int PrivSelBack(BackupObj* obj, baSpec* bs, fileSpec_t* opSpec)
{
    // The directory list lives in its own pool because the loop over subdirectories reads it until
    // the last one is done; the file list is needed only up to the merge.
    MemPool dirPool = mpCreate(BA_POOL_KB), filePool = mpCreate(BA_POOL_KB);
    fileSpec_t* spec = fmCopyFileSpec(opSpec);
    fileSpec_t* sub = fmCopyFileSpec(opSpec);
    int rc = dirPool != MEMPOOL_INVALID && filePool != MEMPOOL_INVALID && spec && sub ? RC_OK : RC_NO_MEMORY;
    if (rc == RC_OK) rc = fioPathCase();
    // Copied, because the paths of all subdirectories are built from it while the specifications
    // change.
    const std::string path = opSpec->hl ? opSpec->hl : "";
    fioDirEntry* dirs = nullptr;
    fioDirEntry* files = nullptr;
    if (rc == RC_OK) {
        fioBinder binder = fioPolicyBinder(obj->sess->sessGetPolicy(obj->sess));
        const int function = bs->operation == BA_OP_ARCHIVE ? DS_FUNC_ARCHIVE : 0;
        rc = fioGetDirEntries2(&binder, dirPool, filePool, spec, &dirs, &files, function,
                               DS_LIST_DIR | DS_SORT_FILES | DS_SORT_DIRS, nullptr);
        if (rc != RC_OK) TRACE(TR_INCR, "PrivSelBack: scan of %s: %d\n", fmGetFullPath(spec), rc);
        if (rc == RC_PATH_TOO_LONG || rc == RC_ACCESS_DENIED || rc == RC_FILE_CHANGED) {
            // Too deep, not readable or not the directory its parent listed:
            // this subtree is left out and counted as failed; the rest goes on.
            if (rc == RC_PATH_TOO_LONG) TRNLSLOG(TR_INCR, MSG_DEEPER_LONGEST_PATH_SERVER, fmGetFullPath(spec), "");
            // The name is emptied so that the report names the directory itself, not an entry in
            // it.
            int reply = fmSetFileName(spec, "") == RC_OK ? baReportFailed(obj, spec, nullptr, rc) : RC_NO_MEMORY;
            // RC_NO_MORE_DATA skips every later step of this level and becomes RC_OK at its end,
            // so the parent carries on. A reply from the callback is kept and stops the walk
            // instead.
            rc = reply ? reply : RC_NO_MORE_DATA;
        }
        // A directory that vanished since its parent was scanned is passed over without a report.
        if (rc == RC_FILE_NOT_FOUND || rc == RC_PATH_NOT_FOUND) rc = RC_NO_MORE_DATA;
        // An archive's scan lists an entry without attributes among the directories only.
        if (rc == RC_OK) rc = baReportUnreadable(obj, bs, spec, function == DS_FUNC_ARCHIVE ? dirs : files);
    }
    if (rc == RC_OK && !bs->noDirs) rc = ProcList(obj, bs, spec, DT_NEXT_DIR, dirs, nullptr, BA_CMP_SEL);
    if (rc == RC_OK && !bs->noFiles) rc = ProcList(obj, bs, spec, DT_NEXT_FILE, files, nullptr, BA_CMP_SEL);
    // Freed before going deeper, so each level above holds only its directory pool: ten levels
    // down that is ten pools and not twenty.
    if (filePool != MEMPOOL_INVALID) mpDestroy(filePool);
    filePool = MEMPOOL_INVALID;
    if (rc == RC_OK && bs->subdir) {
        // The pattern is not tested here: a directory whose own name does not match may still hold
        // objects that do.
        for (fioDirEntry* d = dirs; d && rc == RC_OK; d = d->next) {
            if (d->flags & DE_STAT_FAILED) continue;
            // Entry names carry their leading delimiter, so "/home" and "/ann" give "/home/ann", 9
            // characters against the limit.
            const std::string below = path + d->name;
            if (below.size() > BA_PATH_MAX) {
                TRNLSLOG(TR_INCR, MSG_DEEPER_LONGEST_PATH_SERVER, fmGetFullPath(spec), d->name + 1);
                rc = fmSetFileName(spec, d->name) == RC_OK ? baReportFailed(obj, spec, &d->attr, RC_PATH_TOO_LONG)
                                                           : RC_NO_MEMORY;
                continue;
            }
            if (fmSetPathName(sub, below.c_str()) != RC_OK) rc = RC_NO_MEMORY;
            else {
                // Ties the path to the entry just listed, so that the scan below can tell when
                // something else has taken its place.
                fioExpectDir(sub, d);
                rc = PrivSelBack(obj, bs, sub);
            }
        }
    }
    if (rc == RC_NO_MORE_DATA) rc = RC_OK;
    if (spec) fmDeleteFileSpec(spec);
    if (sub) fmDeleteFileSpec(sub);
    if (dirPool != MEMPOOL_INVALID) mpDestroy(dirPool);
    return rc;
}

int baSelective(BackupObj* obj, baSpec* bs)
{
    // Both early returns come before the list is touched, so they need no abort.
    if (!obj || !bs || !bs->spec) return RC_INVALID_KEYWORD;
    const bool archive = bs->operation == BA_OP_ARCHIVE;
    if (archive && bs->description && bs->description[0] &&
        clmAnyWildCards(bs->description, strlen(bs->description)))
        return BA_DESC_WILDCARD;
    tlInit(obj->list);
    obj->examined = 0;
    // The result is not tested at once: the settings below are made anyway, each sending step is
    // skipped on failure, and the abort at the end cleans up.
    int rc = baSetPattern(obj, bs->spec->ll);
    tlSetTxnType(obj->list, archive ? TL_TYPE_ARCHIVE : TL_TYPE_SELECTIVE);
    const int sparse = archive ? 1 : bs->sparseTree;
    tlSetSparseTree(obj->list, sparse);
    fileSpec_t* s = bs->spec;
    // This changes the caller's own specification, and must come before the steps below copy it.
    if (s->longNameInfo == LONGNAME_SHORT || s->longNameInfo == LONGNAME_ALT) {
        if (archive) {
            fmSetLongNameInfo(s, LONGNAME_LONG);
            fmSetServerNameSpace(s, s->nameSpace);
        } else {
            fmSetLongNameInfo(s, LONGNAME_PLAIN);
        }
        fmSetRenameToNameSpace(s, s->nameSpace);
    }
    int done = 0;
    if (rc == RC_OK && bs->rootFirst) {
        rc = ProcRoot(obj, bs, s, nullptr, &done);
        if (rc == RC_OK) rc = ProcNDSSchema(obj, bs, s, nullptr);
    }
    if (rc == RC_OK && !archive && bs->doBase && !bs->wholeFS && !bs->noDirs && !bs->noPath) {
        // The base step gets a copy, so the path and name it sets do not leak into the walk that
        // follows.
        fileSpec_t* copy = fmCopyFileSpec(s);
        rc = copy ? ProcBase(obj, bs, copy, nullptr, &done) : RC_NO_MEMORY;
        if (copy) fmDeleteFileSpec(copy);
        if (rc == RC_OK) rc = obj->ops.flush(obj->list);
    }
    if (rc == RC_OK) {
        // Switched on for this one call whatever the caller chose, then put back even after a
        // failure, so the walk runs with the caller's setting.
        tlSetSparseTree(obj->list, 1);
        rc = obj->ops.solveSparseTree(obj->list, obj->sess, s, archive ? TL_SPARSE_ARCHIVE : TL_SPARSE_BACKUP,
                                      archive ? bs->description : nullptr);
        tlSetSparseTree(obj->list, sparse);
    }
    if (rc == RC_OK) rc = PrivSelBack(obj, bs, s);
    if (rc == RC_CONTINUE) rc = RC_OK;
    if (rc != RC_OK) {
        // Pending objects are failed with the original cause before the abort, and that cause is
        // what the caller gets, not the abort's result.
        tlFailPending(obj->list, rc);
        obj->ops.abort(obj->list);
        return rc;
    }
    // The result of ending the list is the driver's result, so a failure that shows only here
    // still reaches the caller.
    return obj->ops.end(obj->list);
}
