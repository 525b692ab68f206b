// Hard links of a no-query restore: a further name of an object whose
// first name this restore wrote in the same file space becomes a link to
// it, under the replace rules, taking the destination's place whole. A
// group's first name counts only once it was really written, and a link is
// made only between names reached below the destination without passing
// a link.
#include "engine/noquery.h"
#include "engine/rcprivate.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/fioattrlocal.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// The object's identity on the backed-up system: what its names share.
std::string groupKey(const NqrData* nd)
{
    const Attrib& a = nd->rd.attrib;
    char key[160];
    snprintf(key, sizeof key, "%u:%u:%o:%d:%d:%lld:%lld:%u:%u", (unsigned)nd->header->fsID, a.inode, a.mode, a.uid,
             a.gid, (long long)attrMtime(&a), (long long)attrCtime(&a), a.size.hi, a.size.lo);
    return key;
}

bool linked(const Attrib* a)
{
    const int kind = attrKind(a->objType);
    return (kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL) && (a->objType & ATTR_MARK_LINKED);
}

// Whether the existing object at the new name may go: 1 yes, 0 no, or
// RC_USER_ABORT.
int mayReplace(RestoreObj* obj, RestoreSpec* spec, NqrData* nd, const struct stat& st)
{
    if (S_ISDIR(st.st_mode)) return 0;   // a directory is never replaced by a link
    if (spec->replaceState == RM_STATE_REPLACE && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR) && psFioEuid() != 0) {
        int rc = rcHandleAccessCallBack(obj, spec, &nd->rd);
        return rc == RC_RETRY ? 1 : rc == RC_USER_ABORT ? RC_USER_ABORT : 0;
    }
    int rc = rcHandleFileExistsCallBack(obj, spec, &nd->rd);
    return rc == RC_OK ? 1 : rc == RC_USER_ABORT ? RC_USER_ABORT : 0;
}

int failed(RestoreObj* obj, int rc)
{
    int reply = rcAsk(obj, RM_CB_FAILED, rc);
    return reply == RC_CONTINUE || reply == RC_OK ? RC_OK : reply;
}

}   // namespace

int nqLinkFirstName(RestoreObj* obj, RestoreSpec* spec, NqrData* nd, int* found)
{
    (void)obj;
    (void)spec;
    *found = 0;
    RestData* rd = &nd->rd;
    const char* self = fmGetFullName(rd->dest);
    const char* first = rcLinkGroupName(rd, groupKey(nd).c_str());
    uint64_t dev, ino;
    // The same name again (the object a resumed restore writes anew) is
    // written, not linked to itself.
    if (!self || !first || strcmp(self, first) == 0 || !rcWrittenAs(rd, first, &dev, &ino)) return RC_OK;
    std::string dir(first);
    size_t cut = dir.rfind('/');
    if (cut == std::string::npos) return RC_OK;
    fileSpec_t* f = fmNewFileSpec(dir.substr(0, cut).c_str(), "", dir.substr(cut).c_str());
    if (!f) return RC_NO_MEMORY;
    if (nd->linkFirst) fmDeleteFileSpec(nd->linkFirst);
    nd->linkFirst = f;
    *found = 1;
    return RC_OK;
}

void nqNoteLinkWritten(NqrData* nd)
{
    RestData* rd = &nd->rd;
    if (!rd->dest || !linked(&rd->attrib)) return;
    const char* full = fmGetFullName(rd->dest);
    uint64_t dev, ino;
    if (full && rcWrittenAs(rd, full, &dev, &ino)) rcNoteLinkGroup(rd, groupKey(nd).c_str(), full);
}

int HandleHardLink(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    RestData* rd = &nd->rd;
    const char* to = fmGetFullName(rd->dest);
    const char* from = fmGetFullName(nd->linkFirst);
    uint64_t dev, ino;
    if (!to || !from) return RC_NO_MEMORY;
    if (!rcWrittenAs(rd, from, &dev, &ino)) return failed(obj, RC_FILE_NOT_FOUND);
    int toDir = -1, fromDir = -1;
    int rc = rcOpenParentDir(rd, to, RC_DIR_MAKE, &toDir);
    if (rc) {
        rc = rcDestDirFailed(obj, to, rc);
        return rc == RC_SKIPPED ? RC_OK : failed(obj, rc);
    }
    rc = rcOpenParentDir(rd, from, 0, &fromDir);
    struct stat st;
    const bool there = rc == RC_OK && psStatAt(toDir, fioLastName(to), 0, &st) == 0;
    if (there) {
        int may = mayReplace(obj, spec, nd, st);
        if (may != 1) {
            psFioClose(toDir);
            psFioClose(fromDir);
            if (may == RC_USER_ABORT) return RC_USER_ABORT;
            return S_ISDIR(st.st_mode) ? failed(obj, RC_FILE_EXISTS) : RC_OK;   // kept as it is
        }
    }
    // Linked under a new name and renamed over the destination: what was
    // there stays until the link exists.
    if (rc == RC_OK) rc = rcPlaceHardLink(fromDir, fioLastName(from), dev, ino, toDir, fioLastName(to), there);
    psFioClose(toDir);
    if (fromDir >= 0) psFioClose(fromDir);
    if (rc) {
        TRNLSLOG(TR_GENERAL, MSG_HARD_LINK_COULD_NOT_MADE, to, from, rc);
        return failed(obj, rc);
    }
    rcAsk(obj, RM_CB_OPENING, 0);
    int reply = rcAsk(obj, RM_CB_RESTORED, 0);
    return reply == RC_CONTINUE || reply == RC_OK ? RC_OK : reply;
}
