// The link store of a tree: insertion at list heads or after a link, and
// relinking a sorted list.
#include "gui/controllers/treelinks.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"

// Builds a tree out of link records taken from one memory pool, which the destructor gives back as
// a whole. The insertions get a record from newLink with its parent and level set, then splice it
// into a child, pet or top-level list. Since the data pointers are only stored, whatever they
// point to stays with the caller. Records are not freed singly, so a link stays valid as long as
// this object.
DcgHierTreeLinks::DcgHierTreeLinks() : pool_(mpCreate(4)) {}

DcgHierTreeLinks::~DcgHierTreeLinks()
{
    if (pool_ != MEMPOOL_INVALID) mpDestroy(pool_);
}

cgLink_t DcgHierTreeLinks::newLink(cgLink_t parent, uint16_t level, void* data)
{
    // Without a pool every insertion ends here and returns null, leaving the tree empty.
    if (pool_ == MEMPOOL_INVALID) return nullptr;
    auto* l = static_cast<S_TreeLink*>(mpAlloc(pool_, sizeof(S_TreeLink)));
    if (!l) return nullptr;
    *l = S_TreeLink{parent, nullptr, nullptr, nullptr, level, data};
    return l;
}

cgLink_t DcgHierTreeLinks::cgInsChild(cgLink_t parent, void* data)
{
    if (!parent) return cgInsSibling(nullptr, data);
    cgLink_t l = newLink(parent, (uint16_t)(parent->level + 1), data);
    if (!l) return nullptr;
    // The old head is saved in the new link before firstChild is overwritten, or the rest of the
    // list would be lost. Inserting A, B, C in turn gives C, B, A.
    l->nextSibling = parent->firstChild;
    parent->firstChild = l;
    return l;
}

cgLink_t DcgHierTreeLinks::cgInsSibling(cgLink_t link, void* data)
{
    // Without a link the record becomes the new head of the top-level list, at level 1.
    if (!link) {
        cgLink_t l = newLink(nullptr, 1, data);
        if (!l) return nullptr;
        l->nextSibling = root_;
        root_ = l;
        return l;
    }
    cgLink_t l = newLink(link->parent, link->level, data);
    if (!l) return nullptr;
    l->nextSibling = link->nextSibling;
    link->nextSibling = l;
    return l;
}

cgLink_t DcgHierTreeLinks::cgInsPet(cgLink_t link, void* data)
{
    if (!link) return nullptr;
    cgLink_t l = newLink(link, (uint16_t)(link->level + 1), data);
    if (!l) return nullptr;
    l->nextSibling = link->firstPet;
    link->firstPet = l;
    return l;
}

void* DcgHierTreeLinks::cgGetDataItem(cgLink_t l) { return l ? l->data : nullptr; }
void DcgHierTreeLinks::cgSetDataItem(cgLink_t l, void* data)
{
    if (l) l->data = data;
}
cgLink_t DcgHierTreeLinks::cgGetRoot() { return root_; }
cgLink_t DcgHierTreeLinks::cgGetChild(cgLink_t l) { return l ? l->firstChild : nullptr; }
cgLink_t DcgHierTreeLinks::cgGetSibling(cgLink_t l) { return l ? l->nextSibling : nullptr; }
cgLink_t DcgHierTreeLinks::cgGetParent(cgLink_t l) { return l ? l->parent : nullptr; }
cgLink_t DcgHierTreeLinks::cgGetPet(cgLink_t l) { return l ? l->firstPet : nullptr; }
uint16_t DcgHierTreeLinks::cgGetNestingLevel(cgLink_t l) { return l ? l->level : 0; }

// The array must hold the complete list, because a link left out can no longer be reached from it.
// For B, C, A the head becomes B, then B points to C, C to A, and A ends the list. Parents and
// levels are not changed.
int DcgHierTreeLinks::cgSortItemsFromList(cgLink_t* array, int count, int asChildren)
{
    if (count < 1 || !array[0]) return RC_OK;
    cgLink_t parent = array[0]->parent;
    if (parent) {
        if (asChildren == 1) parent->firstChild = array[0];
        else parent->firstPet = array[0];
    } else {
        root_ = array[0];   // the top-level list has no parent record
    }
    for (int i = 0; i + 1 < count; i++) array[i]->nextSibling = array[i + 1];
    array[count - 1]->nextSibling = nullptr;
    return RC_OK;
}
