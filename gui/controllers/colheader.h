// The column headers of the list views: one record per column and the
// ordered list of them with the total width and the sort column.
#pragma once
#include "runtime/linklist.h"

#include <cstdint>

typedef int cgColItemType_t;
typedef int zqSortType_t;          // 0 none, 1 ascending, 2 descending
typedef int cgColJustification_t;

enum : int {
    COL_NAME = 1, COL_SIZE = 2, COL_MOD_DATE = 3, COL_CHANGE_DATE = 4, COL_MGMT_CLASS = 6,
    COL_PATH = 9, COL_INSERT_DATE = 10, COL_ACCESS_DATE = 14,
};

constexpr int COL_TITLE_LEN = 64;

class DcgColHeadItem {
public:
    DcgColHeadItem();
    DcgColHeadItem(const char* title, int width, zqSortType_t sortType, cgColItemType_t itemType,
                   cgColJustification_t justification);

    cgColItemType_t      itemType;
    zqSortType_t         sortType;
    int                  width;
    bool                 visible;
    bool                 sortColumn;
    cgColJustification_t justification;
    char                 title[COL_TITLE_LEN];
};

class DcgColumnHeaderList {
public:
    DcgColumnHeaderList() = default;
    ~DcgColumnHeaderList();
    DcgColumnHeaderList(const DcgColumnHeaderList&) = delete;
    DcgColumnHeaderList& operator=(const DcgColumnHeaderList&) = delete;

    // The list owns the header from then on; 0, or RC_NO_MEMORY.
    int             cgAddColumn(DcgColHeadItem* item);
    void            cgPrimeIterator() { at_ = nullptr, started_ = false; }
    DcgColHeadItem* cgGetNextColumn();
    void            setSortedItem(cgColItemType_t type);
    void            cgSetColumnWidth(cgColItemType_t type, int width);
    int             cgGetColumnWidth(cgColItemType_t type);
    int             cgGetTotalWidth() const { return total_; }
    bool            getSortedMode() const { return sorted_; }
    void            setSortedMode(bool on) { sorted_ = on; }

private:
    DcgColHeadItem* first(cgColItemType_t type);

    int           total_ = 0;
    LinkedList_t* list_ = nullptr;
    ListItem_t*   at_ = nullptr;
    bool          started_ = false;
    bool          sorted_ = false;
};
