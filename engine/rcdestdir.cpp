// The directories restored objects are written in, held open: the root of
// the restore and the directory of the objects now arriving. Objects come
// grouped by directory, so one kernel-checked lookup serves many objects.
// Also the names of the directories this restore made, in which nothing
// stood before it.
#include "engine/restcore.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "runtime/memheap.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

struct RcDestDirs {
    int   rootFd;    // the root as named (a link the user gave as root is followed)
    char* root;
    int   dirFd;     // below the root, reached without following, or -1
    char* dir;       // its full name
    int   dirMade;   // the held directory is one this restore made
    int   missing;   // the directory last asked for was not there
    std::unordered_set<std::string>* made;   // full names of the directories this restore made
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

RcDestDirs* dirsOf(RestData* rd)
{
    if (!rd->dirs) {
        RcDestDirs* d = static_cast<RcDestDirs*>(ZQ_CALLOC(1, sizeof(RcDestDirs)));
        if (!d) return nullptr;
        d->rootFd = d->dirFd = -1;
        rd->dirs = d;
    }
    return rd->dirs;
}

bool madeHere(const RcDestDirs* d, const char* full, size_t n)
{
    return d->made && d->made->count(std::string(full, n)) != 0;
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
    d = dirsOf(rd);
    if (!d) return RC_DIR_UNKNOWN;
    d->missing = 0;
    int top = rootOf(d, full, root);
    if (top < 0) return RC_DIR_UNKNOWN;
    std::string below = dirLength > root ? std::string(full + root + 1, dirLength - root - 1) : std::string();
    int held = psOpenDirBeneath(top, below.c_str());
    if (held < 0) {
        d->missing = errno == ENOENT;
        return errno == ELOOP || errno == EXDEV ? RC_DIR_LINKED : RC_DIR_UNKNOWN;
    }
    char* name = copyOf(full, dirLength);
    if (!name) {
        psFioClose(held);
        return RC_DIR_UNKNOWN;
    }
    letGo(&d->dirFd, &d->dir);
    d->dirFd = held;
    d->dir = name;
    d->dirMade = madeHere(d, full, dirLength);
    *fd = held;
    return RC_DIR_HELD;
}

bool rcDestDirMissing(const RestData* rd) { return rd->dirs && rd->dirs->missing; }

void rcNoteMadeDir(RestData* rd, const char* full, size_t length)
{
    RcDestDirs* d = dirsOf(rd);
    if (!d) return;
    if (!d->made) d->made = new (std::nothrow) std::unordered_set<std::string>;
    if (!d->made) return;
    try {
        d->made->emplace(full, length);
    } catch (const std::bad_alloc&) {
        return;   // only a look-up saved: nothing is lost without it
    }
    if (d->dirFd >= 0 && same(d->dir, full, length)) d->dirMade = 1;
}

bool rcInMadeDir(RestData* rd, const char* full, char delimiter)
{
    int fd;
    return rcHoldDestDir(rd, full, delimiter, &fd) == RC_DIR_HELD && rd->dirs->dirMade;
}

void rcReleaseDestDirs(RestData* rd)
{
    RcDestDirs* d = rd->dirs;
    if (!d) return;
    letGo(&d->dirFd, &d->dir);
    letGo(&d->rootFd, &d->root);
    delete d->made;
    ZQ_FREE(d);
    rd->dirs = nullptr;
}
