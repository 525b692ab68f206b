// The directories restored objects are written in, held open: the root of
// the restore and the directory of the objects now arriving. Objects come
// grouped by directory, so one kernel-checked lookup serves many objects.
#include "engine/restcore.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "runtime/memheap.h"

#include <cerrno>
#include <cstring>
#include <string>

struct RcDestDirs {
    int   rootFd;   // the root as named (a link the user gave as root is followed)
    char* root;
    int   dirFd;    // below the root, reached without following, or -1
    char* dir;      // its full name
};

namespace {

void letGo(int* fd, char** name)
{
    if (*fd >= 0) psFioClose(*fd);
    *fd = -1;
    if (*name) ZQ_FREE(*name);
    *name = nullptr;
}

bool same(const char* held, const char* text, size_t n) { return held && strlen(held) == n && memcmp(held, text, n) == 0; }

char* copyOf(const char* text, size_t n)
{
    char* c = static_cast<char*>(ZQ_MALLOC(n + 1));
    if (c) {
        memcpy(c, text, n);
        c[n] = '\0';
    }
    return c;
}

// The root's descriptor, opened on first use and again when the root changes.
int rootOf(RcDestDirs* d, const char* full, size_t rootLength)
{
    const char* name = rootLength ? full : "/";
    size_t n = rootLength ? rootLength : 1;
    if (d->rootFd >= 0 && same(d->root, name, n)) return d->rootFd;
    letGo(&d->rootFd, &d->root);
    letGo(&d->dirFd, &d->dir);
    d->root = copyOf(name, n);
    if (!d->root) return -1;
    d->rootFd = psOpenDirHandle(d->root);
    return d->rootFd;
}

}   // namespace

int rcHoldDestDir(RestData* rd, const char* full, char delimiter, int* fd)
{
    *fd = -1;
    if (!full || (delimiter && delimiter != '/')) return RC_DIR_UNKNOWN;
    const char* last = strrchr(full, '/');
    const size_t root = rd->rootLength;
    if (!last || size_t(last - full) < root || (size_t(last - full) > root && full[root] != '/'))
        return RC_DIR_UNKNOWN;
    const size_t dirLength = size_t(last - full);
    RcDestDirs* d = rd->dirs;
    if (d && d->dirFd >= 0 && same(d->dir, full, dirLength)) {
        *fd = d->dirFd;
        return RC_DIR_HELD;
    }
    if (!d) {
        d = static_cast<RcDestDirs*>(ZQ_CALLOC(1, sizeof(RcDestDirs)));
        if (!d) return RC_DIR_UNKNOWN;
        d->rootFd = d->dirFd = -1;
        rd->dirs = d;
    }
    int top = rootOf(d, full, root);
    if (top < 0) return RC_DIR_UNKNOWN;
    std::string below = dirLength > root ? std::string(full + root + 1, dirLength - root - 1) : std::string();
    int held = psOpenDirBeneath(top, below.c_str());
    if (held < 0) return errno == ELOOP || errno == EXDEV ? RC_DIR_LINKED : RC_DIR_UNKNOWN;
    char* name = copyOf(full, dirLength);
    if (!name) {
        psFioClose(held);
        return RC_DIR_UNKNOWN;
    }
    letGo(&d->dirFd, &d->dir);
    d->dirFd = held;
    d->dir = name;
    *fd = held;
    return RC_DIR_HELD;
}

void rcReleaseDestDirs(RestData* rd)
{
    RcDestDirs* d = rd->dirs;
    if (!d) return;
    letGo(&d->dirFd, &d->dir);
    letGo(&d->rootFd, &d->root);
    ZQ_FREE(d);
    rd->dirs = nullptr;
}
