// The singly linked list object: items of {next, data}, a head, a tail, a
// count and an optional destructor for the data of deleted items. Callers
// use the operation slots; the functions behind them have the same names.
#pragma once
#include "runtime/sortmerge.h"

#include <cstdint>

struct ListItem_t {
    ListItem_t* next;   // first word: the link sortBinMerge follows
    void*       data;
};

typedef void (*llDestructor_t)(void* data);
// Search compare: 0 when equal, 2 when a is less than b, 1 when greater.
typedef int (*llSearch_t)(void* data, void* key);

struct LinkedList_t {
    int         (*llIsEmpty)(LinkedList_t* list);
    ListItem_t* (*llInsertAtTop)(LinkedList_t* list, void* data);
    ListItem_t* (*llInsertAtBottom)(LinkedList_t* list, void* data);
    int         (*llDeleteItem)(LinkedList_t* list, ListItem_t* item);
    void        (*llDeleteAllItems)(LinkedList_t* list);
    ListItem_t* (*llFindItem)(LinkedList_t* list, void* key, llSearch_t compare);
    uint32_t    (*llGetNumItems)(LinkedList_t* list);
    void*       (*llGetData)(LinkedList_t* list, ListItem_t* item);
    ListItem_t* (*llGetNextItem)(LinkedList_t* list, ListItem_t* item);
    ListItem_t* (*llGetItemAt)(LinkedList_t* list, uint32_t index);
    void        (*llSortList)(LinkedList_t* list, sortCompare_t compare, void* user);

    ListItem_t*    head;
    ListItem_t*    tail;
    uint32_t       count;
    llDestructor_t destructor;
};

LinkedList_t* new_LinkedList(llDestructor_t destructor);   // null when out of memory
void          delete_LinkedList(LinkedList_t* list);       // null is ignored

int         llIsEmpty(LinkedList_t* list);
ListItem_t* llInsertAtTop(LinkedList_t* list, void* data);      // null when out of memory
ListItem_t* llInsertAtBottom(LinkedList_t* list, void* data);
int         llDeleteItem(LinkedList_t* list, ListItem_t* item); // 1 deleted, 0 not in the list
void        llDeleteAllItems(LinkedList_t* list);
ListItem_t* llFindItem(LinkedList_t* list, void* key, llSearch_t compare);
uint32_t    llGetNumItems(LinkedList_t* list);
void*       llGetData(LinkedList_t* list, ListItem_t* item);
ListItem_t* llGetNextItem(LinkedList_t* list, ListItem_t* item); // the head for null
ListItem_t* llGetItemAt(LinkedList_t* list, uint32_t index);     // null past the end
// compare receives the items themselves (read the data from them).
void        llSortList(LinkedList_t* list, sortCompare_t compare, void* user);

void StandardFreeDestructor(void* data);      // zqvFree of non-null data
int  ListSearchForPointer(void* a, void* b);  // pointers as unsigned numbers
int  ListSearchForString(void* a, void* b);   // strcmp
