// One object of a no-query restore: its header (names checked, the
// restart item, attributes, destination, the replace rules) and the end
// of its data.
#include "engine/noquery.h"
#include "engine/nqwriters.h"
#include "engine/rcpool.h"
#include "engine/rcprivate.h"
#include "engine/restanswer.h"
#include "engine/rldirs.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/fiostream.h"
#include "fileaccess/fioattrlocal.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cuattrnet.h"
#include "session/cuobjname.h"
#include "session/verbcodes.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

int codePage(Sess_o* s) { return s->sessGetUint8(s, SI_SERVER_CODEPAGE); }

constexpr int kUnavailable = 14;   // the server's reason: the data cannot be read

// Whether something stands at the destination, looked up by its name in
// its directory reached without following a link (a destination that
// cannot be reached so is refused when it is opened).
bool exists(RestData* rd, struct stat* st)
{
    const char* name = fmGetFullName(rd->dest);
    int dirFd = -1;
    if (!name || rcOpenParentDir(rd, name, 0, &dirFd) != RC_OK) return false;
    bool there = psStatAt(dirFd, fioLastName(name), 0, st) == 0;
    psFioClose(dirFd);
    return there;
}

// Whether what stands at the destination must be known before the data:
// for the newer-than check, and for the question asked when something is
// there. A plain file with data in a directory this restore made is not
// looked up: its create is exclusive, so anything that came there since
// is found by the open, and the question is asked then.
bool lookFirst(const RestoreSpec* spec, RestData* rd)
{
    if (spec->ifNewer) return true;
    if (spec->replaceState == RM_STATE_REPLACE || spec->replaceState == RM_STATE_REPLACE_DENIED) return false;
    const Attrib* a = &rd->attrib;
    const zqUint64_t size = fioApproxSize(a);
    if (attrKind(a->objType) != ATTR_KIND_FILE || nqIsLink(a) || (a->objType & ATTR_MARK_LINKED) ||
        (size.hi == 0 && size.lo == 0))
        return true;
    // A resumed restore finds what it wrote before, also in folders it made.
    if (spec->restart) return true;
    return !rcInMadeDir(rd, fmGetFullName(rd->dest));
}

// The object is passed over: its data goes by.
int passOver(RestoreObj* obj, NqrData* nd, int reason)
{
    nd->rd.dataExpected = 0;
    if (!reason) return RC_OK;
    int reply = rcAsk(obj, RM_CB_FAILED, reason);
    return reply == RC_CONTINUE || reply == RC_OK ? RC_OK : reply;
}

// An object refused before it has a destination: reported by the names
// the server gave it (the header's, good until the next one).
int refuse(RestoreObj* obj, RestoreSpec* spec, NqrData* nd, int reason)
{
    cuCutForReport(nd->header->path);
    cuCutForReport(nd->header->name);
    nqNamesToCallBack(obj, spec->source ? spec->source->fs : "", nd->header->path, nd->header->name);
    int rc = passOver(obj, nd, reason);
    nqForgetCallBack(obj);
    return rc;
}

// Whether what stands at the destination is what this restore wrote
// there before it was resumed: of the object's kind, size and time, and
// changed since the restore began. Such an object is replaced without a
// question.
bool writtenByThisRestore(const RestoreSpec* spec, const Attrib* a, const struct stat& st)
{
    if (!spec->restart || spec->startedAt <= 0 || (int64_t)st.st_ctime < spec->startedAt) return false;
    const bool link = nqIsLink(a);
    const bool file = attrKind(a->objType) == ATTR_KIND_FILE && !link;
    if (link != S_ISLNK(st.st_mode) || file != S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return false;
    Attrib local{};
    CopyStatToAttrib(&local, &st, a->objType);
    return local.size.hi == a->size.hi && local.size.lo == a->size.lo && local.mtime == a->mtime;
}

// Whether a directory object is written at all (its destination in rd).
bool dirWanted(const RestoreSpec* spec, NqrData* nd)
{
    if (spec->dirsOnly) return true;
    const char* full = fmGetFullName(nd->rd.dest);
    if (!full) return true;
    const char* baseName = spec->dest ? fmGetFullName(spec->dest) : nullptr;
    std::string mine = full, base = baseName ? baseName : "";
    while (!mine.empty() && mine.back() == '/') mine.pop_back();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return rlDirNeeded(spec, mine.size(), spec->dest && mine == base, nd->path, nd->name);
}

// The part of the object's path that PRESERVEPATH keeps below the destination.
std::string keptPath(const RestoreSpec* spec, const std::string& path)
{
    std::string src = spec->source && spec->source->hl ? spec->source->hl : "";
    char delim = spec->source && spec->source->dirDelimiter ? spec->source->dirDelimiter : '/';
    switch (spec->preservePath) {
    case RM_PP_COMPLETE:
        return path;
    case RM_PP_SUBTREE: {
        size_t cut = src.rfind(delim);
        std::string parent = cut == std::string::npos ? "" : src.substr(0, cut);
        return path.compare(0, parent.size(), parent) == 0 ? path.substr(parent.size()) : path;
    }
    case RM_PP_NOBASE:
        return path.compare(0, src.size(), src) == 0 ? path.substr(src.size()) : path;
    default:
        return "";
    }
}

}   // namespace

int IsThisTheRestartItem(const char* fullName, RestData* rd)
{
    if (!rd->restartFlag || !rd->restartName[0] || rd->restartMet) return 1;
    if (strcmp(fullName, rd->restartName) != 0) return 0;
    rd->restartMet = 1;
    return 1;
}

fileSpec_t* nqDestFor(const RestoreSpec* spec, const char* path, const char* name)
{
    const fileSpec_t* chosen = spec->dest ? spec->dest : spec->source;
    fileSpec_t* d = fmCopyFileSpec(chosen);
    if (!d) return nullptr;
    std::string hl = path;
    if (spec->dest) hl = std::string(spec->dest->hl ? spec->dest->hl : "") + (name[0] ? keptPath(spec, path) : "");
    if (fmSetPathName(d, hl.c_str()) != RC_OK || fmSetFileName(d, name) != RC_OK) {
        fmDeleteFileSpec(d);
        return nullptr;
    }
    return d;
}

int SetDestination(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    fileSpec_t* d = nqDestFor(spec, nd->path, nd->name);
    if (!d) return RC_NO_MEMORY;
    fmSetRenameToNameSpace(d, nd->rd.attrib.platform);
    obj->destSet = spec->dest ? 1 : 0;
    if (nd->rd.dest) fmDeleteFileSpec(nd->rd.dest);
    nd->rd.dest = d;
    return RC_OK;
}

void nqNamesToCallBack(RestoreObj* obj, const char* fs, const char* hl, const char* ll)
{
    rCallBackData* cb = obj->cbData;
    if (!cb) return;
    cb->hl = cb->destHl = hl;
    cb->ll = cb->destLl = ll;
    cb->destFs = fs;
    cb->attrib = nullptr;
    cb->dest = nullptr;
}

void nqForgetCallBack(RestoreObj* obj)
{
    rCallBackData* cb = obj->cbData;
    if (!cb) return;
    cb->hl = cb->ll = cb->destFs = cb->destHl = cb->destLl = nullptr;
    cb->attrib = nullptr;
    cb->dest = nullptr;
    cb->volume = cb->device = nullptr;
}

void nqShowObject(RestoreObj* obj, RestoreSpec* spec, const char* path, const char* name, RestData* rd)
{
    rCallBackData* cb = obj->cbData;
    if (!cb) return;
    cb->fsID = spec->source ? spec->source->fsID : 0;
    cb->hl = path;
    cb->ll = name;
    cb->attrib = &rd->attrib;
    rcDestToCallBack(obj, rd);
    cb->replace = spec->replaceSetting;
    cb->noQuery = 1;
    cb->one = 1;
    cb->newDest = spec->dest ? 1 : 0;
    cb->dest = rd->dest;
}

void SetupCallBack(RestoreObj* obj, RestoreSpec* spec, NqrData* nd) { nqShowObject(obj, spec, nd->path, nd->name, &nd->rd); }

int ProcessInsNormVerb(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    RestData* rd = &nd->rd;
    rcDeletePartial(rd);   // none is open between objects; a broken stream may leave one
    rd->dataExpected = 0;
    rd->firstDataPending = 0;
    rd->skipped = 0;
    rd->compressed = 0;
    rcSetOverWrite(spec);
    rcPoolMayHold(nd->writing, false);
    nqForgetCallBack(obj);
    if (rd->dest) {
        fmDeleteFileSpec(rd->dest);
        rd->dest = nullptr;
    }
    if (nd->linkFirst) {
        fmDeleteFileSpec(nd->linkFirst);
        nd->linkFirst = nullptr;
    }
    CuInsNorm* h = nd->header;
    int rc = cuGetInsNorm(rd->verb, codePage(obj->session), '/', h);
    if (rc != RC_OK && rc != RC_NAME_TOO_LONG) return rc;
    const bool tooLong = rc == RC_NAME_TOO_LONG;
    // Its end must follow, with its id.
    nd->inObject = 1;
    nd->idKnown = rd->verbCode == VB_BackInsNorm;
    nd->objId = h->objId;
    const std::string full = std::string(h->path) + h->name;
    // Whatever came before the restart item was dealt with before the
    // restore was interrupted, refused or not (a name cut to fit is never
    // the restart item).
    if (!IsThisTheRestartItem(full.c_str(), rd)) return RC_OK;
    size_t lp = strlen(h->path), ln = strlen(h->name);
    if (tooLong || lp > NQR_PATH_MAX || ln > NQR_NAME_MAX || lp + ln > NQR_FULL_MAX)
        return refuse(obj, spec, nd, RC_NAME_TOO_LONG);
    // A name that could lead out of the destination is never written.
    if (rcCheckServerName(h->path, (uint32_t)lp, h->name, (uint32_t)ln) != RC_OK) {
        TRNLSLOG(TR_GENERAL, MSG_SERVER_SENT_UNSAFE_NAME, spec->source && spec->source->fs ? spec->source->fs : "", h->path, h->name);
        return refuse(obj, spec, nd, RC_UNSAFE_NAME);
    }
    memcpy(nd->path, h->path, lp + 1);
    memcpy(nd->name, h->name, ln + 1);
    memcpy(nd->fullName, full.c_str(), full.size() + 1);

    memset(&rd->attrib, 0, sizeof rd->attrib);
    int arc = NetToAttrib(&rd->attrib, h->attrib, h->attribLength);
    rd->attrib.mcNum = h->mcNum;
    rd->attrib.cgNum = h->cgNum;
    rd->attrib.insDate = h->insDate;
    if (rd->verbCode == VB_MigrInsNorm) {
        rd->attrib.flags = (uint8_t)((rd->attrib.flags & ~0x07 & ~ATTR_FLAG_OLD) | 3);
        TRACE(TR_GENERAL, "MigrInsNorm: fsID: %lu, alias: %s\n", (unsigned long)h->fsID, h->alias[0] ? h->alias : "<none>");
    }
    rc = SetDestination(obj, spec, nd);
    if (rc) return rc;
    SetupCallBack(obj, spec, nd);
    if (arc) {
        TRNLSLOG(TR_GENERAL, MSG_ATTRIBUTES_CANNOT_CONVERTED_OBJECT, spec->source && spec->source->fs ? spec->source->fs : "", nd->path, nd->name);
        return passOver(obj, nd, RC_BAD_ATTRIB);
    }
    if (!fioIsFilesizeSupported(&rd->attrib)) {
        int reply = rcAsk(obj, RM_CB_TOO_LARGE, 0);
        passOver(obj, nd, 0);
        return reply == RC_USER_ABORT ? RC_USER_ABORT : RC_OK;
    }
    int kind = attrKind(rd->attrib.objType);
    if (kind == ATTR_KIND_DIR && !dirWanted(spec, nd)) return passOver(obj, nd, 0);
    // Nothing stands at a plain file's name: it may go to the writers.
    bool absent = false;
    if (kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL) {
        struct stat st;
        const bool looked = lookFirst(spec, rd);
        bool there = looked && exists(rd, &st);
        absent = !there && (looked || (!spec->restart && rcInMadeDir(rd, fmGetFullName(rd->dest))));
        // What the files before it were answered decides about it.
        if (there) rcPoolSettle(nd->writing, true);
        if (there && spec->ifNewer && (int64_t)st.st_mtime >= attrMtime(&rd->attrib)) {
            if (obj->cbData) obj->cbData->replace = RM_REPL_NEVER;
            RestAnswer answer = rmAsk(obj, RM_CB_EXISTS, RC_SKIP_DELETE_OR_ENV_UNSET);
            passOver(obj, nd, 0);
            return answer == RestAnswer::Abort ? RC_USER_ABORT : RC_OK;
        }
        if (there && writtenByThisRestore(spec, &rd->attrib, st)) {
            // Written before the interruption: this object replaces it
            // (the state goes back to the setting with the next header).
            spec->replaceState = RM_STATE_REPLACE;
        } else if (there && spec->replaceState == RM_STATE_ASK) {
            rd->dataExpected = 1;
            rc = rcHandleFileExistsCallBack(obj, spec, rd);
            if (rc == RC_USER_ABORT) return rc;
            if (rc) return passOver(obj, nd, 0);
        }
    }
    rd->dataExpected = 1;
    // The parent's times are put back once the files written in it are named.
    if (rd->parentFd >= 0 && rcParentChanges(rd)) rcPoolSettle(nd->writing, true);
    rc = rcSetupParentFileSpec(rd);
    if (rc) return rc;
    rd->objStartTime = rcNow();
    if (nqIsLink(&rd->attrib)) return nqLinkHeader(obj, spec, nd);
    if ((kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL) && (rd->attrib.objType & ATTR_MARK_LINKED)) {
        int found = 0;
        rc = nqLinkFirstName(obj, spec, nd, &found);
        if (rc) return rc;
        if (found) {
            rd->dataExpected = 0;   // linked at the end of its data
            return RC_OK;
        }
    }
    rd->firstDataPending = 1;
    rcPoolMayHold(nd->writing, kind == ATTR_KIND_FILE && absent && !(rd->attrib.objType & ATTR_MARK_LINKED));
    return RC_OK;
}

int nqEndData(RestoreObj* obj, RestoreSpec* spec, RestData* rd, uint8_t status, const char* path, const char* name)
{
    int rc = RC_OK;
    if (rd->compressed && rd->file) {
        rd->flush = 1;
        rc = rcWriteFile(obj, spec, rd);
        rd->flush = 0;
        if (rc == RC_NO_MORE_DATA) rc = RC_OK;
        if (rc) TRNLSLOG(TR_GENERAL, MSG_WRITING_DATA_FAILED_RETURN, rc, fmGetFullName(rd->dest));
    }
    if (rc == RC_OK && status == OBJDATA_COMPLETE && rd->file && !fioWriteComplete(rd->file)) {
        // The data stopped before the length it announced.
        rd->dataExpected = 0;
        rcDeletePartial(rd);
        TRNLSLOG(TR_GENERAL, MSG_DATA_ENDED_BEFORE_LENGTH, fmGetFullName(rd->dest));
        int reply = rcAsk(obj, RM_CB_FAILED, RC_DATA_INCOMPLETE);
        if (reply != RC_CONTINUE && reply != RC_OK) rc = reply;
    } else if (rc == RC_OK && status == OBJDATA_COMPLETE && rd->file) {
        rd->dataExpected = 0;
        rc = rcCloseFileHandle(obj, spec, rd);
        int reply = rcAsk(obj, rc ? RM_CB_FAILED : RM_CB_RESTORED, rc);
        if (reply != RC_CONTINUE && reply != RC_OK) rc = reply;
    } else if (rc == RC_OK && (status == OBJDATA_NO_DATA || status == OBJDATA_COMPLETE)) {
        // No data came: a directory or an empty object is made as it is.
        rd->dataExpected = 0;
        int kind = attrKind(rd->attrib.objType);
        zqUint64_t size = fioApproxSize(&rd->attrib);
        if (kind == ATTR_KIND_DIR || (size.hi == 0 && size.lo == 0)) {
            rc = rcCreateZeroLengthFile(obj, spec, rd);
            if (rc == RC_CONTINUE) {
                int reply = rcAsk(obj, RM_CB_RESTORED, 0);
                rc = reply == RC_CONTINUE || reply == RC_OK ? RC_OK : reply;
            } else if (rc == RC_SKIPPED) {
                rc = RC_OK;   // refused and reported already
            } else if (rc != RC_USER_ABORT) {
                int reply = rcAsk(obj, RM_CB_FAILED, rc);
                rc = reply == RC_CONTINUE || reply == RC_OK ? RC_OK : reply;
            }
        } else if (status == OBJDATA_COMPLETE) {
            // Data was announced and none came.
            TRNLSLOG(TR_GENERAL, MSG_DATA_ENDED_BEFORE_LENGTH, fmGetFullName(rd->dest));
            int reply = rcAsk(obj, RM_CB_FAILED, RC_DATA_INCOMPLETE);
            rc = reply == RC_CONTINUE || reply == RC_OK ? RC_OK : reply;
        }
    } else if (rc == RC_OK) {
        TRNLSLOG(TR_GENERAL, MSG_SERVER_ENDED_STATUS_REASON, (int)status, 0);
        rc = status;
        if (rc == kUnavailable) {
            // Reported by the object's own names before they go.
            nqNamesToCallBack(obj, spec->source ? spec->source->fs : "", path, name);
            rcAsk(obj, RM_CB_UNAVAILABLE, rc);
        }
    }
    return rc;
}

int ProcessEndObjDataVerb(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    RestData* rd = &nd->rd;
    zqUint64_t id;
    uint8_t status = 0;
    int rc = cuGetEndObjData(rd->verb, &id, &status);
    if (rc != RC_OK) return rc;
    const bool inStep = nd->inObject && !(nd->idKnown && (id.hi != nd->objId.hi || id.lo != nd->objId.lo));
    if (rcPoolHolding(nd->writing)) {
        // A whole file in one verb goes to the writers; anything else is
        // written here first, as it came.
        rc = inStep && status == OBJDATA_COMPLETE && rd->dest ? nqGiveHeld(nd) : rcPoolRelease(nd->writing, &nd->rd);
        if (rc && (rc = HandleMapRestoreRC(obj, nd, rc)) != RC_OK) return rc;
    }
    // Each end belongs to the object whose header came last, once: the
    // stream is out of step otherwise, and the restore ends.
    if (!inStep) {
        TRNLSLOG(TR_GENERAL, MSG_SERVER_ENDED_OBJECT_OBJECT, id.hi, id.lo, nd->inObject ? nd->objId.hi : 0u, nd->inObject ? nd->objId.lo : 0u);
        rcDeletePartial(rd);
        rc = RC_SYSTEM_ERROR;
    } else if (!rd->dest) {
        // Passed over at its header.
    } else if (nd->linkFirst) {
        if (!rd->skipped && status == OBJDATA_COMPLETE) rc = HandleHardLink(obj, spec, nd);
    } else if (nqIsLink(&rd->attrib)) {
        rc = nqLinkEnd(obj, nd, status);
    } else if (rd->dataExpected) {
        rc = nqEndData(obj, spec, rd, status, nd->path, nd->name);
    }
    if (rc == RC_OK && !nd->linkFirst) nqNoteLinkWritten(nd);
    nd->inObject = 0;
    rcDeletePartial(rd);
    rd->dataExpected = 0;
    nqForgetCallBack(obj);
    fmDeleteFileSpec(rd->dest);
    rd->dest = nullptr;
    if (nd->linkFirst) fmDeleteFileSpec(nd->linkFirst);
    nd->linkFirst = nullptr;
    return rc;
}
