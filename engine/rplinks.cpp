// Links of a restore: the further names of a hard link re-made with
// link() once the first name is written by this restore, and symbolic
// links made from the text the server sends, each in its directory reached
// without following a link. A link never takes the place of an existing
// file the user chose to keep.
#include "engine/restbatch.h"
#include "fileaccess/fiostat.h"
#include "messages/msgnames.h"

#include "fileaccess/fileprim.h"
#include "fileaccess/fioattrlocal.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/curestream.h"
#include "session/curestverbs.h"
#include "session/cutxn.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr zqUint64_t kZero{0, 0};

std::string fullName(const RestoreEntry* e) { return rpDestFullName(e); }

// The link's text from the server: Confirms answered, the ids checked; the
// link made in dirFd under name.
int receiveLink(RestoreObj* obj, RestoreEntry* e, int dirFd, const char* name, bool replace)
{
    Sess_o* s = obj->session;
    uint8_t* buf = s->sessGetBufferP(s);
    bool haveText = false, begun = false;
    for (;;) {
        int rc = s->sessRecvVerb(s, buf);
        if (rc != RC_OK) return rc;
        const uint32_t code = verbGetCode(buf), length = verbGetLength(buf), header = verbHeaderLength(buf);
        zqUint64_t id{};
        uint8_t status = 0;
        switch (code) {
        case VB_Confirm:
            if ((rc = cuConfirmResp(s, CONFIRM_YES)) != RC_OK) return rc;
            break;
        case VB_BeginObjData:
            if ((rc = cuGetBeginObjData(buf, &id)) != RC_OK) return rc;
            if (id.hi != e->versionId.hi || id.lo != e->versionId.lo) {
                TRNLSLOG(TR_GENERAL, MSG_SERVER_SENT_DATA_OBJECT, id.hi, id.lo);
                return RC_SYSTEM_ERROR;
            }
            begun = true;
            break;
        case VB_Data:
        case VB_ExtendedData: {
            if (!begun || length < header) return RC_SYSTEM_ERROR;
            const uint32_t n = length - header;
            if (haveText) {
                TRNLSLOG(TR_GENERAL, MSG_FURTHER_DATA_VERB_BYTES, n);
                break;
            }
            if (n >= PATH_MAX || memchr(buf + header, 0, n)) return RC_INVALID_VERB;
            std::string text(reinterpret_cast<const char*>(buf + header), n);
            haveText = true;
            int reply = rmCall(obj, RM_CB_OPENING, 0, kZero, 0, 0);
            if (reply != RC_CONTINUE) return reply;
            if ((rc = rcPlaceSymlink(dirFd, name, text.c_str(), replace)) != RC_OK) return rc;
            break;
        }
        case VB_EndObjData:
            if ((rc = cuGetEndObjData(buf, &id, &status)) != RC_OK) return rc;
            if (id.hi != e->versionId.hi || id.lo != e->versionId.lo) {
                TRNLSLOG(TR_GENERAL, MSG_SERVER_SENT_DATA_OBJECT, id.hi, id.lo);
                return RC_SYSTEM_ERROR;
            }
            if (status == OBJDATA_COMPLETE || status == OBJDATA_NO_DATA) {
                if (!haveText) {
                    haveText = true;
                    int reply = rmCall(obj, RM_CB_OPENING, 0, kZero, 0, 0);
                    if (reply != RC_CONTINUE) return reply;
                    return RC_NOT_APPLICABLE;   // no text: no link on this system
                }
                break;
            }
            return status;
        case VB_EndTxn:
            if (length < ENDTXN_LEN) return RC_INVALID_VERB;
            if (buf[4] == TXN_VOTE_ABORT) return buf[5] ? int(buf[5]) : int(RC_SYSTEM_ERROR);
            return haveText ? RC_OK : RC_SYSTEM_ERROR;
        default:
            TRNLSLOG(TR_GENERAL, MSG_UNEXPECTED_VERB_BYTES, code, length);
            return RC_SYSTEM_ERROR;
        }
    }
}

// Reports a name made without data: kinds 2 and 3 must both answer 140.
int reportLinked(RestoreObj* obj)
{
    int reply = rmCall(obj, RM_CB_OPENING, 0, kZero, 0, 0);
    if (reply == RC_CONTINUE) reply = rmCall(obj, RM_CB_RESTORED, 0, kZero, 0, 0);
    return reply == RC_CONTINUE ? RC_OK : reply;
}

int processWithRetries(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* e)
{
    int rc = RC_RETRY;
    for (int tries = 0; (rc == RC_RETRY || rc == RC_ROOT_DECLINED_OR_WAIT) && tries <= RP_MAX_REOPENS; ++tries)
        rc = ProcessFile(obj, spec, e);
    return rc;
}

// The directory of a name, below the destination; a refusal or a name
// below a non-directory is reported here (RC_SKIPPED).
int dirOf(RestoreObj* obj, RestData* rd, const std::string& full, int flags, int* fd)
{
    int rc = rcOpenParentDir(rd, full.c_str(), flags, fd);
    return rc ? rcDestDirFailed(obj, full.c_str(), rc) : RC_OK;
}

// A further name of the restored source: what it resolves to now.
struct LinkNames {
    int fromDir = -1, toDir = -1;
    ~LinkNames()
    {
        if (fromDir >= 0) psFioClose(fromDir);
        if (toDir >= 0) psFioClose(toDir);
    }
};

// One further name e of the restored source from (which this restore
// wrote as dev/ino): RC_OK, or an error or abort of the restore.
int linkOne(RestoreObj* obj, RestoreSpec* spec, RestData* rd, RestoreEntry* e, const RestoreEntry* source,
            const std::string& from, uint64_t dev, uint64_t ino)
{
    const std::string to = fullName(e);
    LinkNames n;
    int rc = dirOf(obj, rd, to, RC_DIR_MAKE, &n.toDir);
    if (rc == RC_SKIPPED) {
        e->done = 1;
        return RC_OK;
    }
    if (rc) return rc;
    const bool sameSpace = e->place->fsID == source->place->fsID && strcmp(e->place->destFs, source->place->destFs) == 0;
    if (!sameSpace || rcOpenParentDir(rd, from.c_str(), 0, &n.fromDir) != RC_OK) {
        rc = processWithRetries(obj, spec, e);
        if (rc == RC_OK) e->done = 1;
        return rc;
    }
    const char* toName = fioLastName(to.c_str());
    const char* fromName = fioLastName(from.c_str());
    struct stat st;
    const bool haveTo = psStatAt(n.toDir, toName, 0, &st) == 0;
    if (haveTo && (uint64_t)st.st_dev == dev && (uint64_t)st.st_ino == ino) {
        // Already this name of the file.
        if (spec->replaceState != RM_STATE_ASK || e->done || spec->replaceSetting == RM_REPL_NEVER) {
            if (spec->replaceSetting == RM_REPL_NEVER && !e->done) return RC_OK;
            rc = reportLinked(obj);
            if (rc == RC_OK) e->done = 1;
            return rc;
        }
        int reply = rmCall(obj, RM_CB_EXISTS, 0, kZero, 0, 0);
        if (reply == RC_REPLACE || reply == RC_REPLACE_ALL) {
            if (reply == RC_REPLACE_ALL) spec->replaceState = RM_STATE_REPLACE;
            rc = reportLinked(obj);
            if (rc == RC_OK) e->done = 1;
            return rc;
        }
        return reply == RC_USER_ABORT ? reply : RC_OK;
    }
    if (haveTo) {
        if (S_ISDIR(st.st_mode)) {
            int reply = rmCall(obj, RM_CB_FAILED, RC_FILE_EXISTS, kZero, 0, 0);
            e->done = 1;
            return reply == RC_CONTINUE ? RC_OK : reply;
        }
        // Another object holds the name: under the replace rules it
        // becomes a name of the restored source, taking the old one's
        // place whole.
        rc = rcAnswerExists(obj, spec);
        if (rc == RC_SKIPPED) {
            e->done = 1;
            return RC_OK;
        }
        if (rc) return rc;
    }
    rc = rcPlaceHardLink(n.fromDir, fromName, dev, ino, n.toDir, toName, haveTo);
    if (rc == RC_OK) rc = reportLinked(obj);
    else rc = processWithRetries(obj, spec, e);
    if (rc == RC_OK) e->done = 1;
    return rc;
}

} // namespace

std::string rpDestFullName(const RestoreEntry* e)
{
    return fmJoinFullName(e->place->destFs, e->place->destHl, rpDestLl(e), e->place->delimiter);
}

int RestoreSymLink(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* e, fileSpec_t* dest)
{
    const char* path = fmGetFullName(dest);
    if (!path) return RC_NO_MEMORY;
    RestData rd;
    rcSetupRestData(obj, spec, &rd);
    int dirFd = -1;
    // The link itself is made or replaced without following; the
    // directories above it are reached without passing a link.
    int rc = dirOf(obj, &rd, path, RC_DIR_MAKE, &dirFd);
    if (rc) return rc == RC_SKIPPED ? RC_OK : rc;
    const char* name = fioLastName(path);
    struct stat st;
    const bool there = psStatAt(dirFd, name, 0, &st) == 0;
    if (there) {
        // What the user keeps stays: one answer for every road.
        rc = rcAnswerExists(obj, spec);
        if (rc == RC_OK && S_ISDIR(st.st_mode)) {
            // A directory is never replaced by a link.
            int reply = rmCall(obj, RM_CB_FAILED, RC_FILE_EXISTS, kZero, 0, 0);
            rc = reply == RC_CONTINUE ? RC_SKIPPED : reply;
        }
        if (rc) {
            psFioClose(dirFd);
            return rc == RC_SKIPPED ? RC_OK : rc;
        }
    }
    if (rpObjectSize(e) == 0) {
        rc = rmCall(obj, RM_CB_OPENING, 0, kZero, 0, 0);
        if (rc == RC_CONTINUE) rc = RC_NOT_APPLICABLE;
    } else {
        Sess_o* s = obj->session;
        rc = cuBeginTxn(s);
        if (rc == RC_OK)
            rc = cuObjRtrv(s, &e->versionId, 1, obj->mode == RM_RETRIEVE ? REPOS_ARCHIVE : REPOS_BACKUP,
                           e->mountWait ? 2 : 1);
        if (rc == RC_OK) {
            rc = receiveLink(obj, e, dirFd, name, there);
            if (rc > 0 && rc != RC_NOT_APPLICABLE) cuFlushServerStream(s);
        }
    }
    if (rc == RC_OK) {
        Attrib a;
        rpEntryAttrib(e, &a);
        fioApplyAttribAt(dirFd, name, S_IFLNK, &a, 0);
    }
    psFioClose(dirFd);
    if (rc == RC_DISK_FULL) {
        int reply = rmCall(obj, RM_CB_DISK_FULL, RC_DISK_FULL, kZero, 0, 0);
        return reply == RC_CONTINUE ? RC_OK : reply;
    }
    if (rc != RC_OK) return rc;
    int reply = rmCall(obj, RM_CB_RESTORED, 0, kZero, 0, 0);
    return reply == RC_CONTINUE ? RC_OK : reply;
}

int HardLinkRestore(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* first, int rcOfFirst)
{
    RestData rd;
    rcSetupRestData(obj, spec, &rd);
    RestoreEntry* source = rcOfFirst == RC_OK ? first : nullptr;
    RestoreEntry* e = rpNextLink(first);
    uint64_t dev = 0, ino = 0;
    // The source is a name this restore wrote; until one is, the names are
    // restored as objects of their own.
    while (e && (!source || !rcWrittenAs(&rd, fullName(source).c_str(), &dev, &ino))) {
        SetupCallback(obj, spec, e);
        int rc = processWithRetries(obj, spec, e);
        rcSetOverWrite(spec);
        if (rc == RC_OK) {
            e->done = 1;
            source = e;
        } else if (source) {
            return rc;
        }
        e = rpNextLink(e);
    }
    rcCleanupRestData(&rd);
    if (!e) return source ? RC_OK : rcOfFirst;
    const std::string from = fullName(source);
    for (; e; e = rpNextLink(e)) {
        SetupCallback(obj, spec, e);
        int rc = linkOne(obj, spec, &rd, e, source, from, dev, ino);
        rcSetOverWrite(spec);
        if (rc != RC_OK) return rc;
    }
    return RC_OK;
}
