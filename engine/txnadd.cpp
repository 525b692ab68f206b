// Adding items to the transaction list: the flush rules (count, bytes,
// storage destination), the item itself, and the owner and class checks
// that may refuse it.
#include "engine/txnlist.h"
#include "messages/msgnames.h"

#include "engine/txnprivate.h"
#include "runtime/int64.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/mcbind.h"
#include "session/policy.h"

#include <cstring>

namespace {

// Queues objects on a transaction list and decides when the queued ones must go out first. An add
// readies the list, may queue missing parents, flushes when the new item does not fit, fills the
// next free slot and then either refuses the item or counts it. Only countItem raises itemCount,
// so a refused item leaves its slot to the next add. Failures that end the list go through
// abortWith, while a refusal asks the status callback and can let the operation continue.
bool isArchiveKind(int k)
{
    return k == TL_KIND_ARCH_FILE || k == TL_KIND_MIGR_COPY || k == TL_KIND_ARCH_FILE_DEL ||
           k == TL_KIND_MIGR_COPY_DEL || k == TL_KIND_ARCH_DIR || k == TL_KIND_ARCH_LINK ||
           k == TL_KIND_ARCH_LINK_DEL;
}

bool hasDataSize(int k)
{
    // Backup kinds outside this list count as 0 bytes, which also keeps them from being
    // compressed, from forcing a flush over a destination and from setting one.
    return k == TL_KIND_BACK_FILE || k == TL_KIND_BACK_LINK || k == TL_KIND_BACK_DATA || k == TL_KIND_BACK_MOUNT;
}

// The bound copy group's destination for the item's kind, or none.
const char* destinationOf(int kind, const Attrib* a)
{
    // No bound class means no known destination, and mustFlush then does not split the transaction
    // over it.
    if (!a->mcP) return nullptr;
    if (isArchiveKind(kind)) return a->mcP->archCG ? a->mcP->archCG->destination : nullptr;
    return a->mcP->backCG ? a->mcP->backCG->destination : nullptr;
}

uint8_t serializationOf(int kind, const Attrib* a)
{
    // The result is 0 without a bound class, without the matching copy group, and for a kind in
    // neither list below, such as TL_KIND_BACK_MOUNT or TL_KIND_ARCH_LINK.
    if (!a->mcP) return 0;
    uint8_t s = 0;
    if (kind == TL_KIND_BACK_FILE || kind == TL_KIND_BACK_DIR || kind == TL_KIND_BACK_LINK || kind == TL_KIND_BACK_DATA)
        s = a->mcP->backCG ? a->mcP->backCG->serialization : 0;
    else if (kind == TL_KIND_ARCH_FILE || kind == TL_KIND_MIGR_COPY || kind == TL_KIND_ARCH_FILE_DEL ||
             kind == TL_KIND_MIGR_COPY_DEL || kind == TL_KIND_ARCH_DIR)
        s = a->mcP->archCG ? a->mcP->archCG->serialization : 0;
    // A directory is never read, so it cannot be held static while shared.
    if (kind == TL_KIND_BACK_DIR && s == TL_SER_SHARED_STATIC) s = TL_SER_SHARED_DYNAMIC;
    return s;
}

// A class with a backup copy group: through the bound class when there is
// one, else by the copy group number the server gave.
bool hasBackupGroup(const Attrib* a) { return a->mcP ? a->mcP->backCG != nullptr : a->cgNum != 0; }

int abortWith(TxnList* list, int rc)
{
    // The list is aborted before the error is reported, and the answer of tlReportError is what
    // the add returns.
    tlAbort(list);
    return tlReportError(list, rc);
}

// Reports an item refused by a check: RC_CONTINUE goes on without it.
int refuse(TxnList* list, TxnBlock* item, int rc, unsigned traceMsg)
{
    // Code and state are set before the callback runs, because it is handed this item.
    item->rc = rc;
    item->state = TL_ST_FAILED;
    int reply = tlStatus(list, TL_STATUS_FAILED, item);
    // Returning 0 here means the add succeeded from the caller's view, although nothing was
    // queued.
    if (reply == RC_CONTINUE) return 0;
    tlAbort(list);
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, traceMsg, reply);
    return reply;
}

// What an add was asked for, gathered so that the steps can share it. The spec must not be null,
// since traceAdd and makeItem read it unchecked; attr is null for the delete calls, and the steps
// test for that.
struct AddArgs {
    int         kind;
    fileSpec_t* spec;
    const Attrib* attr;
    int32_t     argA;
    const char* description;
    zqUint64_t  objId;
};

// Step 4: whether the queued items go out before this one.
bool mustFlush(const TxnList* list, const AddArgs& a, uint64_t size, bool withDest)
{
    // With nothing queued there is nothing to flush, so an object larger than the byte limit is
    // still accepted and travels as the first item.
    if (list->itemCount == 0) return false;
    // Reaching the limit exactly is allowed: with a limit of 1000000 and 900000 queued, 100000
    // more fits and 100001 flushes.
    if (pkTo64(list->txnBytes) + size > list->byteLimit) return true;
    int used = list->itemCount;
    // Renames take places in the transaction too, so the pending ones and one for this item are
    // added. With 7 items, 2 renames and a limit of 10, used is 10 and the queue goes out.
    if (a.spec && (a.spec->longNameInfo == 2 || a.spec->longNameInfo == 4)) used += list->renameCount + 1;
    if (used >= list->itemLimit) return true;
    // Keeps data for different storage destinations out of one transaction. Items without data do
    // not matter here, and an unknown destination on either side does not force a flush.
    if (withDest && size > 0 && list->lastDest && a.attr && a.attr->cgNum != 0) {
        const char* dest = destinationOf(a.kind, a.attr);
        if (dest && strcmp(dest, list->lastDest) != 0) return true;
    }
    return false;
}

// Step 5: the item in the next free slot; 0 or RC_NO_MEMORY.
int makeItem(TxnList* list, const AddArgs& a, uint64_t size, TxnBlock** out)
{
    // The slot is taken by index without raising itemCount, so the flush check must come before
    // this call to leave room for it.
    TxnBlock* item = &list->items[list->itemCount];
    memset(item, 0, sizeof *item);
    item->kind = a.kind;
    // Spec and description are copied into the list's pool and the attributes into the item, so
    // the queued item does not depend on the caller's storage.
    item->spec = fmMPCopyFileSpec(list->pool, a.spec);
    if (!item->spec) return RC_NO_MEMORY;
    if (a.attr) item->attr = *a.attr;
    item->argA = a.argA;
    item->objId = a.objId;
    if (a.description) {
        item->description = mpStrDup(list->pool, a.description);
        if (!item->description) return RC_NO_MEMORY;
    }
    const bool neverCompressed = a.kind == TL_KIND_ARCH_DELETE || a.kind == TL_KIND_BACK_REBIND ||
                                 a.kind == TL_KIND_MIGR_DELETE;
    // Small objects are not worth compressing: 1024 bytes go plain, 1025 take the list's setting.
    item->compress = (!neverCompressed && size > 1024) ? list->compression : 0;
    if (a.kind == TL_KIND_MIGR_FILE || a.kind == TL_KIND_MIGR_26)
        item->mountWait = list->tapePrompt == 0 ? TL_MOUNT_WAIT : TL_MOUNT_NO_WAIT;
    else if (a.kind == TL_KIND_MIGR_DELETE)
        item->mountWait = TL_MOUNT_WAIT;
    else
        item->mountWait = list->noWait ? TL_MOUNT_NO_WAIT : TL_MOUNT_WAIT;
    item->serialization = a.attr ? serializationOf(a.kind, a.attr) : 0;
    *out = item;
    return 0;
}

// Step 7: count the item and remember the first destination with data.
int countItem(TxnList* list, TxnBlock* item, uint64_t size)
{
    // Counted so that mustFlush can reserve places for the renames.
    if (item->spec->doRename) list->renameCount++;
    list->itemCount++;
    list->txnBytes = pkFrom64(pkTo64(list->txnBytes) + size);
    // Only the first destination is kept; later items are compared with it in mustFlush. An item
    // without data leaves it open for the next one.
    if (size > 0 && !list->lastDest) {
        const char* dest = destinationOf(item->kind, &item->attr);
        if (dest) {
            list->lastDest = mpStrDup(list->pool, dest);
            if (!list->lastDest) return abortWith(list, RC_NO_MEMORY);
        }
    }
    return 0;
}

int flushBefore(TxnList* list)
{
    int rc = PrivFlush(list);
    if (rc == 0) return 0;
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_SENDING_QUEUED_ITEMS_FAILED, rc);
    return abortWith(list, rc);
}

// The list was ended: it takes items again in a fresh pool. After tlAbort
// it takes none until tlInit.
int readyForItems(TxnList* list)
{
    // There is no usable list to report through, so the code goes straight back.
    if (!list || !list->items) return RC_INTERNAL_ERROR;
    if (list->pool != MEMPOOL_INVALID) return 0;
    if (list->aborted) return tlReportError(list, RC_NO_MEMORY);
    int rc = tlInit(list);
    return rc ? tlReportError(list, rc) : 0;
}

void traceAdd(TxnList* list, const AddArgs& a)
{
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_KIND_QUEUED_CLASS, a.kind, a.spec->fs ? a.spec->fs : "",
                    a.spec->hl ? a.spec->hl : "", a.spec->ll ? a.spec->ll : "", (int)list->itemCount,
                    (a.attr && a.attr->mcP && a.attr->mcP->name) ? a.attr->mcP->name : "");
}

// Steps 2: the missing parents of a backup or archive object go first.
int solveParents(TxnList* list, const AddArgs& a, int sparseKind)
{
    // Expiring an object needs no parents on the server.
    if (!list->sparseTree || a.kind == TL_KIND_BACK_EXPIRE) return 0;
    int rc = tlSolveSparseTree(list, list->sess, a.spec, sparseKind, a.description);
    if (rc == 0) return 0;
    // A parent that failed to be added has aborted the list and reported it.
    return list->aborted ? rc : abortWith(list, rc);
}

// The frame of tlBackObj and tlBackUpdAttr.
int addBackup(TxnList* list, const AddArgs& a)
{
    // Must come first: it checks the list pointer and makes sure there is a pool before anything
    // is copied into it.
    if (int rc = readyForItems(list)) return rc;
    traceAdd(list, a);
    // Parents may be queued as items of their own, so this runs before the flush check, which then
    // counts them.
    if (int rc = solveParents(list, a, TL_SPARSE_BACKUP)) return rc;
    const uint64_t size = hasDataSize(a.kind) ? pkTo64(fioApproxSize(a.attr)) : 0;
    if (mustFlush(list, a, size, true))
        if (int rc = flushBefore(list)) return rc;
    TxnBlock* item = nullptr;
    if (makeItem(list, a, size, &item) != 0) return abortWith(list, RC_NO_MEMORY);
    if (list->type == TL_TYPE_SELECTIVE) {
        if (hasDataSize(a.kind)) {
            // Ownership is tested before the class, so a user who may not back up the object gets
            // that reason and not a missing copy group.
            if (!AuthToBackup(list->sess, item)) return refuse(list, item, RC_NOT_AUTHORIZED, MSG_STATUS_CALLBACK_STOPPED_20225);
            // The binding state tells apart an object excluded by rule from one whose class has no
            // backup copy group.
            if (!item->attr.mcP || !item->attr.mcP->backCG)
                return refuse(list, item, pbBindState(&item->attr) != BIND_EXCLUDED ? RC_NO_BACKUP_GROUP
                                                                                   : RC_OBJECT_EXCLUDED, MSG_STATUS_CALLBACK_STOPPED_20225);
        } else if (a.kind == TL_KIND_BACK_DIR && pbBindState(&item->attr) == BIND_EXCLUDED) {
            return refuse(list, item, RC_OBJECT_EXCLUDED, MSG_STATUS_CALLBACK_STOPPED_20225);
        }
    } else if (list->type == TL_TYPE_INCR && !hasBackupGroup(&item->attr)) {
        // An incremental accepts a bare copy group number as well as a bound class, while the
        // selective check above insists on the bound class.
        return refuse(list, item, RC_NO_BACKUP_GROUP, MSG_STATUS_CALLBACK_STOPPED_20225);
    }
    return countItem(list, item, size);
}

}  // namespace

int tlBackObj(TxnList* list, int kind, fileSpec_t* spec, const Attrib* attr)
{
    if (!spec || !attr) return RC_INTERNAL_ERROR;
    return addBackup(list, AddArgs{kind, spec, attr, 0, nullptr, pkMake64(0)});
}

int tlBackUpdAttr(TxnList* list, int kind, fileSpec_t* spec, const Attrib* attr, int value)
{
    if (!spec || !attr) return RC_INTERNAL_ERROR;
    // The value travels in argA of the queued item; tlBackObj sends 0 there.
    return addBackup(list, AddArgs{kind, spec, attr, value, nullptr, pkMake64(0)});
}

int tlArchFile(TxnList* list, int kind, fileSpec_t* spec, const Attrib* attr, const char* description)
{
    if (!spec || !attr) return RC_INTERNAL_ERROR;
    if (int rc = readyForItems(list)) return rc;
    AddArgs a{kind, spec, attr, 0, description, pkMake64(0)};
    traceAdd(list, a);
    if (list->sparseTree) {
        if (kind == TL_KIND_ARCH_DIR) {
            // The directory itself is checked (and sent when missing) as a parent.
            MemPool tmp = mpCreate(TL_POOL_UNITS);
            // The copy lives in a temporary pool because its name is about to be changed, and the
            // caller's spec must stay as it is.
            fileSpec_t* dir = tmp == MEMPOOL_INVALID ? nullptr : fmMPCopyFileSpec(tmp, spec);
            // Moves the last name part into the path and empties the name, so the directory looks
            // like a parent: "/home" and "/docs" become "/home/docs" and "".
            int rc = !dir ? RC_NO_MEMORY : fmMPConCat(tmp, dir, dir->ll, FM_PART_HL);
            if (rc == 0) rc = fmMPSetFileName(tmp, dir, "");
            if (rc == 0) rc = tlSolveSparseTree(list, list->sess, dir, TL_SPARSE_ARCHIVE, description);
            // Destroyed only after tlSolveSparseTree is done with dir, which lives in this pool.
            if (tmp != MEMPOOL_INVALID) mpDestroy(tmp);
            if (rc) return list->aborted ? rc : abortWith(list, rc);
            // The parent check has already dealt with the directory, so in other name spaces no
            // item is added for it here.
            if (spec->nameSpace != 7) return 0;
        } else if (int rc = solveParents(list, a, TL_SPARSE_ARCHIVE)) {
            return rc;
        }
    }
    const uint64_t size = pkTo64(fioApproxSize(attr));
    if (mustFlush(list, a, size, true))
        if (int rc = flushBefore(list)) return rc;
    TxnBlock* item = nullptr;
    if (makeItem(list, a, size, &item) != 0) return abortWith(list, RC_NO_MEMORY);
    // Without a copy group number the object cannot be archived; it is refused before it is
    // counted.
    if (item->attr.cgNum == 0) return refuse(list, item, RC_NO_ARCHIVE_GROUP, MSG_STATUS_CALLBACK_STOPPED_20226);
    return countItem(list, item, size);
}

int tlArchDel(TxnList* list, fileSpec_t* spec, int value, uint32_t idHigh, uint32_t idLow)
{
    if (!spec) return RC_INTERNAL_ERROR;
    if (int rc = readyForItems(list)) return rc;
    // A delete has no attributes. The two halves of the object id are joined into one 64-bit
    // value.
    AddArgs a{TL_KIND_ARCH_DELETE, spec, nullptr, value, nullptr, pkSet64(idHigh, idLow)};
    traceAdd(list, a);
    // It brings no data, so the destination does not matter and normally the item count decides.
    if (mustFlush(list, a, 0, false))
        if (int rc = flushBefore(list)) return rc;
    TxnBlock* item = nullptr;
    if (makeItem(list, a, 0, &item) != 0) return abortWith(list, RC_NO_MEMORY);
    return countItem(list, item, 0);
}

int tlBackRebind(TxnList* list, fileSpec_t* spec, const Attrib* attr, int mgmtClass)
{
    if (!spec || !attr) return RC_INTERNAL_ERROR;
    if (int rc = readyForItems(list)) return rc;
    // The new management class goes in argA, while attr still holds the attributes as the caller
    // gave them.
    AddArgs a{TL_KIND_BACK_REBIND, spec, attr, mgmtClass, nullptr, pkMake64(0)};
    traceAdd(list, a);
    if (mustFlush(list, a, 0, false))
        if (int rc = flushBefore(list)) return rc;
    TxnBlock* item = nullptr;
    if (makeItem(list, a, 0, &item) != 0) return abortWith(list, RC_NO_MEMORY);
    return countItem(list, item, 0);
}

// Space management: no program of this system builds it; the operations
// keep their rules for the list's other users.
int tlMigrObj(TxnList* list, int kind, fileSpec_t* spec, const Attrib* attr, int value, int* result)
{
    if (!spec || !attr) return RC_INTERNAL_ERROR;
    if (int rc = readyForItems(list)) return rc;
    AddArgs a{kind, spec, attr, value, nullptr, pkMake64(0)};
    traceAdd(list, a);
    const uint64_t size = pkTo64(fioApproxSize(attr));
    // A file to migrate gets a transaction of its own: whatever is queued goes out first, and the
    // flush at the end sends it at once.
    const bool flush = kind == TL_KIND_MIGR_FILE ? list->itemCount > 0 : mustFlush(list, a, 0, false);
    if (flush)
        if (int rc = flushBefore(list)) return rc;
    TxnBlock* item = nullptr;
    if (makeItem(list, a, size, &item) != 0) return abortWith(list, RC_NO_MEMORY);
    if (kind == TL_KIND_MIGR_FILE) {
        int why = 0;
        // The first reason that applies wins, so the order of these tests decides which code the
        // caller sees.
        if (item->attr.mcP && item->attr.mcP->technique == 3) why = 191;
        else if ((item->attr.flags2 & 3) == 2) why = 192;
        else if (pbBindState(&item->attr) == BIND_EXCLUDED) why = RC_OBJECT_EXCLUDED;
        else if (pbBindState(&item->attr) == BIND_SPACEMGMT_EXCLUDED) why = 821;
        if (why) {
            // Stored separately because refuse returns 0 when the callback says to go on, and the
            // caller could not tell the file was turned down.
            if (result) *result = why;
            return refuse(list, item, why, MSG_STATUS_CALLBACK_STOPPED_20225);
        }
    }
    if (int rc = countItem(list, item, size)) return rc;
    if (kind != TL_KIND_MIGR_FILE) return 0;
    return flushBefore(list);
}

int tlMigrDel(TxnList* list, fileSpec_t* spec, int value)
{
    if (!spec) return RC_INTERNAL_ERROR;
    if (int rc = readyForItems(list)) return rc;
    AddArgs a{TL_KIND_MIGR_DELETE, spec, nullptr, value, nullptr, pkMake64(0)};
    traceAdd(list, a);
    if (mustFlush(list, a, 0, false))
        if (int rc = flushBefore(list)) return rc;
    TxnBlock* item = nullptr;
    if (makeItem(list, a, 0, &item) != 0) return abortWith(list, RC_NO_MEMORY);
    return countItem(list, item, 0);
}

int tlRegMigrCB(TxnList* list, tlStatusCallback_t callback)
{
    if (!list || list->pool == MEMPOOL_INVALID) return RC_NO_MEMORY;
    // For a list of another type the callback is ignored and the call still returns 0.
    if (list->type == TL_TYPE_SPACEMGMT) list->migrCB = callback;
    return 0;
}
