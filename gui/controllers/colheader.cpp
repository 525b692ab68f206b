// Column headers: their list, widths and the mark of the sort column.
#include "gui/controllers/colheader.h"
#include "runtime/retcodes.h"

#include <cstdio>

// Holds the columns of a list view in the order they were added and keeps their total width in
// step. The list owns the headers once added; lookups by item type act on the first match, while
// cgGetNextColumn walks with one stored cursor, which setSortedItem shares.
DcgColHeadItem::DcgColHeadItem() : DcgColHeadItem("", 0, 0, 0, 1) {}

DcgColHeadItem::DcgColHeadItem(const char* t, int w, zqSortType_t st, cgColItemType_t it,
                               cgColJustification_t j)
    : itemType(it), sortType(st), width(w), visible(true), sortColumn(false), justification(j)
{
    snprintf(title, sizeof title, "%s", t ? t : "");
}

static void deleteHeader(void* data) { delete static_cast<DcgColHeadItem*>(data); }

DcgColumnHeaderList::~DcgColumnHeaderList() { delete_LinkedList(list_); }

int DcgColumnHeaderList::cgAddColumn(DcgColHeadItem* item)
{
    if (!list_) list_ = new_LinkedList(deleteHeader);
    if (!list_ || !item) return RC_NO_MEMORY;
    // If the insertion fails, the item still belongs to the caller and total_ is unchanged.
    if (!list_->llInsertAtBottom(list_, item)) return RC_NO_MEMORY;
    total_ += item->width;
    return RC_OK;
}

DcgColHeadItem* DcgColumnHeaderList::cgGetNextColumn()
{
    if (!list_) return nullptr;
    // started_ tells a fresh cursor from an exhausted one, both of which have a null at_; after
    // the last column further calls return null until cgPrimeIterator.
    at_ = started_ ? (at_ ? list_->llGetNextItem(list_, at_) : nullptr) : list_->llGetNextItem(list_, nullptr);
    started_ = true;
    return at_ ? static_cast<DcgColHeadItem*>(at_->data) : nullptr;
}

void DcgColumnHeaderList::setSortedItem(cgColItemType_t type)
{
    // This rewinds the shared cursor, so a walk in progress would start over.
    cgPrimeIterator();
    while (DcgColHeadItem* h = cgGetNextColumn()) h->sortColumn = h->itemType == type;
    cgPrimeIterator();
}

DcgColHeadItem* DcgColumnHeaderList::first(cgColItemType_t type)
{
    if (!list_) return nullptr;
    for (ListItem_t* i = list_->llGetNextItem(list_, nullptr); i; i = list_->llGetNextItem(list_, i))
        if (static_cast<DcgColHeadItem*>(i->data)->itemType == type) return static_cast<DcgColHeadItem*>(i->data);
    return nullptr;
}

void DcgColumnHeaderList::cgSetColumnWidth(cgColItemType_t type, int width)
{
    if (DcgColHeadItem* h = first(type)) {
        // Only the difference is added: widening a column from 80 to 100 turns a total of 300 into
        // 320.
        total_ += width - h->width;
        h->width = width;
    }
}

int DcgColumnHeaderList::cgGetColumnWidth(cgColItemType_t type)
{
    DcgColHeadItem* h = first(type);
    return h ? h->width : 0;
}
