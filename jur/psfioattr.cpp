// Owner, mode and times of restored objects, never through a symbolic link
// that someone may have planted at the destination.
#include "jur/psfio.h"
#include "jur/pssys.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

static void noteFailure(int* failed, int step, int* firstErr)
{
    if (*failed == 0) *firstErr = errno;
    *failed |= step;
}

static void timesOf(const psFioAttrSet* set, struct timespec ts[2])
{
    ts[0].tv_sec = (time_t)set->atime;
    ts[0].tv_nsec = set->nowAtime ? UTIME_NOW : 0;
    ts[1].tv_sec = (time_t)set->mtime;
    ts[1].tv_nsec = 0;
}

int psFioApplyAttr(int fd, const char* path, const psFioAttrSet* set, int* err)
{
    int failed = 0, firstErr = 0;
    if (!set || (fd < 0 && !path)) {
        if (err) *err = EINVAL;
        return PS_FIO_SET_OWNER | PS_FIO_SET_MODE | PS_FIO_SET_TIMES;
    }
    struct timespec ts[2];
    timesOf(set, ts);
    // Owner before mode: a set-user-id mode must never sit on a file that
    // still has the wrong owner (and chown clears those bits anyway).
    if (fd >= 0) {
        if ((set->which & PS_FIO_SET_OWNER) && psSys.fchown(fd, set->uid, set->gid) != 0)
            noteFailure(&failed, PS_FIO_SET_OWNER, &firstErr);
        if ((set->which & PS_FIO_SET_MODE) && psSys.fchmod(fd, set->mode & 07777) != 0)
            noteFailure(&failed, PS_FIO_SET_MODE, &firstErr);
        if ((set->which & PS_FIO_SET_TIMES) && psSys.futimens(fd, ts) != 0)
            noteFailure(&failed, PS_FIO_SET_TIMES, &firstErr);
    } else {
        // A path handle pins the object itself: a link at the end of the path
        // is the link, never what it points to.
        int pfd = psSys.open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        struct stat st;
        if (pfd < 0 || psSys.fstat(pfd, &st) != 0) {
            if (pfd >= 0) psSys.close(pfd);
            if (err) *err = errno;
            return set->which;
        }
        bool link = S_ISLNK(st.st_mode);
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", pfd);
        if ((set->which & PS_FIO_SET_OWNER) &&
            psSys.fchownat(pfd, "", set->uid, set->gid, AT_EMPTY_PATH) != 0)
            noteFailure(&failed, PS_FIO_SET_OWNER, &firstErr);
        if ((set->which & PS_FIO_SET_MODE) && !link && psSys.chmod(self, set->mode & 07777) != 0)
            noteFailure(&failed, PS_FIO_SET_MODE, &firstErr);
        if (set->which & PS_FIO_SET_TIMES) {
            int rc = link ? psSys.utimensat(AT_FDCWD, path, ts, AT_SYMLINK_NOFOLLOW)
                          : psSys.utimensat(AT_FDCWD, self, ts, 0);
            if (rc != 0) noteFailure(&failed, PS_FIO_SET_TIMES, &firstErr);
        }
        psSys.close(pfd);
    }
    if (err) *err = firstErr;
    return failed;
}
