// The policy set query: PSQry in a transaction, the one PSQryResp and the
// closing EndTxn, then the set built from the answer and the classes that
// the options name resolved against it (archive override, archived
// directories, directories, include statements).
#include "session/policy.h"
#include "messages/msgnames.h"
#include "session/cutxn.h"
#include "session/cuverbtext.h"
#include "session/session.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"
#include "runtime/trace.h"

#include <cstring>
#include <initializer_list>

namespace {

// Pointers into a set that is about to go: the classes the options resolved.
void forgetClasses(PolicyObject* p)
{
    // psqSendQuery calls this before it drops the own set. The mcP pointers refer to classes
    // inside that set, so they must be null before its memory goes, or a later reader would follow
    // a dangling pointer.
    psqPrivate* v = p->priv;
    for (optMgmtClassPair* pair : {v->archMC, v->dirMC, v->dirArchMC})
        if (pair) pair->mcP = nullptr;
    for (OptInclExcl** list : {v->inclExcl, v->dfsInclExcl})
        if (list)
            for (OptInclExcl* e = *list; e; e = e->next) e->mcP = nullptr;
}

// Opens the transaction and sends the one PSQry; cuGetPSQryResp then reads up to the EndTxn that
// closes it. A null or empty node puts an empty text in the verb.
int sendQuery(Sess_o* s, const char* node)
{
    int rc = cuBeginTxn(s);
    if (rc != RC_OK) {
        TRNLSLOG(TR_POLICY, MSG_BEGINNING_QUERY_TRANSACTION_FAILED, rc);
        return rc;
    }
    size_t n = node ? strlen(node) : 0;
    rc = cuCheckRoom(s, uint32_t(PSQRY_LEN + n), "psqSendQuery");
    if (rc != RC_OK) return rc;
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, PSQRY_LEN);
    uint16_t end = 0;
    cuPutText(buf, PSQRY_LEN, 4, &end, node ? node : "", n, s->sessGetUint8(s, SI_SERVER_CODEPAGE), true);
    // The header comes last because the verb's length is known only now: end starts at 0 and
    // cuPutText sets it to what the text took up behind the fixed part.
    verbSetHeader(buf, VB_PSQry, PSQRY_LEN + end);
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_POLICY, MSG_SENDING_QUERY_SERVER_FAILED, rc);
    return rc;
}

// Receives until EndTxn; the policy data is copied out of the verb buffer
// (the next verb lands there). 0 with the data (possibly none), or a code.
int cuGetPSQryResp(Sess_o* s, uint8_t** data, uint32_t* length)
{
    *data = nullptr;
    *length = 0;
    bool seen = false;
    uint8_t* buf = s->sessGetBufferP(s);
    for (;;) {
        int rc = s->sessRecvVerb(s, buf);
        if (rc != RC_OK) {
            TRNLSLOG(TR_POLICY, MSG_POLICY_SET_COULD_NOT_READ, rc);
            return rc;
        }
        uint32_t code = verbGetCode(buf);
        if (code == VB_PSQryResp) {
            const uint8_t* at;
            uint16_t len;
            // A second PSQryResp ends the query. The copy made from the first one stays in *data,
            // so the caller has to free it on failures too.
            if (seen) {
                TRNLSLOG(TR_POLICY, MSG_SERVER_SENT_POLICY_SET);
                return RC_INVALID_VERB;
            }
            if (cuCheckFixed(buf, PSQRYRESP_LEN) != RC_OK ||
                verbGetVchar(buf, verbGetLength(buf), PSQRYRESP_LEN, 4, &at, &len) != RC_OK) {
                TRNLSLOG(TR_POLICY, MSG_UNEXPECTED_VERB_ANSWER_POLICY, int(code));
                cuLogVerb(s, buf);
                return RC_INVALID_VERB;
            }
            seen = true;
            *data = static_cast<uint8_t*>(ZQ_MALLOC(len ? len : 1));
            // An empty answer still gets a one-byte block, so a null pointer here means only that
            // memory ran out.
            if (!*data) return RC_NO_MEMORY;
            memcpy(*data, at, len);
            *length = len;
            if (Trace[TR_POLICY]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_POLICY, MSG_POLICY_SET_BYTES_RECEIVED, int(len));
            continue;
        }
        // An EndTxn that fails the length check falls through to the unexpected-verb handling, so
        // bytes 4 and 5 are read only after the check has passed.
        if (code == VB_EndTxn && cuCheckFixed(buf, ENDTXN_LEN) == RC_OK) {
            if (buf[4] == TXN_VOTE_COMMIT) return RC_OK;
            int reason = buf[5];
            TRNLSLOG(TR_POLICY, MSG_POLICY_QUERY_ENDED_REASON, reason);
            // A vote other than commit must not look like success: no match becomes RC_NO_POLICY,
            // another non-zero reason is returned as it is, and reason 0 becomes RC_INVALID_VERB.
            return reason == RC_ABORT_NO_MATCH ? RC_NO_POLICY : reason ? reason : RC_INVALID_VERB;
        }
        TRNLSLOG(TR_POLICY, MSG_UNEXPECTED_VERB_ANSWER_POLICY, int(code));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
}

void dumpSet(const pmPolicyHdr* set)
{
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_POLICY, MSG_POLICY_DOMAIN_SET_DEFAULT, set->domain ? set->domain : "",
                    set->policySet ? set->policySet : "", set->defaultName ? set->defaultName : "",
                    int(set->defaultNumber), int(set->graceNumber), int(set->v2070), int(set->v2080));
    for (const pmMgmtClass* c = set->classes; c; c = c->next) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_POLICY, MSG_CLASS_TECHNIQUE, c->name, int(c->number),
                        c->description ? c->description : "", int(c->technique));
        if (const pmBackCG* g = c->backCG)
            trNlsTracePoint(__FILE_NAME__, __LINE__, TR_POLICY, MSG_BACKUP_GROUP_SERIALIZATION_MODE, g->name ? g->name : "", int(g->number),
                            int(g->v4030), int(g->v4040), int(g->v4050), int(g->v4060), int(g->v4070),
                            int(g->serialization), int(g->mode), g->destination ? g->destination : "");
        if (const pmArchCG* g = c->archCG)
            trNlsTracePoint(__FILE_NAME__, __LINE__, TR_POLICY, MSG_ARCHIVE_GROUP_SERIALIZATION_MODE, g->name ? g->name : "", int(g->number),
                            int(g->v4030), int(g->v4080), int(g->serialization), int(g->mode),
                            g->destination ? g->destination : "");
    }
}

// The class of a name given by an option, upper-cased in place first.
pmMgmtClass* byOptionName(PolicyObject* p, char* name)
{
    // The option's own text is changed, so messages written later show the upper-case name.
    StrUpper(name);
    return psqGetMC(p, name, 0);
}

// Archived directories without a class of their own (step 12).
pmMgmtClass* archivedDirClass(pmPolicyHdr* set, Sess_o* s)
{
    pmMgmtClass* def = set->defaultClass && set->defaultClass->archCG ? set->defaultClass : nullptr;
    if (!s->sessTestFuncMap(s, SERVER_FUNC_ARCHIVE_DIRS)) {
        // Without the server function the search starts at the default and moves only to a
        // strictly larger v4080. With a default of 30 and others of 30 and 365, the class with 365
        // wins; on a tie the earlier choice stays.
        pmMgmtClass* choice = def;
        for (pmMgmtClass* c = set->classes; c; c = c->next)
            if (c->archCG && (!choice || c->archCG->v4080 > choice->archCG->v4080)) choice = c;
        return choice;
    }
    if (def) return def;
    // Reached only when the default has no archive group: the smallest v4080 wins, the first in
    // list order on a tie, and null comes back when no class has an archive group.
    pmMgmtClass* choice = nullptr;
    for (pmMgmtClass* c = set->classes; c; c = c->next)
        if (c->archCG && (!choice || c->archCG->v4080 < choice->archCG->v4080)) choice = c;
    return choice;
}

// Directories without DIRMC (step 13): the backup group of the largest
// value 4070; groups of mode 2 only as the fall-back.
pmMgmtClass* directoryClass(pmPolicyHdr* set)
{
    pmMgmtClass *choice = nullptr, *fallback = nullptr;
    for (pmMgmtClass* c = set->classes; c; c = c->next) {
        if (!c->backCG) continue;
        if (c->backCG->mode == 2) {
            // Overwritten each time, so the fall-back is the last class of mode 2 in the list,
            // whereas choice keeps the first of equal v4070 values. The result is null when no
            // class has a backup group.
            fallback = c;
            continue;
        }
        if (!choice || c->backCG->v4070 > choice->backCG->v4070) choice = c;
    }
    return choice ? choice : fallback;
}

void resolveIncludes(PolicyObject* p, OptInclExcl** list)
{
    if (!list) return;
    for (OptInclExcl* e = *list; e; e = e->next) {
        if (e->mode != IE_INCLUDE) continue;
        const char* name = e->mcName ? e->mcName : "";
        pmMgmtClass* c = psqGetMC(p, name, 0);
        // An unknown name does not fail the query: it is logged with its line number, and the
        // lookup without a name supplies the class instead.
        if (!c) {
            TRNLSLOG(TR_POLICY, MSG_MANAGEMENT_CLASS_INCLUDE_STATEMENT, name, int(e->lineNumber));
            c = psqGetMC(p, nullptr, 0);
        }
        e->mcP = c;
    }
}

// Steps 11 to 14 on the new own set: 0, 187, 189 or 190.
int resolveOptions(PolicyObject* p, Sess_o* s)
{
    psqPrivate* v = p->priv;
    int result = RC_OK;
    optMgmtClassPair* arch = v->archMC;
    if (arch && arch->mcName && *arch->mcName) {
        // A missing class is only noted in result, and the options below are still resolved.
        // psqSendQuery drops the set for this code all the same, and the pointers are cleared
        // again.
        arch->mcP = byOptionName(p, arch->mcName);
        if (!arch->mcP) {
            TRLOG(TR_POLICY, "The archive management class %s is not in the policy set.\n", arch->mcName);
            result = RC_ARCHMC_NOT_FOUND;
        }
    }
    // Must follow the archive option, whose mcP may be taken over. The order of choice is the
    // class named here, then the one archMC names (null if it was not found), then
    // archivedDirClass.
    if (optMgmtClassPair* dirArch = v->dirArchMC) {
        if (dirArch->mcName && *dirArch->mcName) dirArch->mcP = byOptionName(p, dirArch->mcName);
        else if (arch && arch->mcName && *arch->mcName) dirArch->mcP = arch->mcP;
        else dirArch->mcP = archivedDirClass(v->own, s);
    }
    if (optMgmtClassPair* dir = v->dirMC) {
        if (dir->mcName && *dir->mcName) {
            dir->mcP = byOptionName(p, dir->mcName);
            if (!dir->mcP || !dir->mcP->backCG) {
                TRNLSLOG(TR_POLICY, MSG_DIRECTORY_MANAGEMENT_CLASS_DIRMC, dir->mcName);
                // One message covers two cases, told apart by the code: a class without a backup
                // group, and no class at all. The return is immediate, so the includes stay
                // unresolved and this code replaces an archive error noted earlier.
                int rc = dir->mcP ? RC_DIRMC_NO_BACKUP_GROUP : RC_DIRMC_NOT_FOUND;
                dir->mcP = nullptr;
                return rc;
            }
        } else {
            dir->mcP = directoryClass(v->own);
        }
    }
    resolveIncludes(p, v->inclExcl);
    resolveIncludes(p, v->dfsInclExcl);
    return result;
}

} // namespace

int psqSendQuery(PolicyObject* p, Sess_o* s, const char* node)
{
    if (!p || !p->priv) return RC_NO_MEMORY;
    psqPrivate* v = p->priv;
    if (!v->queryEnabled) return RC_OK;
    bool own = !node || !*node || strcmp(node, s->sessGetString(s, SI_NODE_NAME)) == 0;
    if (own) {
        forgetClasses(p);
        // An own query discards both sets; a query for another node drops only other, so the own
        // set and the classes resolved against it survive.
        psqDropSet(&v->other);
        psqDropSet(&v->own);
    } else {
        psqDropSet(&v->other);
    }

    int rc = sendQuery(s, node);
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (rc == RC_OK) rc = cuGetPSQryResp(s, &data, &length);
    pmPolicyHdr* set = nullptr;
    if (rc == RC_OK) rc = psqBuildSet(data, length, s->sessGetUint8(s, SI_SERVER_CODEPAGE), &set);
    // Freed on failure as well, because an error after the first PSQryResp leaves a copy behind.
    // The set lives on, so it must not refer to data.
    if (data) ZQ_FREE(data);
    if (rc != RC_OK) return rc;
    if (Trace[TR_POLICY]) dumpSet(set);
    if (!own) {
        v->other = set;
        return RC_OK;
    }
    // Installed before resolveOptions, which reads v->own.
    v->own = set;
    rc = resolveOptions(p, s);
    if (rc != RC_OK) {
        // A failed query leaves no own set, and no class pointing into it.
        forgetClasses(p);
        psqDropSet(&v->own);
    }
    return rc;
}
