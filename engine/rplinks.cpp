// Links of a restore: the further names of a hard link re-made with
// link() once the first name is restored, and symbolic links made from the
// text the server sends. A link never takes the place of an existing file
// the user chose to keep.
#include "engine/restanswer.h"
#include "engine/restbatch.h"
#include "fileaccess/fiostat.h"
#include "messages/msgnames.h"

#include "jur/pslinks.h"
#include "jur/psfio.h"
#include "fileaccess/fileprim.h"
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

std::string fullName(const RestoreEntry* e) { return std::string(e->destFs) + e->destHl + e->destLl; }

bool statOf(const std::string& path, struct stat* st) { return fioStatCall(FIO_LSTAT, path.c_str(), st) == 0; }

int symlinkErrno(int err)
{
    switch (err) {
    case ENOENT: case ENOTDIR: return 105;
    case EACCES: case EEXIST: case ETXTBSY: case EROFS: return RC_ACCESS_DENIED;
    case ENFILE: return 107;
    case ENOSPC: return RC_DISK_FULL;
    case ELOOP: return RC_SYMLINK_LOOP;
    case ENOSYS: return RC_NOT_APPLICABLE;
    default: return 115;
    }
}

// Makes the link, with the directories above it when they are missing.
int makeLink(const char* target, fileSpec_t* dest, uint32_t mode)
{
    const char* path = fmGetFullName(dest);
    if (!path) return RC_NO_MEMORY;
    if (!*target) return RC_NOT_APPLICABLE;   // this system makes no link without a target
    int rc = rpCreateSymlink(target, path, mode);
    if (rc == 105) {
        fileSpec_t* dir = fmCopyFileSpec(dest);
        if (dir) {
            fmSetFileName(dir, "");
            const char* d = fmGetFullName(dir);
            if (d) fioBuildPath(d);
            fmDeleteFileSpec(dir);
        }
        rc = rpCreateSymlink(target, path, mode);
    }
    return rc;
}

// The link's text from the server: Confirms answered, the ids checked.
int receiveLink(RestoreObj* obj, RestoreEntry* e, fileSpec_t* dest)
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
            if ((rc = makeLink(text.c_str(), dest, e->attrib.mode)) != RC_OK) return rc;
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
                    if ((rc = makeLink("", dest, e->attrib.mode)) != RC_OK) return rc;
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

// Makes to another name of from; the directories above to may not have
// come yet in the server's order.
bool linkName(const std::string& from, const std::string& to)
{
    if (psHardLink(from.c_str(), to.c_str()) == 0) return true;
    if (errno != ENOENT) return false;
    size_t cut = to.rfind('/');
    if (cut == std::string::npos || cut == 0) return false;
    fioBuildPath(to.substr(0, cut).c_str());
    return psHardLink(from.c_str(), to.c_str()) == 0;
}

// Makes to another name of from, in place of what to is now.
bool relink(const std::string& from, const std::string& to)
{
    const std::string temp = to + ".zqlink";
    if (psHardLink(from.c_str(), temp.c_str()) != 0) return false;
    if (psFioRename(temp.c_str(), to.c_str()) == 0) return true;
    psFioUnlink(temp.c_str());
    return false;
}

int processWithRetries(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* e)
{
    int rc = RC_RETRY;
    for (int tries = 0; (rc == RC_RETRY || rc == RC_ROOT_DECLINED_OR_WAIT) && tries <= RP_MAX_REOPENS; ++tries)
        rc = ProcessFile(obj, spec, e);
    return rc;
}

} // namespace

int rpCreateSymlink(const char* target, const char* path, uint32_t mode)
{
    if (psSymlinkMasked(target, path, ~mode & 0777) == 0) return RC_OK;
    return symlinkErrno(errno);
}

int RestoreSymLink(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* e, fileSpec_t* dest)
{
    const char* path = fmGetFullName(dest);
    if (!path) return RC_NO_MEMORY;
    // The link itself is made or replaced without following; the
    // directories above it must not be links.
    if (int refused = rcRefuseLinkedDest(obj, rcDestRootLength(spec), path, dest->dirDelimiter, false))
        return refused == RC_SKIPPED ? RC_OK : refused;
    struct stat st;
    if (fioStatCall(FIO_LSTAT, path, &st) == 0) {
        // What the user keeps stays: after "skip all" or with never-replace
        // the existing object is left alone.
        if (spec->replaceState == RM_STATE_KEEP || spec->replaceSetting == RM_REPL_NEVER) {
            int reply = rmCall(obj, RM_CB_FAILED, RC_SKIPPED, kZero, 0, 0);
            return reply == RC_CONTINUE ? RC_OK : reply;
        }
        if (spec->replaceState == RM_STATE_ASK) {
            RestAnswer answer = rmAsk(obj, RM_CB_EXISTS, RC_FILE_EXISTS);
            switch (answer) {
            case RestAnswer::Replace:
                break;
            case RestAnswer::Skip:
                return RC_OK;
            case RestAnswer::ReplaceAll:
                spec->replaceState = RM_STATE_REPLACE;
                spec->replaceSetting = RM_REPL_ALL;
                obj->cbData->replace = RM_REPL_ALL;
                break;
            case RestAnswer::SkipAll:
                spec->replaceState = RM_STATE_KEEP;
                spec->replaceSetting = RM_REPL_NEVER;
                obj->cbData->replace = RM_REPL_NEVER;
                return RC_OK;
            default:
                return rmAnswerCode(answer);
            }
        }
        if (S_ISDIR(st.st_mode)) return RC_ACCESS_DENIED;
        if (psFioUnlink(path) != 0) return symlinkErrno(errno);
    }
    int rc;
    if (e->attrib.size.hi == 0 && e->attrib.size.lo == 0) {
        rc = rmCall(obj, RM_CB_OPENING, 0, kZero, 0, 0);
        if (rc != RC_CONTINUE) return rc;
        rc = makeLink("", dest, e->attrib.mode);
    } else {
        Sess_o* s = obj->session;
        rc = cuBeginTxn(s);
        if (rc == RC_OK)
            rc = cuObjRtrv(s, &e->versionId, 1, obj->mode == RM_RETRIEVE ? REPOS_ARCHIVE : REPOS_BACKUP,
                           e->mountWait ? 2 : 1);
        if (rc == RC_OK) {
            rc = receiveLink(obj, e, dest);
            if (rc > 0 && rc != RC_NOT_APPLICABLE) cuFlushServerStream(s);
        }
    }
    if (rc == RC_DISK_FULL) {
        int reply = rmCall(obj, RM_CB_DISK_FULL, RC_DISK_FULL, kZero, 0, 0);
        return reply == RC_CONTINUE ? RC_OK : reply;
    }
    if (rc != RC_OK) return rc;
    if (psIsSuperuser() && e->attrib.uid != 0) psLchown(path, uint32_t(e->attrib.uid), uint32_t(e->attrib.gid));
    int reply = rmCall(obj, RM_CB_RESTORED, 0, kZero, 0, 0);
    return reply == RC_CONTINUE ? RC_OK : reply;
}

int HardLinkRestore(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* first, int rcOfFirst)
{
    RestoreEntry* source = first;
    RestoreEntry* e = first->nextLink;
    if (rcOfFirst != RC_OK) {
        // The first name failed: the next one restored becomes the source.
        source = nullptr;
        for (; e && !source; e = e->nextLink) {
            int rc = processWithRetries(obj, spec, e);
            rcSetOverWrite(spec);
            if (rc == RC_OK) {
                e->done = 1;
                source = e;
            }
        }
        if (!source) return rcOfFirst;
    }
    const std::string from = fullName(source);
    for (; e; e = e->nextLink) {
        SetupCallback(obj, spec, e);
        const std::string to = fullName(e);
        if (int refused = rcRefuseLinkedDest(obj, rcDestRootLength(spec), to.c_str(), e->delimiter, false)) {
            if (refused != RC_SKIPPED) return refused;
            e->done = 1;
            continue;
        }
        struct stat a, b;
        const bool haveTo = statOf(to, &a), haveFrom = statOf(from, &b);
        int rc = RC_OK;
        if (haveTo && haveFrom && a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
            if (spec->replaceState != RM_STATE_ASK || e->done) {
                rc = reportLinked(obj);
                if (rc == RC_OK) e->done = 1;
            } else if (spec->replaceSetting != RM_REPL_NEVER) {
                RestAnswer answer = rmAsk(obj, RM_CB_EXISTS, 0);
                if (answer == RestAnswer::Replace || answer == RestAnswer::ReplaceAll) {
                    if (answer == RestAnswer::ReplaceAll) spec->replaceState = RM_STATE_REPLACE;
                    rc = reportLinked(obj);
                    if (rc == RC_OK) e->done = 1;
                } else if (answer == RestAnswer::SkipAll) {
                    break;
                }
            }
        } else if (haveTo && haveFrom) {
            // Another file holds the name. Replacing writes a new file in
            // the original's place, which would leave the names as two
            // copies: the name becomes a link to the restored source
            // instead, through a new name renamed over it.
            RestAnswer answer = spec->replaceState == RM_STATE_REPLACE || spec->replaceState == RM_STATE_REPLACE_DENIED
                                    ? RestAnswer::Replace
                                : spec->replaceState == RM_STATE_KEEP || spec->replaceSetting == RM_REPL_NEVER
                                    ? RestAnswer::Skip
                                    : rmAsk(obj, RM_CB_EXISTS, RC_FILE_EXISTS);
            if (answer == RestAnswer::ReplaceAll) {
                spec->replaceSetting = RM_REPL_ALL;
                obj->cbData->replace = RM_REPL_ALL;
                answer = RestAnswer::Replace;
            } else if (answer == RestAnswer::SkipAll) {
                spec->replaceSetting = RM_REPL_NEVER;
                obj->cbData->replace = RM_REPL_NEVER;
                answer = RestAnswer::Skip;
            }
            if (answer == RestAnswer::Replace) {
                if (relink(from, to)) rc = reportLinked(obj);
                else rc = processWithRetries(obj, spec, e);
                if (rc == RC_OK) e->done = 1;
            } else if (answer == RestAnswer::Skip) {
                e->done = 1;
            } else {
                return rmAnswerCode(answer);
            }
        } else if (e->fsID == source->fsID && strcmp(e->destFs, source->destFs) == 0 && linkName(from, to)) {
            rc = reportLinked(obj);
            if (rc == RC_OK) e->done = 1;
        } else {
            rc = processWithRetries(obj, spec, e);
            if (rc == RC_OK) e->done = 1;
        }
        rcSetOverWrite(spec);
        if (rc != RC_OK) return rc;
    }
    return RC_OK;
}
