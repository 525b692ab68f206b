// One object alone: the file-exists question asked before the request,
// the single object-retrieve request, the mapping of its result, the
// media-wait answers and the callback data of an entry.
#include "engine/restbatch.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/fiostat.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "jur/psidentity.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"
#include "session/curestverbs.h"
#include "session/cutxn.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

// Whether something stands at the destination, looked up in its directory
// reached without following a link.
bool exists(RestoreObj* obj, RestoreSpec* spec, fileSpec_t* f)
{
    const char* name = fmGetFullName(f);
    RestData rd;
    rcSetupRestData(obj, spec, &rd);
    int dirFd = -1;
    // A missing name or a parent directory that cannot be opened counts as nothing there, so no
    // replace question is asked and the restore itself goes ahead.
    if (!name || rcOpenParentDir(&rd, name, 0, &dirFd) != RC_OK) return false;
    struct stat st;
    bool there = psStatAt(dirFd, fioLastName(name), 0, &st) == 0;
    psFioClose(dirFd);
    return there;
}

// The classic restore's answer to the server's wait for a volume.
int mediaWait(RestoreObj* obj, int value)
{
    // The reference keeps the answer in obj, so it outlasts this object: after either ASK_NO_MORE
    // answer the question is not put again at the next wait, while the ASK_AGAIN answers bring it
    // back.
    int& mode = obj->mediaWaitMode;
    if (mode == RC_MEDIA_WAIT_ASK_AGAIN || mode == RC_MEDIA_SKIP_ASK_AGAIN)
        mode = rmCall(obj, RM_CB_MEDIA_WAIT, value, zqUint64_t{0, 0}, 0, 0);
    if (mode == RC_USER_ABORT) return RC_USER_ABORT;
    if (mode == RC_MEDIA_WAIT_ASK_AGAIN || mode == RC_MEDIA_WAIT_ASK_NO_MORE) {
        // Even when the user has chosen to wait, this callback may still stop the restore:
        // RC_CONTINUE becomes the wait code that mapResult turns into a retry, and any other reply
        // is handed back as it is.
        int reply = rmCall(obj, RM_CB_CLIENT_WAIT, value, zqUint64_t{0, 0}, 0, 0);
        return reply == RC_CONTINUE ? RC_ROOT_DECLINED_OR_WAIT : reply;
    }
    if (mode == RC_MEDIA_SKIP_ASK_AGAIN || mode == RC_MEDIA_SKIP_ASK_NO_MORE) {
        // Skipping is reported as a failure of this object with RC_SKIPPED. If the callback
        // continues, mapResult makes the returned code RC_OK and the run goes on.
        int reply = rmCall(obj, RM_CB_FAILED, RC_SKIPPED, zqUint64_t{0, 0}, 0, 0);
        return reply == RC_CONTINUE ? RC_SKIP_DELETE_OR_ENV_UNSET : reply;
    }
    // 911 belongs to the no-query restore; anything else waits.
    mode = RC_MEDIA_WAIT_ASK_AGAIN;
    return RC_ROOT_DECLINED_OR_WAIT;
}

bool successCode(int rc)
{
    // These results count as a finished object and reach the caller as RC_OK without a callback
    // from mapResult. The ranges include both ends, so 116 and 119 belong to them and 120 does
    // not.
    switch (rc) {
    case 0: case 5: case 105: case 106: case 107: case 109: case 110: case 112: case 122: case 137: case 150:
    case -250:
        return true;
    default:
        return (rc >= 116 && rc <= 119) || (rc >= 128 && rc <= 130) || (rc >= 164 && rc <= 166);
    }
}

bool returnedCode(int rc)
{
    // These codes go back to the caller unchanged, as do negative ones. The success test runs
    // first in mapResult, so -250 does not get here.
    switch (rc) {
    case 1: case 3: case 4: case 6: case 7: case 8: case 10: case 11: case 12: case 13: case 15: case 101:
    case 104: case 126: case 143:
        return true;
    default:
        return rc < 0;
    }
}

int mapResult(RestoreObj* obj, RestoreEntry* e, int rc)
{
    // The code is logged before it is mapped, since several different results become RC_OK below.
    if (rc != RC_OK) TRNLSLOG(TR_GENERAL, MSG_ENDED, e->place->destFs, e->place->destHl, rpDestLl(e), rc);
    if (successCode(rc)) return RC_OK;
    switch (rc) {
    case 2: case 108: case 144: case 159: case 167: {
        // For these failures the callback decides: RC_CONTINUE passes over the object, any other
        // reply becomes the result.
        int reply = rmCall(obj, RM_CB_FAILED, rc, zqUint64_t{0, 0}, 0, 0);
        return reply == RC_CONTINUE ? RC_OK : reply;
    }
    case 111: case 127: {
        int reply = rmCall(obj, RM_CB_DISK_FULL, rc, zqUint64_t{0, 0}, 0, 0);
        return reply == RC_CONTINUE ? RC_OK : reply;
    }
    case 9: {
        int answer = mediaWait(obj, rc);
        if (answer == RC_ROOT_DECLINED_OR_WAIT) {
            // The flag makes the next request for this entry pass 2 instead of 1 to cuObjRtrv, and
            // RC_RETRY is what makes the loop in rpOneFile call ProcessFile again.
            e->mountWait = 1;
            TRNLSLOG(TR_GENERAL, MSG_WAITING_VOLUME_21771, e->place->destFs, e->place->destHl, rpDestLl(e));
            return RC_RETRY;
        }
        return answer == RC_SKIP_DELETE_OR_ENV_UNSET ? RC_OK : answer;
    }
    case 14: {
        int reply = rmCall(obj, RM_CB_UNAVAILABLE, 14, zqUint64_t{0, 0}, 0, 0);
        if (reply != RC_CONTINUE) return reply;
        e->mountWait = 0;
        // The count is raised before the test: counting from zero, RP_UNAVAILABLE_LIMIT such
        // objects are passed over as RC_OK and the next one returns 14.
        return ++obj->unavailable > RP_UNAVAILABLE_LIMIT ? 14 : RC_OK;
    }
    case RC_NOT_APPLICABLE:
        rmCall(obj, RM_CB_LINK_NO_TARGET, 0, zqUint64_t{0, 0}, 0, 0);
        return RC_OK;
    default:
        if (returnedCode(rc)) return rc;
        // A code in none of the groups is returned as an error unless the test flag lets the
        // restore continue.
        return trTestVec[TF_CONTINUERESTORE].set ? RC_OK : rc;
    }
}

} // namespace

bool rpIsSymlink(uint16_t objType) { return attrSubtype(objType) == ATTR_SUB_SYMLINK; }

void SetupCallback(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* e)
{
    rCallBackData* cb = obj->cbData;
    cb->fsID = e->place->fsID;
    cb->hl = e->place->hl;
    cb->ll = e->ll;
    cb->destFs = e->place->destFs;
    cb->destHl = e->place->destHl;
    cb->destLl = rpDestLl(e);
    // The entry holds its attributes packed, so the full record is rebuilt in obj->entryAttrib.
    // There is one such record per RestoreObj: the next call overwrites what cb->attrib points to.
    rpEntryAttrib(e, &obj->entryAttrib);
    cb->attrib = &obj->entryAttrib;
    cb->replace = spec->replaceSetting;
    cb->session = obj->session;
    cb->newDest = spec->dest ? 1 : 0;
    cb->dest = spec->dest;
    cb->noQuery = 0;
    cb->one = 1;
    cb->volume = "N/A";
    cb->device = "N/A";
}

void rpFillOwner(RestoreObj* obj, RestoreSpec* spec, const RestoreEntry* e)
{
    // The owner is filled once per spec: after the first entry that yields a name, later entries
    // keep it. If no name was found the field stays empty and the next entry tries again.
    if (spec->owner[0]) return;
    if (obj->mode != RM_RESTORE) {
        snprintf(spec->owner, sizeof(spec->owner), "root");
        return;
    }
    char name[RM_NAME_LEN + 64] = "";
    Attrib a;
    rpEntryAttrib(e, &a);
    if (obj->identity) idObjGetName(obj->identity, uint32_t(a.uid), name, 0);
    snprintf(spec->owner, sizeof(spec->owner), "%s", name);
}

int RestoreFile(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* e, fileSpec_t* dest)
{
    (void)dest;
    Sess_o* s = obj->session;
    RestData rd;
    rcSetupRestData(obj, spec, &rd);
    int rc = cuBeginTxn(s);
    if (rc == RC_OK)
        rc = cuObjRtrv(s, &e->versionId, 1, obj->mode == RM_RESTORE ? REPOS_BACKUP : REPOS_ARCHIVE,
                       e->mountWait ? 2 : 1);
    if (rc != RC_OK) return rc;
    uint32_t index = 0;
    int ended = 0;
    // A list of one entry lets the receiver for batches serve a single object.
    RestoreEntry* one[1] = {e};
    rc = ReceiveAndProcessVerbs(obj, spec, &rd, one, 1, &index, &ended);
    rcCleanupRestData(&rd);
    // After a positive result without an end, the rest of the server's answer must be read off, or
    // the next request would meet its verbs. A failure to do so replaces the first result.
    if (rc > 0 && !ended) {
        int drained = cuFlushServerStream(s);
        if (drained != RC_OK) rc = drained;
    }
    return rc;
}

int ProcessFile(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* e)
{
    fileSpec_t* dest = getDestFileSpec(spec, e);
    if (!dest) return RC_NO_MEMORY;
    SetupCallback(obj, spec, e);
    rpFillOwner(obj, spec, e);
    int rc = RC_OK;
    const int kind = attrKind(e->attrib.objType);
    if (rpIsSymlink(e->attrib.objType) && obj->mode != RM_ARCHDELETE) {
        RestData parent;
        rcSetupRestData(obj, spec, &parent);
        // The parent's file spec is set up from dest, so dest is assigned first; the parent is
        // prepared before the link is made in it and released afterwards.
        parent.dest = dest;
        rcSetupParentFileSpec(&parent);
        rc = RestoreSymLink(obj, spec, e, dest);
        if (spec->skipDirs) memset(&parent.parentAttrib, 0, sizeof parent.parentAttrib);   // its times stay as they are now
        rcReleaseParent(&parent);
    } else {
        // The one answer to an existing destination.
        int answer = (kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL) && spec->replaceState != RM_STATE_REPLACE &&
                             spec->replaceState != RM_STATE_REPLACE_DENIED && exists(obj, spec, dest)
                         ? rcAnswerExists(obj, spec)
                         : RC_OK;
        // The object ends here before RestoreFile opens a transaction. A skipped one is a success
        // for the caller; other answers, such as an abort, are returned without passing through
        // mapResult.
        if (answer != RC_OK) {
            fmDeleteFileSpec(dest);
            return answer == RC_SKIPPED ? RC_OK : answer;
        }
        rc = RestoreFile(obj, spec, e, dest);
    }
    fmDeleteFileSpec(dest);
    rc = mapResult(obj, e, rc);
    // The codes that mean "go on" become RC_OK, while RC_RETRY passes through for the caller's
    // loop.
    return rc == RC_CONTINUE || rc == RC_SKIP_DELETE_OR_ENV_UNSET ? RC_OK : rc;
}

int rpOneFile(RestoreObj* obj, RestoreSpec* spec, uint32_t fsID, const char* hl, const char* ll,
              const Attrib* attrib, const ServerAttrib* serverRecord)
{
    const char* destLl = spec->dest && spec->dest->ll && spec->dest->ll[0] ? spec->dest->ll : ll;
    // The entry is laid out in this vector and freed with it. Pointer elements give the alignment,
    // and the added one covers the remainder: with 8-byte pointers, 100 bytes give 12 + 1
    // elements, or 104 bytes.
    std::vector<RestoreEntry*> room(size_t(rpEntryRoom(ll, destLl, false)) / sizeof(RestoreEntry*) + 1);
    RestoreEntry* e = rpLayEntry(room.data(), ll, destLl, false);
    if (serverRecord) {
        e->versionId = serverRecord->objId;
        e->insDate = serverRecord->insDate;
    }
    // The entry refers to shape and place by pointer, so both must live in this function until the
    // last ProcessFile call is over.
    Attrib shape;
    const Attrib none{};
    rlPackAttribAlone(attrib ? attrib : &none, &shape, &e->attrib);
    RestorePlace place{};
    place.fsID = fsID;
    place.hl = hl;
    place.destFs = spec->dest ? spec->dest->fs : spec->source->fs;
    place.destHl = spec->dest ? spec->dest->hl : hl;
    place.shape = &shape;
    place.delimiter = spec->source && spec->source->dirDelimiter ? spec->source->dirDelimiter : '/';
    place.newDest = spec->dest ? 1 : 0;
    e->place = &place;
    // A waitNotice of 2 makes the very first request a waiting one, without a refusal by the
    // server first.
    e->mountWait = spec->waitNotice == 2 ? 1 : 0;
    rcSetOverWrite(spec);
    int rc = RC_RETRY;
    // Starting from RC_RETRY lets the first pass run. At most RP_MAX_REOPENS + 2 attempts are
    // made, after which a retry code still left is returned as the result.
    for (int tries = 0; (rc == RC_RETRY || rc == RC_ROOT_DECLINED_OR_WAIT) && tries < RP_MAX_REOPENS + 2; ++tries)
        rc = ProcessFile(obj, spec, e);
    rcSetOverWrite(spec);
    // Finishing runs even after a failure, but its own result counts only when the object itself
    // went well, so the first error is kept.
    int finished = rcFinishRestore(obj);
    if (rc == RC_OK) rc = finished;
    if (rc != RC_OK) TRNLSLOG(TR_GENERAL, MSG_OBJECT_ENDED, rc);
    return rc;
}
