// The archive tree's per-directory reading below description nodes, and
// the test whether a file space holds archives of a description.
#include "gui/controllers/rtrvtree.h"
#include "session/cuarchverbs.h"
#include "session/cuqryresp.h"
#include "session/cutxn.h"

#include <cstring>

// Asks the server about archives in two ways: whether a file space holds one under a description,
// and which directories and files a tree node contains. Both begin a transaction, send an archive
// query with the four insertion and expiry bounds, and then read the answers. For a node,
// beginReading builds the specification and takeListing turns the answers into tree nodes.
int DcgServerRtrvFileSystemTree::holdsDescription(uint32_t fsID, const char* description, bool* holds)
{
    *holds = false;
    fileSpec_t* spec = fmNewFileSpec("", "*", "*");
    if (!spec) return RC_NO_MEMORY;
    fmSetfsID(spec, fsID);
    fmSetDirDelimiter(spec, '/');
    const nfDate* dates[4] = {&rtrvQuery_.insFrom, &rtrvQuery_.insTo, &rtrvQuery_.expFrom, &rtrvQuery_.expTo};
    int rc = cuBeginTxn(session_);
    if (rc == RC_OK) rc = cuArchQry(session_, fromNode(), spec, 255, 0, 0, fromOwner(), 2, dates, description);
    // Released before rc is tested, so a failed query does not leak it.
    fmDeleteFileSpec(spec);
    if (rc != RC_OK) return rc;
    uint32_t id = 0;
    ServerAttrib sa;
    rc = cuGetArchQryResp(session_, &id, nullptr, nullptr, nullptr, &sa, nullptr, nullptr);
    if (srvListingEnded(rc)) return RC_OK;
    // An answer whose name did not fit the buffer still proves that an archive exists.
    if (rc != RC_OK && rc != RC_NAME_TOO_LONG) return rc;
    *holds = true;
    srvDrainArchQry(session_);
    return RC_OK;
}

int DcgServerRtrvFileSystemTree::cgGetFileEntries(cgLink_t link, int mode)
{
    char text[FST_FS_MAX + FST_PATH_MAX + 2];
    fileSpec_t* spec = nullptr;
    int rc = beginReading(link, "/*", text, &spec);
    if (rc != RC_OK) return rc;
    // Must come before the reads: readArchList takes the description from rtrvQuery_.
    cgGetDescription(link, rtrvQuery_.description, nullptr);
    int count = 0;
    // Both parts share count, so after 4 directory nodes the first file is reported as 5.
    if (mode & 1) rc = readArchList(link, spec, true, text, &count);
    if (rc == RC_OK && (mode & 2)) rc = readArchList(link, spec, false, text, &count);
    fmDeleteFileSpec(spec);
    return rc;
}

// Directories ask for every owner's, files for the shown owner's.
int DcgServerRtrvFileSystemTree::readArchList(cgLink_t link, fileSpec_t* spec, bool dirs, const char* text,
                                              int* count)
{
    const nfDate* dates[4] = {&rtrvQuery_.insFrom, &rtrvQuery_.insTo, &rtrvQuery_.expFrom, &rtrvQuery_.expTo};
    int rc = cuBeginTxn(session_);
    if (rc == RC_OK)
        rc = cuArchQry(session_, fromNode(), spec, dirs ? 2 : 1, 0, 0, dirs ? "" : fromOwner(), 2, dates,
                       rtrvQuery_.description);
    if (rc != RC_OK) return rc;
    return takeListing(link, true, dirs, true, text, count);
}
