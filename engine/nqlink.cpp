// Symbolic links of a no-query restore: the header applies the replace
// rules, the first data verb carries the text, the link takes the
// destination's place whole.
#include "engine/noquery.h"
#include "engine/rcprivate.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/fioattrlocal.h"
#include "jur/psfio.h"
#include "runtime/retcodes.h"

#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

int failed(RestoreObj* obj, NqrData* nd, int rc)
{
    nd->rd.dataExpected = 0;
    int reply = rcAsk(obj, RM_CB_FAILED, rc);
    return reply == RC_CONTINUE || reply == RC_OK ? RC_OK : reply;
}

}   // namespace

int nqLinkHeader(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    (void)spec;
    nd->linkMade = 0;
    int reply = rcAsk(obj, RM_CB_OPENING, 0);
    if (reply != RC_CONTINUE) {
        nd->rd.dataExpected = 0;
        return reply == RC_USER_ABORT ? reply : RC_OK;
    }
    zqUint64_t size = nd->rd.attrib.size;
    if (size.hi == 0 && size.lo == 0) {
        // No text to make a link of on this system.
        nd->rd.dataExpected = 0;
        rcAsk(obj, RM_CB_LINK_NO_TARGET, 0);
        return RC_OK;
    }
    nd->rd.firstDataPending = 1;
    return RC_OK;
}

int nqLinkData(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    RestData* rd = &nd->rd;
    if (!rd->firstDataPending) return RC_OK;
    rd->firstDataPending = 0;
    if (rd->verbLength <= rd->headerLength) return failed(obj, nd, RC_INVALID_VERB);
    const char* text = reinterpret_cast<const char*>(rd->verb + rd->headerLength);
    size_t n = rd->verbLength - rd->headerLength;
    if (n >= PATH_MAX || memchr(text, 0, n)) return failed(obj, nd, RC_INVALID_VERB);
    std::string target(text, n);
    const char* final = fmGetFullName(rd->dest);
    if (!final) return RC_NO_MEMORY;
    // The link is renamed over the last component, never followed, in its
    // directory reached without passing a link.
    int dirFd = -1;
    int rc = rcOpenParentDir(rd, final, RC_DIR_MAKE, &dirFd);
    if (rc) {
        rc = rcDestDirFailed(obj, final, rc);
        rd->dataExpected = 0;
        return rc == RC_SKIPPED ? RC_OK : failed(obj, nd, rc);
    }
    // Something found at the header was answered already: it may go.
    rc = rcPlaceSymlink(dirFd, fioLastName(final), target.c_str(), spec->replaceState != RM_STATE_ASK);
    psFioClose(dirFd);
    if (rc != RC_OK) return failed(obj, nd, rc);
    nd->linkMade = 1;
    return RC_OK;
}

int nqLinkEnd(RestoreObj* obj, NqrData* nd, uint8_t status)
{
    RestData* rd = &nd->rd;
    rd->dataExpected = 0;
    if (!nd->linkMade) return RC_OK;
    if (status != OBJDATA_COMPLETE) return failed(obj, nd, status);
    // Owner (when this process may give it) and times; a link has no mode of its own.
    const char* final = fmGetFullName(rd->dest);
    int dirFd = -1;
    if (final && rcOpenParentDir(rd, final, 0, &dirFd) == RC_OK) {
        fioApplyAttribAt(dirFd, fioLastName(final), S_IFLNK, &rd->attrib, 0);
        psFioClose(dirFd);
    }
    int reply = rcAsk(obj, RM_CB_RESTORED, 0);
    return reply == RC_CONTINUE || reply == RC_OK ? RC_OK : reply;
}
