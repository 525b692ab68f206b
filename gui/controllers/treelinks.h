// The shape of a tree: link records with a child list and a pet list,
// drawn from a memory pool of the link store and freed only with it.
#pragma once
#include "gui/controllers/treetypes.h"
#include "runtime/zqtypes.h"

#include <cstdint>

struct S_TreeLink {
    S_TreeLink* parent;
    S_TreeLink* nextSibling;
    S_TreeLink* firstChild;
    S_TreeLink* firstPet;
    uint16_t    level;      // 1 at the top
    void*       data;
};

class DcgHierTreeLinks {
public:
    DcgHierTreeLinks();
    virtual ~DcgHierTreeLinks();
    DcgHierTreeLinks(const DcgHierTreeLinks&) = delete;
    DcgHierTreeLinks& operator=(const DcgHierTreeLinks&) = delete;

    // Each returns the new link, null when the pool cannot grow.
    virtual cgLink_t cgInsChild(cgLink_t parent, void* data);    // at the head of the child list
    virtual cgLink_t cgInsSibling(cgLink_t link, void* data);    // right after link
    virtual cgLink_t cgInsPet(cgLink_t link, void* data);        // at the head of the pet list
    virtual void*    cgGetDataItem(cgLink_t link);
    virtual void     cgSetDataItem(cgLink_t link, void* data);
    virtual cgLink_t cgGetRoot();
    virtual cgLink_t cgGetChild(cgLink_t link);
    virtual cgLink_t cgGetSibling(cgLink_t link);
    virtual cgLink_t cgGetParent(cgLink_t link);
    virtual cgLink_t cgGetPet(cgLink_t link);
    virtual uint16_t cgGetNestingLevel(cgLink_t link);
    // Relinks count links of one list in array order: as the children of
    // the first one's parent when asChildren is 1, else as its pets.
    virtual int      cgSortItemsFromList(cgLink_t* array, int count, int asChildren);

private:
    cgLink_t newLink(cgLink_t parent, uint16_t level, void* data);
    S_TreeLink* root_ = nullptr;
    MemPool     pool_;
};
