// The sorter's array, its quicksort and the relinking of sorted siblings.
#include "gui/controllers/sortnode.h"
#include "gui/controllers/basetree.h"

#include <cstring>
#include <new>
#include <utility>

// Collects pointers in a growing array, sorts them with a quicksort, and either hands them back
// one at a time or relinks a tree's siblings in the new order. The entries are node records or
// link handles, and itemCompare_ must match what was added, since the array holds plain void
// pointers. Successive sorts share the array, so one list has to be finished before the next is
// collected.
SortBaseClass::SortBaseClass(int capacity) : capacity_(capacity < 2 ? 2 : capacity)
{
    items_ = new (std::nothrow) void*[capacity_];
    if (!items_) capacity_ = 0;
}

SortBaseClass::~SortBaseClass() { delete[] items_; }

void SortBaseClass::cgAddNode(void* item)
{
    // Growth sets in one entry early: with capacity 2, the second item already triples it to 6.
    if (count_ + 1 >= capacity_) {
        int bigger = capacity_ * 3;
        void** grown = bigger > 0 ? new (std::nothrow) void*[bigger] : nullptr;
        if (!grown) return;
        if (count_) memcpy(grown, items_, sizeof(void*) * count_);
        delete[] items_;
        items_ = grown;
        capacity_ = bigger;
    }
    items_[count_++] = item;
}

void SortBaseClass::cgSortCustomList(DcgBaseTree* tree, SortBaseMode* mode)
{
    tree_ = tree;
    mode_ = mode;
    read_ = 0;
    if (count_ >= 2) quickSort(0, count_ - 1);
}

void* SortBaseClass::cgGetNextNode()
{
    if (read_ < count_) return items_[read_++];
    // Reaching the end also empties the list, so it can be read through only once.
    clearList();
    return nullptr;
}

void SortBaseClass::getAllSiblings(DcgBaseTree* tree, cgLink_t first)
{
    if (capacity_ == 0) return;
    for (cgLink_t l = first; l; l = tree->cgGetSibling(l)) cgAddNode(l);
}

void SortBaseClass::putAllSiblings(DcgBaseTree* tree, cgLink_t link)
{
    if (count_ < 1) return;
    int asChildren = tree->cgGetNodeType(link) != NODE_FILE ? 1 : 0;
    tree->cgSortItemsFromList(reinterpret_cast<cgLink_t*>(items_), count_, asChildren);
}

void SortBaseClass::Sort(DcgBaseTree* tree, SortBaseMode* mode, cgLink_t first, int recursive)
{
    if (!first) return;
    int wasItem = itemCompare_;
    // getAllSiblings collects link handles, so compare must take the entries as such; the caller's
    // setting is put back below.
    itemCompare_ = 1;
    getAllSiblings(tree, first);
    if (count_ >= 2) {
        cgSortCustomList(tree, mode);
        putAllSiblings(tree, static_cast<cgLink_t>(items_[0]));
        // The old first link may now stand further down, and the recursive walk from it would miss
        // the siblings before it.
        first = static_cast<cgLink_t>(items_[0]);
    }
    // Emptied before the recursion, because the nested calls collect into the same array.
    clearList();
    itemCompare_ = wasItem;
    if (recursive) {
        for (cgLink_t l = first; l; l = tree->cgGetSibling(l)) {
            Sort(tree, mode, tree->cgGetChild(l), 1);
            Sort(tree, mode, tree->cgGetPet(l), 1);
        }
    }
}

int16_t SortBaseClass::compare(void* a, void* b)
{
    if (itemCompare_) return CompareElements(static_cast<cgLink_t>(a), static_cast<cgLink_t>(b), tree_);
    return CompareElements(static_cast<DcgBaseNode*>(a), static_cast<DcgBaseNode*>(b));
}

// Hoare partition around the middle entry; the scans stay inside the range
// whatever the comparison answers.
void SortBaseClass::quickSort(int lo, int hi)
{
    while (lo < hi) {
        if (hi - lo == 1) {
            if (compare(items_[lo], items_[hi]) > 0) std::swap(items_[lo], items_[hi]);
            return;
        }
        // Held by value, because the swaps may move the pivot's entry. For 3, 1, 2 the pivot is 1:
        // the first swap gives 1, 3, 2 with i = 1 and j = 0, and the loop then puts the pair 3, 2
        // right.
        void* pivot = items_[lo + (hi - lo) / 2];
        int i = lo, j = hi;
        while (i <= j) {
            while (i < hi && compare(items_[i], pivot) < 0) i++;
            while (j > lo && compare(pivot, items_[j]) < 0) j--;
            if (i <= j) std::swap(items_[i++], items_[j--]);
        }
        // The smaller part recursively, the larger in the loop: depth stays logarithmic.
        if (j - lo < hi - i) {
            if (lo < j) quickSort(lo, j);
            lo = i;
        } else {
            if (i < hi) quickSort(i, hi);
            hi = j;
        }
    }
}

// Reduces strcmp's result to -1, 0 or 1 before narrowing; a plain cut to 16 bits would turn 65536
// into 0.
static int16_t sign(int v) { return (int16_t)((v > 0) - (v < 0)); }

int16_t SortBaseClass::CompareElements(DcgBaseNode* a, DcgBaseNode* b)
{
    int16_t r = sign(strcmp(a->name, b->name));
    return (mode_ && mode_->descending) ? (int16_t)-r : r;
}

int16_t SortBaseClass::CompareElements(cgLink_t a, cgLink_t b, DcgBaseTree* tree)
{
    return CompareElements(tree->cgGetDataItem(a), tree->cgGetDataItem(b));
}
