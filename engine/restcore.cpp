// The receive loops' state, opening a destination under the replace rules,
// closing it, objects without data and the parent directory's times.
#include "engine/rcprivate.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fiostream.h"
#include "fileaccess/fileprim.h"
#include "jur/psdirat.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "jur/psself.h"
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

constexpr int kTempTries = 16;   // names tried for the temporary file

std::atomic<unsigned> tempCounter{0};

void freeTemp(RestData* rd)
{
    if (rd->tempSpec) fmDeleteFileSpec(rd->tempSpec);
    if (rd->finalName) ZQ_FREE(rd->finalName);
    rd->tempSpec = nullptr;
    rd->finalName = nullptr;
}

void closeOpenDir(RestData* rd)
{
    rcGiveBackDestDir(rd, rd->openDirFd);
    rd->openDirFd = -1;
    rd->replacing = 0;
}

// The temporary name of an unnamed file whose name was taken while it
// was written.
void asideName(char* name)
{
    char temp[RC_TEMP_NAME_LEN];
    rcTempName('/', temp);
    memcpy(name, temp + 1, strlen(temp));
}
static_assert(RC_TEMP_NAME_LEN <= FIO_ASIDE_NAME_LEN);

// The file under a temporary name beside its destination.
int openNamed(RestData* rd)
{
    rd->tempSpec = fmCopyFileSpec(rd->dest);
    if (!rd->tempSpec) {
        freeTemp(rd);
        return RC_NO_MEMORY;
    }
    fmSetDirFd(rd->tempSpec, rd->openDirFd);
    int rc = RC_FILE_EXISTS;
    for (int i = 0; i < kTempTries && rc == RC_FILE_EXISTS; ++i) {
        char ll[RC_TEMP_NAME_LEN];
        rcTempName(rd->dest->dirDelimiter, ll);
        if (fmSetFileName(rd->tempSpec, ll) != RC_OK) {
            rc = RC_NO_MEMORY;
            break;
        }
        rc = fioOpen(rd->tempSpec, &rd->attrib, FIO_NEW, nullptr, &rd->file);
    }
    if (rc == RC_CONTINUE) rc = RC_OK;
    if (rc) {
        rd->file = nullptr;
        freeTemp(rd);
    }
    return rc;
}

// Opens a new file for the object's data in the destination's directory
// held open: where nothing stands at the name, a file without a name that
// is linked in when complete; otherwise (or where the file system makes
// none) one beside it under a temporary name, renamed over it.
int openTemp(RestData* rd)
{
    const char* final = fmGetFullName(rd->dest);
    if (!final) return RC_NO_MEMORY;
    rd->finalName = ZQ_STRDUP(fioLastName(final));
    if (!rd->finalName) return RC_NO_MEMORY;
    if (!rd->replacing && attrKind(rd->attrib.objType) == ATTR_KIND_FILE && rcUnnamedNewFiles(rd)) {
        // Opened by the destination's own record (the open sets its name space).
        const int32_t nameSpace = rd->dest->nameSpace;
        rd->dest->unnamed = 1;
        int rc = rd->openErr ? TransErrno(rd->openErr, "open") : fioOpen(rd->dest, &rd->attrib, FIO_NEW, nullptr, &rd->file);
        rd->openErr = 0;
        rd->dest->unnamed = 0;
        rd->dest->nameSpace = nameSpace;
        if (rc == RC_OK || rc == RC_CONTINUE) return RC_OK;
        rd->file = nullptr;
        rc = openNamed(rd);
        if (rc == RC_OK) rcNoteNoUnnamedFiles(rd);   // the unnamed open failed where a named one works
        return rc;
    }
    return openNamed(rd);
}

// What stands at the destination decides whether the open may go on:
// 0, or the code that stops it.
int judgeExisting(const struct stat& st, uint16_t mode, const Attrib* a)
{
    if (mode == RC_OPEN_CREATE) return RC_FILE_EXISTS;
    // A directory is never replaced by another kind of object.
    if (S_ISDIR(st.st_mode)) return RC_FILE_EXISTS;
    // A plain replace asks first where the file may not be written: its
    // owner's write bit is off. The superuser may write it anyway.
    if (mode == RC_OPEN_REPLACE && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR) && psFioEuid() != 0 &&
        attrKind(a->objType) == ATTR_KIND_FILE)
        return RC_ACCESS_DENIED;
    return RC_OK;
}

uint16_t openMode(const RestoreSpec* spec)
{
    return spec->replaceState == RM_STATE_REPLACE          ? RC_OPEN_REPLACE
           : spec->replaceState == RM_STATE_REPLACE_DENIED ? RC_OPEN_FORCE
                                                           : RC_OPEN_CREATE;
}

// The final name of an unnamed file was taken while its data was written
// (it stands under its temporary name): what is there now is judged, and
// asked about, as at the open.
int replaceAside(RestoreObj* obj, RestoreSpec* spec, RestData* rd, const char* temp)
{
    const int dirFd = rd->openDirFd;
    struct stat st;
    if (psStatAt(dirFd, rd->finalName, 0, &st) != 0) {
        if (errno != ENOENT) return TransErrno(errno, "lstat");
        return psRenameBetween(dirFd, temp, dirFd, rd->finalName, 1) == 0 ? RC_OK : TransErrno(errno, "rename");
    }
    int rc = judgeExisting(st, openMode(spec), &rd->attrib);
    if (rc == RC_FILE_EXISTS && spec->replaceState == RM_STATE_ASK && !S_ISDIR(st.st_mode)) {
        rc = rcHandleFileExistsCallBack(obj, spec, rd);
        if (rc == RC_OK) rc = judgeExisting(st, RC_OPEN_REPLACE, &rd->attrib);
    }
    if (rc) return rc;
    return psRenameBetween(dirFd, temp, dirFd, rd->finalName, 0) == 0 ? RC_OK : TransErrno(errno, "rename");
}

// A directory object: made with its missing parents below the root; its
// attributes wait until everything below it is written.
int makeDirObject(RestoreObj* obj, RestData* rd)
{
    const char* full = fmGetFullName(rd->dest);
    if (!full) return RC_NO_MEMORY;
    int fd = -1;
    int rc = rcOpenDestDir(rd, full, strlen(full), RC_DIR_MAKE, &fd);
    if (rc) return rcDestDirFailed(obj, full, rc);
    psFioClose(fd);
    rcNoteDirAttrib(rd, full, &rd->attrib);
    return RC_OK;
}

}   // namespace

void rcTempName(char delimiter, char* out)
{
    snprintf(out, RC_TEMP_NAME_LEN, "%c.zqrestore.%ld.%u", delimiter ? delimiter : '/', (long)psSelfPid(),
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
    rd->dirs = rcDestDirsOf(obj);
    rd->openDirFd = -1;
    rd->parentFd = -1;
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
    TRNLSLOG(TR_GENERAL, MSG_REACHED_THROUGH_SYMBOLIC_LINK, full ? full : "");
    int reply = rcAsk(obj, RM_CB_FAILED, RC_INVALID_VERB);
    return reply == RC_USER_ABORT ? reply : RC_SKIPPED;
}

int rcDestDirFailed(RestoreObj* obj, const char* full, int rc)
{
    if (rc == RC_SYMLINK_LOOP) return rcRefuseLinked(obj, full);
    if (rc == RC_NOT_A_DIRECTORY) {
        // Reported once, for the first object below the name (logged).
        int reply = rcAsk(obj, RM_CB_FAILED, rc);
        return reply == RC_USER_ABORT ? reply : RC_SKIPPED;
    }
    return rc;
}

int rcOpenForRestore(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    if (!rd->dest) return RC_INTERNAL_ERROR;
    const char* full = fmGetFullName(rd->dest);
    if (!full) return RC_NO_MEMORY;
    if (attrKind(rd->attrib.objType) == ATTR_KIND_DIR) return makeDirObject(obj, rd);
    const uint16_t mode = openMode(spec);
    rcDeletePartial(rd);
    int rc = RC_OK;
    // Once more where the directory held was removed since the last object.
    for (int pass = 0; pass < 2; ++pass) {
        closeOpenDir(rd);
        fmSetDirFd(rd->dest, -1);
        int dirFd = -1;
        rc = rcOpenParentDir(rd, full, RC_DIR_MAKE | RC_DIR_SWEEP | RC_DIR_LEND, &dirFd);
        if (rc) return rcDestDirFailed(obj, full, rc);
        rd->openDirFd = dirFd;
        // Nothing stood in a directory this restore made: what came there
        // since is found when the file is named.
        struct stat st;
        const bool look = spec->restart || !rcInMadeDir(rd, full);
        const bool there = look && psStatAt(dirFd, fioLastName(full), 0, &st) == 0;
        rc = there ? judgeExisting(st, mode, &rd->attrib) : !look || errno == ENOENT ? RC_OK : TransErrno(errno, "lstat");
        if (rc == RC_OK) {
            rd->replacing = there ? 1 : 0;
            fmSetDirFd(rd->dest, dirFd);
            rc = openTemp(rd);
        }
        if (rc == RC_OK || !rcDestDirGone(rd, dirFd)) break;
    }
    if (rc) closeOpenDir(rd);
    return rc;
}

int rcCloseFileHandle(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    if (!rd->file) return RC_OK;
    uint64_t dev = 0, ino = 0;
    const bool linked = (rd->attrib.objType & ATTR_MARK_LINKED) != 0;
    const bool known = linked && fioStreamIdentity(rd->file, &dev, &ino) == RC_OK;
    const bool unnamed = fioStreamUnnamed(rd->file);
    char aside[FIO_ASIDE_NAME_LEN];
    if (unnamed) fioNameAtClose(rd->file, rd->finalName, asideName, aside);
    int rc = fioClose(rd->file);
    rd->file = nullptr;
    const int dirFd = rd->openDirFd;
    const char* temp = nullptr;   // the file stands under this name
    if (unnamed && rc == RC_FILE_EXISTS) {
        temp = aside;
        rc = replaceAside(obj, spec, rd, aside);
    } else if (!unnamed) {
        const char* full = rd->tempSpec ? fmGetFullName(rd->tempSpec) : nullptr;
        temp = full ? fioLastName(full) : nullptr;
        if (!temp) rc = RC_NO_MEMORY;
        else if (!rc && psRenameBetween(dirFd, temp, dirFd, rd->finalName, !rd->replacing) != 0)
            rc = TransErrno(errno, "rename");
    }
    if (rc && temp) psUnlinkAt(dirFd, temp);
    if (!rc && known && rd->dest) rcNoteWritten(rd, fmGetFullName(rd->dest), dev, ino);
    freeTemp(rd);
    closeOpenDir(rd);
    return rc;
}

void rcDeletePartial(RestData* rd)
{
    if (rd->file) {
        // An unnamed file is gone with its descriptor.
        const bool unnamed = fioStreamUnnamed(rd->file);
        fioClose(rd->file);
        rd->file = nullptr;
        if (rd->tempSpec && !unnamed) fioDelete(rd->tempSpec);
    }
    freeTemp(rd);
    closeOpenDir(rd);
}

int rcCreateZeroLengthFile(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    int rc = rcAsk(obj, RM_CB_OPENING, 0);
    if (rc != RC_CONTINUE) return rc;
    if (!rd->dest) return RC_INTERNAL_ERROR;
    if (attrKind(rd->attrib.objType) == ATTR_KIND_DIR) {
        rc = makeDirObject(obj, rd);
    } else {
        int tries = 0;
        do {
            rc = rcOpenForRestore(obj, spec, rd);
            if (rc == RC_ACCESS_DENIED) rc = rcHandleAccessCallBack(obj, spec, rd);
            else if (rc == RC_FILE_EXISTS && spec->replaceState == RM_STATE_ASK) rc = rcHandleFileExistsCallBack(obj, spec, rd);
            if (rc == RC_OK && !rd->file) rc = RC_RETRY;   // answered: opened again
        } while (rc == RC_RETRY && ++tries < RC_MAX_RETRIES);
        rcSetOverWrite(spec);
        if (!rc) rc = rcCloseFileHandle(obj, spec, rd);
    }
    if (rc) return rc;
    if (!spec->skipDirs || obj->mode == RM_RETRIEVE) rcReleaseParent(rd);
    return RC_CONTINUE;
}

bool rcParentChanges(const RestData* rd)
{
    return rd->dest && !(rd->parent && fioCmpObjectName(rd->parent->fs, rd->dest->fs, 1) == 0 &&
                         fioCmpObjectName(rd->parent->hl, rd->dest->hl, 1) == 0);
}

int rcSetupParentFileSpec(RestData* rd)
{
    if (!rcParentChanges(rd)) return RC_OK;
    rcReleaseParent(rd);
    fileSpec_t* p = fmCopyFileSpec(rd->dest);
    if (!p || fmSetFileName(p, "") != RC_OK) {
        if (p) fmDeleteFileSpec(p);
        return RC_NO_MEMORY;
    }
    rd->parent = p;
    memset(&rd->parentAttrib, 0, sizeof rd->parentAttrib);
    // A parent not there yet is made by the restore; one reached through a
    // link is not ours to touch: neither has times to keep.
    const char* full = fmGetFullName(rd->dest);
    int fd = -1;
    struct stat st;
    if (full && rcOpenParentDir(rd, full, 0, &fd) == RC_OK) {
        if (psFioFstat(fd, &st) == 0) {
            attrSetTimes(&rd->parentAttrib, (int64_t)st.st_mtime, (int64_t)st.st_atime, (int64_t)st.st_ctime);
            rd->parentFd = fd;
        } else {
            psFioClose(fd);
        }
    }
    return RC_OK;
}

void rcReleaseParent(RestData* rd)
{
    if (rd->parentFd >= 0) {
        if (attrMtime(&rd->parentAttrib) != 0) fioApplyAttribAt(rd->parentFd, "", S_IFDIR, &rd->parentAttrib, 1);
        psFioClose(rd->parentFd);
    }
    rd->parentFd = -1;
    if (rd->parent) fmDeleteFileSpec(rd->parent);
    rd->parent = nullptr;
}

void rcCleanupRestData(RestData* rd)
{
    rcDeletePartial(rd);
    rcReleaseParent(rd);
}
