// Selection in the file-system tree: how a change spreads down and up,
// and the walk that hands out the selection unit by unit.
#include "gui/controllers/fstree.h"
#include "gui/controllers/filterengine.h"
#include "gui/controllers/statusbar.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"

// Spreads a selection change through the tree and then walks the tree to hand out what is
// selected, one unit per call. The downward spread stamps a subtree with one state, and the upward
// one recomputes each ancestor from its children and pets. The walk relies on those stored states:
// it skips a SEL_NONE node, may hand out a SEL_FULL one whole, and searches below the rest. It
// keeps no position of its own, so the caller passes back the last link, or null to start at the
// root.
void DcgFileSystemTree::cgPropagateSelectionChangeDown(cgLink_t link, zqSelState_t state)
{
    DcgBaseNode* n = cgGetDataItem(link);
    if (!n || !(n->flags & (NF_VISIBLE | NF_MATCH)) || n->selState == state) return;
    // Only none and full can be pushed onto a subtree; the other states sum up what lies below a
    // node.
    if (state != SEL_NONE && state != SEL_FULL) return;
    n->selState = state;
    if (n->type == NODE_FILE) return;
    for (cgLink_t c = cgGetChild(link); c; c = cgGetSibling(c))
        if (cgIsNodeVisible(c)) cgPropagateSelectionChangeDown(c, state);
    for (cgLink_t p = cgGetPet(link); p; p = cgGetSibling(p))
        if (DcgBaseNode* pn = cgGetDataItem(p); pn && (pn->flags & (NF_VISIBLE | NF_MATCH))) pn->selState = state;
}

void DcgFileSystemTree::cgPropagateSelectionChangeUp(cgLink_t link, zqSelState_t state)
{
    // Starts at link itself, and the state computed for one level is the one assumed for the next.
    for (; link; link = cgGetParent(link)) {
        DcgBaseNode* n = cgGetDataItem(link);
        if (!n) return;
        bool selected = state == SEL_CHILDREN || state == SEL_FULL;
        // A partial node makes every ancestor partial without looking at its siblings.
        bool mixed = state == SEL_PARTIAL;
        for (cgLink_t c = cgGetChild(link); c && !mixed; c = cgGetSibling(c)) {
            zqSelState_t s = cgGetSelectionState(c);
            mixed = selected ? (s == SEL_NONE || s == SEL_PARTIAL) : s != SEL_NONE;
        }
        for (cgLink_t p = cgGetPet(link); p && !mixed; p = cgGetSibling(p)) {
            zqSelState_t s = cgGetSelectionState(p);
            mixed = selected ? s == SEL_NONE : (s == SEL_CHILDREN || s == SEL_FULL);
        }
        // The climb gives an ancestor SEL_CHILDREN, not SEL_FULL, even when everything below is
        // selected. With two SEL_FULL children the walk therefore hands out two units, not the
        // parent.
        n->selState = mixed ? SEL_PARTIAL : selected ? SEL_CHILDREN : SEL_NONE;
        state = n->selState;
    }
}

bool DcgFileSystemTree::wildcarded() { return !filter_ || filter_->cgIsFullyWildcarded(); }

// Whether a SEL_FULL node is handed out as a whole.
bool DcgFileSystemTree::isUnitNode(cgLink_t l, int loadAll)
{
    return cgGetNodeType(l) == NODE_FILE || (wildcarded() && loadAll != 1);
}

int DcgFileSystemTree::cgFindSelectionInPets(cgLink_t* link)
{
    for (cgLink_t p = cgGetPet(*link); p; p = cgGetSibling(p))
        if (cgGetSelectionState(p) == SEL_FULL) {
            *link = p;
            return 1;
        }
    return 0;
}

int DcgFileSystemTree::cgFindSelectionInChildren(cgLink_t* link, int checkPets, int loadAll)
{
    cgLink_t node = *link;
    // Under this condition isUnitNode refuses a full directory, so its contents must be loaded
    // before they can be searched one by one.
    if (!wildcarded() || loadAll == 1) cgLoadNode(node, 1, 0);
    if (checkPets == 1) {
        cgLink_t l = node;
        if (cgFindSelectionInPets(&l)) {
            *link = l;
            return 1;
        }
    }
    for (cgLink_t c = cgGetChild(node); c; c = cgGetSibling(c)) {
        zqSelState_t s = cgGetSelectionState(c);
        if (s == SEL_NONE) continue;
        if (s == SEL_FULL && isUnitNode(c, loadAll)) {
            *link = c;
            return 1;
        }
        cgLink_t l = c;
        if (cgFindSelectionInChildren(&l, 1, loadAll)) {
            *link = l;
            return 1;
        }
    }
    return 0;
}

// The first unit at start or among its following siblings.
int DcgFileSystemTree::searchFrom(cgLink_t* link, cgLink_t start, int loadAll)
{
    for (cgLink_t s = start; s; s = cgGetSibling(s)) {
        zqSelState_t st = cgGetSelectionState(s);
        if (st == SEL_NONE) continue;
        if (st == SEL_FULL && isUnitNode(s, loadAll)) {
            *link = s;
            return 1;
        }
        if (cgGetNodeType(s) == NODE_FILE) continue;
        cgLink_t l = s;
        if (cgFindSelectionInChildren(&l, 1, loadAll)) {
            *link = l;
            return 1;
        }
    }
    return 0;
}

int DcgFileSystemTree::cgGetNextSelection(cgLink_t* link, int loadAll)
{
    cgLink_t from = *link;
    if (!from) return searchFrom(link, cgGetRoot(), loadAll);
    // A unit handed out is not searched below; the walk goes on with its siblings. The link is
    // written only on a hit, so it is unchanged when 0 is returned.
    if (searchFrom(link, cgGetSibling(from), loadAll)) return 1;
    // For a directory with files f1 and f2 and a subdirectory s, the order is f1, f2, s or its
    // contents, then the directory's own siblings. Coming up from a subdirectory, the pets are
    // already done and only the parent's siblings remain.
    for (cgLink_t node = from, parent = cgGetParent(from); parent; node = parent, parent = cgGetParent(parent)) {
        if (cgGetNodeType(node) == NODE_FILE) {
            // Leaving the pets: the parent's subdirectories come next.
            cgLink_t l = parent;
            if (cgFindSelectionInChildren(&l, 0, loadAll)) {
                *link = l;
                return 1;
            }
        }
        if (searchFrom(link, cgGetSibling(parent), loadAll)) return 1;
    }
    return 0;
}

int DcgFileSystemTree::cgIsSelMatching()
{
    if (!controller_) return 1;
    cgLink_t l = nullptr;
    // A null link makes this a search from the root, which stops at the first unit found.
    if (cgGetNextSelection(&l, 0)) return 1;
    msgAlertBoxNLS(MB_WARNING, MSG_TREE_NOTHING_SELECTED);
    DcgStatusBar::cgCustomMessage(controller_, STATUS_READY, nullptr);
    return 0;
}
