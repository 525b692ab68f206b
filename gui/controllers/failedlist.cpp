// The failed-object list of a run's statistics and the elapsed time of a run.
#include "gui/controllers/failedlist.h"
#include "runtime/mempool.h"
#include "runtime/msgout.h"
#include "runtime/numformat.h"
#include "runtime/timers.h"

// Collects the failed objects of a run and measures the time since its start. The list holds
// pointers to items and texts that live in the pool, so the two are made together on first use and
// freed together.
FailedObjInfo* cgAddFailedObject(LinkedList_t** list, MemPool* pool, unsigned msgNum, const char* fullName)
{
    if (!*list) {
        *pool = mpCreate(1);
        *list = *pool != MEMPOOL_INVALID ? new_LinkedList(nullptr) : nullptr;
        if (!*list) {
            cgFreeFailedList(list, pool);
            return nullptr;
        }
    }
    auto* item = static_cast<FailedObjInfo*>(mpAlloc(*pool, sizeof(FailedObjInfo)));
    if (!item) return nullptr;
    char text[NL_MSGBUF_LEN] = "";
    nlsprintf(text, msgNum);
    item->msgNum = uint16_t(msgNum);
    item->msgText = mpStrDup(*pool, text);
    item->fullName = mpStrDup(*pool, fullName ? fullName : "");
    // An item that fails here isn't freed singly; its memory stays in the pool until the pool is
    // destroyed.
    if (!item->msgText || !item->fullName || !llInsertAtBottom(*list, item)) return nullptr;
    return item;
}

void cgFreeFailedList(LinkedList_t** list, MemPool* pool)
{
    if (*list) delete_LinkedList(*list);
    // The pool goes last because the list's entries point into it.
    if (*pool != MEMPOOL_INVALID) mpDestroy(*pool);
    *list = nullptr;
    *pool = MEMPOOL_INVALID;
}

void cgElapsedSince(const struct timeval* start, nfDate* elapsed, double* microseconds)
{
    struct timeval now;
    // This call also fills now, so it must come before the subtraction.
    numCalcElapsedTime(elapsed, &now, start);
    *microseconds = SubTod(&now, start);
}
