// The base tree's operations: forwarding to the link store, node flags,
// selection storage, recursive loading and expansion, and freeing.
#include "gui/controllers/basetree.h"
#include "gui/controllers/drawengine.h"
#include "runtime/retcodes.h"

#include <cassert>

// Keeps node records on the links of a hierarchy and answers questions about them. Structure calls
// go to links_, while name, type, selection and flags are read from the record a link carries, and
// a link without one yields neutral values such as 0, null or SEL_NONE. Recursive loading and
// expansion build on these virtual calls, so a derived tree changes their behaviour by replacing
// cgLoadNode. The tree owns its records, links and drawing engines, and frees the records first.
DcgBaseTree::DcgBaseTree(cliFuncState_t op) : links_(new DcgHierTreeLinks), op_(op) {}

DcgBaseTree::~DcgBaseTree()
{
    // The records are reached through links_, so they must go before it. In a destructor this
    // virtual call runs the base version, as the derived part is already gone.
    cgFreeAllData();
    delete links_;
    for (auto*& e : engines_) {
        delete e;
        e = nullptr;
    }
}

DListDrawingEngineBase* DcgBaseTree::cgGetDrawingEngine(DcgBaseNode* node)
{
    return node ? cgGetDrawingEngineForType(node->type) : nullptr;
}

DListDrawingEngineBase* DcgBaseTree::cgGetDrawingEngineForType(int type)
{
    return (type >= 0 && type < MAX_DRAWING_ENGINES) ? engines_[type] : nullptr;
}

DcgFilterEngine* DcgBaseTree::cgGetFilterEngine() { return filter_; }

void DcgBaseTree::cgAddDrawingEngine(int type, DListDrawingEngineBase* engine)
{
    assert(type >= 0 && type < MAX_DRAWING_ENGINES && "nodeType < MAX_DRAWING_ENGINES");
    if (type < 0 || type >= MAX_DRAWING_ENGINES) return;
    // The tree owns the engine, so a replaced one is deleted; registering the same pointer again
    // must not delete it.
    if (engines_[type] != engine) delete engines_[type];
    engines_[type] = engine;
}

cgLink_t DcgBaseTree::cgInsChild(cgLink_t l, DcgBaseNode* n) { return links_->cgInsChild(l, n); }
cgLink_t DcgBaseTree::cgInsSibling(cgLink_t l, DcgBaseNode* n) { return links_->cgInsSibling(l, n); }
cgLink_t DcgBaseTree::cgInsPet(cgLink_t l, DcgBaseNode* n) { return links_->cgInsPet(l, n); }
DcgBaseNode* DcgBaseTree::cgGetDataItem(cgLink_t l)
{
    return static_cast<DcgBaseNode*>(links_->cgGetDataItem(l));
}
void DcgBaseTree::cgSetDataItem(cgLink_t l, DcgBaseNode* n) { links_->cgSetDataItem(l, n); }
cgLink_t DcgBaseTree::cgGetRoot() { return links_->cgGetRoot(); }
cgLink_t DcgBaseTree::cgGetChild(cgLink_t l) { return links_->cgGetChild(l); }
cgLink_t DcgBaseTree::cgGetSibling(cgLink_t l) { return links_->cgGetSibling(l); }
cgLink_t DcgBaseTree::cgGetParent(cgLink_t l) { return links_->cgGetParent(l); }
cgLink_t DcgBaseTree::cgGetPet(cgLink_t l) { return links_->cgGetPet(l); }
uint16_t DcgBaseTree::cgGetNestingLevel(cgLink_t l) { return links_->cgGetNestingLevel(l); }

int DcgBaseTree::cgGetNodeType(cgLink_t l)
{
    DcgBaseNode* n = cgGetDataItem(l);
    return n ? n->type : 0;
}

const char* DcgBaseTree::cgGetNodeName(cgLink_t l)
{
    DcgBaseNode* n = cgGetDataItem(l);
    return n ? n->name : nullptr;
}

int DcgBaseTree::cgGetNodeRelevantPath(cgLink_t, char* buffer)
{
    if (buffer) buffer[0] = '\0';
    return RC_OK;
}

void DcgBaseTree::cgSetSelectionState(cgLink_t l, zqSelState_t state, int propagate)
{
    // Only the value 1 propagates. Neither propagation method sets anything here, so a derived
    // tree must replace both before a caller passes 1; any other value changes just this node's
    // record.
    if (propagate == 1) {
        cgPropagateSelectionChangeDown(l, state);
        cgPropagateSelectionChangeUp(cgGetParent(l), state);
        return;
    }
    if (DcgBaseNode* n = cgGetDataItem(l)) n->selState = state;
}

zqSelState_t DcgBaseTree::cgGetSelectionState(cgLink_t l)
{
    DcgBaseNode* n = cgGetDataItem(l);
    return n ? n->selState : SEL_NONE;
}

bool DcgBaseTree::flag(cgLink_t l, uint8_t bit)
{
    DcgBaseNode* n = cgGetDataItem(l);
    return n && (n->flags & bit);
}

void DcgBaseTree::setFlag(cgLink_t l, uint8_t bit, bool on)
{
    DcgBaseNode* n = cgGetDataItem(l);
    if (!n) return;
    n->flags = on ? (uint8_t)(n->flags | bit) : (uint8_t)(n->flags & ~bit);
}

bool DcgBaseTree::cgIsExpanded(cgLink_t l) { return flag(l, NF_EXPANDED); }
bool DcgBaseTree::cgIsCollapsable(cgLink_t l) { return flag(l, NF_COLLAPSABLE); }
bool DcgBaseTree::cgIsNodeLoaded(cgLink_t l) { return flag(l, NF_LOADED); }
bool DcgBaseTree::cgIsNodeVisible(cgLink_t l) { return flag(l, NF_VISIBLE); }
void DcgBaseTree::cgSetVisibility(cgLink_t l, bool on) { setFlag(l, NF_VISIBLE, on); }
bool DcgBaseTree::cgIsMatch(cgLink_t l) { return flag(l, NF_MATCH); }
void DcgBaseTree::cgSetMatch(cgLink_t l, bool on) { setFlag(l, NF_MATCH, on); }
bool DcgBaseTree::cgWasExpandedPreviously(cgLink_t l) { return flag(l, NF_WAS_EXPANDED); }
void DcgBaseTree::cgSetCollapsable(cgLink_t l, bool on) { setFlag(l, NF_COLLAPSABLE, on); }

void DcgBaseTree::cgSetExpand(cgLink_t l, bool on)
{
    setFlag(l, NF_EXPANDED, on);
    // Collapsing later leaves this mark set, which lets cgWasExpandedPreviously tell a closed node
    // from one not yet opened.
    if (on) setFlag(l, NF_WAS_EXPANDED, true);
}

int DcgBaseTree::cgLoadNode(cgLink_t, int, int)
{
    assert(!"bFalse");
    return RC_SYSTEM_ERROR;
}

int DcgBaseTree::cgLoadNodesRecursiv(cgLink_t l, int showPath)
{
    if (!l) return RC_OK;
    if (!cgIsNodeLoaded(l)) {
        int rc = cgLoadNode(l, showPath, 0);
        if (rc != RC_OK) return rc;
    }
    // Children are fetched only after the load above, since an unloaded node may have none linked
    // yet. The first error ends the whole descent, leaving the nodes loaded so far in place.
    for (cgLink_t c = cgGetChild(l); c; c = cgGetSibling(c)) {
        int rc = cgLoadNodesRecursiv(c, showPath);
        if (rc != RC_OK) return rc;
    }
    return RC_OK;
}

int DcgBaseTree::cgSetExpandRecursiv(cgLink_t l)
{
    if (!l) return RC_OK;
    // Expansion goes down through all levels and loads unread nodes on the way, so starting at the
    // root can read the entire tree.
    if (!cgIsNodeLoaded(l)) {
        int rc = cgLoadNode(l, 1, 0);
        if (rc != RC_OK) return rc;
    }
    if (!cgIsExpanded(l)) cgSetExpand(l, true);
    for (cgLink_t c = cgGetChild(l); c; c = cgGetSibling(c)) {
        int rc = cgSetExpandRecursiv(c);
        if (rc != RC_OK) return rc;
    }
    return RC_OK;
}

int DcgBaseTree::cgSetCollapseRecursiv(cgLink_t l)
{
    // An unloaded node is left alone, so closing a branch reads nothing.
    if (!l || !cgIsNodeLoaded(l)) return RC_OK;
    if (cgIsExpanded(l)) cgSetExpand(l, false);
    for (cgLink_t c = cgGetChild(l); c; c = cgGetSibling(c)) {
        int rc = cgSetCollapseRecursiv(c);
        if (rc != RC_OK) return rc;
    }
    return RC_OK;
}

int DcgBaseTree::cgSortItemsFromList(cgLink_t* array, int count, int asChildren)
{
    return links_->cgSortItemsFromList(array, count, asChildren);
}

int DcgBaseTree::cgObtainMutex()
{
    // This is a plain flag, not a thread lock: a second caller gets 0 at once and must not go on
    // to release it, since release clears the flag whoever holds it.
    if (busy_) return 0;
    busy_ = true;
    return 1;
}
void DcgBaseTree::cgReleaseMutex() { busy_ = false; }
bool DcgBaseTree::cgIsMutexLocked() { return busy_; }

void DcgBaseTree::cgPropagateSelectionChangeDown(cgLink_t, zqSelState_t) { assert(!"bFalse"); }
void DcgBaseTree::cgPropagateSelectionChangeUp(cgLink_t, zqSelState_t) { assert(!"bFalse"); }

void DcgBaseTree::cgFreeAllData()
{
    for (cgLink_t l = cgGetRoot(); l; l = cgGetSibling(l)) cgFreeAllDataInSubtree(l);
}

void DcgBaseTree::cgFreeAllDataInSubtree(cgLink_t l)
{
    // Pets are freed without descending, unlike the children below.
    for (cgLink_t p = cgGetPet(l); p; p = cgGetSibling(p)) {
        delete cgGetDataItem(p);
        // Clearing the link's pointer keeps later lookups from reaching the freed record and makes
        // a second pass delete null, which does nothing.
        cgSetDataItem(p, nullptr);
    }
    for (cgLink_t c = cgGetChild(l); c; c = cgGetSibling(c)) cgFreeAllDataInSubtree(c);
    delete cgGetDataItem(l);
    cgSetDataItem(l, nullptr);
}
