// Privilege switching: the effective user id is dropped at start-up and
// raised to the program owner's only inside enable/disable pairs, each
// switch checked.
#include "jur/psprivilege.h"
#include "jur/psself.h"
#include "jur/pssys.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/sysinfo.h"
#include "jur/psinit.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Leaves by _exit, so no exit handlers run while the raised id may still be in force.
[[noreturn]] void dropFailed(uid_t to, int err)
{
    TRLOG(TR_ERROR, "Unable to give up the program owner's user id (seteuid(%u): errno = %d); ending.\n",
          unsigned(to), err);
    _exit(EXIT_FAILURE);
}

void dropTo(uid_t uid)
{
    // Success needs both a good return and the expected id read back. The id remembered by psself
    // is discarded in either case.
    const bool dropped = seteuid(uid) == 0 && geteuid() == uid;
    psSelfEuidChanged();
    if (!dropped) dropFailed(uid, errno);
}
} // namespace

int psWhoAmI(const char* progName, char** pathOut)
{
    *pathOut = nullptr;
    char buf[PATH_MAX + 1];
    // One byte of buf stays free for the zero, which readlink does not add.
    ssize_t n = psSys.readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) {
        TRLOG(TR_ERROR, "psWhoAmI(): readlink(/proc/self/exe) failed for '%s', errno = %d\n",
              progName ? progName : "", errno);
        return -1;
    }
    buf[n] = '\0';
    struct stat st;
    // If the running file was removed, Linux adds " (deleted)" to the link text, and the stat then
    // normally fails.
    if (psSys.stat(buf, &st) != 0 || !S_ISREG(st.st_mode) || psSys.access(buf, X_OK) != 0) return -1;
    *pathOut = ZQ_STRDUP(buf);
    return *pathOut ? 0 : -1;
}

// Settles the flags from the ids at entry and the program file, and only then drops the effective
// id. For a set-user-id file of user 500 run by user 1000, switchUid is 1 and authorized 0; the
// effective id becomes 1000, while the saved id stays 500, so psExtPEnable can go back to it.
ExtP* psExtPConstructor(char* progPath)
{
    ExtP* p = static_cast<ExtP*>(ZQ_CALLOC(1, sizeof(ExtP)));
    uid_t ruid = getuid(), euid = geteuid();
    if (!p) {
        // Without the object no switch can happen: run as the user.
        if (euid != ruid) dropTo(ruid);
        return nullptr;
    }
    p->realUid = ruid;
    struct stat st;
    // Without a usable program file the effective ids stand in for the file's owner and group.
    if (!progPath || !*progPath || psSys.stat(progPath, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (euid != ruid) {
            p->ownerUid = euid;
            p->ownerGid = getegid();
            p->setUid = 1;
            p->switchUid = 1;
        }
        if (euid == 0) p->authorized = 1;
    } else {
        p->ownerUid = st.st_uid;
        p->ownerGid = st.st_gid;
        p->setUid = (st.st_mode & S_ISUID) ? 1 : 0;
        p->authorized = 1;
        // The real superuser stays authorized and needs no switch. So does the file's owner if the
        // set-user-id bit is on; without that bit other users are not authorized.
        if (ruid != 0) {
            if (!p->setUid) {
                p->authorized = 0;
            } else if (ruid != st.st_uid) {
                p->authorized = 0;
                p->switchUid = 1;
            }
        }
    }
    // The owner's id is only reachable if exec gave it to us.
    if (p->switchUid && euid != p->ownerUid) p->switchUid = 0;
    if (euid != ruid) dropTo(ruid);

    if (progPath) {
        // Cuts the caller's buffer in place: "/opt/x/prog" becomes "/opt/x/". This is why
        // psGetProgramDir can return programPath as a directory.
        char* slash = strrchr(progPath, '/');
        if (slash) slash[1] = '\0';
    }
    return p;
}

ExtP* psGetExtP() { return zqGetSystemInfo()->extP; }

const char* psGetProgramDir()
{
    const char* path = zqGetSystemInfo()->programPath;
    return path ? path : "";
}

int psExtPEnable()
{
    ExtP* p = psGetExtP();
    if (!p || !p->switchUid) return 0;
    int rc = 0;
    if (p->nesting == 0) {
        int saved = errno;
        const bool switched = seteuid(p->ownerUid) == 0 && geteuid() == p->ownerUid;
        psSelfEuidChanged();
        if (switched) {
            rc = 1;
        } else {
            TRLOG(TR_ERROR, "psExtPEnable(): seteuid(%u) failed, errno = %d\n", p->ownerUid, errno);
            rc = -1;
        }
        errno = saved;
    }
    // Counted even when raising failed, so that each enable still pairs with one disable.
    ++p->nesting;
    return rc;
}

int psExtPDisable()
{
    ExtP* p = psGetExtP();
    if (!p || !p->switchUid || p->nesting == 0) return 0;
    int rc = 0;
    if (p->nesting == 1) {
        int saved = errno;
        // After a failed raise the effective id is already the real one, and the outermost disable
        // returns 0.
        if (geteuid() != p->realUid) {
            dropTo(p->realUid);
            rc = 1;
        }
        errno = saved;
    }
    --p->nesting;
    return rc;
}

int psGetpswdA()
{
    ExtP* p = psGetExtP();
    return p ? int(p->authorized) : 0;
}

void psSetpswdA()
{
    ExtP* p = psGetExtP();
    if (p) p->authorized = 1;
}

int psCallerEnvTrusted()
{
    // The kernel sets AT_SECURE at exec, so it still tells of raised privilege after the effective
    // id was dropped.
    if (getauxval(AT_SECURE)) return 0;
    ExtP* p = psGetExtP();
    if (p && p->setUid && p->ownerUid != p->realUid) return 0;
    return 1;
}

int psCanPrompt()
{
    // Without a terminal tcgetpgrp gives -1, which matches no process group, so the result is
    // RC_AUTH_FAILURE.
    return tcgetpgrp(0) == getpgrp() ? 0 : RC_AUTH_FAILURE;
}

MemPool psCreateSessionPool(int units, int shared)
{
    MemPool pool = mpCreate(units + 25);
    if (pool != MEMPOOL_INVALID && shared) mpSetShmPoolBit(pool);
    return pool;
}

void psGetApiPath() {}

// The stat helper is stopped here once the file-access layer has one.
void psCleanUpatExit() { psUnInitialization(); }
