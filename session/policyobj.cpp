// The policy object: its slots and private block, the look-ups of classes
// by name and number, the sorted class list, the class overrides and the
// option-record lists it points at.
#include "session/policy.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"

#include <cstdlib>
#include <cstring>

namespace {

// Picks the set a look-up works on. A non-zero other asks for the other node's set but falls back
// to own when none is held, so the result alone doesn't tell a caller which set answered. Null
// means the chosen set is absent.
pmPolicyHdr* setOf(PolicyObject* p, int other)
{
    if (!p || !p->priv) return nullptr;
    return other && p->priv->other ? p->priv->other : p->priv->own;
}

// qsort passes the address of each array slot, and a slot is itself a char*, hence the extra
// pointer level. strcoll follows the current locale and needs real strings; a class received
// without a name carries an empty one.
int byCollation(const void* a, const void* b)
{
    return strcoll(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

} // namespace

PolicyObject* new_PolicyObject(clientOptions* options)
{
    // The zero fill counts: own, other and the two DFS list addresses are not assigned below and
    // must start as null.
    PolicyObject* p = static_cast<PolicyObject*>(ZQ_CALLOC(1, sizeof(PolicyObject)));
    if (!p) return nullptr;
    p->priv = static_cast<psqPrivate*>(ZQ_CALLOC(1, sizeof(psqPrivate)));
    if (!p->priv) {
        ZQ_FREE(p);
        return nullptr;
    }
    p->psqSendQuery = psqSendQuery;
    p->psqEnableQuery = psqEnableQuery;
    p->psqDisableQuery = psqDisableQuery;
    p->psqGetMC = psqGetMC;
    p->psqGetMC_N = psqGetMC_N;
    p->psqGetMCName = psqGetMCName;
    p->psqGetPolHdr = psqGetPolHdr;
    p->psqGetMCList = psqGetMCList;
    p->psqSetOverRideMC = psqSetOverRideMC;
    p->psqGetOverRideMC = psqGetOverRideMC;
    p->psqSetOptInclExcl = psqSetOptInclExcl;
    p->psqGetOptInclExcl = psqGetOptInclExcl;
    p->psqSetOptDirExcl = psqSetOptDirExcl;
    p->psqGetOptDirExcl = psqGetOptDirExcl;
    p->psqPolicyObjectUpdate = psqPolicyObjectUpdate;
    p->priv->queryEnabled = 1;
    // Needs priv in place, since it writes there. With null options the list and override
    // addresses simply stay null.
    psqPolicyObjectUpdate(p, options);
    return p;
}

void delete_PolicyObject(PolicyObject* p)
{
    if (!p) return;
    if (p->priv) {
        // The sets are reached through priv, so they go before it. The option lists and override
        // pairs are only pointed at and are left alone.
        psqDropSet(&p->priv->own);
        psqDropSet(&p->priv->other);
        ZQ_FREE(p->priv);
    }
    ZQ_FREE(p);
}

void psqDropSet(pmPolicyHdr** set)
{
    if (!*set) return;
    // The header lies inside the pool it names, so the handle is copied out before the pool is
    // destroyed. Classes, copy groups and strings go with it, and pointers handed out by earlier
    // look-ups are dead afterwards.
    MemPool pool = (*set)->pool;
    *set = nullptr;
    mpDestroy(pool);
}

void psqEnableQuery(PolicyObject* p) { if (p && p->priv) p->priv->queryEnabled = 1; }
void psqDisableQuery(PolicyObject* p) { if (p && p->priv) p->priv->queryEnabled = 0; }

// The list runs from the last class received to the first, so of two classes with one name the
// later is found. The "DEFAULT" copy, the unknown class and the grace class are not linked here.
pmMgmtClass* psqFindClass(pmPolicyHdr* set, const char* name)
{
    if (!set || !name) return nullptr;
    for (pmMgmtClass* c = set->classes; c; c = c->next)
        if (c->name && strcmp(c->name, name) == 0) return c;
    return nullptr;
}

pmMgmtClass* psqGetMC(PolicyObject* p, const char* name, int other)
{
    pmPolicyHdr* set = setOf(p, other);
    if (!set) return nullptr;
    // Null, an empty string and "DEFAULT" all mean the default class, which is the renamed copy;
    // asking for the same class by its real name gives the list entry instead.
    if (!name || !*name || strcmp(name, PSQ_DEFAULT_NAME) == 0) return set->defaultClass;
    return psqFindClass(set, name);
}

pmMgmtClass* psqGetMC_N(PolicyObject* p, uint32_t number, int other)
{
    pmPolicyHdr* set = setOf(p, other);
    if (!set) return nullptr;
    // The default number yields the copy, so its name reads "DEFAULT" and not the real class name.
    if (number == set->defaultNumber && set->defaultClass) return set->defaultClass;
    if (number == set->graceNumber) return set->graceClass;
    for (pmMgmtClass* c = set->classes; c; c = c->next)
        if (c->number == number) return c;
    // A number that matches nothing still gets a class, named "<Unknown>", so callers see null
    // only when there is no set.
    return set->unknownClass;
}

const char* psqGetMCName(PolicyObject* p, uint32_t number, int other)
{
    pmPolicyHdr* set = setOf(p, other);
    if (!set) return nullptr;
    // Tested before the look-up, so here the grace number takes precedence over the default
    // number.
    if (number == set->graceNumber) return PSQ_GRACE_NAME;
    pmMgmtClass* c = psqGetMC_N(p, number, other);
    return c ? c->name : nullptr;
}

pmPolicyHdr* psqGetPolHdr(PolicyObject* p, int other) { return setOf(p, other); }

char** psqGetMCList(PolicyObject* p, int other)
{
    pmPolicyHdr* set = setOf(p, other);
    if (!set) return nullptr;
    size_t n = 0;
    for (pmMgmtClass* c = set->classes; c; c = c->next) ++n;
    // One slot more than there are classes; the zero fill makes it the end mark. A set of 3
    // classes gets 4 slots, an empty set just the end mark. The names stay in the set's pool and
    // last only as long as it does.
    char** list = static_cast<char**>(ZQ_CALLOC(n + 1, sizeof(char*)));
    if (!list) return nullptr;
    size_t i = 0;
    for (pmMgmtClass* c = set->classes; c; c = c->next) list[i++] = c->name;
    qsort(list, n, sizeof(char*), byCollation);
    return list;
}

void psqSetOverRideMC(PolicyObject* p, int item, optMgmtClassPair* pair)
{
    if (!p || !p->priv) return;
    switch (item) {
    case PSQ_ARCHMC: p->priv->archMC = pair; break;
    case PSQ_DIRMC: p->priv->dirMC = pair; break;
    case PSQ_DIRARCHMC: p->priv->dirArchMC = pair; break;
    default: break;
    }
}

optMgmtClassPair* psqGetOverRideMC(PolicyObject* p, int item)
{
    if (!p || !p->priv) return nullptr;
    switch (item) {
    case PSQ_ARCHMC: return p->priv->archMC;
    case PSQ_DIRMC: return p->priv->dirMC;
    case PSQ_DIRARCHMC: return p->priv->dirArchMC;
    default: return nullptr;
    }
}

void psqSetOptInclExcl(PolicyObject* p, int item, OptInclExcl** address)
{
    if (!p || !p->priv) return;
    if (item == PSQ_INCLEXCL) p->priv->inclExcl = address;
    else if (item == PSQ_DFSINCLEXCL) p->priv->dfsInclExcl = address;
}

OptInclExcl* psqGetOptInclExcl(PolicyObject* p, int item)
{
    if (!p || !p->priv) return nullptr;
    // The stored value is the address of the list head, read anew on each call, so a list that was
    // changed or replaced in the option record is seen without another update.
    OptInclExcl** at = item == PSQ_INCLEXCL ? p->priv->inclExcl : item == PSQ_DFSINCLEXCL ? p->priv->dfsInclExcl : nullptr;
    return at ? *at : nullptr;
}

void psqSetOptDirExcl(PolicyObject* p, int item, OptDirExcl** address)
{
    if (!p || !p->priv) return;
    if (item == PSQ_DIREXCL) p->priv->dirExcl = address;
    else if (item == PSQ_FSEXCL) p->priv->fsExcl = address;
    else if (item == PSQ_DFSDIREXCL) p->priv->dfsDirExcl = address;
}

OptDirExcl* psqGetOptDirExcl(PolicyObject* p, int item)
{
    if (!p || !p->priv) return nullptr;
    OptDirExcl** at = item == PSQ_DIREXCL ? p->priv->dirExcl : item == PSQ_FSEXCL ? p->priv->fsExcl
                    : item == PSQ_DFSDIREXCL ? p->priv->dfsDirExcl : nullptr;
    return at ? *at : nullptr;
}

// The record of this build has no DFS lists (no DFS file spaces here): items
// 4 and 5 keep what was set through the slots.
void psqPolicyObjectUpdate(PolicyObject* p, clientOptions* o)
{
    if (!p || !p->priv) return;
    psqPrivate* v = p->priv;
    // Addresses inside the record are kept, not copies: the record must outlive this object or be
    // replaced by another update. This also overwrites overrides and lists set earlier through the
    // slots.
    v->inclExcl = o ? &o->fileInExList : nullptr;
    v->dirExcl = o ? &o->dirExList : nullptr;
    v->fsExcl = o ? &o->fsExList : nullptr;
    v->archMC = o ? &o->archMC : nullptr;
    v->dirMC = o ? &o->dirMC : nullptr;
    v->dirArchMC = o ? &o->dirArchMC : nullptr;
}
