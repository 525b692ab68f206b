// The operand checks and the classic road of RESTORE and RETRIEVE.
#include "cli/clfromowner.h"
#include "cli/clrestroad.h"
#include "cli/clerror.h"
#include "cli/clpickrest.h"
#include "cli/clstats.h"
#include "cli/clsubdir.h"
#include "cli/zqvccb.h"
#include "engine/restbatch.h"
#include "engine/restlist.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/fsmount.h"
#include "filespace/corrtabop.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_cmp.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Takes a restore or retrieve command from its operands to written objects in steps that share one
// RestoreRun. clrBeginRun makes the engine object and signs on for the target node and owner, and
// clrParseOperands then reads that node back from the session, so the order matters. The caller
// builds run->spec from the parsed operands before clrClassicRoad queries the list, offers it for
// picking and writes the objects. Early returns free nothing themselves, because the RestoreRun
// destructor releases whatever the run got as far as making.
bool emptyText(const char* t) { return !t || !*t; }

int refuse(unsigned msg, const char* insert)
{
    nlfprintf(stderr, msg, insert);
    return -1;
}

// Only the destination's file space is looked at: folders below it that do
// not exist yet are made by the restore.
int checkDestFileSystem(fileSpec_t* dest, const char* operand)
{
    fsInfo_t info{};
    int rc = fioStatFS(dest, &info);
    if (rc == RC_OK) return 0;
    if (rc == RC_FS_UNKNOWN) nlfprintf(stderr, MSG_FILE_SPACE_NOT_VALID, dest->fs ? dest->fs : "");
    else if (rc == RC_FS_UNSUPPORTED) nlfprintf(stderr, MSG_FILE_SYSTEM_OPTIONS_FILE);
    else nlfprintf(stderr, MSG_DESTINATION_NOT_VALID, operand);
    return -1;
}

} // namespace

RestoreRun::~RestoreRun()
{
    // The spec was built from source and dest, so it goes before them; specMade keeps a spec that
    // was never set up from being destroyed.
    if (specMade) rmDestroyRestSpec(&spec);
    if (dest) fmDeleteFileSpec(dest);
    if (source) fmDeleteFileSpec(source);
    if (obj) delete_RestoreObj(obj);
    cgCleanupRestoreStatus(&progress);
}

int clrBeginRun(Sess_o* s, RestoreRun* run, uint32_t mode, unsigned header)
{
    zqvcCB_t* cb = &zqvcCB;
    clientOptions* o = s->sessGetOptions(s);
    if (o && o->msgMode != 0) nlprintf(header);
    if (cb->operandCount < 1) {
        nlfprintf(stderr, MSG_COMMAND_NEEDS_FILE_NAME);
        return -1;
    }
    // The engine gets the address of run->progress as callback data, so run must not move while
    // obj exists.
    run->obj = new_RestoreObj(s, mode, RestNotifyFunc, &run->progress);
    if (!run->obj) {
        ProcessError2(RC_NO_MEMORY, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return -1;
    }
    int rc = CheckSession(s, 0);
    if (rc == 0 && clFromOwnerCheck(s, cb->fromNode, cb->fromOwner) != 0) return -1;
    // Node and owner have to be in the session before the second CheckSession, which signs on for
    // them.
    if (rc == 0) {
        s->sessSetString(s, SI_FROM_NODE, cb->fromNode);
        s->sessSetString(s, SI_FROM_OWNER, cb->fromOwner[0] ? cb->fromOwner : s->sessGetString(s, SI_OWNER));
        rc = CheckSession(s, 1);
    }
    if (rc != 0) {
        ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return 1;
    }
    cgInitRestoreStatus(&run->progress);
    return 0;
}

int clrParseOperands(Sess_o* s, RestoreRun* run, char* fsName, bool statDest)
{
    zqvcCB_t* cb = &zqvcCB;
    clientOptions* o = s->sessGetOptions(s);
    const char* operand = cb->operands[0];
    run->source = parseRestOperand(operand, s->sessGetString(s, SI_FROM_NODE), fsName, nullptr, s);
    // Wildcards only in the file name.
    if (!run->source || (emptyText(run->source->hl) && emptyText(run->source->ll)) ||
        (run->source->hl && clmAnyWildCards(run->source->hl, strlen(run->source->hl)) == 1))
        return refuse(MSG_FILE_SPECIFICATION_NOT_VALID, operand);
    // Another node's objects need an explicit destination; the node names are compared without
    // regard to case.
    if (strcasecmp(cb->fromNode, o ? o->machineName : "") != 0 && cb->operandCount < 2) {
        nlfprintf(stderr, MSG_ANOTHER_NODE_OBJECTS_RESTORED);
        return -1;
    }
    if (cb->operandCount >= 2) {
        run->dest = parseDestOperand(run->source, cb->operands[1]);
        if (!run->dest) return refuse(MSG_DESTINATION_NOT_VALID, cb->operands[1]);
        // A bare "/" as file name stands for a folder; it is emptied here so that the wildcard
        // test below does not take it for a single file.
        if (run->dest->ll && strcmp(run->dest->ll, "/") == 0) fmSetFileName(run->dest, "");
        if (statDest && checkDestFileSystem(run->dest, cb->operands[1]) != 0) return -1;
        // Many objects cannot go to one file.
        const char* full = fmGetFullName(run->source);
        if (!emptyText(run->dest->ll) && full && clmAnyWildCards(full, strlen(full)) == 1)
            return refuse(MSG_DESTINATION_NOT_VALID, cb->operands[1]);
    }
    return 0;
}

// An error code wins over the failure count: with two objects failed, rc 0 becomes CLS_SOME_FAILED
// but rc 5 stays 5.
int clrOutcome(int rc) { return rc == 0 && zqvcStats.failed > 0 ? CLS_SOME_FAILED : rc; }

int clrClassicRoad(Sess_o* s, RestoreRun* run)
{
    clientOptions* o = s->sessGetOptions(s);
    int rc = rpBuildRestList(run->obj, &run->spec);
    if (rc != 0) {
        ProcessError2(rc, nullptr, run->source->fs, nullptr, nullptr, 0, __FILE__, __LINE__);
        return -1;
    }
    if (run->spec.objectsAdded != 1) {
        nlfprintf(stderr, MSG_NO_OBJECTS_MATCH_FILE);
        s->sessFlushEvent(s);
        return clrOutcome(0);
    }
    // An answer other than 1 from the pick list ends the command with 0 after rpAbort, so leaving
    // the list does not count as an error.
    if (zqvcCB.pick) {
        const int mode = run->obj->mode == RM_RETRIEVE ? 1 : 0;
        if (pkPickHandler(run->obj, &run->spec, run->source->fs, mode) != 1) {
            rpAbort(run->obj);
            return 0;
        }
        // The list may have been on the screen for long: a restore needs
        // its session still there.
        if (mode == 0 && CheckSession(s, 0) != 0) return 500;
    }
    // Only with the subdirectory option off is the target folder made ahead, from dest or else
    // from source; an empty hl leaves nothing to make.
    if (!clSubdirOn(o)) {
        fileSpec_t* where = run->dest ? run->dest : run->source;
        if (!emptyText(where->hl)) {
            char failed[FIO_PATH_MAX + 1] = "";
            rc = fioMkDirPath(where, failed);
            if (rc != 0) {
                rpAbort(run->obj);
                if (rc == 126) nlfprintf(stderr, MSG_DIRECTORY_COULD_NOT_MADE_1090, failed);
                else ProcessError2(rc, nullptr, where->fs, nullptr, nullptr, 0, __FILE__, __LINE__);
                return -1;
            }
        }
    }
    rc = rpDoIt(run->obj, &run->spec);
    if (rc == 0) {
        s->sessFlushEvent(s);
        return clrOutcome(0);
    }
    ProcessError2(rc, nullptr, run->source->fs, nullptr, nullptr, 0, __FILE__, __LINE__);
    return rc;
}
