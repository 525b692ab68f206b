// The backup object and the defaults of a backup specification.
#include "engine/backup.h"
#include "engine/backuppriv.h"

#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"

#include <cstring>

namespace {

// Builds, resets and frees the object through which a backup driver sends, and sets the defaults
// of a specification. The object owns its transaction list and its name pattern; the session and
// the callback data are kept as plain pointers and not freed here. Creation and reset take their
// list from one helper, which reads the object's session and callback fields, so those are set
// first.
const baListOps kListOps = {tlBackObj, tlBackUpdAttr, tlArchFile, tlBackRebind,
                            tlSolveSparseTree, tlFlush, tlEnd, tlAbort};

// A list sized by TXNBYTELIMIT, the server's objects per transaction and
// the QUIET/VERBOSE setting.
TxnList* newList(BackupObj* obj)
{
    TxnList* list = tlNewTransaction(obj->sess, obj->statusCB, 0, obj->cbData);
    if (!list) return nullptr;
    const clientOptions* o = obj->sess->sessGetOptions(obj->sess);
    // A zero or negative option becomes 0 before the cast, so -1 cannot turn into a huge limit.
    uint32_t byteLimit = o && o->maxTxnByteLimit > 0 ? (uint32_t)o->maxTxnByteLimit : 0;
    // Only the low byte of the mode is passed on: 0x102 gives 2.
    uint8_t noWait = o ? (uint8_t)(o->msgMode & 0xff) : 0;
    if (!tlInitialzeEx(list, byteLimit, obj->sess->sessGetUint16(obj->sess, SI_MAX_TXN_OBJECTS), noWait)) {
        tlDeleteTransaction(list);
        return nullptr;
    }
    return list;
}

} // namespace

BackupObj* baNewBackupObj(Sess_o* sess, tlStatusCallback_t statusCB, void* cbData)
{
    if (!sess) return nullptr;
    BackupObj* obj = static_cast<BackupObj*>(ZQ_CALLOC(1, sizeof(BackupObj)));
    if (!obj) return nullptr;
    obj->sess = sess;
    obj->statusCB = statusCB;
    obj->cbData = cbData;
    obj->ops = kListOps;
    // Only the object itself exists at this point, so freeing it undoes the whole creation.
    if (!(obj->list = newList(obj))) {
        ZQ_FREE(obj);
        return nullptr;
    }
    return obj;
}

void baDeleteBackupObj(BackupObj* obj)
{
    if (!obj) return;
    if (obj->pattern) ZQ_FREE(obj->pattern);
    if (obj->list) tlDeleteTransaction(obj->list);
    ZQ_FREE(obj);
}

int baResetBAObj(BackupObj* obj, void* cbData)
{
    if (!obj) return RC_INVALID_HANDLE;
    obj->examined = 0;
    obj->tree = nullptr;
    obj->cbData = cbData;
    if (obj->list) tlDeleteTransaction(obj->list);
    // When this fails the list stays null, which deletion and a later reset both test for.
    obj->list = newList(obj);
    return obj->list ? RC_OK : RC_NO_MEMORY;
}

void baInitDefaultSpec(baSpec* spec, fileSpec_t* fileSpec, int operation)
{
    memset(spec, 0, sizeof *spec);
    spec->spec = fileSpec;
    spec->operation = operation;
    spec->sparseTree = 1;
    spec->srvListMode = BA_LIST_PER_DIR;
}

void baSetCompressStates(BackupObj* obj, int compress, int compressAlways)
{
    if (obj && obj->list) tlSetCompressStates(obj->list, compress, compressAlways);
}

void* baGetCallbackDataP(BackupObj* obj) { return obj ? obj->cbData : nullptr; }
