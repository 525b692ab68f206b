// Missing parent directories: before an object goes out, every directory
// of its path that the server does not hold is sent first. One tree per
// file space remembers the directories known to exist or already queued.
#include "engine/txnprivate.h"

#include "engine/dirtree.h"
#include "runtime/mempool.h"

void tlSparseDestroy(TxnList* list)
{
    for (tlSparseTree* t = list->sparseList; t; t = t->next) dtDestroy(t->tree);
    list->sparseList = nullptr;
    if (list->sparsePool != MEMPOOL_INVALID) mpDestroy(list->sparsePool);
    list->sparsePool = MEMPOOL_INVALID;
}
