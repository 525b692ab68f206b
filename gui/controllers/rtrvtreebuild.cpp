// The archive tree's whole-file-space reading: one archive query for a
// file space, its records interned and sorted by description and path,
// then built into description, directory and file nodes.
#include "gui/controllers/rtrvtree.h"
#include "runtime/hashtable.h"
#include "runtime/mempool.h"
#include "session/cuarchverbs.h"
#include "session/cuobjname.h"
#include "session/cuqryresp.h"
#include "session/cutxn.h"

#include <cstring>

// Reads the archive records of a file space with one query and turns them into nodes.
// cgBuildV2DescrTree collects the records in a list, with descriptions and paths interned in a
// pool; cgAddArchiveItemsToTree sorts that list with this comparison and starts a new description
// or directory wherever the pointer changes. The sort has to come first, as it brings equal texts
// together, and interning is what lets a pointer comparison replace a text comparison. The path
// decides only between records of equal description.
int cgArchiveItemCmp(void* a, void* b, void*)
{
    auto* x = static_cast<cgArchiveItem*>(static_cast<ListItem_t*>(a)->data);
    auto* y = static_cast<cgArchiveItem*>(static_cast<ListItem_t*>(b)->data);
    int c = strcmp(x->description, y->description);
    return c ? c : strcmp(x->path, y->path);
}

namespace {

// Buckets for the names of a whole file space: long chains would make
// interning the paths of a large file space quadratic.
constexpr int kNameBuckets = 65521;

// Holds what one reading needs and releases it on every return. The pool goes last, because the
// list's records and the interned texts are allocated from it.
struct BuildParts {
    HashTable*    names = hsCreateHashTable(kNameBuckets);
    MemPool       pool = mpCreate(8);
    LinkedList_t* list = new_LinkedList(nullptr);
    fileSpec_t*   spec = nullptr;
    bool ok() const { return names && pool != MEMPOOL_INVALID && list && spec; }
    ~BuildParts()
    {
        if (list) delete_LinkedList(list);
        hsDestroyTable(names);
        if (spec) fmDeleteFileSpec(spec);
        if (pool != MEMPOOL_INVALID) mpDestroy(pool);
    }
};

} // namespace

int DcgServerRtrvFileSystemTree::cgBuildV2DescrTree(cgLink_t volume, int byDescription)
{
    char text[FST_FS_MAX + FST_PATH_MAX + 2];
    BuildParts p;
    int rc = beginReading(volume, "*", text, &p.spec);
    if (rc != RC_OK) return rc;
    // This check comes after beginReading because ok also requires spec, which that call fills in.
    if (!p.ok()) return RC_NO_MEMORY;
    char desc[RTRV_DESC_LEN];
    // Below a description node only that description is asked for; otherwise "*" brings them all
    // and the records are grouped afterwards.
    if (byDescription == 1) cgGetDescription(volume, desc, nullptr);
    else strcpy(desc, "*");
    nfDate low, high;
    dateSetMinusInfinite(&low);
    dateSetPlusInfinite(&high);
    const nfDate* dates[4] = {&low, &high, &low, &high};

    rc = cuBeginTxn(session_);
    if (rc == RC_OK) rc = cuArchQry(session_, fromNode(), p.spec, 255, 0, 0, fromOwner(), 2, dates, desc);
    if (rc != RC_OK) return rc;
    char rpath[CU_PATH_LEN], rname[CU_NAME_LEN], rdesc[CU_DESC_LEN];
    int count = 0;
    // The records of a directory and of a description come in runs: the
    // table is asked only when one changes.
    const char* lastDesc = nullptr;
    const char* lastPath = nullptr;
    for (;;) {
        cgArchiveItem item{};
        uint32_t id = 0;
        rc = cuGetArchQryResp(session_, &id, rpath, rname, &item.attr, &item.sattr, rdesc, nullptr);
        if (rc != RC_OK) break;
        if (callback(text, ++count) == RC_USER_ABORT) {
            // Leaving early means answers may still be due on the session; they are drained so
            // that the next request does not meet them.
            srvDrainArchQry(session_);
            return RC_USER_ABORT;
        }
        auto* rec = static_cast<cgArchiveItem*>(mpAlloc(p.pool, sizeof(cgArchiveItem)));
        char nm[CU_NAME_LEN + 1];
        nodeName(rname, nm, sizeof nm);
        if (rec) {
            *rec = item;
            rec->description = lastDesc = hsHashNameNear(p.names, p.pool, rdesc, lastDesc);
            rec->path = lastPath = hsHashNameNear(p.names, p.pool, rpath, lastPath);
            rec->name = mpStrDup(p.pool, nm);
        }
        // rec is tested first, so a failed mpAlloc is not dereferenced, and one branch covers the
        // record, its three texts and the list entry.
        if (!rec || !rec->description || !rec->path || !rec->name || !llInsertAtBottom(p.list, rec)) {
            srvDrainArchQry(session_);
            return RC_NO_MEMORY;
        }
    }
    // The loop ends only on a code other than RC_OK, so a normal end of the listing arrives here
    // too; srvListingEnded tells it from a failure.
    if (!srvListingEnded(rc)) return rc;
    return cgAddArchiveItemsToTree(volume, p.list, cgGetSelectionState(volume), byDescription);
}

int DcgServerRtrvFileSystemTree::cgAddArchiveItemsToTree(cgLink_t volume, LinkedList_t* list, zqSelState_t state,
                                                         int byDescription)
{
    if (!llIsEmpty(list)) llSortList(list, cgArchiveItemCmp, nullptr);
    cgLink_t parent = volume, lastDesc = nullptr, dir = nullptr;
    const char* curDesc = nullptr;
    const char* curPath = nullptr;   // interned: equal texts are one pointer
    for (ListItem_t* i = llGetNextItem(list, nullptr); i; i = llGetNextItem(list, i)) {
        auto* r = static_cast<cgArchiveItem*>(llGetData(list, i));
        // With byDescription 1 the volume already lies below its description and gets directories
        // directly. Otherwise the sorted records (A, /x, f1), (A, /x, f2), (A, /y, f3), (B, /x,
        // f4) make two description nodes and three directory lookups; /x is looked up once under
        // each description.
        if (byDescription != 1 && r->description != curDesc) {
            DcgBaseNode* d = cgCreateDescriptionNode(r->description, state, 0, nullptr);
            cgLink_t l = d ? (lastDesc ? cgInsSibling(lastDesc, d) : cgInsChild(volume, d)) : nullptr;
            if (!l) {
                delete d;
                return RC_NO_MEMORY;
            }
            parent = lastDesc = l;
            curDesc = r->description;
            // Without this reset, a description starting with the path on which the previous one
            // ended would find the same pointer in curPath, and its files would land in the
            // previous description's directory.
            curPath = nullptr;
        }
        if (r->path != curPath) {
            dir = cgAddMissingDirs(parent, r->path, nullptr, 1);
            if (!dir) return RC_NO_MEMORY;
            curPath = r->path;
        }
        if (attrKind(r->attr.objType) == ATTR_KIND_DIR) continue;   // its path is its node
        DcgBaseNode* f = cgCreateFileNode(r->name, &r->attr, &r->sattr, state);
        if (!f || !cgInsPet(dir, f)) {
            // Deleting null does nothing, so this branch serves both a node that was not made and
            // one that could not be inserted.
            delete f;
            return RC_NO_MEMORY;
        }
    }
    return RC_OK;
}
