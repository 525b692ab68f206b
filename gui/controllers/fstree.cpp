// The file-system tree: node records of every type, reading a node on
// demand, and the mount list of the machine node.
#include "gui/controllers/fstree.h"
#include "gui/controllers/filterengine.h"
#include "gui/controllers/statusbar.h"
#include "gui/controllers/winseam.h"
#include "fileaccess/fsmount.h"
#include "messages/msgnames.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <new>
#include <vector>

// Creates the tree's node records and fills a node with its entries when it is first needed. The
// cgCreate methods allocate a record and pass it to initNode, which places name and attributes in
// pool_. cgLoadNode asks the virtual cgGetNodeEntries for the entries, then reports the path, runs
// the filter and records what has been read. If the reading fails, dropAdded takes the new entries
// out again. The filter engine may be null when memory is short, so its users test for that.
DcgFileSystemTree::DcgFileSystemTree(cliFuncState_t op) : DcgBaseTree(op), pool_(mpCreate(8))
{
    filter_ = new (std::nothrow) DcgFilterEngine(this);
}

DcgFileSystemTree::~DcgFileSystemTree()
{
    // The engine was given a pointer to this tree, so it goes while the tree is still whole. The
    // null keeps cgNodeIsFiltered from reaching it afterwards.
    delete filter_;
    filter_ = nullptr;
    cgFreeAllData();   // the node records go before the pool that holds their names
    if (pool_ != MEMPOOL_INVALID) mpDestroy(pool_);
    // The mount entries of the machine node live in this pool, so it outlasts the node records
    // too.
    if (mountPool_ != MEMPOOL_INVALID) mpDestroy(mountPool_);
}

// The name and the attribute copies of a node share one piece of the pool:
// one allocation per node keeps the pool's chunks evenly filled.
bool DcgFileSystemTree::initNode(DcgBaseNode* n, uint8_t type, const char* name, zqSelState_t state,
                                 uint8_t flags, const Attrib* attr, const ServerAttrib* sattr)
{
    n->type = type;
    n->flags = flags;
    n->selState = cgInheritedState(state);
    if (pool_ == MEMPOOL_INVALID || !name) return false;
    size_t len = strlen(name) + 1;
    // The piece holds the Attrib copy, then the ServerAttrib copy, then the name with its
    // terminator. The text comes last because characters can start at any address and the records
    // cannot.
    size_t size = (attr ? sizeof(Attrib) : 0) + (sattr ? sizeof(ServerAttrib) : 0) + len;
    auto* piece = static_cast<unsigned char*>(mpAlloc(pool_, (long)size));
    if (!piece) return false;
    // Only file and directory records have the two attribute fields, so the cast is made for these
    // types alone.
    auto* f = (type == NODE_FILE || type == NODE_DIRECTORY) ? static_cast<DcgFsNode*>(n) : nullptr;
    if (attr && f) {
        f->attr = reinterpret_cast<Attrib*>(piece);
        *f->attr = *attr;
        piece += sizeof(Attrib);
    }
    if (sattr && f) {
        f->sattr = reinterpret_cast<ServerAttrib*>(piece);
        *f->sattr = *sattr;
        piece += sizeof(ServerAttrib);
    }
    n->name = reinterpret_cast<char*>(piece);
    memcpy(n->name, name, len);
    return true;
}

template <class T>
static T* made(T* n, bool ok)
{
    if (ok) return n;
    delete n;
    return nullptr;
}

DcgBaseNode* DcgFileSystemTree::cgCreateVolNode(const char* name, zqSelState_t state)
{
    auto* n = new (std::nothrow) DcgVolNode();
    if (!n) return nullptr;
    return made(n, initNode(n, NODE_VOLUME, name, state, NF_COLLAPSABLE | NF_VISIBLE));
}

DcgBaseNode* DcgFileSystemTree::cgCreateDirNode(const char* name, const Attrib* attr, const ServerAttrib* sattr,
                                                int collapsable, zqSelState_t state)
{
    // The top directory gets no node of its own. Callers must expect null for "/" as well as for
    // missing memory.
    if (!name || strcmp(name, "/") == 0) return nullptr;
    auto* n = new (std::nothrow) DcgFsNode();
    if (!n) return nullptr;
    uint8_t flags = (uint8_t)(NF_VISIBLE | (collapsable ? NF_COLLAPSABLE : 0));
    return made(n, initNode(n, NODE_DIRECTORY, name, state, flags, attr, sattr));
}

DcgBaseNode* DcgFileSystemTree::cgCreateFileNode(const char* name, const Attrib* attr, const ServerAttrib* sattr,
                                                 zqSelState_t state)
{
    // The empty parentheses zero the record, so attr and sattr stay null when no attributes are
    // passed. cgIsNodeExcluded relies on that.
    auto* n = new (std::nothrow) DcgFsNode();
    if (!n) return nullptr;
    return made(n, initNode(n, NODE_FILE, name, state, NF_VISIBLE, attr, sattr));
}

DcgBaseNode* DcgFileSystemTree::groupNode(uint8_t type, const char* name, zqSelState_t state)
{
    auto* n = new (std::nothrow) DcgBaseNode();
    if (!n) return nullptr;
    return made(n, initNode(n, type, name, state, NF_COLLAPSABLE | NF_VISIBLE));
}

DcgBaseNode* DcgFileSystemTree::cgCreateLocalNode(const char* name, zqSelState_t state)
{
    return groupNode(NODE_LOCAL_GROUP, name, state);
}

DcgBaseNode* DcgFileSystemTree::cgCreateRemovableNode(const char* name, zqSelState_t state)
{
    return groupNode(NODE_REMOVABLE_GROUP, name, state);
}

DcgBaseNode* DcgFileSystemTree::cgCreateNetworkNode(const char* name, zqSelState_t state)
{
    return groupNode(NODE_NETWORK_GROUP, name, state);
}

DcgBaseNode* DcgFileSystemTree::cgCreateMachineNode(const char* name, zqSelState_t state)
{
    auto* n = new (std::nothrow) DcgMachineNode();
    if (!n) return nullptr;
    if (!initNode(n, NODE_MACHINE, name, state, NF_COLLAPSABLE | NF_VISIBLE)) {
        delete n;
        return nullptr;
    }
    // Made with the first machine node and kept for later ones. A failure below deletes the node
    // but leaves the pool to the destructor.
    if (mountPool_ == MEMPOOL_INVALID) mountPool_ = mpCreate(4);
    if (mountPool_ == MEMPOOL_INVALID || cgSetMountListP(n, mountPool_) != RC_OK) {
        delete n;
        return nullptr;
    }
    return n;
}

int DcgFileSystemTree::cgSetMountListP(DcgMachineNode* machine, MemPool pool)
{
    if (!machine) return RC_INTERNAL_ERROR;
    return fsGetMountEntries(&machine->mounts, pool);
}

MountEntry* DcgFileSystemTree::cgGetMountListP()
{
    cgLink_t root = cgGetRoot();
    // Only a machine node has the mounts field, so the type must be tested before the cast. Trees
    // with another root have no mount list.
    if (cgGetNodeType(root) != NODE_MACHINE) return nullptr;
    return static_cast<DcgMachineNode*>(cgGetDataItem(root))->mounts;
}

int DcgFileSystemTree::cgNodeIsFiltered(cgLink_t link) { return filter_ ? filter_->cgNodeIsFiltered(link) : 0; }

// The base knows no source of entries and reports an error; a tree that can be read overrides
// this.
int DcgFileSystemTree::cgGetNodeEntries(cgLink_t, int) { return RC_SYSTEM_ERROR; }

int DcgFileSystemTree::cgPrepareNodesForOperation() { return -1; }

void DcgFileSystemTree::cgRegisterCallback(cgLoadCallback_t fn, void* data)
{
    callback_ = fn;
    callbackData_ = data;
}

void DcgFileSystemTree::cgSetController(DcgBaseController* controller) { controller_ = controller; }

int DcgFileSystemTree::callback(const char* text, int count)
{
    // Without a registered callback the answer is RC_OK, so the reading runs on.
    return callback_ ? callback_(text, count, callbackData_) : RC_OK;
}

void DcgFileSystemTree::displayText(const char* fileSpace, const char* path, char* out, size_t size)
{
    // File space "/" with path "/home" shows "/home", and "/usr" with "/lib" shows "/usr/lib".
    if (strcmp(fileSpace, "/") == 0) snprintf(out, size, "%s", path);
    else snprintf(out, size, "%s%s", fileSpace, path);
}

int DcgFileSystemTree::cgIsNodeExcluded(cgLink_t link)
{
    int type = cgGetNodeType(link);
    if (type != NODE_DIRECTORY && type != NODE_FILE) return 0;
    const Attrib* a = static_cast<DcgFsNode*>(cgGetDataItem(link))->attr;
    // Excluded means that none of the three low flag bits is set: flags of 8 give 1, flags of 9
    // give 0. A node without attributes counts as not excluded.
    return a && (a->flags & 7) == 0;
}

std::vector<cgLink_t> DcgFileSystemTree::listOf(cgLink_t first)
{
    std::vector<cgLink_t> out;
    for (cgLink_t l = first; l; l = cgGetSibling(l)) out.push_back(l);
    return out;
}

// Takes out the children or files that are not in kept, the list made before the reading.
void DcgFileSystemTree::dropAdded(cgLink_t link, const std::vector<cgLink_t>& kept, bool children)
{
    std::vector<cgLink_t> now = listOf(children ? cgGetChild(link) : cgGetPet(link));
    // Reading only adds entries, so an equal count means there is nothing to undo.
    if (now.size() == kept.size()) return;
    std::vector<cgLink_t> keep;
    for (cgLink_t l : now) {
        // The walk runs over the copied list, so freeing an entry cannot cut the sibling chain it
        // is following.
        if (std::find(kept.begin(), kept.end(), l) != kept.end()) keep.push_back(l);
        else cgFreeAllDataInSubtree(l);
    }
    if (keep.empty()) {
        // With nothing to keep there is no list to rebuild, and the head pointer must not go on
        // pointing at a freed entry.
        if (children) link->firstChild = nullptr;
        else link->firstPet = nullptr;
        return;
    }
    cgSortItemsFromList(keep.data(), (int)keep.size(), children ? 1 : 0);
}

// Reads what is still missing of a node, at most once for directories and once for files. With
// showPath 1 it also shows the path and filters the new entries.
int DcgFileSystemTree::cgLoadNode(cgLink_t link, int showPath, int dirsOnly)
{
    DcgBaseNode* n = cgGetDataItem(link);
    if (!n) return RC_INTERNAL_ERROR;
    // The flag belongs to the whole tree: while one node is being read, a load of any unread or
    // read node is turned away, for example one started from the load callback.
    if (loading_) return RC_SKIP_DELETE_OR_ENV_UNSET;
    if (n->flags & NF_LOADED) return RC_OK;
    loading_ = true;

    // Bit 1 asks for directories and bit 2 for files. A first call with dirsOnly uses mode 1; a
    // later full call finds the directories read, uses mode 2 and completes the node.
    int mode = 0;
    if (!(n->flags & NF_DIRS_READ)) mode |= 1;
    if (!(n->flags & NF_FILES_READ) && !dirsOnly) mode |= 2;
    // Remembered before the reading, as this is the only way to tell old entries from new ones if
    // it fails.
    std::vector<cgLink_t> children = listOf(cgGetChild(link)), pets = listOf(cgGetPet(link));
    int rc = cgGetNodeEntries(link, mode);
    bool read = rc == RC_OK;
    // A reading that failed or was stopped leaves what it found out, so
    // that the next try does not add it a second time.
    if (!read) {
        dropAdded(link, children, true);
        dropAdded(link, pets, false);
    }
    if (read) {
        if (showPath == 1) {
            char fs[FST_FS_MAX + 1], path[FST_PATH_MAX + 1], text[FST_FS_MAX + FST_PATH_MAX + 2];
            rc = cgGetFilespacePath(link, 0, fs, path, nullptr, nullptr);
            if (rc == RC_OK) {
                displayText(fs, path, text, sizeof text);
                if (controller_) {
                    MessageSpec_t ms{};
                    ms.path = text;
                    DcgStatusBar::cgCustomMessage(controller_, STATUS_EXPANDED, &ms);
                }
                if (filter_) rc = filter_->cgDoFilter(link);
            }
        }
        // Set even if the path or the filter failed above, because the entries are already in the
        // tree and a second reading would add them again.
        if (mode & 1) n->flags |= NF_DIRS_READ;
        if (mode & 2) n->flags |= NF_FILES_READ;
        if ((n->flags & NF_DIRS_READ) && (n->flags & NF_FILES_READ)) n->flags |= NF_LOADED;
    }
    loading_ = false;
    // A node whose reading failed keeps its expander, so that it can be tried again.
    if (read && !(style_ & TREE_STYLE_NO_SUBDIR_TEST) && !cgGetChild(link) && !cgGetPet(link))
        n->flags &= (uint8_t)~NF_COLLAPSABLE;
    return rc;
}
