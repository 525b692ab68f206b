// Hard links of a no-query restore: a further name of an object whose
// first name was restored in the same file space becomes a link to it,
// under the replace rules, taking the destination's place whole.
#include "engine/noquery.h"
#include "engine/rcprivate.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/fioattrlocal.h"
#include "engine/restlist.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "jur/pslinks.h"
#include "messages/msgnames.h"
#include "runtime/errnotrans.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the existing object at the new name may go: 1 yes, 0 no, or
// RC_USER_ABORT.
int mayReplace(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    switch (spec->replaceState) {
    case RM_STATE_REPLACE_DENIED:
        return 1;
    case RM_STATE_REPLACE: {
        int rc = fioCheckFileAccess(nd->rd.dest, W_OK);
        if (rc != RC_ACCESS_DENIED && rc != RC_ROOT_DECLINED_OR_WAIT) return 1;
        rc = rcHandleAccessCallBack(obj, spec, &nd->rd);
        return rc == RC_RETRY ? 1 : rc == RC_USER_ABORT ? RC_USER_ABORT : 0;
    }
    case RM_STATE_ASK: {
        int rc = rcHandleFileExistsCallBack(obj, spec, &nd->rd);
        return rc == RC_OK ? 1 : rc == RC_USER_ABORT ? RC_USER_ABORT : 0;
    }
    default:
        return 0;
    }
}

}   // namespace

int nqLinkFirstName(RestoreObj* obj, RestoreSpec* spec, NqrData* nd, int* found)
{
    *found = 0;
    RestData* rd = &nd->rd;
    fileSpec_t* d = rd->dest;
    fileSpec_t* first = nullptr;
    int rc = rpAddHL(obj, spec, nd->header->fsID, nd->path, nd->name, d->connection, (uint8_t)d->tsaType,
                     (uint8_t)d->nameSpace, d->fs, d->hl, d->ll, &rd->attrib, nullptr, found, &first);
    if (rc) return rc;
    const char* self = fmGetFullName(d);
    const char* other = first ? fmGetFullName(first) : nullptr;
    if (*found && self && other && strcmp(self, other) == 0) {
        // The same name again (the object a resumed restore writes anew):
        // its data is written, not linked to itself.
        *found = 0;
    }
    if (*found) nd->linkFirst = first;
    else if (first) fmDeleteFileSpec(first);
    return RC_OK;
}

int HandleHardLink(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    RestData* rd = &nd->rd;
    const char* to = fmGetFullName(rd->dest);
    const char* from = fmGetFullName(nd->linkFirst);
    if (!to || !from) return RC_NO_MEMORY;
    if (int refused = rcRefuseLinkedDest(obj, rd->rootLength, to, rd->dest->dirDelimiter, false))
        return refused == RC_SKIPPED ? RC_OK : refused;
    struct stat st;
    if (psStatPath(to, 0, &st) == 0) {
        int may = mayReplace(obj, spec, nd);
        if (may == RC_USER_ABORT) return RC_USER_ABORT;
        if (may != 1) return RC_OK;   // kept as it is
    }
    // The stream may bring this name before anything else of its directory.
    fioMkDirPath(rd->dest, nullptr);
    // Linked under a new name and renamed over the destination: what was
    // there stays until the link exists.
    char ll[RC_TEMP_NAME_LEN];
    rcTempName(rd->dest->dirDelimiter, ll);
    const char* dirPath = fmGetFullPath(rd->dest);
    std::string temp = std::string(dirPath ? dirPath : "") + ll;
    int rc = RC_OK;
    if (psHardLink(from, temp.c_str()) != 0) {
        rc = TransErrno(errno, "link");
    } else if (psFioRename(temp.c_str(), to) != 0) {
        rc = TransErrno(errno, "rename");
        psFioUnlink(temp.c_str());
    }
    if (rc) {
        TRNLSLOG(TR_GENERAL, MSG_HARD_LINK_COULD_NOT_MADE, to, from, rc);
        int reply = rcAsk(obj, RM_CB_FAILED, rc);
        return reply == RC_CONTINUE || reply == RC_OK ? RC_OK : reply;
    }
    rcAsk(obj, RM_CB_OPENING, 0);
    int reply = rcAsk(obj, RM_CB_RESTORED, 0);
    return reply == RC_CONTINUE || reply == RC_OK ? RC_OK : reply;
}
