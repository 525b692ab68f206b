// Session anchors: made, found by handle and deleted with all they hold.
#include "api/apianchor.h"
#include "api/apibind.h"
#include "api/apiget.h"
#include "api/apiquery.h"
#include "api/apisend.h"
#include "filespace/corrstab.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/session.h"

#include <cstring>

// Keeps the process's session anchor and its state block, reached through globalAnchor. Creation
// refuses while an anchor exists; lookup goes by handle and then checks the magic number. Deletion
// starts with that lookup, then frees what the state holds, the state itself and last the anchor.
ApiAnchor* globalAnchor = nullptr;

int anEntryAllowed(int) { return 0; }

int anCreateAnchor(zqvHandle* handleOut)
{
    if (globalAnchor) return RC_BAD_CALL_SEQUENCE;
    auto* anchor = static_cast<ApiAnchor*>(ZQ_MALLOC(sizeof(ApiAnchor)));
    if (!anchor) return RC_NO_MEMORY;
    auto* state = static_cast<ApiSessionState*>(ZQ_MALLOC(sizeof(ApiSessionState)));
    if (!state) {
        ZQ_FREE(anchor);
        return RC_NO_MEMORY;
    }
    // The zeros matter to anDeleteAnchor, which tests the pointers to see what was ever allocated.
    std::memset(state, 0, sizeof *state);
    state->magic = AN_STATE_MAGIC;
    state->state = 9;
    state->pending = 0;
    anchor->magic = AN_ANCHOR_MAGIC;
    anchor->handle = 1;
    anchor->state = state;
    anchor->next = nullptr;
    anchor->prev = nullptr;
    // Published only when complete, so a failed creation leaves no anchor to be found.
    globalAnchor = anchor;
    if (handleOut) *handleOut = anchor->handle;
    return RC_OK;
}

int anFindAnchor(zqvHandle handle, ApiAnchor** anchorOut)
{
    ApiAnchor* a = globalAnchor;
    while (a && a->handle != handle) a = a->next;
    if (!a) {
        TRACE(TR_API, "anFindAnchor: Anchor not found. handle = %lu.\n", (unsigned long)handle);
        return RC_UNKNOWN_HANDLE;
    }
    if (a->magic != AN_ANCHOR_MAGIC) {
        TRACE(TR_API, "anFindAnchor: Anchor's magic number does not match. magic = %lu.\n",
              (unsigned long)a->magic);
        return RC_UNKNOWN_HANDLE;
    }
    if (anchorOut) *anchorOut = a;
    return RC_OK;
}

int anDeleteAnchor(zqvHandle handle)
{
    ApiAnchor* a = nullptr;
    int rc = anFindAnchor(handle, &a);
    // A second deletion of the same handle ends here, because the anchor has left the list.
    if (rc != RC_OK) return rc;
    if (ApiSessionState* s = a->state) {
        if (s->configFile) ZQ_FREE(s->configFile);
        if (s->password) {
            // The copy of the caller's password leaves nothing in freed memory.
            explicit_bzero(s->password, AN_PASSWORD_LEN);
            ZQ_FREE(s->password);
        }
        if (s->session) delete_SessionObject(s->session);
        if (s->fsTable) delete_CorrSTable(s->fsTable);
        apiFreeQuery(s);
        if (s->rules) ZQ_FREE(s->rules);
        apiFreeBinding(s);
        // Takes the anchor and not the state, so a->state must still be set at this point; it is
        // cleared only after the block is freed.
        apiEndTxn(a);
        apiFreeGet(s);
        s->magic = 0;
        ZQ_FREE(s);
        a->state = nullptr;
    }
    // An anchor without a predecessor is the head, so globalAnchor moves on, to null when it was
    // the only one.
    if (a->prev) a->prev->next = a->next;
    else globalAnchor = a->next;
    if (a->next) a->next->prev = a->prev;
    TRACE(TR_API, "anDeleteAnchor: Free the space for myAnchor handle is %d\n", (int)a->handle);
    a->magic = 0;
    ZQ_FREE(a);
    return RC_OK;
}
