// Sending one item by its kind: expiries, archive deletions and rebinds go
// out as their own verbs; every kind that carries an object goes through
// the object sender.
#include "engine/txnsend.h"
#include "messages/msgnames.h"

#include "engine/sendobj.h"
#include "engine/txnprivate.h"
#include "runtime/int64.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"

namespace {

// A symbolic link whose attributes say directory counts as a file here, so expiries and rebinds
// name it to the server as ATTR_KIND_FILE.
bool isDirNotLink(const Attrib& a)
{
    return attrKind(a.objType) == ATTR_KIND_DIR && attrSubtype(a.objType) != ATTR_SUB_SYMLINK;
}

int sendObject(TxnList* list, TxnBlock* item)
{
    sdItem it{};
    it.kind = item->kind;
    it.spec = item->spec;
    it.attr = &item->attr;
    it.description = item->description;
    it.compress = item->compress;
    it.mountWait = (uint32_t)item->mountWait;
    it.largerEstimate = item->largerEstimate;
    it.updateKind = (uint32_t)item->argA;
    int rc = sdSendObj(list->sess, &it, list->statusCB, list->cbData, list->confirm, list->compressAlways,
                       list->ids);
    // The sender leaves its byte counts in the local record; they are copied back whatever rc is,
    // because sendOne adds bytesWire for failed sends too.
    item->bytesSent = it.bytesSent;
    item->bytesWire = it.bytesOnWire;
    return rc;
}

}  // namespace

int sendIt(TxnList* list, TxnBlock* item)
{
    // Kinds that go out as a verb of their own carry no object data and return without setting
    // these, yet sendOne and the commit statistics read them for such items as well.
    item->bytesSent = pkMake64(0);
    item->bytesWire = pkMake64(0);
    Sess_o* s = list->sess;
    switch (item->kind) {
    case TL_KIND_BACK_EXPIRE:
        return cuBackDel(s, item->spec, isDirNotLink(item->attr) ? ATTR_KIND_DIR : ATTR_KIND_FILE, item->attr.cgNum);
    case TL_KIND_ARCH_DELETE:
        return cuArchDel(s, item->objId.hi, item->objId.lo);
    case TL_KIND_BACK_REBIND: {
        const uint8_t type = isDirNotLink(item->attr) ? (uint8_t)attrKind(item->attr.objType) : ATTR_KIND_FILE;
        return cuBackRebind(s, item->spec, type, item->attr.cgNum, (uint32_t)item->argA);
    }
    case TL_KIND_MIGR_FILE:
        // With both low bits set nothing is sent, but the 0 makes sendOne treat the item as sent,
        // so it is committed with the rest. A flags2 of 7 gives 3 and is skipped; 5 gives 1 and is
        // sent.
        if ((item->attr.flags2 & 3) == 3) return 0;
        return sendObject(list, item);
    case TL_KIND_BACK_FILE:
    case TL_KIND_BACK_DIR:
    case TL_KIND_BACK_LINK:
    case TL_KIND_ARCH_FILE:
    case TL_KIND_BACK_UPDATTR:
    case TL_KIND_BACK_DATA:
    case TL_KIND_MIGR_COPY:
    case TL_KIND_ARCH_FILE_DEL:
    case TL_KIND_MIGR_26:
    case TL_KIND_MIGR_27:
    case TL_KIND_MIGR_COPY_DEL:
    case TL_KIND_ARCH_DIR:
    case TL_KIND_BACK_MOUNT:
    case TL_KIND_ARCH_LINK:
    case TL_KIND_ARCH_LINK_DEL:
        return sendObject(list, item);
    // The code goes back to sendOne like any failed send, so the item is judged by findNextState
    // and does not vanish silently.
    default:
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_INVALID_KIND, item->kind);
        return RC_SYSTEM_ERROR;
    }
}
