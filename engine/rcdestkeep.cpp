// What a restore keeps until its end: the attributes of the directories it
// restored, given once everything below them is written (the deepest
// first, each reached again from the root without following a link), and
// the files it wrote, to which further hard-link names may be linked.
#include "engine/rcdestpriv.h"
#include "engine/restobj.h"
#include "fileaccess/fioattrlocal.h"
#include "jur/psdirat.h"
#include "jur/psfio.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <algorithm>
#include <new>

namespace {

// Notes taken while objects are restored gather in the one RcDestDirs record reached through
// rd->dirs, and rcFinishRestore uses and frees that record at the end. A note that finds no memory
// is dropped silently, so a lookup may miss something that was really written, and callers must
// take a miss as an ordinary answer. Directory attributes are the only notes acted on here; the
// others just answer later questions.
size_t depth(const std::string& s) { return (size_t)std::count(s.begin(), s.end(), '/'); }

}   // namespace

RcDestDirs* rcDestDirsOf(RestoreObj* obj)
{
    if (!obj) return nullptr;
    if (!obj->destDirs) obj->destDirs = new (std::nothrow) RcDestDirs;
    return obj->destDirs;
}

void rcDeleteDestDirs(RcDestDirs* d)
{
    if (!d) return;
    if (d->rootFd >= 0) psFioClose(d->rootFd);
    if (d->dirFd >= 0) psFioClose(d->dirFd);
    if (d->retired >= 0) psFioClose(d->retired);
    delete d;
}

int rcFinishRestore(RestoreObj* obj)
{
    RcDestDirs* d = obj ? obj->destDirs : nullptr;
    if (!d) return RC_OK;
    // Detached before the work, so the object never points at the freed record; a later
    // rcDestDirsOf would start a new one.
    obj->destDirs = nullptr;
    // A parent's final mode may forbid entering it, so /r/a/b (three slashes) comes before /r/a
    // (two). Equal depths keep their order: of two notes for one directory the later is applied
    // last and wins.
    std::stable_sort(d->pending.begin(), d->pending.end(),
                     [](const RcPendingDir& a, const RcPendingDir& b) { return depth(a.full) > depth(b.full); });
    RestData rd{};
    rd.dirs = d;
    for (const RcPendingDir& p : d->pending) {
        // A root of "/" counts as length 0, because the slash already begins the next level;
        // "/data" counts as 5.
        rd.rootLength = d->root == "/" ? 0 : d->root.size();
        int fd = -1;
        // Without RC_DIR_MAKE a directory removed meanwhile is reported below, not made again.
        int rc = rcOpenDestDir(&rd, p.full.c_str(), p.full.size(), 0, &fd);
        if (rc == RC_OK) {
            rc = fioApplyAttribAt(fd, "", S_IFDIR, &p.attr, 0);
            psFioClose(fd);
        }
        if (rc != RC_OK) TRNLSLOG(TR_GENERAL, MSG_DIRECTORY_ATTRIBUTES_NOT_GIVEN, p.full.c_str(), rc);
    }
    // Failed attributes are only logged; the result tells of a full disk alone.
    const int rc = d->diskFull ? RC_DISK_FULL : RC_OK;
    rcDeleteDestDirs(d);
    return rc;
}

void rcNoteDiskFull(RestData* rd)
{
    if (rd->dirs) rd->dirs->diskFull = true;
}

bool rcUnnamedNewFiles(RestData* rd) { return rd->dirs && !rd->dirs->named && psUnnamedLinkable(); }

void rcNoteNoUnnamedFiles(RestData* rd)
{
    if (rd->dirs) rd->dirs->named = true;
}

void rcNoteDirAttrib(RestData* rd, const char* full, const Attrib* attr)
{
    if (!rd->dirs || !full || !attr) return;
    try {
        rd->dirs->pending.push_back(RcPendingDir{full, *attr});
    } catch (...) {
    }
}

void rcNoteWritten(RestData* rd, const char* full, uint64_t dev, uint64_t ino)
{
    if (!rd->dirs || !full) return;
    try {
        // Writing the same name again replaces the identity, so a later link is checked against
        // the newest file.
        rd->dirs->written[full] = {dev, ino};
    } catch (...) {
    }
}

bool rcWrittenAs(RestData* rd, const char* full, uint64_t* dev, uint64_t* ino)
{
    if (!rd->dirs || !full) return false;
    try {
        auto it = rd->dirs->written.find(full);
        if (it == rd->dirs->written.end()) return false;
        *dev = it->second.first;
        *ino = it->second.second;
        return true;
    } catch (...) {
        return false;
    }
}

void rcNoteLinkGroup(RestData* rd, const char* key, const char* full)
{
    if (!rd->dirs || !key || !full) return;
    try {
        rd->dirs->groups[key] = full;
    } catch (...) {
    }
}

const char* rcLinkGroupName(RestData* rd, const char* key)
{
    if (!rd->dirs || !key) return nullptr;
    try {
        auto it = rd->dirs->groups.find(key);
        // The pointer leads into the map's own string: it holds until the same key is noted again
        // or the record is freed.
        return it == rd->dirs->groups.end() ? nullptr : it->second.c_str();
    } catch (...) {
        return nullptr;
    }
}
