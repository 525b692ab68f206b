// The backup tree's reading of one directory: its subdirectories by a
// directory query or by the walk over the whole file space, then its
// files by a file query.
#include "gui/controllers/servertree.h"
#include "engine/highlev.h"
#include "session/cubackverbs.h"
#include "session/cuobjname.h"
#include "session/cuqryresp.h"
#include "session/cutxn.h"
#include "session/session.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Reads the contents of a volume or directory from the server into tree nodes, subdirectories
// first and then files. cgGetFileEntries gets its specification from beginReading and chooses the
// source of the directories: a query whose answers takeListing turns into nodes, or readWalk,
// which builds the levels below a volume in one pass. takeListing handles archive listings too.
// When it stops on a failed insertion or an abort, the drain functions consume the remaining
// answers.
void srvDrainBackQry(Sess_o* s)
{
    uint32_t id = 0;
    ServerAttrib sa;
    for (;;) {
        int rc = cuGetBackQryResp(s, &id, nullptr, nullptr, nullptr, &sa, nullptr);
        // An overlong name is still an answer, so reading goes on; the end of the listing or an
        // error stops the loop.
        if (rc != RC_OK && rc != RC_NAME_TOO_LONG) return;
    }
}

// The archive counterpart, also used when the first answer alone was of interest.
void srvDrainArchQry(Sess_o* s)
{
    uint32_t id = 0;
    ServerAttrib sa;
    for (;;) {
        int rc = cuGetArchQryResp(s, &id, nullptr, nullptr, nullptr, &sa, nullptr, nullptr);
        if (rc != RC_OK && rc != RC_NAME_TOO_LONG) return;
    }
}

namespace {

bool laterInsert(const ServerAttrib& a, const ServerAttrib* b)
{
    // Compares the date bytes from the first onwards. Equal dates are not later, so the attributes
    // already held stay; a missing b counts as earlier.
    return !b || memcmp(a.insDate.b, b->insDate.b, NFDATE_LEN) > 0;
}

} // namespace

int DcgServerFileSystemTree::beginReading(cgLink_t link, const char* name, char* text, fileSpec_t** spec)
{
    char fs[FST_FS_MAX + 1], path[FST_PATH_MAX + 1];
    void* entry = nullptr;
    int rc = cgGetFilespacePath(link, 0, fs, path, nullptr, &entry);
    if (rc != RC_OK) return rc;
    displayText(fs, path, text, FST_FS_MAX + FST_PATH_MAX + 2);
    // Shows the directory with a count of 0 before a query is sent.
    callback(text, 0);
    // Without an id the specification could not be tied to a file space, so the reading ends here.
    uint32_t fsID = fsIdOf(entry);
    if (!fsID) return RC_INTERNAL_ERROR;
    *spec = name[0] == '*' ? fmNewFileSpec("", "*", name) : fmNewFileSpec(fs, path, name);
    if (!*spec) return RC_NO_MEMORY;
    fmSetfsID(*spec, fsID);
    fmSetDirDelimiter(*spec, '/');
    return RC_OK;
}

int DcgServerFileSystemTree::takeListing(cgLink_t link, bool archive, bool dirs, bool dedupe, const char* text,
                                         int* count)
{
    // Read once: the new nodes take over the selection state of the node being read.
    zqSelState_t state = cgGetSelectionState(link);
    cgLink_t prev = nullptr;
    char path[CU_PATH_LEN], name[CU_NAME_LEN];
    for (;;) {
        Attrib a{};
        ServerAttrib sa{};
        uint32_t id = 0;
        int rc = archive ? cuGetArchQryResp(session_, &id, path, name, &a, &sa, nullptr, nullptr)
                         : cuGetBackQryResp(session_, &id, path, name, &a, &sa, nullptr);
        if (srvListingEnded(rc)) return RC_OK;
        if (rc != RC_OK) return rc;
        // The root directory's own entry is not a child, so it gets no node.
        if (dirs && strcmp(name, "/") == 0) continue;
        // One byte more than the response name, for the "/" that nodeName may put in front.
        char nm[CU_NAME_LEN + 1];
        nodeName(name, nm, sizeof nm);
        // If "/etc" comes twice, the first answer makes the node and the second can merely renew
        // its attributes; count does not rise.
        cgLink_t known = dirs && dedupe ? cgIsDirUnique(link, nm) : nullptr;
        if (known) {
            auto* f = static_cast<DcgFsNode*>(cgGetDataItem(known));
            // The copies overwrite the node's own attribute records, so both must exist.
            if (f->sattr && f->attr && laterInsert(sa, f->sattr)) {
                *f->sattr = sa;
                *f->attr = a;
            }
            continue;
        }
        DcgBaseNode* n = dirs ? cgCreateDirNode(nm, &a, &sa, 1, state) : cgCreateFileNode(nm, &a, &sa, state);
        // The first node goes below link, as a child for directories or a pet for files. Later
        // ones follow prev, which keeps the server's order.
        cgLink_t l = n ? (prev ? cgInsSibling(prev, n) : dirs ? cgInsChild(link, n) : cgInsPet(link, n)) : nullptr;
        if (!l) rc = RC_NO_MEMORY;
        else if (callback(text, ++*count) != RC_OK) rc = RC_USER_ABORT;
        if (rc != RC_OK) {
            // A node the tree took stays there after an abort; one it did not take is still owned
            // here.
            if (!l) delete n;
            // Unread answers would otherwise be taken for the reply to the session's next request.
            archive ? srvDrainArchQry(session_) : srvDrainBackQry(session_);
            return rc;
        }
        prev = l;
    }
}

int DcgServerFileSystemTree::cgGetFileEntries(cgLink_t link, int mode)
{
    char text[FST_FS_MAX + FST_PATH_MAX + 2];
    fileSpec_t* spec = nullptr;
    int rc = beginReading(link, "/*", text, &spec);
    if (rc != RC_OK) return rc;
    // Kept for the walk, which takes the file space's id in place of a specification.
    uint32_t fsID = spec->fsID;
    int count = 0;
    // The walk covers the whole file space: it reads below a volume only.
    bool walk = cgGetNodeType(link) == NODE_VOLUME && walkMode();
    if (mode & 1) rc = walk ? readWalk(link, fsID, text, &count) : readDirs(link, spec, text, &count);
    // Files come from a query even when the directories came from the walk, and are skipped if the
    // directory part failed.
    if (rc == RC_OK && (mode & 2)) rc = readFiles(link, spec, text, &count);
    fmDeleteFileSpec(spec);
    return rc;
}

int DcgServerFileSystemTree::readWalk(cgLink_t link, uint32_t fsID, const char* text, int* count)
{
    nfDate pit;
    // Converted at each reading, so a changed point in time applies from the next one on.
    dateZqdateToNfdate(&query_.pitDate, &pit);
    hlSubDir d;
    int rc = hlGetFirstServSubDir(session_, HL_REPO_BACKUP, fsID, query_.selector, "", &d, nullptr, fromNode(),
                                  fromOwner(), &pit);
    // A walk that finds nothing ends the directory part; one that failed is
    // the reading's failure, not an empty file space.
    if (rc != RC_OK) return srvListingEnded(rc) ? RC_OK : rc;
    zqSelState_t state = cgGetSelectionState(link);
    std::vector<cgLink_t> last;   // the latest node of each level below link
    bool stopped = false;
    while ((rc = hlGetNextServSubDir(&d)) == RC_OK) {
        // After an abort the loop still reads the walk to its end but adds no more nodes. Entries
        // above depth 1 have no place below link.
        if (stopped || d.depth < 1) continue;
        char name[FST_PATH_MAX + 2];
        nodeName(d.name, name, sizeof name);
        // A directory known only from the paths below it has no attributes.
        ServerAttrib sa{};
        if (d.srvAttr) memcpy(&sa, d.srvAttr, sizeof sa);
        DcgBaseNode* n = d.srvAttr ? cgCreateDirNode(name, &d.attr, &sa, 1, state)
                                   : cgCreateDirNode(name, nullptr, nullptr, 1, state);
        if (!n) return RC_NO_MEMORY;
        size_t level = (size_t)d.depth;
        cgLink_t l;
        // Depths 1, 2, 2, 1 for A, B, C, D: A goes below link, B below A, C beside B, and D beside
        // A once the second level is dropped.
        if (level > last.size()) {   // one deeper than the latest
            cgLink_t parent = last.empty() ? link : last.back();
            l = cgInsChild(parent, n);
            if (l) last.push_back(l);
        } else {
            // Forgets the deeper levels, so a following deeper directory lands below the new node
            // and not below an older branch.
            last.resize(level);
            l = cgInsSibling(last.back(), n);
            if (l) last.back() = l;
        }
        if (!l) {
            delete n;
            return RC_NO_MEMORY;
        }
        n->flags |= NF_DIRS_READ;   // the walk delivered its subdirectories
        if (callback(text, ++*count) != RC_OK) stopped = true;
    }
    return RC_OK;
}

int DcgServerFileSystemTree::readDirs(cgLink_t link, fileSpec_t* spec, const char* text, int* count)
{
    nfDate pit;
    dateZqdateToNfdate(&query_.pitDate, &pit);
    int rc = cuBeginTxn(session_);
    if (rc == RC_OK) rc = cuBackQry(session_, fromNode(), spec, 2, 0, 0, "", query_.selector, 0, &pit);
    if (rc != RC_OK) return rc;
    // With all versions shown, one directory can be answered several times, so repeated names are
    // merged in that case.
    return takeListing(link, false, true, query_.selector == SRV_VERSIONS_ALL, text, count);
}

int DcgServerFileSystemTree::readFiles(cgLink_t link, fileSpec_t* spec, const char* text, int* count)
{
    nfDate pit;
    dateZqdateToNfdate(&query_.pitDate, &pit);
    int rc = cuBeginTxn(session_);
    if (rc == RC_OK) rc = cuBackQry(session_, fromNode(), spec, 1, 0, 0, fromOwner(), query_.selector, 0, &pit);
    if (rc != RC_OK) return rc;
    // Files are not merged: two versions of one file give two nodes.
    return takeListing(link, false, false, false, text, count);
}
