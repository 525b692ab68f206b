// The singly linked list object. The list owns its items; it owns the data
// only through the destructor given to new_LinkedList.
#include "runtime/linklist.h"
#include "runtime/memheap.h"

#include <cstdint>
#include <cstring>

// Builds a singly linked list whose operations are reached through function pointers filled in at
// creation. Inserts and deletes keep head, tail and count in step, so an empty list has both ends
// null and a count of 0. Data pointers are stored as given; each goes to the destructor, if one
// was set, just before its item is freed. Nothing here locks, so threads sharing a list must
// serialize their calls.
LinkedList_t* new_LinkedList(llDestructor_t destructor)
{
    LinkedList_t* l = static_cast<LinkedList_t*>(ZQ_MALLOC(sizeof(LinkedList_t)));
    if (!l) return nullptr;
    l->llIsEmpty        = llIsEmpty;
    l->llInsertAtTop    = llInsertAtTop;
    l->llInsertAtBottom = llInsertAtBottom;
    l->llDeleteItem     = llDeleteItem;
    l->llDeleteAllItems = llDeleteAllItems;
    l->llFindItem       = llFindItem;
    l->llGetNumItems    = llGetNumItems;
    l->llGetData        = llGetData;
    l->llGetNextItem    = llGetNextItem;
    l->llGetItemAt      = llGetItemAt;
    l->llSortList       = llSortList;
    l->head       = nullptr;
    l->tail       = nullptr;
    l->count      = 0;
    l->destructor = destructor;
    return l;
}

void delete_LinkedList(LinkedList_t* list)
{
    if (!list) return;
    llDeleteAllItems(list);
    ZQ_FREE(list);
}

int llIsEmpty(LinkedList_t* list) { return list->count == 0 ? 1 : 0; }

static ListItem_t* newItem(void* data, ListItem_t* next)
{
    ListItem_t* item = static_cast<ListItem_t*>(ZQ_MALLOC(sizeof(ListItem_t)));
    if (item) {
        item->next = next;
        item->data = data;
    }
    return item;
}

ListItem_t* llInsertAtTop(LinkedList_t* list, void* data)
{
    ListItem_t* item = newItem(data, list->head);
    if (!item) return nullptr;
    list->head = item;
    // The first item is both ends; without this the next insert at the bottom would overwrite head
    // and lose it.
    if (!list->tail) list->tail = item;
    list->count++;
    return item;
}

ListItem_t* llInsertAtBottom(LinkedList_t* list, void* data)
{
    ListItem_t* item = newItem(data, nullptr);
    if (!item) return nullptr;
    if (list->tail) list->tail->next = item;
    else list->head = item;
    list->tail = item;
    list->count++;
    return item;
}

static void freeItem(LinkedList_t* list, ListItem_t* item)
{
    if (list->destructor) list->destructor(item->data);
    ZQ_FREE(item);
}

// Walks from the head, since an item has no back link; the walk also proves membership, so a
// foreign item is compared but never dereferenced.
int llDeleteItem(LinkedList_t* list, ListItem_t* item)
{
    if (!list || list->count == 0 || !item) return 0;
    ListItem_t* prev = nullptr;
    ListItem_t* cur = list->head;
    while (cur && cur != item) {
        prev = cur;
        cur = cur->next;
    }
    if (!cur) return 0;
    if (prev) prev->next = cur->next;
    else list->head = cur->next;
    // Deleting the only item leaves prev null, which empties the tail too.
    if (list->tail == cur) list->tail = prev;
    freeItem(list, cur);
    if (--list->count == 0) {
        list->head = nullptr;
        list->tail = nullptr;
    }
    return 1;
}

void llDeleteAllItems(LinkedList_t* list)
{
    ListItem_t* cur = list->head;
    while (cur) {
        // Read before freeItem, which releases the item holding the link.
        ListItem_t* next = cur->next;
        freeItem(list, cur);
        cur = next;
    }
    list->head = nullptr;
    list->tail = nullptr;
    list->count = 0;
}

// Returns the first match in list order; compare gets the stored data first and the key second,
// and only its 0 counts.
ListItem_t* llFindItem(LinkedList_t* list, void* key, llSearch_t compare)
{
    for (ListItem_t* cur = list->head; cur; cur = cur->next)
        if (compare(cur->data, key) == 0) return cur;
    return nullptr;
}

uint32_t llGetNumItems(LinkedList_t* list) { return list->count; }
void* llGetData(LinkedList_t*, ListItem_t* item) { return item->data; }
// A null item starts a walk at the head, and the last item yields null, which must end the loop or
// the walk starts over.
ListItem_t* llGetNextItem(LinkedList_t* list, ListItem_t* item) { return item ? item->next : list->head; }

ListItem_t* llGetItemAt(LinkedList_t* list, uint32_t index)
{
    // With 3 items, index 2 takes two steps to the last and index 3 gives null.
    if (index >= list->count) return nullptr;
    ListItem_t* cur = list->head;
    while (index-- > 0) cur = cur->next;
    return cur;
}

// Relinks the existing items, so item pointers held by callers stay valid; the merge also reports
// the new last item, which saves a walk to reset the tail.
void llSortList(LinkedList_t* list, sortCompare_t compare, void* user)
{
    if (!list->head) return;
    void* last = nullptr;
    list->head = static_cast<ListItem_t*>(sortBinMergeTail(list->head, compare, user, &last));
    list->tail = static_cast<ListItem_t*>(last);
}

void StandardFreeDestructor(void* data)
{
    if (data) ZQ_FREE(data);
}

int ListSearchForPointer(void* a, void* b)
{
    uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
    return x == y ? 0 : (x < y ? 2 : 1);
}

int ListSearchForString(void* a, void* b)
{
    int r = strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
    return r == 0 ? 0 : (r < 0 ? 2 : 1);
}
