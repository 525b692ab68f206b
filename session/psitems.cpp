// The policy answer's item runs turned into a policy set: the header items,
// the classes (item 3000) and their copy groups (4000 backup, 4001
// archive). Every item is checked against the run that holds it, and every
// number against its width, before it is read; a bad run stops the walk
// with 136.
#include "session/policy.h"
#include "messages/msgnames.h"
#include "runtime/bigendian.h"
#include "runtime/codepage.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

constexpr int kPolicyPoolUnits = 4;   // KB chunks of a set's pool

// A cursor over a row of items: nextItem moves at forward and lowers left by the same amount, so
// the two must change together.
struct Run {
    const uint8_t* at;
    uint32_t       left;
};

// value points into the received bytes and has no terminator; it lasts only as long as the answer
// buffer, so whatever the set keeps is copied out.
struct Item {
    uint16_t       id;
    const uint8_t* value;
    uint16_t       length;
};

// 0 and the next item, 1 at the end of the run, 136 for an item whose
// length is below its header or beyond the run.
int nextItem(Run& r, Item& it)
{
    if (r.left == 0) return 1;
    // The length is read only when a whole header is left; otherwise 0 stands in and the test
    // below rejects the run. The lower bound also keeps the walk moving, since a length of 0 would
    // never advance.
    uint32_t len = r.left >= PSQ_ITEM_HDR ? GetTwo(r.at) : 0;
    if (r.left < PSQ_ITEM_HDR || len < PSQ_ITEM_HDR || len > r.left) {
        TRLOG(TR_POLICY, "Policy data: an item of length %u where %u bytes are left.\n", len, r.left);
        return RC_INVALID_VERB;
    }
    it.id = GetTwo(r.at + 2);
    it.value = r.at + PSQ_ITEM_HDR;
    it.length = uint16_t(len - PSQ_ITEM_HDR);
    // With 10 bytes left, an item of length 6 has a 2-byte value and leaves 4; a following item of
    // length 4 has an empty value and leaves 0, so the next call returns 1.
    r.at += len;
    r.left -= len;
    return RC_OK;
}

// Fills one set from items. Everything it allocates comes from the set's pool, so no method cleans
// up on failure: psqBuildSet destroys the pool and all partial work with it.
struct Builder {
    pmPolicyHdr* set;
    int          codePage;

    // Numbers must have exactly their due width. The readers below call this before touching the
    // value, so a short item can't cause a read past its end, and on a mismatch the target keeps
    // its old value.
    bool width(const Item& it, uint16_t w)
    {
        if (it.length == w) return true;
        TRLOG(TR_POLICY, "Policy data: item %u of %u bytes where %u are due.\n", it.id, it.length, w);
        return false;
    }
    int u8(const Item& it, uint8_t* out)
    {
        if (!width(it, 1)) return RC_INVALID_VERB;
        *out = it.value[0];
        return RC_OK;
    }
    int u16(const Item& it, uint16_t* out)
    {
        if (!width(it, 2)) return RC_INVALID_VERB;
        *out = GetTwo(it.value);
        return RC_OK;
    }
    int u32(const Item& it, uint32_t* out)
    {
        if (!width(it, 4)) return RC_INVALID_VERB;
        *out = GetFour(it.value);
        return RC_OK;
    }
    int text(const Item& it, char** out)
    {
        // One byte more than the item for the terminator, so an empty item becomes an empty
        // string. If an item is repeated the last one counts, and the earlier text stays in the
        // pool until the set is dropped.
        char* t = static_cast<char*>(mpAlloc(set->pool, long(it.length) + 1));
        if (!t) return RC_NO_MEMORY;
        memcpy(t, it.value, it.length);
        t[it.length] = '\0';
        Cvt2ClientCS(codePage, t, it.length);
        *out = t;
        return RC_OK;
    }

    // The items both kinds of copy group have; own() takes the others.
    template <class Group, class Own>
    int copyGroup(const Item& outer, Group* g, Own own)
    {
        // An item's value is itself a run. Nested items are bounded by the outer item's length and
        // not by the whole answer, so a group can't reach into its neighbour.
        Run r{outer.value, outer.length};
        Item it;
        int rc;
        while ((rc = nextItem(r, it)) == RC_OK) {
            switch (it.id) {
            case 4010: rc = text(it, &g->name); break;
            case 4020: rc = u32(it, &g->number); break;
            case 4030: rc = u16(it, &g->v4030); break;
            case 4090: rc = u8(it, &g->serialization); break;
            case 4100: rc = u8(it, &g->mode); break;
            case 4110: rc = text(it, &g->destination); break;
            default: rc = own(it); break;
            }
            if (rc != RC_OK) return rc;
        }
        // Code 1 is only nextItem's end mark and must not reach the caller, where it would look
        // like the end of the outer run.
        return rc == 1 ? RC_OK : rc;
    }

    int backupGroup(const Item& outer, pmBackCG* g)
    {
        return copyGroup(outer, g, [&](const Item& it) {
            switch (it.id) {
            case 4040: return u16(it, &g->v4040);
            case 4050: return u16(it, &g->v4050);
            case 4060: return u16(it, &g->v4060);
            case 4070: return u16(it, &g->v4070);
            // An item id not known here is skipped without error. The cast gives each return of
            // the lambda the same type, int, as deduction demands.
            default: return int(RC_OK);
            }
        });
    }

    int archiveGroup(const Item& outer, pmArchCG* g)
    {
        return copyGroup(outer, g, [&](const Item& it) { return it.id == 4080 ? u16(it, &g->v4080) : int(RC_OK); });
    }

    int noMemory()
    {
        TRNLSLOG(TR_POLICY, MSG_NOT_ENOUGH_MEMORY_POLICY);
        return RC_NO_MEMORY;
    }

    int mgmtClass(const Item& outer)
    {
        pmMgmtClass* c = static_cast<pmMgmtClass*>(mpAlloc(set->pool, sizeof(pmMgmtClass)));
        if (!c) return noMemory();
        memset(c, 0, sizeof *c);
        // Linked in front before it is filled, so classes received as A, B are listed B, A. A
        // half-filled class is never seen outside, because a failure discards the whole set.
        c->next = set->classes;
        set->classes = c;
        Run r{outer.value, outer.length};
        Item it;
        int rc;
        while ((rc = nextItem(r, it)) == RC_OK) {
            uint8_t b = 0;
            switch (it.id) {
            case 3010: rc = text(it, &c->name); break;
            case 3020: rc = u32(it, &c->number); break;
            case 3030: rc = text(it, &c->description); break;
            case 3040: rc = u8(it, &c->technique); break;
            case 3050: rc = u16(it, &c->v3050); break;
            case 3060:
                rc = u8(it, &b);
                c->flag3060 = b == 1;
                break;
            case 3070: rc = text(it, &c->text3070); break;
            case 4000:
                // A class may have one backup group. The pointer is set before the group's items
                // are read, so even an empty first group makes a second one an error. The message
                // can show the name only if item 3010 came earlier.
                if (c->backCG) {
                    TRNLSLOG(TR_POLICY, MSG_MANAGEMENT_CLASS_TWO_BACKUP, c->name ? c->name : "");
                    return RC_POLICY_TWO_GROUPS;
                }
                c->backCG = static_cast<pmBackCG*>(mpAlloc(set->pool, sizeof(pmBackCG)));
                if (!c->backCG) return noMemory();
                memset(c->backCG, 0, sizeof(pmBackCG));
                rc = backupGroup(it, c->backCG);
                set->backupSeen = 1;
                break;
            case 4001:
                if (c->archCG) {
                    TRNLSLOG(TR_POLICY, MSG_MANAGEMENT_CLASS_TWO_ARCHIVE, c->name ? c->name : "");
                    return RC_POLICY_TWO_GROUPS;
                }
                c->archCG = static_cast<pmArchCG*>(mpAlloc(set->pool, sizeof(pmArchCG)));
                if (!c->archCG) return noMemory();
                memset(c->archCG, 0, sizeof(pmArchCG));
                rc = archiveGroup(it, c->archCG);
                set->archiveSeen = 1;
                break;
            default: break;
            }
            // Allocation failures in text and in the copy groups are reported here, once. Width
            // and length errors were already traced where they were found.
            if (rc == RC_NO_MEMORY) return noMemory();
            if (rc != RC_OK) return rc;
        }
        if (rc != 1) return rc;
        // A missing name becomes an empty string, which the strlen and strcmp below and the
        // sorting of the class list rely on.
        if (!c->name) {
            c->name = static_cast<char*>(mpAlloc(set->pool, 1));
            if (!c->name) return noMemory();
            c->name[0] = '\0';
        }
        // Counts completed classes only; the default copy and the two special classes are not
        // included.
        ++set->classCount;
        size_t n = strlen(c->name);
        if (n > set->longestName) set->longestName = uint16_t(n > 0xFFFF ? 0xFFFF : n);
        // Compares against the default name received so far, so items 2040 and 2050 must come
        // before the class they describe. If several classes match, the last one supplies the
        // default.
        if (set->defaultName && strcmp(c->name, set->defaultName) == 0) {
            pmMgmtClass* d = static_cast<pmMgmtClass*>(mpAlloc(set->pool, sizeof(pmMgmtClass)));
            char* name = mpStrDup(set->pool, PSQ_DEFAULT_NAME);
            if (!d || !name) return noMemory();
            *d = *c;
            // The copy is flat: it shares the copy groups and texts of the listed class, which is
            // sound because both live in one pool. Only the name, number and link differ, and the
            // original keeps its own name in the list.
            d->name = name;
            d->number = set->defaultNumber;
            // Without this the copy would still lead into the class list.
            d->next = nullptr;
            set->defaultClass = d;
        }
        return RC_OK;
    }

    // Makes a class that has only a name and a number: no copy groups, no description, not linked
    // into the class list. Null means the pool gave no memory.
    pmMgmtClass* special(const char* name, uint32_t number)
    {
        pmMgmtClass* c = static_cast<pmMgmtClass*>(mpAlloc(set->pool, sizeof(pmMgmtClass)));
        char* n = mpStrDup(set->pool, name);
        if (!c || !n) return nullptr;
        memset(c, 0, sizeof *c);
        c->name = n;
        c->number = number;
        return c;
    }
};

} // namespace

int psqBuildSet(const uint8_t* data, uint32_t length, int serverCodePage, pmPolicyHdr** out)
{
    *out = nullptr;
    // Each set gets its own pool, so dropping it is a single mpDestroy and a failed build leaves
    // nothing behind.
    MemPool pool = mpCreate(kPolicyPoolUnits);
    if (pool == MEMPOOL_INVALID) return RC_NO_MEMORY;
    pmPolicyHdr* set = static_cast<pmPolicyHdr*>(mpAlloc(pool, sizeof(pmPolicyHdr)));
    if (!set) {
        mpDestroy(pool);
        return RC_NO_MEMORY;
    }
    memset(set, 0, sizeof *set);
    // Stored in the header because psqDropSet finds the pool only through it; it must follow the
    // memset, which would clear it.
    set->pool = pool;
    Builder b{set, serverCodePage};

    Run r{data, length};
    Item it;
    int rc;
    while ((rc = nextItem(r, it)) == RC_OK) {
        switch (it.id) {
        case 2010: rc = b.text(it, &set->domain); break;
        case 2020: rc = b.text(it, &set->policySet); break;
        case 2030:
            // The date is copied as raw bytes, with no conversion, and only if it has the exact
            // length of the target.
            if (b.width(it, NFDATE_LEN)) memcpy(set->activation.b, it.value, NFDATE_LEN);
            else rc = RC_INVALID_VERB;
            break;
        case 2040: rc = b.text(it, &set->defaultName); break;
        case 2050: rc = b.u32(it, &set->defaultNumber); break;
        case 2060: rc = b.u32(it, &set->graceNumber); break;
        case 2070: rc = b.u16(it, &set->v2070); break;
        case 2080: rc = b.u16(it, &set->v2080); break;
        case 3000: rc = b.mgmtClass(it); break;
        default: break;
        }
        if (rc != RC_OK) break;
    }
    // Running out of items is the normal end; another non-zero code here is a real failure and
    // skips the steps below.
    if (rc == 1) rc = RC_OK;
    if (rc == RC_OK) {
        // Built after the walk, when the grace number is final wherever item 2060 stood. Without
        // that item the grace class has number 0, from the cleared header.
        set->unknownClass = b.special(PSQ_UNKNOWN_NAME, 0);
        set->graceClass = b.special(PSQ_GRACE_NAME, set->graceNumber);
        if (!set->unknownClass || !set->graceClass) rc = RC_NO_MEMORY;
    }
    // A set without a default is refused, so look-ups on a finished set can return defaultClass
    // unchecked. This covers both a missing default name and a name that no class carried.
    if (rc == RC_OK && !set->defaultClass) {
        TRLOG(TR_POLICY, "Policy data: no default class \"%s\" among %u classes.\n",
              set->defaultName ? set->defaultName : "", unsigned(set->classCount));
        rc = RC_POLICY_NO_DEFAULT;
    }
    if (rc != RC_OK) {
        // Frees the header and all that was built so far; out is still null, so the caller has
        // nothing to release.
        mpDestroy(pool);
        return rc;
    }
    *out = set;
    return RC_OK;
}
