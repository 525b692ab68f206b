// Archive delete of a restore list: every listed archive copy not yet done
// is queued in a transaction list, which sends the deletes in server
// transactions.
#include "engine/rparchdel.h"
#include "engine/rpexclude.h"
#include "messages/msgnames.h"

#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

int rpDoArDel(RestoreObj* obj, RestoreSpec* spec, tlStatusCallback_t callback, void* userData)
{
    if (obj->busy) return RC_REQUEST_REFUSED;
    if (!obj->list || obj->count == 0) return RC_OK;
    // This must come before the loop below: it marks excluded entries done, which the loop skips,
    // and corrects linkedNames before the total is logged.
    rpDropExcluded(obj);
    obj->busy = 1;
    hsDestroyTable(obj->names);
    obj->names = nullptr;
    TRNLSLOG(TR_GENERAL, MSG_DELETING_ARCHIVE_COPIES_OBJECTS, obj->count + obj->linkedNames);
    int rc = RC_OK;
    TxnList* tl = tlNewTransaction(obj->session, callback, 0, userData);
    if (!tl) rc = RC_NO_MEMORY;
    if (rc == RC_OK) {
        optionObject* o = optGetThreadOptionObjectP();
        clientOptions* r = o ? optGetOptionP(o) : nullptr;
        // Zero is passed as the byte limit when there are no options or the configured limit is
        // not positive.
        const uint32_t bytes = r && r->maxTxnByteLimit > 0 ? uint32_t(r->maxTxnByteLimit) : 0;
        const uint16_t items = obj->session->sessGetUint16(obj->session, SI_MAX_TXN_OBJECTS);
        if (!tlInitialzeEx(tl, bytes, items, uint8_t(r && r->msgMode != 0 ? 0 : 1))) rc = RC_NO_MEMORY;
        else tlSetTxnType(tl, 5);
    }
    // Each slot leads a chain of further hard link names, and each name has a version id of its
    // own, so the whole chain is walked. Both loops test rc, so the first failure stops the
    // queueing.
    for (uint32_t i = 0; rc == RC_OK && i < obj->count; ++i)
        for (RestoreEntry* e = obj->list[i]; rc == RC_OK && e; e = rpNextLink(e)) {
            if (e->done) continue;
            fileSpec_t* f = getDestFileSpec(spec, e);
            if (!f) {
                rc = RC_NO_MEMORY;
                break;
            }
            rc = tlArchDel(tl, f, attrKind(e->attrib.objType), e->versionId.hi, e->versionId.lo);
            fmDeleteFileSpec(f);
        }
    // The list is ended only if every delete was queued without error; after a failure it goes
    // straight to the cleanup below, which both outcomes share.
    if (rc == RC_OK) rc = tlEnd(tl);
    obj->busy = 0;
    rpAbort(obj);
    obj->count = obj->capacity = 0;
    if (tl) tlDeleteTransaction(tl);
    if (rc != RC_OK) TRNLSLOG(TR_GENERAL, MSG_ARCHIVE_DELETE_ENDED, rc);
    return rc;
}
