// zqvBeginQuery, zqvGetNextQObj and zqvEndQuery: the query frame that
// hands each query type to its own begin and next steps.
#include "api/apiframe.h"
#include "api/apiinit.h"
#include "api/apiobjquery.h"
#include "api/apiquery.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "runtime/instrument.h"
#include "runtime/trace.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "session/curestverbs.h"
#include "session/session.h"

#include <cstring>

namespace {

// Runs the begin, next and end calls of a query around one ApiQueryInfo kept in the session state.
// zqvBeginQuery resets it, dispatches on the type and records that type only on success;
// zqvGetNextQObj dispatches on the recorded type. The askedServer and finished flags together tell
// zqvEndQuery whether replies are still waiting on the session. Each call reaches
// anFinishStateMachine only when its own work went well, and leaves through apiExit.
const char* typeName(int type)
{
    switch (type) {
    case ZQV_QUERY_ARCHIVE: return "Archive";
    case ZQV_QUERY_BACKUP: return "Backup";
    case ZQV_QUERY_ACTIVE_BACKUP: return "Active Backup";
    case ZQV_QUERY_FS: return "Filespace";
    case ZQV_QUERY_MC: return "Mgmt Class";
    default: return "???";
    }
}

uint16_t descVersion(const void* desc)
{
    uint16_t v = 0;
    std::memcpy(&v, desc, sizeof v);
    return v;
}

} // namespace

// The parts go before the record that points to them, and the pointer is cleared so that a second
// call does nothing.
void apiFreeQuery(ApiSessionState* state)
{
    if (!state->query) return;
    apiFreeMCQuery(state->query->mc);
    apiFreeObjQuery(state->query->obj);
    ZQ_FREE(state->query);
    state->query = nullptr;
}

extern "C" int16_t zqvBeginQuery(zqvHandle handle, int queryType, const void* queryDesc)
{
    const char* call = "zqvBeginQuery";
    int rc = apiTraceEntry("zqvBeginQuery ENTRY: zqvHandle=%d queryType: %d \n", int(handle), queryType);
    if (rc != RC_OK) return apiExit(call, rc);
    if (Trace[TR_INSTR_API]) trPrintInstrAPI(5);
    ApiAnchor* anchor = nullptr;
    Sess_o* s = nullptr;
    rc = apiEnterSignedOn(handle, EV_BEGIN_QUERY, &anchor, &s);
    if (rc != RC_OK) return apiExit(call, rc);
    ApiSessionState* state = anchor->state;
    if (!queryDesc) return apiExit(call, RC_NULL_POINTER);
    if (!s->sessGetOptions(s)->fastQueryBackup) {
        rc = GetMyFSTable(state);
        if (rc != RC_OK) return apiExit(call, rc);
    }
    if (!state->query) {
        state->query = static_cast<ApiQueryInfo*>(ZQ_MALLOC(sizeof(ApiQueryInfo)));
        if (!state->query) return apiExit(call, RC_NO_MEMORY);
        // Zeroing matters: mc is freed and obj tested before either has been set.
        std::memset(state->query, 0, sizeof *state->query);
    }
    ApiQueryInfo* q = state->query;
    // The management class part is dropped at each begin, while obj is left for beginQueryObjects
    // to reuse.
    apiFreeMCQuery(q->mc);
    q->mc = nullptr;
    // Cleared now and set again only at the end, so a begin that fails doesn't leave the type of
    // an earlier query behind.
    q->type = 0;
    q->finished = false;
    q->askedServer = false;
    switch (queryType) {
    case ZQV_QUERY_FS: {
        auto* desc = static_cast<const ApiFSQueryDesc*>(queryDesc);
        if (desc->version != ZQV_FSQUERY_VERSION) return apiExit(call, RC_BAD_RECORD_VERSION);
        if (!desc->fsName) return apiExit(call, RC_NULL_POINTER);
        TRACE(TR_API, "zqvBeginQuery: function started fsName= >%.100s< \n", desc->fsName);
        rc = beginQueryFS(anchor, desc);
        q->askedServer = true;
        break;
    }
    case ZQV_QUERY_MC:
        if (descVersion(queryDesc) != 1) return apiExit(call, RC_BAD_RECORD_VERSION);
        // askedServer stays false for this type, so zqvEndQuery has no replies to drain.
        rc = BeginQueryMC(anchor, queryDesc);
        break;
    case ZQV_QUERY_ARCHIVE:
    case ZQV_QUERY_BACKUP:
    case ZQV_QUERY_ACTIVE_BACKUP:
        rc = beginQueryObjects(anchor, queryType, queryDesc);
        // Once a verb went out the server answers: refusals come before it.
        q->askedServer = rc == RC_OK;
        break;
    default:
        return apiExit(call, RC_API_BAD_QUERY_TYPE);
    }
    TRACE(TR_API, "zqvBeginQuery for %s\n", typeName(queryType));
    // Also undoes the flag that the file space case sets before its result is known.
    if (rc != RC_OK) {
        q->askedServer = false;
        return apiExit(call, rc);
    }
    q->type = queryType;
    return apiExit(call, anFinishStateMachine(anchor));
}

extern "C" int16_t zqvGetNextQObj(zqvHandle handle, DataBlk* dataBlk)
{
    const char* call = "zqvGetNextQObj";
    if (Trace[TR_API_DETAIL])
        TRACE(TR_API_DETAIL, "zqvGetNextQObj ENTRY: zqvHandle=%d dataBlkPtr: %p \n", int(handle),
              static_cast<void*>(dataBlk));
    ApiAnchor* anchor = nullptr;
    int rc = apiEnter(handle, EV_GET_NEXT_QOBJ, &anchor);
    if (rc != RC_OK) return apiExit(call, rc);
    if (!dataBlk) return apiExit(call, RC_API_NULL_DATABLK);
    if (dataBlk->version != ZQV_DATABLK_VERSION) return apiExit(call, RC_BAD_RECORD_VERSION);
    // Cleared early so that the exits below don't leave the size of an earlier record in the
    // block.
    dataBlk->numBytes = 0;
    ApiQueryInfo* q = anchor->state->query;
    if (!q) return apiExit(call, RC_BAD_CALL_SEQUENCE);
    switch (q->type) {
    case ZQV_QUERY_FS: {
        // The server's replies were all read: asking again would wait for ever.
        if (q->finished) {
            rc = RC_NO_MORE_DATA;
            break;
        }
        uint32_t size = 0;
        rc = getNextFS(anchor, dataBlk, &size);
        if (rc == RC_OK) dataBlk->numBytes = size;
        // Looks at the code of the read itself, so it has to come before RC_OK is turned into
        // RC_MORE_DATA.
        if (fsReplyEnded(rc)) q->finished = true;
        break;
    }
    case ZQV_QUERY_MC:
        rc = GetNextMC(anchor, dataBlk);
        break;
    case ZQV_QUERY_ARCHIVE:
    case ZQV_QUERY_BACKUP:
    case ZQV_QUERY_ACTIVE_BACKUP: {
        // Once the end was read, further calls give RC_NO_MORE_DATA without touching the session.
        if (q->finished) {
            rc = RC_NO_MORE_DATA;
            break;
        }
        uint32_t size = 0;
        bool ended = false;
        rc = getNextObject(anchor, q->type, dataBlk, &size, &ended);
        if (rc == RC_OK) dataBlk->numBytes = size;
        // Only the server's end finishes the query: after any other error
        // zqvEndQuery reads the replies left.
        if (ended) q->finished = true;
        break;
    }
    default:
        TRACE(TR_API, "zqvGetNextQObj: invalid type= %d\n", q->type);
        return apiExit(call, RC_API_BAD_QUERY_TYPE);
    }
    // A record that was filled goes out as RC_MORE_DATA, so the caller keeps asking until it gets
    // RC_NO_MORE_DATA. These two codes count as success here; any other one clears the size and
    // skips the state machine.
    if (rc == RC_OK) rc = RC_MORE_DATA;
    if (rc != RC_MORE_DATA && rc != RC_NO_MORE_DATA) {
        dataBlk->numBytes = 0;
        return apiExit(call, rc);
    }
    int done = anFinishStateMachine(anchor);
    // A failure of the state machine replaces the query's code, even if a record was filled.
    return apiExit(call, done != RC_OK ? done : rc);
}

extern "C" int16_t zqvEndQuery(zqvHandle handle)
{
    const char* call = "zqvEndQuery";
    int rc = apiTraceEntry("zqvEndQuery ENTRY: zqvHandle=%d\n", int(handle));
    if (rc != RC_OK) return apiExit(call, rc);
    if (Trace[TR_INSTR_API]) trPrintInstrAPI(6);
    ApiAnchor* anchor = nullptr;
    rc = apiEnter(handle, EV_END_QUERY, &anchor);
    if (rc != RC_OK) return apiExit(call, rc);
    ApiQueryInfo* q = anchor->state->query;
    // Without a query record there is nothing to release or drain, and the call still completes.
    if (q) {
        apiFreeMCQuery(q->mc);
        q->mc = nullptr;
        // Replies the caller did not read are read away, so that the
        // session's next verb is the answer to the next call.
        if (q->askedServer && !q->finished) {
            Sess_o* s = anchor->state->session;
            rc = s ? cuFlushServerStream(s) : RC_API_NO_SESSION;
            // Returns with both flags unchanged, so the replies still count as unread.
            if (rc != RC_OK) {
                TRACE(TR_API, "zqvEndQuery: draining the replies rc = %d\n", rc);
                return apiExit(call, rc);
            }
        }
        // The record itself and its obj part stay allocated for the next query; apiFreeQuery
        // releases them.
        q->askedServer = false;
        q->finished = false;
    }
    TRACE(TR_API, "zqvEndQuery: completed\n");
    return apiExit(call, anFinishStateMachine(anchor));
}
