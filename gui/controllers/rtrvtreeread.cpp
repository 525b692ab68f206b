// The archive tree's per-directory reading below description nodes, and
// the test whether a file space holds archives of a description.
#include "gui/controllers/rtrvtree.h"
#include "session/cuarchverbs.h"
#include "session/cuobjname.h"
#include "session/cuqryresp.h"
#include "session/cutxn.h"

#include <cstring>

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
    fmDeleteFileSpec(spec);
    if (rc != RC_OK) return rc;
    uint32_t id = 0;
    ServerAttrib sa;
    rc = cuGetArchQryResp(session_, &id, nullptr, nullptr, nullptr, &sa, nullptr, nullptr);
    if (srvListingEnded(rc)) return RC_OK;
    if (rc != RC_OK && rc != RC_NAME_TOO_LONG) return rc;
    *holds = true;
    srvDrainArchQry(session_);
    return RC_OK;
}

int DcgServerRtrvFileSystemTree::cgGetFileEntries(cgLink_t link, int mode)
{
    char fs[FST_FS_MAX + 1], path[FST_PATH_MAX + 1], text[FST_FS_MAX + FST_PATH_MAX + 2];
    void* entry = nullptr;
    int rc = cgGetFilespacePath(link, 0, fs, path, nullptr, &entry);
    if (rc != RC_OK) return rc;
    displayText(fs, path, text, sizeof text);
    callback(text, 0);
    uint32_t fsID = fsIdOf(entry);
    if (!fsID) return RC_INTERNAL_ERROR;
    cgGetDescription(link, rtrvQuery_.description, nullptr);

    fileSpec_t* spec = fmNewFileSpec(fs, path, "/*");
    if (!spec) return RC_NO_MEMORY;
    fmSetfsID(spec, fsID);
    fmSetDirDelimiter(spec, '/');
    int count = 0;
    if (mode & 1) rc = readArchDirs(link, spec, text, &count);
    if (rc == RC_OK && (mode & 2)) rc = readArchFiles(link, spec, text, &count);
    fmDeleteFileSpec(spec);
    return rc;
}

int DcgServerRtrvFileSystemTree::readArchDirs(cgLink_t link, fileSpec_t* spec, const char* text, int* count)
{
    const nfDate* dates[4] = {&rtrvQuery_.insFrom, &rtrvQuery_.insTo, &rtrvQuery_.expFrom, &rtrvQuery_.expTo};
    int rc = cuBeginTxn(session_);
    if (rc == RC_OK) rc = cuArchQry(session_, fromNode(), spec, 2, 0, 0, "", 2, dates, rtrvQuery_.description);
    if (rc != RC_OK) return rc;
    zqSelState_t state = cgGetSelectionState(link);
    cgLink_t prev = nullptr;
    char path[CU_PATH_LEN], name[CU_NAME_LEN];
    for (;;) {
        Attrib a{};
        ServerAttrib sa{};
        uint32_t id = 0;
        rc = cuGetArchQryResp(session_, &id, path, name, &a, &sa, nullptr, nullptr);
        if (srvListingEnded(rc)) return RC_OK;
        if (rc != RC_OK) return rc;
        if (strcmp(name, "/") == 0) continue;
        char nm[CU_NAME_LEN + 1];
        nodeName(name, nm, sizeof nm);
        if (cgLink_t known = cgIsDirUnique(link, nm)) {
            auto* f = static_cast<DcgFsNode*>(cgGetDataItem(known));
            if (f->sattr && f->attr && memcmp(sa.insDate.b, f->sattr->insDate.b, NFDATE_LEN) > 0) {
                *f->sattr = sa;
                *f->attr = a;
            }
            continue;
        }
        DcgBaseNode* n = cgCreateDirNode(nm, &a, &sa, 1, state);
        cgLink_t l = n ? (prev ? cgInsSibling(prev, n) : cgInsChild(link, n)) : nullptr;
        if (!l) {
            delete n;
            srvDrainArchQry(session_);
            return RC_NO_MEMORY;
        }
        prev = l;
        if (callback(text, ++*count) == RC_USER_ABORT) {
            srvDrainArchQry(session_);
            return RC_USER_ABORT;
        }
    }
}

int DcgServerRtrvFileSystemTree::readArchFiles(cgLink_t link, fileSpec_t* spec, const char* text, int* count)
{
    const nfDate* dates[4] = {&rtrvQuery_.insFrom, &rtrvQuery_.insTo, &rtrvQuery_.expFrom, &rtrvQuery_.expTo};
    int rc = cuBeginTxn(session_);
    if (rc == RC_OK)
        rc = cuArchQry(session_, fromNode(), spec, 1, 0, 0, fromOwner(), 2, dates, rtrvQuery_.description);
    if (rc != RC_OK) return rc;
    zqSelState_t state = cgGetSelectionState(link);
    cgLink_t prev = nullptr;
    char path[CU_PATH_LEN], name[CU_NAME_LEN];
    for (;;) {
        Attrib a{};
        ServerAttrib sa{};
        uint32_t id = 0;
        rc = cuGetArchQryResp(session_, &id, path, name, &a, &sa, nullptr, nullptr);
        if (srvListingEnded(rc)) return RC_OK;
        if (rc != RC_OK) return rc;
        char nm[CU_NAME_LEN + 1];
        nodeName(name, nm, sizeof nm);
        DcgBaseNode* n = cgCreateFileNode(nm, &a, &sa, state);
        cgLink_t l = n ? (prev ? cgInsSibling(prev, n) : cgInsPet(link, n)) : nullptr;
        if (!l) {
            delete n;
            srvDrainArchQry(session_);
            return RC_NO_MEMORY;
        }
        prev = l;
        if (callback(text, ++*count) == RC_USER_ABORT) {
            srvDrainArchQry(session_);
            return RC_USER_ABORT;
        }
    }
}
