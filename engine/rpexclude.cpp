// Leaving the entries the user did not choose out of a restore, retrieve
// or archive delete.
#include "engine/rpexclude.h"

namespace {

// The chosen names of a chain behind head, in their order; the excluded
// ones are taken out and counted as done.
RestoreEntry* chosenNames(RestoreObj* obj, RestoreEntry* head)
{
    RestoreEntry* kept = nullptr;
    RestoreEntry* last = nullptr;
    for (RestoreEntry* e = rpNextLink(head); e;) {
        RestoreEntry* next = rpNextLink(e);
        rpSetNextLink(e, nullptr);
        if (e->excluded) {
            e->done = 1;
            --obj->linkedNames;
        } else {
            if (last) rpSetNextLink(last, e);
            else kept = e;
            last = e;
        }
        e = next;
    }
    return kept;
}

RestoreEntry* firstChosen(RestoreEntry* e)
{
    while (e && e->excluded) e = rpNextLink(e);
    return e;
}

} // namespace

void rpDropExcluded(RestoreObj* obj)
{
    if (!obj->list) return;
    // The link groups name their first entry: a group whose first name is
    // left out is led by its next chosen one.
    for (rpLinkGroup* g = obj->linkGroups; g; g = g->next)
        if (g->first && g->first->excluded)
            if (RestoreEntry* c = firstChosen(rpNextLink(g->first))) g->first = c;
    for (uint32_t i = 0; i < obj->count; ++i) {
        RestoreEntry* head = obj->list[i];
        RestoreEntry* kept = chosenNames(obj, head);
        if (!head->excluded) {
            rpSetNextLink(head, kept);
            continue;
        }
        head->done = 1;
        if (!kept) continue;
        // The next chosen name brings the data now; it leaves the linked
        // names and takes the slot.
        obj->list[i] = kept;
        --obj->linkedNames;
    }
}
