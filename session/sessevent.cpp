// Event verbs queued in the session until they can be sent: a list of heap
// copies, sent in order by sessFlushEvent (results not checked) and emptied.
#include "session/sessprivate.h"
#include "session/verbframe.h"
#include "runtime/linklist.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cstring>

int sessCacheEvent(Sess_o* s, const uint8_t* verb)
{
    uint32_t length = verbGetLength(verb);
    if (length < verbHeaderLength(verb)) return RC_INVALID_VERB;
    LinkedList_t* list = s->priv->events;
    if (!list) return RC_NO_MEMORY;
    uint8_t* copy = static_cast<uint8_t*>(ZQ_MALLOC(length));
    if (!copy) return RC_NO_MEMORY;
    memcpy(copy, verb, length);
    if (!list->llInsertAtBottom(list, copy)) {
        ZQ_FREE(copy);
        return RC_NO_MEMORY;
    }
    return RC_OK;
}

int sessFlushEvent(Sess_o* s)
{
    LinkedList_t* list = s->priv->events;
    if (!list) return RC_OK;
    for (ListItem_t* it = list->llGetNextItem(list, nullptr); it; it = list->llGetNextItem(list, it))
        s->sessSendVerb(s, static_cast<uint8_t*>(list->llGetData(list, it)));
    list->llDeleteAllItems(list);
    return RC_OK;
}
