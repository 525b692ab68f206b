// The incremental drivers: the local directories merged with the server's
// active versions, or, by date, every object modified after a date; and
// the steps both run before the walk (base directory, file-space root).
#include "engine/backupwalk.h"
#include "fileaccess/fioattrlocal.h"

#include "engine/highlev.h"
#include "runtime/dates.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/mcbind.h"
#include "session/policy.h"

#include <cstring>
#include <string>

namespace {

// Runs an incremental backup from start to finish, either against the server's versions or by date
// alone. Both drivers open the transaction list with startList, handle the base directory and root
// through ProcBase and ProcRoot, walk the operand, and close the list through finish whatever
// happened. Only baIncremental builds obj->tree, which the base and root steps consult and which
// is destroyed after finish. The name pattern and the sparse-tree setting are shared state: steps
// that widen them rely on a later reset before the walk.
constexpr int     LONGNAME_PLAIN = 3, LONGNAME_ALT = 4, LONGNAME_SHORT = 2;
constexpr uint8_t ACTIVE = 1;

// The long-name adjustments before a walk (other platforms' name spaces).
void adjustLongNames(baSpec* bs, bool alsoAlt)
{
    fileSpec_t* s = bs->spec;
    const bool partial = !bs->wholeFS || bs->noFiles || bs->noDirs;
    // A complete walk of a whole file space keeps its long-name setting. Only a narrowed one is
    // switched, and LONGNAME_ALT counts only when the caller asks for it.
    if ((s->longNameInfo == LONGNAME_SHORT || (alsoAlt && s->longNameInfo == LONGNAME_ALT)) && partial) {
        fmSetLongNameInfo(s, LONGNAME_PLAIN);
        fmSetRenameToNameSpace(s, s->nameSpace);
    }
}

// Without a policy object the attributes stay unbound and the result is still RC_OK.
int bindDir(BackupObj* obj, const char* name, Attrib* a, int operation)
{
    PolicyObject* p = obj->sess->sessGetPolicy(obj->sess);
    return p ? pbDirBindWithName(p, name, a, operation) : RC_OK;
}

// The operand's parents the server lacks, sent first.
int sendParents(BackupObj* obj, baSpec* bs)
{
    // The match-any pattern keeps the operand's own name from filtering its parents, and it stays
    // set on return, so the caller must set the operand's pattern again. The sparse-tree setting
    // is put back even after a failure.
    tlSetSparseTree(obj->list, 1);
    int rc = baSetPattern(obj, gStrOSAnyMatch);
    if (rc == RC_OK) rc = obj->ops.solveSparseTree(obj->list, obj->sess, bs->spec, TL_SPARSE_BACKUP, nullptr);
    tlSetSparseTree(obj->list, bs->sparseTree);
    return rc;
}

void startList(BackupObj* obj)
{
    tlSetTxnType(obj->list, TL_TYPE_INCR);
    tlInit(obj->list);
    obj->examined = 0;
    // The date comes from the server's session information, not from the local clock.
    obj->today = obj->sess->sessGetDate(obj->sess, SI_SERVER_DATE);
}

// RC_CONTINUE counts as success. On failure the pending objects are failed before the list is
// aborted, and the first error is returned. On success the result of end becomes the result of the
// run.
int finish(BackupObj* obj, int rc)
{
    if (rc == RC_CONTINUE) rc = RC_OK;
    if (rc != RC_OK) {
        tlFailPending(obj->list, rc);
        obj->ops.abort(obj->list);
        return rc;
    }
    return obj->ops.end(obj->list);
}

void dropTree(BackupObj* obj)
{
    if (obj->tree) dtDestroy(obj->tree);
    obj->tree = nullptr;
}

} // namespace

int ProcBase(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const nfDate* date, int* done)
{
    const bool selective = bs->operation == BA_OP_SELECTIVE || bs->operation == BA_OP_ARCHIVE;
    fileSpec_t* base = fmCopyFileSpec(spec);
    if (!base) return RC_NO_MEMORY;
    // Moving the last part of the path into the name makes the copy name the directory that holds
    // the operand, /home/user becoming path /home and name /user.
    int rc = fmMoveHLtoLL(base);
    fioDirEntry local{};
    // A base that cannot be read is not an error, so the caller goes on with the operand. Only
    // selective and archive operations report it through done.
    if (rc == RC_OK && fioGetAttrib(base, &local.attr, 1) != RC_OK) {
        if (selective) *done = 1;
        fmDeleteFileSpec(base);
        return RC_OK;
    }
    if (rc == RC_OK && attrKind(local.attr.objType) != ATTR_KIND_DIR) rc = RC_PATH_NOT_FOUND;
    if (rc == RC_OK) {
        snprintf(local.name, sizeof local.name, "%s", base->ll ? base->ll : "");
        bindDir(obj, fmGetFullName(base), &local.attr, selective ? bs->operation : 0);
        if (bs->operation != BA_OP_ARCHIVE) rc = baExamine(obj, base, &local.attr);
    }
    int advance = 0;
    if (rc == RC_OK && bs->operation == BA_OP_INCR) {
        Attrib sa{};
        ServerAttrib ssa{};
        fileSpec_t* q = fmCopyFileSpec(base);
        rc = q ? hlQryOneObj(obj->sess, HL_REPO_BACKUP, q, ACTIVE, "", "", 0, &sa, &ssa, nullptr) : RC_NO_MEMORY;
        // A successful return alone does not prove a version exists: the object id must be nonzero
        // in either half.
        const bool found = rc == RC_OK && (ssa.objId.hi | ssa.objId.lo) != 0;
        if (rc == RC_ABORT_NO_MATCH) rc = RC_OK;
        if (q) fmDeleteFileSpec(q);
        if (rc == RC_OK) {
            const char* name = base->ll && base->ll[0] ? base->ll + 1 : "";
            if (found && obj->tree) {
                std::string full = std::string(base->hl ? base->hl : "") + (base->ll ? base->ll : "");
                // The server's version enters the tree under its full path, in the same form the
                // directory fill uses.
                if (dtInsDir(obj->tree, full.c_str(), &sa, reinterpret_cast<const uint8_t*>(&ssa)) < 0)
                    rc = RC_NO_MEMORY;
            }
            // A null name tells the comparison that the server has no version of this directory.
            if (rc == RC_OK) rc = CompareIncr(obj, bs, base, found ? name : nullptr, &sa, &local, &advance);
        }
    } else if (rc == RC_OK && bs->operation == BA_OP_INCR_BY_DATE) {
        rc = ComparePartIncr(obj, bs, base, &local, date, &advance);
    } else if (rc == RC_OK) {
        rc = CompareSel(obj, bs, base, &local, &advance);
    }
    fmDeleteFileSpec(base);
    return rc == RC_CONTINUE ? RC_OK : rc;
}

int ProcRoot(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const nfDate* date, int* done)
{
    constexpr uint16_t TSA_OTHER1 = 7, TSA_OTHER2 = 8;
    if (spec->tsaType == TSA_OTHER1 || spec->tsaType == TSA_OTHER2) return RC_OK;
    fileSpec_t* root = fmCopyFileSpec(spec);
    if (!root) return RC_NO_MEMORY;
    int rc = RC_OK;
    Attrib a{};
    // Empty path and name make the copy stand for the root of the file space itself.
    if (fmSetPathName(root, "") != RC_OK || fmSetFileName(root, "") != RC_OK) rc = RC_NO_MEMORY;
    int got = rc == RC_OK ? fioGetAttrib(root, &a, 0) : rc;
    // A root that is absent or may not be read is passed over without an error and without setting
    // done. Other failures end the run.
    if (got == RC_FILE_NOT_FOUND || got == RC_ACCESS_DENIED) {
        fmDeleteFileSpec(root);
        return RC_OK;
    }
    if (got != RC_OK) rc = got;
    if (rc == RC_OK) {
        bindDir(obj, fmGetFullName(root), &a, bs->operation == BA_OP_ARCHIVE ? BA_OP_ARCHIVE : 0);
        rc = baExamine(obj, root, &a);
    }
    if (rc == RC_OK) {
        *done = 1;
        switch (bs->operation) {
        case BA_OP_INCR: {
            // The root is sent when the tree has no root node, when that node is not marked
            // DT_KNOWN, or when its attributes differ from the local ones.
            dtNode* r = obj->tree ? dtRoot(obj->tree) : nullptr;
            if (!r || !(r->flags & DT_KNOWN) || fioCmpRoot(&r->attr, &a, nullptr))
                rc = obj->ops.backObj(obj->list, TL_KIND_BACK_DIR, root, &a);
            break;
        }
        case BA_OP_INCR_BY_DATE:
            // Comparing the attributes with themselves yields no difference, which leaves the date
            // to decide.
            if (fioCmpRoot(&a, &a, date)) rc = obj->ops.backObj(obj->list, TL_KIND_BACK_DIR, root, &a);
            break;
        case BA_OP_SELECTIVE: rc = obj->ops.backObj(obj->list, TL_KIND_BACK_DIR, root, &a); break;
        default: {
            Attrib sa{};
            ServerAttrib ssa{};
            // The root is archived only if the server has no archived copy under this description,
            // so repeated archives with one description do not send it again.
            rc = hlQryOneObj(obj->sess, HL_REPO_ARCHIVE, root, ACTIVE, "", "", 0, &sa, &ssa, bs->description);
            if (rc == RC_ABORT_NO_MATCH) rc = RC_OK;
            fmSetPathName(root, "");
            fmSetFileName(root, "");
            if (rc == RC_OK && (ssa.objId.hi | ssa.objId.lo) == 0)
                rc = obj->ops.archFile(obj->list, TL_KIND_ARCH_DIR, root, &a, bs->description);
        }
        }
    }
    fmDeleteFileSpec(root);
    return rc == RC_CONTINUE ? RC_OK : rc;
}

// The directory-service schema object exists only for that target-service
// type, which no file space of this platform has.
int ProcNDSSchema(BackupObj*, baSpec*, fileSpec_t*, const nfDate*) { return RC_OK; }

int baIncremental(BackupObj* obj, baSpec* bs)
{
    if (!obj || !bs || !bs->spec) return RC_INVALID_KEYWORD;
    adjustLongNames(bs, true);
    fileSpec_t* copy = fmCopyFileSpec(bs->spec);
    if (!copy) return RC_NO_MEMORY;
    startList(obj);
    // The tree has to exist before ProcBase, which inserts the base directory's server version
    // into it.
    obj->tree = dtCreate((long)bs->spec->fsID, bs->spec->fs);
    int rc = obj->tree ? RC_OK : RC_NO_MEMORY;
    int done = 0;

    if (rc == RC_OK && bs->doBase && !bs->wholeFS && !bs->noDirs && !bs->noPath) {
        tlSetSparseTree(obj->list, 1);
        rc = baSetPattern(obj, gStrOSAnyMatch);
        if (rc == RC_OK) rc = ProcBase(obj, bs, copy, nullptr, &done);
        tlSetSparseTree(obj->list, bs->sparseTree);
        // Whether or not the base was found, the operand goes on below it.
        if (rc == RC_OK) rc = obj->ops.flush(obj->list);
    }
    if (rc == RC_OK && !bs->wholeFS) rc = sendParents(obj, bs);
    // The base and parent steps left the match-any pattern behind, so the operand's own pattern is
    // set before the walk begins.
    if (rc == RC_OK) rc = baSetPattern(obj, bs->spec->ll);
    // The walk's first directories are read while the server answers.
    baWalk* walk = rc == RC_OK ? baWalkBegin(obj, bs, bs->spec) : nullptr;
    // Without a walk the fills simply run with no local work, and PrivIncrFileSpace does the
    // walking later.
    baFillWork ahead = walk ? baWalkReadAhead : nullptr;
    if (rc == RC_OK) rc = FillDirTreeWith(obj, bs, bs->spec, BA_FILL_DIRS, ahead, walk);
    if (rc == RC_OK && Trace[TR_DIROPS]) {
        TRACE(TR_DIROPS, "\nBuilt the following directory tree...\n");
        dtPrintDirTree(dtRoot(obj->tree));
    }
    // This follows the directory fill because ProcRoot compares the local root with the tree's
    // root node.
    if (rc == RC_OK && bs->rootFirst) {
        rc = ProcRoot(obj, bs, bs->spec, nullptr, &done);
        if (rc == RC_OK) rc = ProcNDSSchema(obj, bs, bs->spec, nullptr);
    }
    if (rc == RC_OK && bs->srvListMode == BA_LIST_WHOLE) {
        const bool alt = bs->spec->longNameInfo == LONGNAME_ALT;
        if (alt) dtSetUseAltName(obj->tree, 0);
        // Alternate names are off only during this fill and come back on whatever its outcome. If
        // the tree runs out of memory, the fill has already drained the remaining answers, so the
        // session can carry the per-directory queries.
        rc = FillDirTreeWith(obj, bs, bs->spec, BA_FILL_FILES, ahead, walk);
        if (alt) dtSetUseAltName(obj->tree, 1);
        if (rc == RC_NO_MEMORY) {
            // Not all of it fits: per directory instead.
            bs->srvListMode = BA_LIST_PER_DIR;
            rc = RC_OK;
        }
    }
    if (rc == RC_OK) rc = walk ? baWalkRun(walk, bs->spec, nullptr) : PrivIncrFileSpace(obj, bs, bs->spec, nullptr);
    // The walk is ended before the list is closed and the tree destroyed, on failure as well as
    // success.
    baWalkEnd(walk);
    rc = finish(obj, rc);
    dropTree(obj);
    fmDeleteFileSpec(copy);
    return rc;
}

// No tree is built here: the date replaces the comparison with the server's versions, so a missing
// date is refused at once.
int baPartIncremental(BackupObj* obj, baSpec* bs, const nfDate* lastIncrDate)
{
    if (!obj || !bs || !bs->spec || !lastIncrDate) return RC_INVALID_KEYWORD;
    adjustLongNames(bs, false);
    fileSpec_t* copy = fmCopyFileSpec(bs->spec);
    if (!copy) return RC_NO_MEMORY;
    startList(obj);
    int rc = RC_OK, done = 0;
    if (bs->doBase && !bs->wholeFS && !bs->noDirs && !bs->noPath) {
        tlSetSparseTree(obj->list, 1);
        rc = baSetPattern(obj, gStrOSAnyMatch);
        if (rc == RC_OK) rc = ProcBase(obj, bs, copy, lastIncrDate, &done);
        tlSetSparseTree(obj->list, bs->sparseTree);
    }
    // For a partial operand, what the base step queued is flushed before the root and the walk add
    // more.
    if (rc == RC_OK && !bs->wholeFS) {
        tlSetSparseTree(obj->list, bs->sparseTree);
        rc = obj->ops.flush(obj->list);
    }
    if (rc == RC_OK && bs->rootFirst) {
        rc = ProcRoot(obj, bs, bs->spec, lastIncrDate, &done);
        if (rc == RC_OK) rc = ProcNDSSchema(obj, bs, bs->spec, lastIncrDate);
    }
    // ProcBase may have left the match-any pattern set, which would make the walk take in names
    // outside the operand.
    if (rc == RC_OK) rc = baSetPattern(obj, bs->spec->ll);
    if (rc == RC_OK) rc = PrivIncrFileSpace(obj, bs, bs->spec, lastIncrDate);
    rc = finish(obj, rc);
    fmDeleteFileSpec(copy);
    return rc;
}
