// The sorter of the file lists: nodes or link handles collected in a
// growing array, sorted by a quicksort over a virtual comparison, and
// handed back in order; the node comparisons by every key.
#pragma once
#include "gui/controllers/treetypes.h"

#include <cstdint>

class DcgBaseTree;

enum DSortNodeSortingItem : int {
    SORT_NAME = 0, SORT_SIZE, SORT_CHANGE_TIME, SORT_MOD_TIME, SORT_ACCESS_TIME,
    SORT_OWNER, SORT_GROUP, SORT_INSERT_DATE, SORT_PATH,
};

struct SortBaseMode {
    int32_t              descending;   // 0 ascending, 1 descending
    DSortNodeSortingItem key;
};

class SortBaseClass {
public:
    explicit SortBaseClass(int capacity);
    virtual ~SortBaseClass();
    SortBaseClass(const SortBaseClass&) = delete;
    SortBaseClass& operator=(const SortBaseClass&) = delete;

    virtual void    Sort(DcgBaseTree* tree, SortBaseMode* mode, cgLink_t first, int recursive);
    virtual int16_t CompareElements(DcgBaseNode* a, DcgBaseNode* b);
    virtual int16_t CompareElements(cgLink_t a, cgLink_t b, DcgBaseTree* tree);

    void  cgAddNode(void* item);
    void  cgSortCustomList(DcgBaseTree* tree, SortBaseMode* mode);
    void* cgGetNextNode();
    void  clearList() { count_ = 0, read_ = 0; }
    void  getAllSiblings(DcgBaseTree* tree, cgLink_t first);
    void  putAllSiblings(DcgBaseTree* tree, cgLink_t link);

    void setItemCompare(int on) { itemCompare_ = on; }
    int  count() const { return count_; }
    int  capacity() const { return capacity_; }

protected:
    int16_t compare(void* a, void* b);
    void    quickSort(int lo, int hi);

    int           itemCompare_ = 0;   // 0 node records, else link handles
    int           count_ = 0;
    int           capacity_;
    int           read_ = 0;
    void**        items_;
    SortBaseMode* mode_ = nullptr;
    DcgBaseTree*  tree_ = nullptr;
};

class DSortNodeClass : public SortBaseClass {
public:
    DSortNodeClass() : SortBaseClass(1000) {}
    int16_t CompareElements(DcgBaseNode* a, DcgBaseNode* b) override;
    int16_t CompareElements(cgLink_t a, cgLink_t b, DcgBaseTree* tree) override;
};
