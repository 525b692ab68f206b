// Symbolic links of a no-query restore: the header applies the replace
// rules, the first data verb carries the text, the link takes the
// destination's place whole.
#include "engine/noquery.h"
#include "engine/rcprivate.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/fioattrlocal.h"
#include "engine/restbatch.h"
#include "jur/psfio.h"
#include "runtime/errnotrans.h"
#include "runtime/retcodes.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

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
    (void)spec;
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
    // The link is renamed over the last component, never followed; the
    // directories above it must not be links.
    if (int refused = rcRefuseLinkedDest(obj, rd->rootLength, final, rd->dest->dirDelimiter, false)) {
        rd->dataExpected = 0;
        return refused == RC_SKIPPED ? RC_OK : refused;
    }
    fioMkDirPath(rd->dest, nullptr);
    // Made beside the destination and renamed over it: an object that was
    // there stays until the link is complete.
    const char* dirPath = fmGetFullPath(rd->dest);
    char ll[RC_TEMP_NAME_LEN];
    rcTempName(rd->dest->dirDelimiter, ll);
    std::string temp = std::string(dirPath ? dirPath : "") + ll;
    int rc = rpCreateSymlink(target.c_str(), temp.c_str(), rd->attrib.mode);
    if (rc == RC_OK && psFioRename(temp.c_str(), final) != 0) {
        rc = TransErrno(errno, "rename");
        psFioUnlink(temp.c_str());
    }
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
    fioApplyAttrib(-1, fmGetFullName(rd->dest), &rd->attrib, 0);
    int reply = rcAsk(obj, RM_CB_RESTORED, 0);
    return reply == RC_CONTINUE || reply == RC_OK ? RC_OK : reply;
}
