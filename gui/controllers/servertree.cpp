// The backup tree's frame: its correlation table, the file spaces of the
// machine, the volumes' names, and which node's data it reads and how.
#include "gui/controllers/servertree.h"
#include "jur/psids.h"
#include "session/session.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <cstring>

// Ties the tree to one node's file spaces through a correlation table that is created with the
// tree and read when the machine node is loaded. Volume nodes keep pointers to table entries, and
// access paths, names and file-space ids are looked up through them later. cgGetNodeEntries checks
// the session and then sends the machine to the table listing, and volumes, directories and files
// to cgGetFileEntries. fromNode and fromOwner ask the session anew on each call.
DcgServerFileSystemTree::DcgServerFileSystemTree(cliFuncState_t op, Sess_o* session)
    : DcgFileSystemTree(op), session_(session), table_(nullptr)
{
    query_.selector = SRV_VERSIONS_ACTIVE;
    if (session_) table_ = new_CorrSTable(session_, fromNode());
}

DcgServerFileSystemTree::~DcgServerFileSystemTree()
{
    cgFreeAllData();   // the volumes point into the table
    if (table_) delete_CorrSTable(table_);
}

// Returns "" in place of null, because callers dereference or compare the result at once.
const char* DcgServerFileSystemTree::fromNode()
{
    const char* n = session_ ? session_->sessGetString(session_, SI_FROM_NODE) : nullptr;
    return n ? n : "";
}

const char* DcgServerFileSystemTree::fromOwner()
{
    const char* o = session_ ? session_->sessGetString(session_, SI_FROM_OWNER) : nullptr;
    return o ? o : "";
}

// An empty from-node or from-owner names the session's own.
bool DcgServerFileSystemTree::otherNodeOrOwner()
{
    const char* node = fromNode();
    const char* owner = fromOwner();
    const char* ownNode = session_->sessGetString(session_, SI_NODE_NAME);
    const char* ownOwner = session_->sessGetString(session_, SI_OWNER);
    // A different node settles it; otherwise the owner decides. A missing own name is compared as
    // "".
    if (*node && strcmp(node, ownNode ? ownNode : "") != 0) return true;
    return *owner && strcmp(owner, ownOwner ? ownOwner : "") != 0;
}

// A root process on a server without the enhanced function still uses per-directory queries,
// unless the data belongs to another node or owner.
bool DcgServerFileSystemTree::walkMode()
{
    if (!session_->sessTestFuncMap(session_, SERVER_FUNC_ENHANCED) && psRealUid() != 0) return true;
    return otherNodeOrOwner();
}

// beginReading treats the 0 as an error, so a volume without a table entry is not queried.
uint32_t DcgServerFileSystemTree::fsIdOf(void* corrEntry)
{
    if (!corrEntry || !table_) return 0;
    return table_->ctGetfsID(table_, static_cast<corrSEntry*>(corrEntry));
}

void DcgServerFileSystemTree::nodeName(const char* name, char* out, size_t size)
{
    // "docs" becomes "/docs" and "/docs" stays; a result longer than size - 1 characters is cut.
    snprintf(out, size, "%s%s", name[0] == '/' ? "" : "/", name);
}

DcgBaseNode* DcgServerFileSystemTree::cgCreateVolNode(corrSEntry* entry, zqSelState_t state)
{
    if (!entry || !table_) return nullptr;
    const char* name = table_->ctGetFilespaceName(table_, entry);
    DcgBaseNode* n = DcgFileSystemTree::cgCreateVolNode(name, state);
    // This pointer is what cgAppendVol and cgVolFilespaceName later use to find the file space.
    if (n) static_cast<DcgVolNode*>(n)->corrEntry = entry;
    return n;
}

int DcgServerFileSystemTree::cgAppendVol(cgLink_t link, char* fileSpace, void** corrEntry)
{
    auto* entry = static_cast<corrSEntry*>(static_cast<DcgVolNode*>(cgGetDataItem(link))->corrEntry);
    // A volume without a table entry is left to the base class, which works from the node alone.
    if (!entry || !table_) return DcgFileSystemTree::cgAppendVol(link, fileSpace, corrEntry);
    const char* access = table_->ctGetFsAccess(table_, entry);
    // The length is checked before the copy, so fileSpace needs room for FST_FS_MAX + 1 bytes. A
    // missing access path gives the same code.
    if (!access || strlen(access) > FST_FS_MAX) return RC_PATH_TOO_LONG;
    strcpy(fileSpace, access);
    if (corrEntry) *corrEntry = entry;
    return RC_OK;
}

const char* DcgServerFileSystemTree::cgVolFilespaceName(cgLink_t volume)
{
    auto* entry = static_cast<corrSEntry*>(static_cast<DcgVolNode*>(cgGetDataItem(volume))->corrEntry);
    return entry && table_ ? table_->ctGetFilespaceName(table_, entry) : nullptr;
}

int DcgServerFileSystemTree::cgGetNodeEntries(cgLink_t link, int mode)
{
    if (!session_) return RC_INTERNAL_ERROR;
    int rc = CheckSession(session_, 0);
    if (rc != RC_OK) return rc;
    switch (cgGetNodeType(link)) {
    case NODE_VOLUME:
    case NODE_DIRECTORY:
    case NODE_FILE: return cgGetFileEntries(link, mode);
    case NODE_MACHINE: return cgGetFilespaceEntries(link);
    // Other node types have nothing to read, which counts as success.
    default: return RC_OK;
    }
}

int DcgServerFileSystemTree::cgGetFilespaceEntries(cgLink_t machine)
{
    const char* name = cgGetNodeName(machine);
    // New volumes take over the machine's state, so expanding a fully selected machine gives fully
    // selected volumes.
    zqSelState_t state = cgGetSelectionState(machine);
    callback(name, 0);
    if (!table_) return RC_NO_MEMORY;
    // A table that could not be read leaves the machine unread, to be tried again.
    int rc = table_->ctGetTable(table_);
    if (rc != RC_OK) return rc;
    int count = 0;
    for (corrSEntry* e = table_->ctGetNextItem(table_, nullptr); e; e = table_->ctGetNextItem(table_, e)) {
        DcgBaseNode* vol = cgCreateVolNode(e, state);
        if (!vol) return RC_NO_MEMORY;
        if (!cgInsChild(machine, vol)) {
            // The tree did not take the node, so it is still owned here.
            delete vol;
            return RC_NO_MEMORY;
        }
        // Volumes inserted before the abort stay in the tree.
        if (callback(name, ++count) == RC_USER_ABORT) return RC_USER_ABORT;
    }
    return RC_OK;
}

// Turns a fully selected machine into a selection of its volumes. The load must come first,
// because volumes copy the machine's state as they are created; if it fails, the machine keeps
// SEL_FULL.
int DcgServerFileSystemTree::cgPrepareNodesForOperation()
{
    cgLink_t root = cgGetRoot();
    if (!root || cgGetNodeType(root) != NODE_MACHINE || cgGetSelectionState(root) != SEL_FULL) return RC_OK;
    int rc = cgLoadNode(root, 0, 0);
    if (rc == RC_OK) cgSetSelectionState(root, SEL_CHILDREN, 0);
    return rc;
}
