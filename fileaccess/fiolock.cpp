// The path lock: a small list of held paths on the client heap.
#include "fileaccess/fiolock.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cstring>

// Keeps the held paths as heap copies in a growing array, reached through the function pointers
// that new_fioLock fills in. Paths are compared as plain strings. lockHold does not look for a
// duplicate, so a caller asks isHeld first; a path held twice needs two releases.
struct fioLockPriv {
    char** paths;
    int    count;
    int    capacity;
};

static int find(fioLockPriv* p, const char* path)
{
    for (int i = 0; i < p->count; i++)
        if (strcmp(p->paths[i], path) == 0) return i;
    return -1;
}

static int lockIsHeld(fioLock* l, const char* path) { return path && find(l->priv, path) >= 0; }

static int lockHold(fioLock* l, const char* path)
{
    fioLockPriv* p = l->priv;
    if (!path) return RC_INVALID_KEYWORD;
    if (p->count == p->capacity) {
        // The capacity runs 8, 16, 32 and so on.
        int cap = p->capacity ? p->capacity * 2 : 8;
        char** grown = static_cast<char**>(ZQ_REALLOC(p->paths, (long)cap * (long)sizeof(char*)));
        if (!grown) return RC_NO_MEMORY;
        // The fields change after the realloc succeeded, so a failure leaves the list as it was.
        p->paths = grown;
        p->capacity = cap;
    }
    char* copy = ZQ_STRDUP(path);
    if (!copy) return RC_NO_MEMORY;
    p->paths[p->count++] = copy;
    return RC_OK;
}

static void lockRelease(fioLock* l, const char* path)
{
    fioLockPriv* p = l->priv;
    int at = path ? find(p, path) : -1;
    // Releasing a null or unheld path does nothing.
    if (at < 0) return;
    ZQ_FREE(p->paths[at]);
    // The last path fills the gap, so the list keeps no order.
    p->paths[at] = p->paths[--p->count];
}

fioLock* new_fioLock()
{
    fioLock* l = static_cast<fioLock*>(ZQ_CALLOC(1, sizeof(fioLock)));
    fioLockPriv* p = static_cast<fioLockPriv*>(ZQ_CALLOC(1, sizeof(fioLockPriv)));
    if (!l || !p) {
        if (l) ZQ_FREE(l);
        if (p) ZQ_FREE(p);
        return nullptr;
    }
    l->isHeld = lockIsHeld;
    l->hold = lockHold;
    l->release = lockRelease;
    l->priv = p;
    return l;
}

void delete_fioLock(fioLock* l)
{
    if (!l) return;
    // Paths still held are freed with the lock.
    for (int i = 0; i < l->priv->count; i++) ZQ_FREE(l->priv->paths[i]);
    if (l->priv->paths) ZQ_FREE(l->priv->paths);
    ZQ_FREE(l->priv);
    ZQ_FREE(l);
}
