// The management-class query: the classes of the policy set the session
// holds, as summary or detailed records, without asking the server.
#include "api/apianchor.h"
#include "api/apiquery.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/policy.h"
#include "session/session.h"

#include <cctype>
#include <cstring>

// Holds one query between BeginQueryMC, which stores it in the anchor's query area, and the
// GetNextMC calls that read it. A given name is looked up once; an empty name walks the list taken
// from the policy object when the query began. Each GetNextMC call looks the class up in the
// policy again and copies one record into the caller's buffer. apiFreeMCQuery releases the list
// array and the query, not the name strings.
struct ApiMCQuery {
    bool   detail;
    bool   finished;
    char   name[ZQV_MC_NAME_LEN];   // upper-cased; empty: every class
    char** list;                    // the policy set's class names (every class)
    size_t next;
};

namespace {

constexpr size_t MC_NAME_MAX = ZQV_MC_NAME_LEN - 1;

// Cuts src to room - 1 characters and always ends dst with a zero; a null src gives an empty
// string. room must be at least 1.
void copyText(char* dst, size_t room, const char* src)
{
    size_t n = src ? strnlen(src, room - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

PolicyObject* policyOf(ApiAnchor* anchor)
{
    Sess_o* s = anchor->state->session;
    return s ? s->sessGetPolicy(s) : nullptr;
}

// A copy group that is absent or has no name is skipped, and its fields keep the zeros GetNextMC
// put there.
void fillDetail(ApiMCDetailReply* r, const pmMgmtClass* c)
{
    if (const pmArchCG* a = c->archCG; a && a->name) {
        copyText(r->archCgName, sizeof r->archCgName, a->name);
        r->archCopyFrequency = a->v4030;
        r->archRetainVersions = a->v4080;
        r->archCopySerial = a->serialization;
        r->archCopyMode = a->mode;
        copyText(r->archDestName, sizeof r->archDestName, a->destination);
    }
    if (const pmBackCG* b = c->backCG; b && b->name) {
        copyText(r->backCgName, sizeof r->backCgName, b->name);
        r->backCopyFrequency = b->v4030;
        r->backVerDataExists = b->v4040;
        r->backVerDataDeleted = b->v4050;
        r->backRetainExtraVers = b->v4060;
        r->backRetainOnlyVers = b->v4070;
        r->backCopySerial = b->serialization;
        r->backCopyMode = b->mode;
        copyText(r->backDestName, sizeof r->backDestName, b->destination);
    }
}

} // namespace

void apiFreeMCQuery(ApiMCQuery* mc)
{
    if (!mc) return;
    if (mc->list) ZQ_FREE(mc->list);
    ZQ_FREE(mc);
}

int BeginQueryMC(ApiAnchor* anchor, const void* descP)
{
    auto* desc = static_cast<const ApiMCQueryDesc*>(descP);
    const char* name = desc->mcName ? desc->mcName : "";
    // The caller's string is read, never changed; a longer name names no class.
    if (strnlen(name, MC_NAME_MAX + 1) > MC_NAME_MAX) return RC_MGMT_CLASS_NOT_FOUND;
    PolicyObject* policy = policyOf(anchor);
    if (!policy) return RC_API_NO_POLICY;
    auto* mc = static_cast<ApiMCQuery*>(ZQ_MALLOC(sizeof(ApiMCQuery)));
    if (!mc) return RC_NO_MEMORY;
    std::memset(mc, 0, sizeof *mc);
    mc->detail = desc->mcDetail != 0;
    // The record was zeroed and the length checked above, so the copy is already terminated: "std"
    // becomes "STD".
    for (size_t i = 0; name[i]; ++i) mc->name[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
    TRACE(TR_API, "zqvBeginQuery: function started mcName= >%s< \n", mc->name);
    // The list is fetched only for an empty name. GetNextMC relies on this: it reads the list only
    // when the name is empty.
    if (!mc->name[0]) {
        mc->list = policy->psqGetMCList(policy, 0);
        if (!mc->list) {
            TRACE(TR_API, "BeginQueryMC: psqGetMCList no list returned\n");
            ZQ_FREE(mc);
            return RC_API_NO_POLICY;
        }
    }
    // The query area must already exist, as it is not created here.
    anchor->state->query->mc = mc;
    return RC_OK;
}

int GetNextMC(ApiAnchor* anchor, DataBlk* data)
{
    ApiMCQuery* mc = anchor->state->query ? anchor->state->query->mc : nullptr;
    if (!mc) {
        TRACE(TR_API, "GetNextMC: Save area not set up\n");
        return RC_BAD_CALL_SEQUENCE;
    }
    if (!data || !data->bufferPtr) return RC_API_NULL_DATABLK;
    size_t size = mc->detail ? sizeof(ApiMCDetailReply) : sizeof(ApiMCReply);
    uint16_t version = 0;
    // The length is checked before the version is read, so the read stays inside the caller's
    // buffer. The version is copied out with memcpy, which works at any alignment.
    if (data->bufferLen < size) return RC_BUFFER_TOO_SMALL;
    std::memcpy(&version, data->bufferPtr, sizeof version);
    if (version != ZQV_MCREPLY_VERSION) return RC_BAD_RECORD_VERSION;
    // The list ends with a null pointer, so an empty list gives a null name and RC_NO_MORE_DATA on
    // the first call.
    const char* name = mc->name[0] ? mc->name : mc->list[mc->next];
    if (!name || mc->finished) return RC_NO_MORE_DATA;
    PolicyObject* policy = policyOf(anchor);
    const pmMgmtClass* c = policy ? policy->psqGetMC(policy, name, 0) : nullptr;
    if (!c) return RC_MGMT_CLASS_NOT_FOUND;

    ApiMCDetailReply r;   // the summary record is its head
    // The final copy takes only the first size bytes of the detailed record, so a summary reply is
    // right only while both layouts agree up to the description.
    static_assert(offsetof(ApiMCDetailReply, mcDescription) == offsetof(ApiMCReply, mcDescription));
    std::memset(&r, 0, sizeof r);
    r.version = ZQV_MCREPLY_VERSION;
    copyText(r.mcName, sizeof r.mcName, c->name);
    copyText(r.mcDescription, sizeof r.mcDescription, c->description);
    if (mc->detail) fillDetail(&r, c);
    std::memcpy(data->bufferPtr, &r, size);
    data->numBytes = uint32_t(size);
    TRACE(TR_API, "GetNextMC: mcName = %s\n", r.mcName);
    // The last record still returns RC_MORE_DATA, and the call after it reports the end. With the
    // list A, B, null, next goes to 1 after A and to 2 after B, where the null sets finished.
    if (mc->name[0] || !mc->list[++mc->next]) mc->finished = true;
    return RC_MORE_DATA;
}
