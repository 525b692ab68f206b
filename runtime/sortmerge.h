// Natural merge sort of a chain of nodes linked through each node's first
// word (list items, directory entries, restore lists). Only links move.
#pragma once

// Answers a positive number when node a belongs after node b.
typedef int (*sortCompare_t)(void* a, void* b, void* user);

// The first node of the sorted chain. Yields (zqYield(0)) once per
// merge step; the hook must not touch the chain. A sorted chain costs one
// pass of comparisons and no yield.
void* sortBinMerge(void* first, sortCompare_t compare, void* user);
// The same, also giving the last node of the sorted chain (null for an
// empty chain), so that a caller keeping a tail need not walk to it.
void* sortBinMergeTail(void* first, sortCompare_t compare, void* user, void** last);
