// The archive tree's frame: which reading each node type gets, the
// description nodes of the machine and the file spaces of a description.
#include "gui/controllers/rtrvtree.h"
#include "engine/highlev.h"
#include "jur/psids.h"
#include "runtime/mempool.h"
#include "session/session.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <cstring>
#include <new>

// Loads the archive tree level by level: cgGetNodeEntries checks the session and picks a reading
// by node type. With descView_, set here from the server's function map, descriptions hang below
// the machine and file spaces below descriptions; without it the file spaces come first and each
// is built whole, its descriptions beneath it. Before a run, cgPrepareNodesForOperation moves a
// full selection down from nodes that span file spaces. The query attributes start unrestricted,
// with open date ranges and the description "*".
DcgServerRtrvFileSystemTree::DcgServerRtrvFileSystemTree(cliFuncState_t op, Sess_o* session)
    : DcgServerFileSystemTree(op, session)
{
    dateSetMinusInfinite(&rtrvQuery_.insFrom);
    dateSetPlusInfinite(&rtrvQuery_.insTo);
    dateSetMinusInfinite(&rtrvQuery_.expFrom);
    dateSetPlusInfinite(&rtrvQuery_.expTo);
    strcpy(rtrvQuery_.description, "*");
    descView_ = session_ && session_->sessTestFuncMap(session_, SERVER_FUNC_ENHANCED);
}

int DcgServerRtrvFileSystemTree::UseV2Query()
{
    return walkMode() ? 1 : 0;
}

DcgBaseNode* DcgServerRtrvFileSystemTree::cgCreateDescriptionNode(const char* description, zqSelState_t state,
                                                                  uint8_t flag, const nfDate* date)
{
    auto* n = new (std::nothrow) DcgDescNode();
    if (!n) return nullptr;
    // The caller gets either a ready node or null, never a half-made one, and owns the node until
    // it is inserted into the tree.
    if (!initNode(n, NODE_DESCRIPTION, description, state, NF_COLLAPSABLE | NF_VISIBLE)) {
        delete n;
        return nullptr;
    }
    n->descFlag = flag;
    if (date) n->date = *date;
    else memset(&n->date, 0, sizeof n->date);
    return n;
}

int DcgServerRtrvFileSystemTree::cgGetDescription(cgLink_t link, char* buffer, uint8_t* flag)
{
    // The search starts at link itself and goes up. A file somewhere below the description "Q1"
    // yields "Q1"; a volume in the file space view has no description above it and keeps "*". In
    // that case flag is not written, so callers set it beforehand.
    if (buffer) strcpy(buffer, "*");
    for (cgLink_t l = link; l; l = cgGetParent(l)) {
        if (cgGetNodeType(l) != NODE_DESCRIPTION) continue;
        auto* d = static_cast<DcgDescNode*>(cgGetDataItem(l));
        // A name longer than the buffer is cut to 255 characters and the terminator.
        if (buffer) snprintf(buffer, RTRV_DESC_LEN, "%s", d->name);
        if (flag) *flag = d->descFlag;
        break;
    }
    return RC_OK;
}

int DcgServerRtrvFileSystemTree::cgGetNodeEntries(cgLink_t link, int mode)
{
    if (!session_) return RC_INTERNAL_ERROR;
    int rc = CheckSession(session_, 0);
    if (rc != RC_OK) return rc;
    int type = cgGetNodeType(link);
    if (descView_) {
        switch (type) {
        case NODE_MACHINE: return cgGetDescriptionEntries(link);
        case NODE_DESCRIPTION: return cgGetDescrFilespaceEntries(link);
        case NODE_VOLUME: {
            // The file space is read directory by directory only if its description has a non-zero
            // flag and UseV2Query is not 1. Flag 0 leads to the whole reading in either mode, and
            // so does a missing description, since flag then keeps its 0.
            uint8_t flag = 0;
            cgGetDescription(link, nullptr, &flag);
            if (flag != 0 && UseV2Query() != 1) return cgGetFileEntries(link, mode);
            return cgBuildV2DescrTree(link, 1);
        }
        case NODE_DIRECTORY:
        case NODE_FILE: return cgGetFileEntries(link, mode);
        default: return RC_OK;
        }
    }
    switch (type) {
    case NODE_MACHINE: return cgGetFilespaceEntries(link);
    case NODE_VOLUME: return cgBuildV2DescrTree(link, 0);
    default: return RC_OK;   // the volume's whole tree was built at once
    }
}

namespace {

// A pool and a list of one reading, freed together.
struct Reading {
    // Members are initialized in the order they are declared, so pool is set before list tests it.
    // A null list thus stands for either failure, and checking the list is enough.
    MemPool       pool = mpCreate(4);
    LinkedList_t* list = pool == MEMPOOL_INVALID ? nullptr : new_LinkedList(nullptr);
    ~Reading()
    {
        if (list) delete_LinkedList(list);
        if (pool != MEMPOOL_INVALID) mpDestroy(pool);
    }
};

int descriptionCmp(void* a, void* b, void*)
{
    // The sort hands over list items, not records; the record is behind data.
    auto* x = static_cast<hlDescRecord*>(static_cast<ListItem_t*>(a)->data);
    auto* y = static_cast<hlDescRecord*>(static_cast<ListItem_t*>(b)->data);
    return strcmp(x->description, y->description);
}

} // namespace

int DcgServerRtrvFileSystemTree::cgGetDescriptionEntries(cgLink_t machine)
{
    Reading r;
    if (!r.list) return RC_NO_MEMORY;
    // Whatever records arrived become nodes even if the query ended with an error; its code is
    // returned after the loop.
    int rc = hlQryArchDescr(session_, r.list, r.pool, fromNode(), fromOwner(), "*", 1);
    if (!llIsEmpty(r.list)) llSortList(r.list, descriptionCmp, nullptr);
    zqSelState_t state = cgGetSelectionState(machine);
    for (ListItem_t* i = llGetNextItem(r.list, nullptr); i; i = llGetNextItem(r.list, i)) {
        auto* d = static_cast<hlDescRecord*>(llGetData(r.list, i));
        DcgBaseNode* n = cgCreateDescriptionNode(d->description, state, d->byte, &d->date);
        if (!n) return RC_NO_MEMORY;
        if (!cgInsChild(machine, n)) {
            delete n;
            return RC_NO_MEMORY;
        }
    }
    return rc;
}

int DcgServerRtrvFileSystemTree::cgGetDescrFilespaceEntries(cgLink_t description)
{
    char desc[RTRV_DESC_LEN];
    cgGetDescription(description, desc, nullptr);
    if (!table_) return RC_NO_MEMORY;
    // The table is fetched only while it is empty; later descriptions use the entries already
    // there.
    if (table_->ctGetNumEntries(table_) == 0) {
        int rc = table_->ctGetTable(table_);
        if (rc != RC_OK) return rc;
    }
    // The description answers name no file space: each file space of the
    // table is asked whether it holds archives of the description.
    zqSelState_t state = cgGetSelectionState(description);
    for (corrSEntry* e = table_->ctGetNextItem(table_, nullptr); e; e = table_->ctGetNextItem(table_, e)) {
        bool holds = false;
        int rc = holdsDescription(table_->ctGetfsID(table_, e), desc, &holds);
        if (rc != RC_OK) return rc;
        if (!holds) continue;
        DcgBaseNode* vol = cgCreateVolNode(e, state);
        if (!vol) return RC_NO_MEMORY;
        if (!cgInsChild(description, vol)) {
            delete vol;
            return RC_NO_MEMORY;
        }
    }
    return RC_OK;
}

int DcgServerRtrvFileSystemTree::cgPrepareNodesForOperation()
{
    cgLink_t root = cgGetRoot();
    if (!root || cgGetNodeType(root) != NODE_MACHINE) return RC_OK;
    if (cgGetSelectionState(root) == SEL_FULL) {
        // New descriptions copy the machine's state as they are loaded, so loading has to come
        // while it is still SEL_FULL. Reduced to SEL_CHILDREN first, the machine would pass that
        // state on instead of a full selection.
        int rc = cgLoadNode(root, 0, 0);
        if (rc != RC_OK) return rc;
        cgSetSelectionState(root, SEL_CHILDREN, 0);
    }
    // In the file space view the machine's children are file spaces already. In the description
    // view one more step is needed: with A and B below a fully selected machine, the block above
    // leaves A and B full, and the loop moves each selection on to their file spaces.
    if (!descView_) return RC_OK;
    for (cgLink_t d = cgGetChild(root); d; d = cgGetSibling(d)) {
        if (cgGetNodeType(d) != NODE_DESCRIPTION || cgGetSelectionState(d) != SEL_FULL) continue;
        int rc = cgLoadNode(d, 0, 0);
        if (rc != RC_OK) return rc;
        cgSetSelectionState(d, SEL_CHILDREN, 0);
    }
    return RC_OK;
}
