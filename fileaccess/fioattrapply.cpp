// Access checks and the attributes given to restored objects: owner,
// mode and times, never through a link planted at the destination.
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/fiostat.h"
#include "jur/psfile.h"
#include "jur/psdirat.h"
#include "jur/psfio.h"
#include "messages/msgnames.h"
#include "runtime/errnotrans.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

// Decides whether an object may be accessed, and puts owner, mode and times on objects reached by
// full name, by descriptor or by entry of an open directory. The restoring calls build one
// psFioAttrSet in attrSet and hand it to psFioApplyAttr or psApplyAttrAt. FIOChgAttrib and
// FIOChgUtime return RC_OK even when a step fails, whereas fioResetAttrib and fioApplyAttribAt
// turn the errno into a return code.
int fioCheckFileAccess(fileSpec_t* spec, int how)
{
    const char* name = fmGetFullName(spec);
    if (!name) return RC_NO_MEMORY;
    int err;
    if (how != W_OK) {
        if (psFioAccess(name, how) == 0) return RC_OK;
        err = errno;
    } else {
        struct stat st;
        int got = spec->dirFdSet ? psStatAt(spec->dirFd, fioLastName(name), 1, &st) : fioStatCall(FIO_STAT, name, &st);
        if (got == 0) {
            // The owner's write bit alone decides, whoever is asking: mode 0444 is refused even to
            // root, which gets a code of its own.
            if (st.st_mode & S_IWUSR) {
                // The size is kept in two 32-bit halves: 5368709120 bytes become hi 1 and lo
                // 1073741824.
                spec->capturedSize = zqUint64_t{(uint32_t)((uint64_t)st.st_size >> 32), (uint32_t)st.st_size};
                spec->sizeCaptured = 1;
                return RC_OK;
            }
            return psFioEuid() == 0 ? RC_ROOT_DECLINED_OR_WAIT : RC_ACCESS_DENIED;
        }
        err = errno;
    }
    if (err == EACCES || err == EPERM) return RC_ACCESS_DENIED;
    return RC_FILE_NOT_FOUND;
}

int fioResetAttrib(fileSpec_t* spec)
{
    const char* name = fmGetFullName(spec);
    if (!name) return RC_NO_MEMORY;
    psFioAttrSet set{};
    set.which = PS_FIO_SET_MODE;
    // The whole mode is replaced, so 0644 becomes 0600.
    set.mode = S_IRUSR | S_IWUSR;
    int err = 0;
    if (psFioApplyAttr(-1, name, &set, &err) != 0) return TransErrno(err, "fioResetAttrib:chmod");
    return RC_OK;
}

static void traceFailure(int err)
{
    if (Trace[TR_GENERAL] || Trace[TR_DIROPS])
        trNlsTracePoint(__FILE_NAME__, __LINE__, Trace[TR_GENERAL] ? TR_GENERAL : TR_DIROPS, MSG_OWNER_MODE_TIMES_RESTORED, err);
}

static psFioAttrSet attrSet(const Attrib* a, int keepOwnerMode)
{
    psFioAttrSet set{};
    set.which = PS_FIO_SET_TIMES;
    set.nowAtime = (a->flags & ATTR_FLAG_OLD) != 0;
    set.atime = attrAtime(a);
    set.mtime = attrMtime(a);
    if (!keepOwnerMode) {
        uid_t me = psFioEuid();
        // The owner step is requested only by root or by the recorded owner; the mode is requested
        // either way. The cast undoes the signed storage: a uid of 4294967294 is held as -2 and
        // compares equal again.
        if (me == 0 || me == (uid_t)a->uid) set.which |= PS_FIO_SET_OWNER;
        set.which |= PS_FIO_SET_MODE;
        set.uid = (uid_t)a->uid;
        set.gid = (gid_t)a->gid;
        set.mode = (mode_t)a->mode;
    }
    return set;
}

psFioAttrSet fioRestoredAttrSet(const Attrib* a) { return attrSet(a, 0); }

void fioApplyAttrib(int fd, const char* path, const Attrib* a, int keepOwnerMode)
{
    if (!a) return;
    psFioAttrSet set = attrSet(a, keepOwnerMode);
    int err = 0;
    // Each step runs on its own: a non-root owner's chown may fail while
    // the mode and times still apply.
    if (psFioApplyAttr(fd, path, &set, &err) != 0) traceFailure(err);
}

int fioApplyAttribAt(int dirFd, const char* name, mode_t wantType, const Attrib* a, int keepOwnerMode)
{
    if (!a) return RC_OK;
    psFioAttrSet set = attrSet(a, keepOwnerMode);
    int err = 0;
    int failed = psApplyAttrAt(dirFd, name, wantType, &set, &err);
    if (!failed) return RC_OK;
    traceFailure(err);
    // A non-root owner's chown that fails is expected: not a failure of the object.
    if (failed == PS_FIO_SET_OWNER && psFioEuid() != 0) return RC_OK;
    return TransErrno(err, "fioApplyAttribAt");
}

int FIOChgAttrib(fileSpec_t* spec, const Attrib* a)
{
    if (!a) return RC_OK;
    const char* name = fmGetFullName(spec);
    if (name) fioApplyAttrib(-1, name, a, 0);
    return RC_OK;
}

int FIOChgUtime(fileSpec_t* spec, const Attrib* a)
{
    // An mtime of 0 counts as no time recorded, and the object keeps the times it has.
    if (!a || attrMtime(a) == 0) return RC_OK;
    const char* name = fmGetFullName(spec);
    // The final 1 keeps owner and mode, leaving only the times in the set.
    if (name) fioApplyAttrib(-1, name, a, 1);
    return RC_OK;
}
