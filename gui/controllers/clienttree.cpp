// The local tree's readers: the groups of the machine, the file spaces of
// a group, and a directory's subdirectories and files in the order the
// file layer gives them.
#include "gui/controllers/clienttree.h"
#include "gui/controllers/statusbar.h"
#include "gui/controllers/winseam.h"
#include "fileaccess/dirscan.h"
#include "messages/msgnames.h"
#include "runtime/mempool.h"
#include "runtime/msgform.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"

#include <cstdio>
#include <cstring>
#include <new>

// Fills the local tree one level at a time. cgGetNodeEntries chooses by node type: the machine
// gets three groups, a group gets the file spaces of its kind from the correlation table, and
// volumes and directories get their contents from disk. New nodes inherit the selection state of
// their parent, and a progress callback can abort the reading. Volume nodes keep pointers to table
// entries, which later supply file-space names, so the table must outlive their use.
DcgClientFileSystemTree::DcgClientFileSystemTree(cliFuncState_t op) : DcgFileSystemTree(op), table_(new_CorrCTable())
{
}

DcgClientFileSystemTree::~DcgClientFileSystemTree() { delete_CorrCTable(table_); }

static int kindOf(int groupType)
{
    return groupType == NODE_REMOVABLE_GROUP ? CT_KIND_REMOVABLE
         : groupType == NODE_NETWORK_GROUP   ? CT_KIND_REMOTE
                                             : CT_KIND_LOCAL;
}

DcgBaseNode* DcgClientFileSystemTree::cgCreateVolNode(corrCEntry* entry, zqSelState_t state)
{
    // A null result covers missing entries and names as well as a failed creation;
    // cgGetFilespaceEntries skips such entries and goes on.
    if (!entry || !entry->fsName) return nullptr;
    DcgBaseNode* n = DcgFileSystemTree::cgCreateVolNode(entry->fsName, state);
    if (n) static_cast<DcgVolNode*>(n)->corrEntry = entry;
    return n;
}

int DcgClientFileSystemTree::cgAppendVol(cgLink_t link, char* fileSpace, void** corrEntry)
{
    auto* entry = static_cast<corrCEntry*>(static_cast<DcgVolNode*>(cgGetDataItem(link))->corrEntry);
    if (!entry) return DcgFileSystemTree::cgAppendVol(link, fileSpace, corrEntry);
    // The caller's buffer must hold FST_FS_MAX characters plus the terminator, as cgGetFileEntries
    // provides; a name of exactly FST_FS_MAX still fits.
    if (strlen(entry->fsName) > FST_FS_MAX) return RC_PATH_TOO_LONG;
    strcpy(fileSpace, entry->fsName);
    if (corrEntry) *corrEntry = entry;
    return RC_OK;
}

const char* DcgClientFileSystemTree::cgVolFilespaceName(cgLink_t volume)
{
    auto* entry = static_cast<corrCEntry*>(static_cast<DcgVolNode*>(cgGetDataItem(volume))->corrEntry);
    return entry ? entry->fsName : nullptr;
}

int DcgClientFileSystemTree::cgGetNodeEntries(cgLink_t link, int mode)
{
    DcgBaseNode* n = cgGetDataItem(link);
    switch (n->type) {
    case NODE_MACHINE: {
        static const struct { int msg; DcgBaseNode* (DcgFileSystemTree::*make)(const char*, zqSelState_t); } groups[] = {
            {MSG_GROUP_LOCAL, &DcgFileSystemTree::cgCreateLocalNode},
            {MSG_GROUP_REMOVABLE, &DcgFileSystemTree::cgCreateRemovableNode},
            {MSG_GROUP_NETWORK, &DcgFileSystemTree::cgCreateNetworkNode},
        };
        for (const auto& g : groups) {
            char name[NL_MSGBUF_LEN];
            nlMessage(g.msg, name);
            DcgBaseNode* group = (this->*g.make)(name, n->selState);
            if (!group) return RC_NO_MEMORY;
            if (!cgInsChild(link, group)) {
                delete group;
                return RC_NO_MEMORY;
            }
        }
        return RC_OK;
    }
    case NODE_LOCAL_GROUP:
    case NODE_REMOVABLE_GROUP:
    case NODE_NETWORK_GROUP: return cgGetFilespaceEntries(link);
    case NODE_VOLUME: {
        auto* entry = static_cast<corrCEntry*>(static_cast<DcgVolNode*>(n)->corrEntry);
        if (entry) {
            char noName[NL_MSGBUF_LEN];
            nlMessage(MSG_NO_NAME, noName);
            // Both warnings return RC_OK with no children added: the user is told, and the volume
            // does not count as an error for the caller.
            if (entry->namingFlag1 == 0 && strcmp(n->name, noName) == 0) {
                msgAlertBoxNLS(MB_WARNING, MSG_TREE_FS_NO_FILESYSTEM);
                return RC_OK;
            }
            if (entry->duplicate == 1) {
                msgAlertBoxNLS(MB_WARNING, MSG_TREE_FS_DUPLICATE);
                return RC_OK;
            }
        }
        return cgGetFileEntries(link, mode);
    }
    case NODE_DIRECTORY:
    case NODE_FILE: return cgGetFileEntries(link, mode);
    default: return RC_OK;
    }
}

int DcgClientFileSystemTree::cgGetFilespaceEntries(cgLink_t group)
{
    int kind = kindOf(cgGetNodeType(group));
    const char* name = cgGetNodeName(group);
    zqSelState_t state = cgGetSelectionState(group);
    callback(name, 0);
    if (!table_) return RC_NO_MEMORY;
    table_->ctGetTable(table_, kind);
    int count = 0;
    for (corrCEntry* e = table_->ctGetNextItem(table_, nullptr, kind); e; e = table_->ctGetNextItem(table_, e, kind)) {
        DcgBaseNode* vol = cgCreateVolNode(e, state);
        if (!vol) continue;
        if (!cgInsChild(group, vol)) {
            delete vol;
            continue;
        }
        // The count is raised before each report, so the first volume reports 1. An abort keeps
        // the volumes inserted so far.
        if (callback(name, ++count) == RC_USER_ABORT) return RC_USER_ABORT;
    }
    return RC_OK;
}

// Chunks of the reading's pools: a pool hands out each piece from the
// tightest chunk that holds it, a search over its chunks, so that large
// directories want few large chunks.
constexpr int kReadChunkKB = 64;

int DcgClientFileSystemTree::cgGetFileEntries(cgLink_t link, int mode)
{
    MemPool dirPool = MEMPOOL_INVALID, filePool = MEMPOOL_INVALID;
    // The value 1 in mode asks for directories and 2 for files, each with its own pool: mode 1
    // makes only dirPool, mode 3 both. An unrequested list stays null, so its loop below does
    // nothing.
    if ((mode & 1) && (dirPool = mpCreate(kReadChunkKB)) == MEMPOOL_INVALID) return RC_NO_MEMORY;
    if ((mode & 2) && (filePool = mpCreate(kReadChunkKB)) == MEMPOOL_INVALID) {
        if (dirPool != MEMPOOL_INVALID) mpDestroy(dirPool);
        return RC_NO_MEMORY;
    }
    // From here on the exits go through done, so both pools are released. It must run after the
    // loops, which still read the entries obtained with those pools.
    auto done = [&](int rc) {
        if (dirPool != MEMPOOL_INVALID) mpDestroy(dirPool);
        if (filePool != MEMPOOL_INVALID) mpDestroy(filePool);
        return rc;
    };

    char fs[FST_FS_MAX + 1], path[FST_PATH_MAX + 1], text[FST_FS_MAX + FST_PATH_MAX + 2];
    void* entry = nullptr;
    int rc = cgGetFilespacePath(link, 0, fs, path, nullptr, &entry);
    if (rc != RC_OK) return done(rc);
    displayText(fs, path, text, sizeof text);
    callback(text, 0);

    fileSpec_t* spec = fmNewFileSpec(fs, path, "");
    if (!spec) return done(RC_NO_MEMORY);
    fmSetCorrEntry(spec, entry);
    fmSetMountEntry(spec, cgGetMountListP());
    if (controller_) {
        MessageSpec_t ms{};
        ms.path = text;
        DcgStatusBar::cgCustomMessage(controller_, STATUS_DISPLAY, &ms);
    }

    fioDirEntry* dirs = nullptr;
    fioDirEntry* files = nullptr;
    rc = fioGetDirEntries2(binder_, dirPool, filePool, spec, (mode & 1) ? &dirs : nullptr,
                           (mode & 2) ? &files : nullptr, cgGetOperationType(),
                           DS_LIST_DIR | DS_SORT_FILES | DS_SORT_DIRS, nullptr);
    if (rc != RC_OK) {
        fmDeleteFileSpec(spec);
        return done(rc);
    }

    zqSelState_t state = cgGetSelectionState(link);
    int count = 0;
    cgLink_t prev = nullptr;
    for (fioDirEntry* d = dirs; d; d = d->next) {
        int expander = 1;
        // The test decides whether the directory gets an expander; with TREE_STYLE_NO_SUBDIR_TEST
        // one is assumed, which spares a query per directory.
        if (!(style_ & TREE_STYLE_NO_SUBDIR_TEST)) {
            char sub[FST_PATH_MAX + DS_NAME_MAX + 2];
            snprintf(sub, sizeof sub, "%s%s", path, d->name);
            // The spec is reused for each subdirectory, so after the first test it no longer names
            // the directory being read. That is why the listing has to come first.
            fmSetPathName(spec, sub);
            expander = fioDoSubdirsExist(spec, (style_ & TREE_STYLE_SUBDIR_FLAG) ? 1 : 0);
        }
        DcgBaseNode* n = cgCreateDirNode(d->name, &d->attr, nullptr, expander, state);
        if (!n) continue;
        // The first directory hangs under link and later ones follow the last inserted node, which
        // keeps the reader's order; a node that failed to insert does not become prev.
        cgLink_t l = prev ? cgInsSibling(prev, n) : cgInsChild(link, n);
        if (!l) {
            delete n;
            continue;
        }
        prev = l;
        if (callback(text, ++count) == RC_USER_ABORT) {
            fmDeleteFileSpec(spec);
            return done(RC_USER_ABORT);
        }
    }
    fmDeleteFileSpec(spec);

    prev = nullptr;
    for (fioDirEntry* f = files; f; f = f->next) {
        DcgBaseNode* n = cgCreateFileNode(f->name, &f->attr, nullptr, state);
        if (!n) continue;
        // Files go in as pets, apart from the child chain, so recursive walks over children do not
        // meet them.
        cgLink_t l = prev ? cgInsSibling(prev, n) : cgInsPet(link, n);
        if (!l) {
            delete n;
            continue;
        }
        prev = l;
        // The count continues from the directories: after 3 of them the first file reports 4.
        if (callback(text, ++count) == RC_USER_ABORT) return done(RC_USER_ABORT);
    }
    return done(RC_OK);
}

int DcgClientFileSystemTree::cgPrepareNodesForOperation()
{
    cgLink_t root = cgGetRoot();
    if (cgGetNodeType(root) != NODE_MACHINE) return RC_OK;
    // A full selection of the machine is narrowed to the groups, and then to the volumes. Loading
    // must precede the change to SEL_CHILDREN, because new groups copy the machine's state:
    // SEL_FULL passes down to them, and the loop below does the same for their volumes.
    if (cgGetSelectionState(root) == SEL_FULL) {
        int rc = cgLoadNode(root, 0, 0);
        if (rc != RC_OK) return rc;
        cgSetSelectionState(root, SEL_CHILDREN, 0);
    }
    for (cgLink_t g = cgGetChild(root); g; g = cgGetSibling(g)) {
        if (cgGetSelectionState(g) != SEL_FULL) continue;
        int rc = cgLoadNode(g, 0, 0);
        if (rc != RC_OK) return rc;
        // Propagate is 0 so that the volumes keep the state they were given.
        cgSetSelectionState(g, SEL_CHILDREN, 0);
    }
    return RC_OK;
}
