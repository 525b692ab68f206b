// One object of a no-query restore: its header (names checked, the
// restart item, attributes, destination, the replace rules) and the end
// of its data.
#include "engine/noquery.h"
#include "engine/rcprivate.h"
#include "engine/restanswer.h"
#include "fileaccess/fileprim.h"
#include "jur/psfile.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cuattrnet.h"
#include "session/verbcodes.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

int codePage(Sess_o* s) { return s->sessGetUint8(s, SI_SERVER_CODEPAGE); }

// Whether something stands at the destination: a file's name is looked up
// in its directory held open (one below a link holds nothing: it is
// refused when opened).
bool exists(RestData* rd, struct stat* st)
{
    const char* name = fmGetFullName(rd->dest);
    if (!name) return false;
    int dirFd = -1;
    int held = attrKind(rd->attrib.objType) == ATTR_KIND_FILE ? rcHoldDestDir(rd, name, rd->dest->dirDelimiter, &dirFd)
                                                             : RC_DIR_UNKNOWN;
    if (held == RC_DIR_LINKED) return false;
    return (held == RC_DIR_HELD ? psStatAt(dirFd, fioLastName(name), 0, st) : psStatPath(name, 0, st)) == 0;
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
    return !rcInMadeDir(rd, fmGetFullName(rd->dest), rd->dest->dirDelimiter);
}

// The object is passed over: its data goes by.
int passOver(RestoreObj* obj, NqrData* nd, int reason)
{
    nd->rd.dataExpected = 0;
    if (!reason) return RC_OK;
    int reply = rcAsk(obj, RM_CB_FAILED, reason);
    return reply == RC_CONTINUE || reply == RC_OK ? RC_OK : reply;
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

int SetDestination(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    const fileSpec_t* chosen = spec->dest ? spec->dest : spec->source;
    fileSpec_t* d = fmCopyFileSpec(chosen);
    if (!d) return RC_NO_MEMORY;
    std::string hl = nd->path;
    if (spec->dest) hl = std::string(spec->dest->hl ? spec->dest->hl : "") + (nd->name[0] ? keptPath(spec, nd->path) : "");
    if (fmSetPathName(d, hl.c_str()) != RC_OK || fmSetFileName(d, nd->name) != RC_OK) {
        fmDeleteFileSpec(d);
        return RC_NO_MEMORY;
    }
    fmSetRenameToNameSpace(d, nd->rd.attrib.platform);
    obj->destSet = spec->dest ? 1 : 0;
    if (nd->rd.dest) fmDeleteFileSpec(nd->rd.dest);
    nd->rd.dest = d;
    return RC_OK;
}

void SetupCallBack(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    rCallBackData* cb = obj->cbData;
    if (!cb) return;
    cb->fsID = spec->source ? spec->source->fsID : 0;
    cb->hl = nd->path;
    cb->ll = nd->name;
    cb->attrib = &nd->rd.attrib;
    rcDestToCallBack(obj, &nd->rd);
    cb->replace = spec->replaceSetting;
    cb->noQuery = 1;
    cb->one = 1;
    cb->newDest = spec->dest ? 1 : 0;
    cb->dest = nd->rd.dest;
}

int ProcessInsNormVerb(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    RestData* rd = &nd->rd;
    rcDeletePartial(rd);   // none is open between objects; a broken stream may leave one
    rd->dataExpected = 0;
    rd->firstDataPending = 0;
    rd->skipped = 0;
    rd->compressed = 0;
    rcSetOverWrite(spec);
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
    if (rc) return rc;
    size_t lp = strlen(h->path), ln = strlen(h->name);
    if (lp > NQR_PATH_MAX || ln > NQR_NAME_MAX || lp + ln > NQR_FULL_MAX) return passOver(obj, nd, RC_NAME_TOO_LONG);
    // A name that could lead out of the destination is never written.
    if (rcCheckServerName(h->path, (uint32_t)lp, h->name, (uint32_t)ln) != RC_OK) {
        TRNLSLOG(TR_GENERAL, MSG_SERVER_SENT_UNSAFE_NAME, spec->source && spec->source->fs ? spec->source->fs : "", h->path, h->name);
        return passOver(obj, nd, RC_INVALID_VERB);
    }
    memcpy(nd->path, h->path, lp + 1);
    memcpy(nd->name, h->name, ln + 1);
    char full[NQR_FULL_MAX + 1];
    snprintf(full, sizeof full, "%s%s", nd->path, nd->name);
    if (!IsThisTheRestartItem(full, rd)) return RC_OK;   // written before the restore was interrupted
    memcpy(nd->fullName, full, strlen(full) + 1);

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
    if (kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL) {
        struct stat st;
        bool there = lookFirst(spec, rd) && exists(rd, &st);
        if (there && spec->ifNewer && (int64_t)st.st_mtime >= (int64_t)(uint32_t)rd->attrib.mtime) {
            if (obj->cbData) obj->cbData->replace = RM_REPL_NEVER;
            RestAnswer answer = rmAsk(obj, RM_CB_EXISTS, RC_SKIP_DELETE_OR_ENV_UNSET);
            passOver(obj, nd, 0);
            return answer == RestAnswer::Abort ? RC_USER_ABORT : RC_OK;
        }
        if (there && spec->replaceState == RM_STATE_ASK) {
            rd->dataExpected = 1;
            rc = rcHandleFileExistsCallBack(obj, spec, rd);
            if (rc == RC_USER_ABORT) return rc;
            if (rc) return passOver(obj, nd, 0);
        }
    }
    rd->dataExpected = 1;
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
    rd->objStartTime = rcNow();
    return RC_OK;
}

int ProcessEndObjDataVerb(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    RestData* rd = &nd->rd;
    zqUint64_t id;
    uint8_t status = 0;
    int rc = cuGetEndObjData(rd->verb, &id, &status);
    if (rc == RC_OK && nd->linkFirst) {
        if (!rd->skipped && status == OBJDATA_COMPLETE) rc = HandleHardLink(obj, spec, nd);
    } else if (rc == RC_OK && nqIsLink(&rd->attrib)) {
        rc = nqLinkEnd(obj, nd, status);
    } else if (rc == RC_OK && rd->dataExpected) {
        if (rd->compressed && rd->file) {
            rd->flush = 1;
            rc = rcWriteFile(obj, spec, rd);
            rd->flush = 0;
            if (rc == RC_NO_MORE_DATA) rc = RC_OK;
            if (rc) TRNLSLOG(TR_GENERAL, MSG_WRITING_DATA_FAILED_RETURN, rc, fmGetFullName(rd->dest));
        }
        if (rc == RC_OK && status == OBJDATA_COMPLETE && rd->file) {
            rd->dataExpected = 0;
            rc = rcCloseFileHandle(rd);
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
            }
        } else if (rc == RC_OK) {
            TRNLSLOG(TR_GENERAL, MSG_SERVER_ENDED_STATUS_REASON, (int)status, 0);
            rc = status;
        }
    }
    rcDeletePartial(rd);
    rd->dataExpected = 0;
    fmDeleteFileSpec(rd->dest);
    rd->dest = nullptr;
    if (nd->linkFirst) fmDeleteFileSpec(nd->linkFirst);
    nd->linkFirst = nullptr;
    return rc;
}
