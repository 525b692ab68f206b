// Archive description queries: the distinct descriptions of a node's
// archives, and whether a description is still unused.
#include "engine/highlev.h"

#include "runtime/dates.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/yieldhook.h"
#include "session/cuarchverbs.h"
#include "session/cutxn.h"

#include <cstring>

namespace {

constexpr int kFuncDescQuery = 6;   // the server's function bit for description queries

} // namespace

// Each answer becomes one hlDescRecord appended to list. The records and their strings are
// allocated from pool, so pool must live as long as the list is read. An error part-way leaves the
// records appended so far in the list.
int hlQryArchDescr(Sess_o* sess, LinkedList_t* list, MemPool pool, const char* node, const char* owner,
                   const char* pattern, int goOn)
{
    if (!sess->sessTestFuncMap(sess, kFuncDescQuery)) return HL_NO_DESC_QUERY;
    nfDate low, high;
    // The range is open at both ends, so no archive is left out because of its date.
    dateSetMinusInfinite(&low);
    dateSetPlusInfinite(&high);
    int rc = cuBeginTxn(sess);
    if (rc == 0) {
        cuArchDescQryBegun();
        rc = cuArchDescQry(sess, node ? node : "", owner ? owner : "", &low, &high, pattern);
    }
    if (rc != 0) return rc;
    for (int n = 1;; ++n) {
        char first[CU_DESC_LEN], second[CU_DESC_LEN], desc[CU_DESC_LEN];
        hlDescRecord r{};
        rc = cuGetArchDescQryResp(sess, first, second, &r.value, desc, &r.date, &r.byte, goOn);
        // No match counts as success just like the end of the answers: the caller sees 0 and a
        // list with nothing added. hlIsDescriptionUnique relies on this.
        if (rc == RC_NO_MORE_DATA || rc == RC_ABORT_NO_MATCH) return 0;
        if (rc != 0) return rc;
        // n starts at 1, so the first yield comes with answer 50, then 100, and so on.
        if (n % 50 == 0) zqYield(1);
        hlDescRecord* rec = (hlDescRecord*)mpAlloc(pool, sizeof(hlDescRecord));
        if (!rec) return RC_NO_MEMORY;
        *rec = r;
        // The buffers are reused by the next answer, hence the copies. The record enters the list
        // last, so the list never holds one with a string missing.
        if (!(rec->first = mpStrDup(pool, first)) || !(rec->second = mpStrDup(pool, second)) ||
            !(rec->description = mpStrDup(pool, desc)) || !llInsertAtBottom(list, rec))
            return RC_NO_MEMORY;   // the rest of the answers are left with the session
    }
}

int hlQryUniqueArchDescr(Sess_o* sess, LinkedList_t* list, MemPool pool, uint32_t fsID, const char* node,
                         const char* owner, int goOn)
{
    (void)fsID;   // descriptions belong to the node and owner, not to a file space
    return hlQryArchDescr(sess, list, pool, node, owner, "*", goOn);
}

// Runs the same query with the description as its pattern and looks only at whether a record came
// back. *unique is also 0 after an error, so the return code must be checked before a 0 is read as
// "in use".
int hlIsDescriptionUnique(Sess_o* sess, const char* node, const char* owner, uint32_t fsID,
                          const char* description, int* unique)
{
    (void)fsID;
    *unique = 0;
    if (!sess->sessTestFuncMap(sess, kFuncDescQuery)) return HL_NO_DESC_QUERY;
    MemPool pool = mpCreate(4);
    LinkedList_t* list = pool == MEMPOOL_INVALID ? nullptr : new_LinkedList(nullptr);
    if (!list) {
        if (pool != MEMPOOL_INVALID) mpDestroy(pool);
        return RC_NO_MEMORY;
    }
    int rc = hlQryArchDescr(sess, list, pool, node, owner, description, 1);
    if (rc == 0 && llIsEmpty(list)) *unique = 1;
    // The list goes before the pool, because its records are pool memory.
    delete_LinkedList(list);
    mpDestroy(pool);
    return rc;
}
