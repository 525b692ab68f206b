// The receive loops' state, opening a destination under the replace rules,
// closing it, objects without data and the parent directory's times.
#include "engine/rcprivate.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fiostream.h"
#include "fileaccess/fileprim.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "messages/msgnames.h"
#include "runtime/errnotrans.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/timers.h"
#include "runtime/trace.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kTempTries = 16;   // names tried for the temporary file of a replace

std::atomic<unsigned> tempCounter{0};

bool isFileKind(const Attrib* a) { return attrKind(a->objType) == ATTR_KIND_FILE; }

// Whether a regular file (or a link, which the replace removes) stands at
// the destination: only then does the data go to a temporary file first.
bool replacesFile(fileSpec_t* dest)
{
    const char* name = fmGetFullName(dest);
    struct stat st;
    if (!name) return false;
    int got = dest->dirFdSet ? psStatAt(dest->dirFd, fioLastName(name), 0, &st) : psStatPath(name, 0, &st);
    return got == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

void freeTemp(RestData* rd)
{
    if (rd->tempSpec) fmDeleteFileSpec(rd->tempSpec);
    if (rd->finalName) ZQ_FREE(rd->finalName);
    rd->tempSpec = nullptr;
    rd->finalName = nullptr;
}

// Opens a new file beside the destination for the data of a replace.
int openTemp(RestData* rd, uint16_t replaceMode)
{
    if (replaceMode == RC_OPEN_REPLACE) {
        // The original must be writable for a plain replace, as an in-place
        // open would require; the forcing mode does without.
        int rc = fioCheckFileAccess(rd->dest, W_OK);
        if (rc == RC_ACCESS_DENIED || rc == RC_ROOT_DECLINED_OR_WAIT) return RC_ACCESS_DENIED;
    }
    const char* final = fmGetFullName(rd->dest);
    if (!final) return RC_NO_MEMORY;
    rd->finalName = ZQ_STRDUP(final);
    rd->tempSpec = fmCopyFileSpec(rd->dest);
    if (!rd->finalName || !rd->tempSpec) { freeTemp(rd); return RC_NO_MEMORY; }
    if (rd->dest->dirFdSet) fmSetDirFd(rd->tempSpec, rd->dest->dirFd);   // beside it in the same held directory
    int rc = RC_FILE_EXISTS;
    for (int i = 0; i < kTempTries && rc == RC_FILE_EXISTS; ++i) {
        char ll[RC_TEMP_NAME_LEN];
        rcTempName(rd->dest->dirDelimiter, ll);
        if (fmSetFileName(rd->tempSpec, ll) != RC_OK) { rc = RC_NO_MEMORY; break; }
        rc = fioOpen(rd->tempSpec, &rd->attrib, FIO_NEW, nullptr, &rd->file);
    }
    if (rc) freeTemp(rd);
    return rc;
}

// The directory of full was made by the restore's open of full.
void noteDirOf(RestData* rd, const char* full)
{
    const char* last = full ? strrchr(full, '/') : nullptr;
    if (last && size_t(last - full) > rd->rootLength) rcNoteMadeDir(rd, full, size_t(last - full));
}

}   // namespace

void rcTempName(char delimiter, char* out)
{
    snprintf(out, RC_TEMP_NAME_LEN, "%c.zqrestore.%ld.%u", delimiter ? delimiter : '/', (long)getpid(),
             tempCounter.fetch_add(1));
}

double rcNow()
{
    struct timeval tv;
    GetTod(&tv);
    return (double)tv.tv_sec + (double)tv.tv_usec / 1e6;
}

void rcDestToCallBack(RestoreObj* obj, RestData* rd)
{
    rCallBackData* cb = obj->cbData;
    if (!cb || !rd->dest) return;
    cb->destFs = rd->dest->fs;
    cb->destHl = rd->dest->hl;
    cb->destLl = rd->dest->ll;
}

void rcSetupRestData(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    memset(rd, 0, sizeof *rd);
    rd->restartFlag = spec->restart ? 1 : 0;
    rd->dataWord = spec->dataWord;
    rd->verb = obj->session ? sessGetBufferP(obj->session) : nullptr;
    rd->headerLength = 4;
    rd->callbacksWanted = 1;
    rd->rootLength = rcDestRootLength(spec);
    if (obj->cbData) {
        obj->cbData->replace = spec->replaceSetting;
        obj->cbData->session = obj->session;
    }
}

void rcSetOverWrite(RestoreSpec* spec)
{
    spec->replaceState = spec->replaceSetting == RM_REPL_ALL          ? RM_STATE_REPLACE
                         : spec->replaceSetting == RM_REPL_ALL_DENIED ? RM_STATE_REPLACE_DENIED
                                                                      : RM_STATE_ASK;
}

int rcRefuseLinked(RestoreObj* obj, const char* full)
{
    TRNLSLOG(TR_GENERAL, MSG_SERVER_SENT_UNSAFE_NAME, full, "", "");
    int reply = rcAsk(obj, RM_CB_FAILED, RC_INVALID_VERB);
    return reply == RC_USER_ABORT ? reply : RC_SKIPPED;
}

int rcRefuseLinkedDest(RestoreObj* obj, size_t rootLength, const char* full, char delimiter, bool finalToo)
{
    if (!rcLinkBelowRoot(full, rootLength, delimiter, finalToo)) return RC_OK;
    return rcRefuseLinked(obj, full);
}

int rcOpenForRestore(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    if (!rd->dest) return RC_INTERNAL_ERROR;
    const char* full = fmGetFullName(rd->dest);
    const int kind = attrKind(rd->attrib.objType);
    uint16_t mode = spec->replaceState == RM_STATE_REPLACE          ? RC_OPEN_REPLACE
                    : spec->replaceState == RM_STATE_REPLACE_DENIED ? RC_OPEN_FORCE
                                                                    : RC_OPEN_CREATE;
    bool missingDir = false;   // the file's directory is made by the open below
    fmSetDirFd(rd->dest, -1);
    if (mode != RC_OPEN_FORCE && kind == ATTR_KIND_FILE) {
        // A file is made or replaced through the descriptor of its
        // directory: what the kernel checked once holds for every object
        // written there.
        int dirFd;
        int held = rcHoldDestDir(rd, full, rd->dest->dirDelimiter, &dirFd);
        if (held == RC_DIR_LINKED) return rcRefuseLinked(obj, full);
        missingDir = rcDestDirMissing(rd);
        if (held == RC_DIR_HELD) {
            fmSetDirFd(rd->dest, dirFd);
            int rc = mode == RC_OPEN_REPLACE && replacesFile(rd->dest)
                         ? openTemp(rd, mode)
                         : fioOpen(rd->dest, &rd->attrib, mode, nullptr, &rd->file);
            if (rc == RC_CONTINUE) rc = RC_OK;
            if (rc) rd->file = nullptr;
            if (rc != RC_FILE_NOT_FOUND) return rc;
            // The directory went away while held: made again by name below.
            fmSetDirFd(rd->dest, -1);
            rcReleaseDestDirs(rd);
        }
    }
    // By name: the file layer opens the last component without following a
    // link; a directory on the way there must not be one either.
    if (int refused = rcRefuseLinkedDest(obj, rd->rootLength, full, rd->dest->dirDelimiter, kind == ATTR_KIND_DIR))
        return refused;
    if (kind == ATTR_KIND_DIR) {
        int rc = fioMkRestorePath(rd->dest, &rd->attrib);
        if (rc && rc != RC_FILE_EXISTS) return rc;
    }
    int rc;
    if (mode != RC_OPEN_CREATE && isFileKind(&rd->attrib) && replacesFile(rd->dest))
        rc = openTemp(rd, mode);
    else
        rc = fioOpen(rd->dest, &rd->attrib, mode, nullptr, &rd->file);
    if (rc == RC_CONTINUE) rc = RC_OK;
    if (rc) rd->file = nullptr;
    else if (missingDir) noteDirOf(rd, full);
    return rc;
}

int rcCloseFileHandle(RestData* rd)
{
    if (!rd->file) return RC_OK;
    int rc = fioClose(rd->file);
    rd->file = nullptr;
    if (rd->tempSpec) {
        const char* temp = fmGetFullName(rd->tempSpec);
        const bool held = rd->tempSpec->dirFdSet;
        const int dirFd = rd->tempSpec->dirFd;
        if (!rc && temp &&
            (held ? psRenameAt(dirFd, fioLastName(temp), fioLastName(rd->finalName)) : psFioRename(temp, rd->finalName)) != 0)
            rc = TransErrno(errno, "rename");
        if (rc && temp) held ? psUnlinkAt(dirFd, fioLastName(temp)) : psFioUnlink(temp);
        freeTemp(rd);
    }
    return rc;
}

void rcDeletePartial(RestData* rd)
{
    if (rd->file) {
        fioClose(rd->file);
        rd->file = nullptr;
        fileSpec_t* partial = rd->tempSpec ? rd->tempSpec : rd->dest;
        if (partial && attrKind(rd->attrib.objType) != ATTR_KIND_DIR) fioDelete(partial);
    }
    freeTemp(rd);
}

int rcCreateZeroLengthFile(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    int rc = rcAsk(obj, RM_CB_OPENING, 0);
    if (rc != RC_CONTINUE) return rc;
    if (!rd->dest) return RC_INTERNAL_ERROR;
    if (attrKind(rd->attrib.objType) == ATTR_KIND_DIR) {
        const char* full = fmGetFullName(rd->dest);
        rc = rcRefuseLinkedDest(obj, rd->rootLength, full, rd->dest->dirDelimiter, true);
        if (rc) return rc;
        struct stat st;
        const bool wasThere = !full || psStatPath(full, 0, &st) == 0 || errno != ENOENT;
        rc = fioMkRestorePath(rd->dest, &rd->attrib);
        if (rc == RC_FILE_EXISTS) rc = RC_OK;
        else if (rc == RC_OK && !wasThere && rd->rootLength < strlen(full)) rcNoteMadeDir(rd, full, strlen(full));
    } else {
        int tries = 0;
        do {
            rc = rcOpenForRestore(obj, spec, rd);
            if (rc == RC_ACCESS_DENIED) rc = rcHandleAccessCallBack(obj, spec, rd);
        } while (rc == RC_RETRY && ++tries < RC_MAX_RETRIES);
        rcSetOverWrite(spec);
        if (!rc) rc = rcCloseFileHandle(rd);
    }
    // A file made through its held directory got its attributes through
    // its descriptor when it was closed.
    if (!rc && !rd->dest->dirFdSet) rc = FIOChgAttrib(rd->dest, &rd->attrib);
    if (rc) return rc;
    if (!spec->skipDirs || obj->mode == RM_RETRIEVE) rcReleaseParent(rd);
    return RC_CONTINUE;
}

int rcSetupParentFileSpec(RestData* rd)
{
    if (!rd->dest) return RC_OK;
    if (rd->parent && fioCmpObjectName(rd->parent->fs, rd->dest->fs, 1) == 0 &&
        fioCmpObjectName(rd->parent->hl, rd->dest->hl, 1) == 0)
        return RC_OK;
    rcReleaseParent(rd);
    // A parent reached through a link is not ours to touch: its times stay.
    if (rcLinkBelowRoot(fmGetFullPath(rd->dest), rd->rootLength, rd->dest->dirDelimiter, true)) return RC_OK;
    fileSpec_t* p = fmCopyFileSpec(rd->dest);
    if (!p || fmSetFileName(p, "") != RC_OK) {
        if (p) fmDeleteFileSpec(p);
        return RC_NO_MEMORY;
    }
    rd->parent = p;
    if (fioGetAttrib(p, &rd->parentAttrib, 0) != RC_OK) memset(&rd->parentAttrib, 0, sizeof rd->parentAttrib);
    return RC_OK;
}

void rcReleaseParent(RestData* rd)
{
    if (!rd->parent) return;
    FIOChgUtime(rd->parent, &rd->parentAttrib);
    fmDeleteFileSpec(rd->parent);
    rd->parent = nullptr;
}

void rcCleanupRestData(RestData* rd)
{
    rcDeletePartial(rd);
    rcReleaseParent(rd);
    rcReleaseDestDirs(rd);
}
