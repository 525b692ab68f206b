// The restore object: construction with its callback data, buffer,
// expansion and identity objects, the setters, the pool and the callback.
#include "engine/restobj.h"
#include "engine/rcdest.h"
#include "engine/rcwriters.h"
#include "engine/restlist.h"

#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"

#include <cstring>

namespace {

// The zero fill matters: delete_RestoreObj tests pointers that new_RestoreObj never sets, such as
// dirTree, and must find them null.
void* obtain(long size) { return zqvCalloc(1, size, __FILE_NAME__, __LINE__); }
void  release(void* p)
{
    if (p) zqvFree(p, __FILE_NAME__, __LINE__);
}

// 908 when the user is asked about tapes and messages are shown, else 909.
int startingMediaMode()
{
    optionObject* o = optGetThreadOptionObjectP();
    clientOptions* r = o ? optGetOptionP(o) : nullptr;
    // Without an option object or record nobody is asked either, so the result is 909.
    if (r && r->tapePrompt && r->msgMode != 0) return RC_MEDIA_WAIT_ASK_AGAIN;
    return RC_MEDIA_WAIT_ASK_NO_MORE;
}

} // namespace

RestoreObj* new_RestoreObj(Sess_o* session, uint32_t mode, rmCallback_t callback, void* userData)
{
    RestoreObj* obj = static_cast<RestoreObj*>(obtain(sizeof(RestoreObj)));
    if (!obj) return nullptr;
    obj->session = session;
    obj->mode = mode;
    obj->callback = callback;
    obj->userData = userData;
    // Set before any step that can fail, because rmDestroyMemPool compares the handle with this
    // value to tell whether there is a pool to destroy.
    obj->pool = MEMPOOL_INVALID;
    obj->versions = RM_ACTIVE_ONLY;
    obj->objTypeFilter = RM_OBJ_BOTH;
    obj->mediaWaitMode = startingMediaMode();
    obj->cbData = static_cast<rCallBackData*>(obtain(sizeof(rCallBackData)));
    obj->expansion = cmNewExpansion();
    // A null session gets the small buffer of 32768 bytes; a session with SI_LARGE_BUFFERS set
    // gets 1048564.
    obj->bufferSize = session && session->sessGetBool(session, SI_LARGE_BUFFERS) ? RM_BUFFER_LARGE : RM_BUFFER_SMALL;
    obj->buffer = static_cast<uint8_t*>(zqvMalloc(obj->bufferSize, __FILE_NAME__, __LINE__));
    obj->identity = new_idObject();
    // The four parts are checked together, since delete_RestoreObj copes with whichever of them is
    // null.
    if (!obj->cbData || !obj->expansion || !obj->buffer || !obj->identity) {
        delete_RestoreObj(obj);
        return nullptr;
    }
    return obj;
}

// Also takes a half-built object from new_RestoreObj. The session and the user data are not freed
// here and stay with the caller.
void delete_RestoreObj(RestoreObj* obj)
{
    if (!obj) return;
    // The list goes before the pool, which holds its entries and their strings.
    rpDestroyRestList(obj);
    rmDestroyMemPool(obj);
    release(obj->cbData);
    if (obj->expansion) cmDeleteExpansion(obj->expansion);
    release(obj->buffer);
    if (obj->dirTree) dtDestroy(obj->dirTree);
    if (obj->identity) delete_idObject(obj->identity);
    delete_RcWriters(obj->batchWriters);
    rcDeleteDestDirs(obj->destDirs);
    release(obj);
}

void rmSetrpType(RestoreObj* obj, uint32_t mode) { obj->mode = mode; }
// The callback may be null; rmCall then answers RC_CONTINUE.
void rmSetCallback(RestoreObj* obj, rmCallback_t callback) { obj->callback = callback; }
void rmSetactiveState(RestoreObj* obj, uint32_t state) { obj->versions = state; }

void rmDestroyMemPool(RestoreObj* obj)
{
    hsDestroyTable(obj->names);
    obj->names = nullptr;
    if (obj->pool != MEMPOOL_INVALID) mpDestroy(obj->pool);
    // The reset lets this run again, as it does when delete_RestoreObj follows an earlier call,
    // without destroying the pool twice.
    obj->pool = MEMPOOL_INVALID;
    obj->linkGroups = nullptr;
    obj->linkHash = nullptr;
    // rlPackAttrib makes a new shape table only when this is null; a stale pointer would lead it
    // into freed pool memory.
    obj->attribShapes = nullptr;
}

int rmCall(RestoreObj* obj, int kind, int rc, zqUint64_t count, double seconds, int dataMode)
{
    // Without a callback, beforeCall is not run either.
    if (!obj->callback) return RC_CONTINUE;
    if (obj->beforeCall) {
        int answer = obj->beforeCall(obj);
        if (answer) return answer;
    }
    // This comes after beforeCall, whose own reports may set these names again. Other fields, such
    // as fsID and responses, keep their last values.
    if (kind == RM_CB_END && obj->cbData) {
        // The end names no object, and what the last one's names pointed
        // into may be freed by now.
        rCallBackData* cb = obj->cbData;
        cb->hl = cb->ll = cb->destFs = cb->destHl = cb->destLl = nullptr;
        cb->attrib = nullptr;
    }
    return obj->callback(kind, obj->cbData, obj->userData, rc, count, seconds, dataMode);
}
