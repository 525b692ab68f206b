// The orders of the restore list: the server's restore order on the
// 160-bit key, the uniqueness order with the marking of versions that
// must not be restored twice, and the directory-first order.
#include "engine/restlist.h"

#include "runtime/yieldhook.h"

#include <algorithm>
#include <cstring>

namespace {

// Names are ordered and matched by bytes: the de-duplication then finds
// every run of equal names next to each other, which a comparison of its
// own (folding case, say) would not.
// A place's names are interned: most entries of a run share one pointer.
int nameCmp(const char* a, const char* b) { return a == b ? 0 : strcmp(a ? a : "", b ? b : ""); }

bool sameName(const RestoreEntry* a, const RestoreEntry* b)
{
    return a->place->fsID == b->place->fsID && nameCmp(a->place->hl, b->place->hl) == 0 && nameCmp(a->ll, b->ll) == 0;
}

bool isDir(const RestoreEntry* e) { return attrKind(e->attrib.objType) == ATTR_KIND_DIR; }

} // namespace

int rpSortCmp(const RestoreEntry* a, const RestoreEntry* b)
{
    zqYield(1);
    for (int i = 0; i < RESTORE_ORDER_WORDS; ++i)
        if (a->restoreOrder[i] != b->restoreOrder[i]) return a->restoreOrder[i] < b->restoreOrder[i] ? -1 : 1;
    return 0;
}

int rpSortCmpUnique(const RestoreEntry* a, const RestoreEntry* b)
{
    if (a->place->fsID != b->place->fsID) return a->place->fsID < b->place->fsID ? -1 : 1;
    if (int c = nameCmp(a->place->hl, b->place->hl)) return c;
    if (int c = nameCmp(a->ll, b->ll)) return c;
    // The newer version first; versions inserted within one second go by
    // their ids, which the server hands out in increasing order.
    if (int c = memcmp(a->insDate.b, b->insDate.b, NFDATE_LEN)) return -c;
    if (a->versionId.hi != b->versionId.hi) return a->versionId.hi > b->versionId.hi ? -1 : 1;
    if (a->versionId.lo != b->versionId.lo) return a->versionId.lo > b->versionId.lo ? -1 : 1;
    return 0;
}

void rpSortServer(RestoreObj* obj)
{
    if (!obj->list) return;
    std::sort(obj->list, obj->list + obj->count,
              [](const RestoreEntry* a, const RestoreEntry* b) { return rpSortCmp(a, b) < 0; });
}

void rpSortUnique(RestoreObj* obj)
{
    if (!obj->list) return;
    std::sort(obj->list, obj->list + obj->count,
              [](const RestoreEntry* a, const RestoreEntry* b) { return rpSortCmpUnique(a, b) < 0; });
}

void rpSortDirsFirst(RestoreObj* obj)
{
    if (!obj->list) return;
    RestoreEntry** end = std::stable_partition(obj->list, obj->list + obj->count, isDir);
    std::sort(obj->list, end, [](const RestoreEntry* a, const RestoreEntry* b) {
        int c = nameCmp(a->place->hl, b->place->hl);
        return c ? c < 0 : nameCmp(a->ll, b->ll) < 0;
    });
    std::sort(end, obj->list + obj->count, [](const RestoreEntry* a, const RestoreEntry* b) { return rpSortCmp(a, b) < 0; });
    // The last directory named .SCHEMA goes first.
    for (RestoreEntry** p = end; p != obj->list; --p) {
        const char* ll = (*(p - 1))->ll;
        if (ll && ll[0] && strcmp(ll + 1, ".SCHEMA") == 0) {
            std::rotate(obj->list, p - 1, p);
            break;
        }
    }
}

void rpMakeUnique(RestoreObj* obj, int mode)
{
    for (uint32_t i = 0; i < obj->count; ++i) {
        zqYield(1);
        for (RestoreEntry* a = obj->list[i]; a; a = rpNextLink(a))
            for (RestoreEntry* b = rpNextLink(a); b; b = rpNextLink(b))
                if (!b->done && sameName(a, b)) b->done = 1;
    }
    uint32_t i = 0;
    while (i < obj->count) {
        uint32_t j = i + 1;
        while (j < obj->count && sameName(obj->list[i], obj->list[j])) ++j;
        bool kept = false;
        for (uint32_t k = i; k < j; ++k) {
            RestoreEntry* e = obj->list[k];
            if (e->done) continue;
            if (!kept) {
                kept = true;
                continue;
            }
            if (mode == 0 || isDir(e)) e->done = 1;
        }
        i = j;
    }
}
