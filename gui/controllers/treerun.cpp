// The tree road of a backup or archive: one engine call per selected
// unit, with the file-space registration and the incremental dates of
// whole file spaces.
#include "gui/controllers/treerun.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/clienttree.h"
#include "gui/controllers/winseam.h"
#include "engine/backup.h"
#include "filespace/corrstab.h"
#include "filespace/fsreg.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"

#include <cstring>

namespace {

// Takes the selected nodes of a local tree through the backup engine, one call per node. A run is
// begun, then prepared, and after that each unit uses the same TreeRun, whose specification is
// overwritten for every node. The local table remembers the server's file space number, so a file
// space is registered once per run. Each step returns at its first failure, and the TreeRun
// destructor cleans up what had been made by then.
constexpr uint16_t FS_UPD_START = 8, FS_UPD_COMPLETE = 0x10;

// BT_INCREMENTAL has no case of its own and takes the default.
int operationOf(zqBackType_t type)
{
    switch (type) {
    case BT_INCR_BY_DATE: return BA_OP_INCR_BY_DATE;
    case BT_SELECTIVE: return BA_OP_SELECTIVE;
    case BT_ARCHIVE: return BA_OP_ARCHIVE;
    default: return BA_OP_INCR;
    }
}

}   // namespace

// Copes with a half-filled run, as each pointer starts out null. The local table and the mount
// list were obtained from the tree and are not deleted here.
TreeRun::~TreeRun()
{
    if (obj) baDeleteBackupObj(obj);
    if (server) delete_CorrSTable(server);
    if (spec) fmDeleteFileSpec(spec);
}

bool cgBeginTreeRun(Sess_o* session, DcgBackupStats* stats, const DcgBaOptions& options,
                    DcgClientFileSystemTree* tree, TreeRun& run)
{
    const char* node = session ? session->sessGetString(session, SI_NODE_NAME) : nullptr;
    run.obj = baNewBackupObj(session, DcgBackupStats::cgBackStatusCallbackInterface, stats);
    run.server = run.obj ? new_CorrSTable(session, node) : nullptr;
    if (!run.server) return false;
    baSetCompressStates(run.obj, options.compression, options.compressAlways);
    run.local = tree->cgGetCorrTable();
    // Numbers left from an earlier run are set to 0, which cgRunTreeUnit reads as not yet
    // registered with this session's server.
    for (corrCEntry* e = run.local->ctGetNextItem(run.local, nullptr, 0xFF); e;
         e = run.local->ctGetNextItem(run.local, e, 0xFF))
        run.local->ctSetAssociatedFsID(run.local, e, 0);
    return true;
}

int cgPrepareTreeRun(DcgClientFileSystemTree* tree, TreeRun& run)
{
    int rc = tree->cgPrepareNodesForOperation();
    // Comes before the check of rc so that the busy cursor is also switched off when the
    // preparation failed.
    DCursor::ciSpinCursor(0);
    run.mounts = tree->cgGetMountListP();
    if (rc != RC_OK) return rc;
    run.spec = fmNewFileSpec("", "", "");
    nlsprintf(run.noName, MSG_NO_NAME);
    return run.spec ? RC_OK : RC_NO_MEMORY;
}

int cgRunTreeUnit(DcgClientFileSystemTree* tree, Sess_o* session, cgLink_t node, const TreeUnitOptions& options,
                  TreeRun& run)
{
    zqBackType_t type = options.type;
    int nodeType = 0;
    void* entryP = nullptr;
    int rc = tree->cgGetAsFileSpec(node, run.spec, &nodeType, &entryP);
    if (rc != RC_OK) return rc;
    auto* entry = static_cast<corrCEntry*>(entryP);
    // A file space without a name, or with the placeholder text that cgPrepareTreeRun put in
    // noName, cannot be registered under a name of its own.
    if (!entry || !entry->fsName) return 601;
    if (strcmp(entry->fsName, run.noName) == 0) return 601;
    // The first unit of a file space registers it and stores the number; later units of the same
    // one find it here and skip the call.
    uint32_t fsID = run.local->ctGetAssociatedFsID(run.local, entry);
    if (fsID == 0) {
        fmSetVolume(run.spec, "");
        rc = run.server->ctCheckAddFileSpace(run.server, entry->fsName, 0, &fsID, run.spec);
        if (rc != RC_OK) return rc;
        run.local->ctSetAssociatedFsID(run.local, entry, fsID);
    }
    fmSetMountEntry(run.spec, run.mounts);
    fmSetfsID(run.spec, fsID);
    baSpec b;
    baInitDefaultSpec(&b, run.spec, operationOf(type));
    b.noFiles = b.noDirs = 0;
    // An archive sends the directories above what it archives.
    b.sparseTree = type == BT_ARCHIVE ? 1 : 0;
    b.description = options.description;
    b.deleteFiles = options.deleteAfter ? 1 : 0;
    bool volume = nodeType == NODE_VOLUME, dir = nodeType == NODE_DIRECTORY;
    // A volume or directory is run with a wildcard over its contents and with its subdirectories.
    // A single file keeps its own name and has these fields at 0.
    b.doBase = b.wildcards = b.subdir = (volume || dir) ? 1 : 0;
    b.rootFirst = b.wholeFS = b.noPath = volume ? 1 : 0;
    if (volume || dir) fmSetFileName(run.spec, "/*");
    // The dates speak for a whole file space, so an incremental of one directory, or a selective
    // backup or archive of a volume, leaves them alone.
    bool dates = b.wholeFS && (type == BT_INCREMENTAL || type == BT_INCR_BY_DATE);
    if (dates) fsIncrDateUpdate(session, fsID, entry->fsName, FS_UPD_START, nullptr);
    switch (type) {
    case BT_INCREMENTAL:
        // One list of the whole file space is asked for only for a volume without the
        // memory-efficient option; a directory gets lists per directory either way.
        b.srvListMode = volume && !options.memoryEfficient ? BA_LIST_WHOLE : BA_LIST_PER_DIR;
        fmSetCorrEntry(run.spec, entry);
        rc = baIncremental(run.obj, &b);
        break;
    case BT_INCR_BY_DATE: {
        corrSEntry* se = run.server->ctFindItem(run.server, fsID, nullptr);
        if (!se) return 133;
        // The date the last incremental began: what changed while it ran is sent again.
        nfDate last{};
        run.server->ctGetBackStartDate(&last, run.server, se);
        fmSetCorrEntry(run.spec, entry);
        rc = baPartIncremental(run.obj, &b, &last);
        break;
    }
    default: rc = baSelective(run.obj, &b); break;
    }
    // Leaving here on failure means the completion date is not written and the node stays
    // selected.
    if (rc != RC_OK) return rc;
    if (dates) fsIncrDateUpdate(session, fsID, entry->fsName, FS_UPD_COMPLETE, nullptr);
    tree->cgSetSelectionState(node, SEL_NONE, 1);
    return RC_OK;
}
