// The incremental backup of the default domain: each DOMAIN entry that
// names a local file system, as a whole file space, without a window.
#include "gui/controllers/backupctl.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/winseam.h"
#include "engine/backup.h"
#include "fileaccess/corrtab.h"
#include "fileaccess/fsmount.h"
#include "fileaccess/opparse.h"
#include "filespace/corrstab.h"
#include "filespace/fsreg.h"
#include "messages/msgnames.h"
#include "runtime/mempool.h"
#include "runtime/msgout.h"
#include "runtime/options/optentries.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttypes.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>
#include <string>

namespace {

// Passed to fsIncrDateUpdate before and after the incremental backup of a file space.
constexpr uint16_t FS_UPD_START = 8, FS_UPD_COMPLETE = 0x10;

bool empty(const char* t) { return !t || !*t; }

// Null inserts become empty texts, so the message format receives two usable strings.
void warnText(unsigned msg, const char* a, const char* b = "")
{
    char text[NL_MSGBUF_LEN] = "";
    nlsprintf(text, msg, a ? a : "", b ? b : "");
    msgAlertBoxString(MB_WARNING, text);
}

}   // namespace

// Holds what the whole domain run shares and releases it on every way out of
// cgBackupDefaultDomain. The mount entries have no release of their own because they are taken
// from the pool. The spec changes with each entry; the rest lasts for the run.
struct DomainRun {
    BackupObj*    obj = nullptr;
    corrSTable_t* server = nullptr;
    CorrCTable*   local = nullptr;
    MemPool       pool = MEMPOOL_INVALID;
    MountEntry*   mounts = nullptr;
    fileSpec_t*   spec = nullptr;
    bool          memoryEfficient = false;
    char          noName[NL_MSGBUF_LEN] = "";
    std::string   lastFs;
    ~DomainRun()
    {
        if (pool != MEMPOOL_INVALID) mpDestroy(pool);
        if (obj) baDeleteBackupObj(obj);
        if (server) delete_CorrSTable(server);
        if (spec) fmDeleteFileSpec(spec);
        if (local) delete_CorrCTable(local);
    }
};

// One DOMAIN entry: -1 when it was skipped after a box, else the engine's result.
int DcgBackupController::domainEntry(const char* name, DomainRun& run)
{
    // The spec of the previous entry is released here, and the last one by the destructor.
    if (run.spec) fmDeleteFileSpec(run.spec);
    run.spec = parseBackOperand(name);
    // An entry must name a whole file system. One with a path or a name behind the file space is
    // refused with a box, and the run goes on with the next entry.
    if (!run.spec || !empty(run.spec->hl) || !empty(run.spec->ll)) {
        warnText(MSG_FILE_SPACE_NOT_VALID, name);
        return -1;
    }
    fmSetMountEntry(run.spec, run.mounts);
    corrCID_t cid = 0;
    int rc = run.local->ctCheckAddFileSpace(run.local, run.spec, &cid);
    if (rc == RC_NO_DELIMITER) {
        warnText(MSG_FILE_SPACE_NOT_VALID, run.spec->fs);
        return -1;
    }
    if (rc != RC_OK) {
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        return -1;
    }
    corrCEntry* e = run.local->ctFindItem(run.local, cid, nullptr, nullptr);
    const char* fsName = e ? run.local->ctGetFilespaceName(run.local, e) : nullptr;
    clientOptions* o = session->sessGetOptions(session);
    bool cluster = o && o->bClusterNode;
    // The node and the disk must agree: a cluster node takes only cluster disks, and any other
    // node only disks that are not. The message tells which side did not fit.
    if (e && cluster != (run.local->ctIsClusterDisk(run.local, e) != 0)) {
        warnText(cluster ? MSG_FILE_SPACE_NOT_CLUSTER : MSG_FILE_SPACE_CLUSTER_DISK, run.spec->fs);
        return -1;
    }
    // A file space whose name is missing, empty or equal to the localized "no name" text cannot be
    // registered under a name of its own.
    if (!fsName || !*fsName || strcmp(fsName, run.noName) == 0) {
        warnText(MSG_FILE_SPACE_NO_NAME, run.spec->fs);
        return -1;
    }
    // Copied because report() needs the name after the loop has ended.
    run.lastFs = fsName;
    // The registration's result counts: without an identifier the engine
    // has no file space to send to.
    uint32_t fsID = 0;
    rc = run.server->ctCheckAddFileSpace(run.server, fsName, 0, &fsID, run.spec);
    if (rc != RC_OK || fsID == 0) {
        // A successful call that still yields identifier 0 has no error code to show, so it is
        // reported as RC_NO_MEMORY.
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc != RC_OK ? rc : RC_NO_MEMORY));
        return -1;
    }
    // The identifier goes into both the local table and the spec before the engine starts.
    run.local->ctSetAssociatedFsID(run.local, e, fsID);
    fmSetfsID(run.spec, fsID);
    baSpec b;
    baInitDefaultSpec(&b, run.spec, BA_OP_INCR);
    b.doBase = b.wildcards = b.subdir = b.rootFirst = b.wholeFS = b.noPath = 1;
    b.noFiles = b.noDirs = 0;
    fmSetFileName(run.spec, "/*");
    // The start is recorded before the backup and the completion only after RC_OK, so a stopped or
    // failed run does not count as a complete incremental.
    fsIncrDateUpdate(session, fsID, fsName, FS_UPD_START, nullptr);
    b.srvListMode = run.memoryEfficient ? BA_LIST_PER_DIR : BA_LIST_WHOLE;
    fmSetCorrEntry(run.spec, e);
    rc = baIncremental(run.obj, &b);
    if (rc == RC_OK) fsIncrDateUpdate(session, fsID, fsName, FS_UPD_COMPLETE, nullptr);
    return rc;
}

void DcgBackupController::cgBackupDefaultDomain()
{
    clientOptions* o = session ? session->sessGetOptions(session) : nullptr;
    // The domain is read before the progress window opens, so that a run
    // that cannot start leaves no window behind.
    optionObject* opts = optionObjectP;
    if (o && o->allLocal && opts && opts->optGetLocalFS) {
        int rc = opts->optGetLocalFS(opts);
        if (rc != RC_OK) {
            msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
            return;
        }
    }
    // Tested only after the local file systems were fetched above, so that a domain of all local
    // systems is not taken for an empty one.
    if (!o || !o->domainList) {
        msgAlertBoxNLS(MB_WARNING, MSG_NOTHING_BACK_UP_GIVE);
        return;
    }
    if (!startRun(owner, hubView)) return;
    if (Trace[TR_GENERAL]) {
        for (DomainEntry* d = o->domainList; d; d = d->next)
            trNlsPrintf(__FILE__, __LINE__, MSG_GUI_DOMAIN_ENTRY, d->name ? d->name : "");
        trPrint("\n");
    }
    DomainRun run;
    run.memoryEfficient = defaults.memoryEfficient;
    const char* node = session->sessGetString(session, SI_NODE_NAME);
    // The statistics are handed over as callback data and come back in
    // cgBackStatusCallbackInterface, so they must live as long as the backup object makes
    // callbacks.
    run.obj = baNewBackupObj(session, DcgBackupStats::cgBackStatusCallbackInterface, stats);
    // Each object is made only if the one before it exists, so the test of run.local below covers
    // all three. The pool is created and checked before the mount entries are read into it.
    run.server = run.obj ? new_CorrSTable(session, node) : nullptr;
    run.local = run.server ? new_CorrCTable() : nullptr;
    DCursor::ciSpinCursor(0);
    if (run.local) run.pool = mpCreate(4);
    if (!run.local || run.pool == MEMPOOL_INVALID || fsGetMountEntries(&run.mounts, run.pool) != RC_OK) {
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(RC_NO_MEMORY));
        // The progress window is already open at this point, so the action has to be ended here as
        // report() would do.
        if (activity) activity->cgActionComplete();
        return;
    }
    baSetCompressStates(run.obj, defaults.compression, defaults.compressAlways);
    nlsprintf(run.noName, MSG_NO_NAME);
    int rc = RC_OK;
    for (DomainEntry* d = o->domainList; d; d = d->next) {
        int r = domainEntry(d->name ? d->name : "", run);
        // A skipped entry leaves the overall result alone, while the first engine error ends the
        // loop. With RC_OK, a skip and then 11, the result is 11 and later entries are not tried.
        // If every entry is skipped, the result stays RC_OK.
        if (r == -1) continue;
        rc = r;
        if (rc != RC_OK) break;
    }
    // The final text and the log lines are produced before report() ends the progress display and
    // shows its box.
    if (stats) stats->cgFinalStats();
    report(rc, false, run.lastFs.c_str());
}
