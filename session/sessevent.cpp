// Event verbs queued in the session until they can be sent: the queue is
// sent in order by sessFlushEvent (results not checked) and emptied.
#include "session/sessprivate.h"
#include "session/verbframe.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cstring>

struct sessCachedEvent {
    sessCachedEvent* next;
    uint8_t*         verb;
};

int sessCacheEvent(Sess_o* s, const uint8_t* verb)
{
    uint32_t length = verbGetLength(verb);
    if (length < verbHeaderLength(verb)) return RC_INVALID_VERB;
    sessCachedEvent* e = static_cast<sessCachedEvent*>(ZQ_CALLOC(1, sizeof(sessCachedEvent)));
    uint8_t* copy = e ? static_cast<uint8_t*>(ZQ_MALLOC(length)) : nullptr;
    if (!copy) {
        if (e) ZQ_FREE(e);
        return RC_NO_MEMORY;
    }
    memcpy(copy, verb, length);
    e->verb = copy;
    sessCachedEvent** tail = &s->priv->events;
    while (*tail) tail = &(*tail)->next;
    *tail = e;
    return RC_OK;
}

int sessFlushEvent(Sess_o* s)
{
    sessCachedEvent* e = s->priv->events;
    s->priv->events = nullptr;
    while (e) {
        s->sessSendVerb(s, e->verb);
        sessCachedEvent* n = e->next;
        ZQ_FREE(e->verb);
        ZQ_FREE(e);
        e = n;
    }
    return RC_OK;
}

void sessDropEvents(Sess_o* s)
{
    sessCachedEvent* e = s->priv->events;
    s->priv->events = nullptr;
    while (e) {
        sessCachedEvent* n = e->next;
        ZQ_FREE(e->verb);
        ZQ_FREE(e);
        e = n;
    }
}
