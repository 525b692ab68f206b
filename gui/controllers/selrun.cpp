// The record of a restore or retrieve of the selection, its destination,
// and the source and specification each selected node starts with.
#include "gui/controllers/selrun.h"
#include "gui/controllers/restorectl.h"
#include "gui/controllers/servertree.h"
#include "gui/controllers/winseam.h"
#include "filespace/corrstab.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "session/sesscontrol.h"

// Holds what one restore or retrieve of selected nodes needs and fills it step by step.
// cgSelectionDest sets the path mode and destination once; then, for each node, cgSelectionSource
// fills the source and cgSelectionSpec builds the specification from both. That order matters,
// because the specification takes over values the earlier steps left in the record.
SelectionRun::~SelectionRun()
{
    // The specification was built from source and dest, so it goes before them. It is a plain
    // value, so specMade tells whether there is anything to destroy.
    if (specMade) rmDestroyRestSpec(&spec);
    if (obj) delete_RestoreObj(obj);
    if (dest) fmDeleteFileSpec(dest);
    if (source) fmDeleteFileSpec(source);
}

int cgSelectionDest(SelectionRun& run, const DcgRestoreDestOptions& dest, DcgServerFileSystemTree* tree,
                    std::string* path)
{
    // The first flag set wins. When the tree cannot do without a base directory, keepNoBaseDir
    // falls back to RM_PP_SUBTREE.
    if (dest.keepCompletePath) run.pathMode = RM_PP_COMPLETE;
    else if (dest.keepPathBelowSelection) run.pathMode = RM_PP_SUBTREE;
    else if (dest.keepNoBaseDir) run.pathMode = DcgRestoreController::cgCanUseNoBase(tree) ? RM_PP_NOBASE : RM_PP_SUBTREE;
    else run.pathMode = RM_PP_NONE;
    // In place, the path mode is already set, while dest stays null and path is left untouched.
    if (dest.inPlace) return RC_OK;
    // The destination's file space and the path below it, as a directory.
    *path = dest.path;
    // "/home/a" becomes "/home/a/", an empty path becomes "/", and "/home/a/" stays as it is.
    if (path->empty() || path->back() != '/') *path += '/';
    run.dest = cgNewDestinationSpec(path->c_str());
    return run.dest ? RC_OK : RC_BAD_DIRECTORY;
}

int cgSelectionSource(SelectionRun& run, DcgServerFileSystemTree* tree, cgLink_t node)
{
    DCursor::ciSpinCursor(1);
    corrSTable_t* table = tree->cgGetCorrTable();
    void* entry = nullptr;
    // Cleared so that the previous node's type does not linger if the call below fails.
    run.nodeType = 0;
    int rc = tree->cgGetAsFileSpec(node, run.source, &run.nodeType, &entry);
    if (rc != RC_OK) return rc;
    run.entry = static_cast<corrSEntry*>(entry);
    if (!run.entry || !table) return RC_FS_UNKNOWN;
    run.fsID = table->ctGetfsID(table, run.entry);
    fmSetfsID(run.source, run.fsID);
    return RC_OK;
}

int cgSelectionSpec(SelectionRun& run, Sess_o* session, uint32_t mode, const DcgRestOptions& options, bool below)
{
    // Changes the run's source itself, and must precede rmInitDefaultSpec, which reads it.
    if (below) fmSetFileName(run.source, "/*");
    // Each node's specification replaces the one before; the last one runs the list.
    if (run.specMade) rmDestroyRestSpec(&run.spec);
    int rc = rmInitDefaultSpec(session, &run.spec, run.source, run.dest, mode);
    // Stays false after a failure, so neither the next call nor the destructor destroys a
    // specification that was not built.
    run.specMade = rc == RC_OK;
    if (rc != RC_OK) return rc;
    RestoreSpec& s = run.spec;
    s.filesOnly = options.filesOnly;
    s.dirsOnly = options.dirsOnly;
    s.ifNewer = options.ifNewer;
    s.preservePath = run.pathMode;
    s.replaceSetting = run.replace;
    s.replaceState = run.overwrite;
    clientOptions* o = session->sessGetOptions(session);
    s.waitNotice = o && o->msgMode == 0 ? 2 : 1;
    s.subdir = s.wildcards = s.wholeDir = below ? 1 : 0;
    return RC_OK;
}
