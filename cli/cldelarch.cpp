// DELETE ARCHIVE.
#include "cli/cldelarch.h"
#include "cli/clerror.h"
#include "cli/clpickrest.h"
#include "cli/clprogress.h"
#include "console/clprompt.h"
#include "cli/clrestore.h"
#include "cli/zqvccb.h"
#include "engine/restlist.h"
#include "engine/rparchdel.h"
#include "filespace/corrtabop.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "session/sesscontrol.h"

#include <cstdio>

namespace {

// The node may not delete its archive copies.
constexpr uint8_t ARCHDEL_REFUSED = 2;

// Records what the command has acquired so far, so that every return in ZqcDeleteArchive, early or
// late, releases exactly that. The two pointers show by being non-null that they need releasing;
// spec and progress are plain members, so each has a flag for it.
struct DeleteRun {
    RestoreObj*    obj = nullptr;
    fileSpec_t*    source = nullptr;
    RestoreSpec    spec{};
    bool           specMade = false;
    BackupProgress progress{};
    bool           progressMade = false;
    // Releases in the reverse of the order of acquisition: progress, specification, operand,
    // restore object. The specification is initialised from source, so it goes before source does.
    // Anything added to the struct needs its release at the matching place here.
    ~DeleteRun()
    {
        if (progressMade) cgCleanupBackupStatus(&progress);
        if (specMade) rmDestroyRestSpec(&spec);
        if (source) fmDeleteFileSpec(source);
        if (obj) delete_RestoreObj(obj);
    }
};

} // namespace

int ZqcDeleteArchive(Sess_o* s)
{
    zqvcCB_t* cb = &zqvcCB;
    // The first operand is the word ARCHIVE.
    if (cb->operandCount < 2) {
        nlfprintf(stderr, MSG_COMMAND_NEEDS_FILE_NAME);
        return -1;
    }
    int rc = CheckSession(s, 1);
    if (rc != 0) {
        ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return 1;
    }
    if (s->sessGetUint8(s, SI_ARCHIVE_DELETE) == ARCHDEL_REFUSED) {
        nlfprintf(stderr, MSG_NODE_NOT_DELETE_ARCHIVE);
        return 1;
    }
    DeleteRun run;
    run.obj = new_RestoreObj(s, RM_ARCHDELETE, nullptr, nullptr);
    if (!run.obj) {
        ProcessError2(RC_NO_MEMORY, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return -1;
    }
    const char* operand = cb->operands[1];
    char fsName[CT_NAME_MAX + 1] = "";
    run.source = parseRestOperand(operand, s->sessGetString(s, SI_FROM_NODE), fsName, nullptr, s);
    if (!run.source) {
        nlfprintf(stderr, MSG_FILE_SPECIFICATION_NOT_VALID, operand);
        return -1;
    }
    // An operand that parses but has file space id 0 ends with -1. When the file space has an id
    // but the list finds no match, the command ends further down with 0 instead.
    if (run.source->fsID == 0) {
        nlfprintf(stderr, MSG_NO_ARCHIVED_FILES_HELD, fmGetFullName(run.source));
        return -1;
    }
    if (rmInitDefaultSpec(s, &run.spec, run.source, nullptr, RM_ARCHDELETE) != 0) return RC_NO_MEMORY;
    // Set only once rmInitDefaultSpec has succeeded, so a failed initialisation is not followed by
    // rmDestroyRestSpec.
    run.specMade = true;
    InitRestSpec(&run.spec, fsName);
    if (rmInitFinalSpec(run.obj, &run.spec) != 0) return RC_NO_MEMORY;
    if (rpBuildRestList(run.obj, &run.spec) != 0) return -1;
    if (run.spec.objectsAdded != 1) {
        nlfprintf(stderr, MSG_NO_OBJECTS_MATCH_FILE);
        return 0;
    }
    // The handler runs only when picking was asked for, and any result but 1 drops the whole run
    // with return code 0. A completed pick does not replace the confirmation below; only noPrompt
    // skips that.
    if (cb->pick && pkPickHandler(run.obj, &run.spec, fsName, 2) != 1) {
        rpAbort(run.obj);
        return 0;
    }
    if (!cb->noPrompt) {
        nlprintf(MSG_ARCHIVE_COPIES_LISTED_DELETED);
        // Only the answer 1 goes on to the deletion. Any other result aborts the run and still
        // counts as a normal end, 0.
        if (PromptYN() != 1) {
            rpAbort(run.obj);
            nlprintf(MSG_OPERATION_STOPPED_USER);
            return 0;
        }
    }
    // The result doubles as the destructor's flag, so the progress data is cleaned up on success
    // and on failure of the deletion alike.
    run.progressMade = cgInitBackupStatus(&run.progress);
    if (!run.progressMade) return RC_NO_MEMORY;
    char operation[NL_MSGBUF_LEN];
    nlsprintf(operation, MSG_DELETE_ARCHIVE);
    rc = rpDoArDel(run.obj, &run.spec, BackNotifyFunc, &run.progress);
    if (rc == 0) {
        nlprintf(MSG_PROCESSING_FINISHED, operation);
        return 0;
    }
    nlprintf(MSG_PROCESSING_ENDED_FAILURE, operation);
    ProcessError2(rc, nullptr, fsName, nullptr, nullptr, 0, __FILE__, __LINE__);
    // A failed deletion is the command's failure, not a success.
    return rc;
}
