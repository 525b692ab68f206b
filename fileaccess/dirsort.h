// A directory's entries in the byte order of their names (strcmp's order).
#pragma once
#include "fileaccess/dirscan.h"

// The chain from head, relinked in that order; its first entry. Each
// entry's first eight bytes go beside it as one number, so that most
// comparisons read neither the entry nor its name. Without memory for
// those numbers the chain is merge-sorted in place, to the same order.
fioDirEntry* fioSortByName(fioDirEntry* head);
