// Identity look-ups through the system's user and group databases, with a
// most-recently-used ring per kind in front of them.
#include "jur/psidentity.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cstdio>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns numeric user and group ids into names, keeping recent answers in two circular doubly
// linked lists, one per kind. idObjGetName searches the list of its kind and on a miss asks
// GetIDFromOS and stores the result at the head, so the entry before the head is the least
// recently used. GetSingleIDName and psGetOwner ask the system directly each time. The lists
// belong to the idObject and are changed without locking, so threads sharing one must take turns.
struct IdEntry {
    uint32_t id;
    char*    name;
    IdEntry* prev;
    IdEntry* next;
};

// Both arrays are indexed by kind; a null head is an empty ring, so zeroed memory is a valid
// start.
struct IdPrivate {
    uint32_t count[2];
    IdEntry* head[2];
};

void copyName(char* buffer, const char* name)
{
    size_t n = strnlen(name, PS_ID_NAME_LEN - 1);
    memcpy(buffer, name, n);
    buffer[n] = '\0';
}

// Puts e in front of the ring's head and makes it the head.
void pushFront(IdPrivate* p, int kind, IdEntry* e)
{
    IdEntry* h = p->head[kind];
    if (!h) {
        // A lone entry is linked to itself, which is what unlink tests for.
        e->prev = e->next = e;
    } else {
        e->next = h;
        e->prev = h->prev;
        h->prev->next = e;
        h->prev = e;
    }
    p->head[kind] = e;
}

// Takes e out without freeing it or lowering count; its own links stay stale until pushFront sets
// them.
void unlink(IdPrivate* p, int kind, IdEntry* e)
{
    if (e->next == e) {
        p->head[kind] = nullptr;
        return;
    }
    e->prev->next = e->next;
    e->next->prev = e->prev;
    if (p->head[kind] == e) p->head[kind] = e->next;
}

} // namespace

// An unknown id, a database error or an entry too large for the work buffer ends in the number as
// text, so id 1234 becomes "1234". buffer must hold PS_ID_NAME_LEN bytes.
char* GetIDFromOS(uint32_t id, int kind, char* buffer)
{
    std::vector<char> work(16384);
    if (kind == ID_KIND_USER) {
        struct passwd pw, *res = nullptr;
        if (getpwuid_r(id, &pw, work.data(), work.size(), &res) == 0 && res) {
            copyName(buffer, res->pw_name);
            return buffer;
        }
    } else if (kind == ID_KIND_GROUP) {
        struct group gr, *res = nullptr;
        if (getgrgid_r(id, &gr, work.data(), work.size(), &res) == 0 && res) {
            copyName(buffer, res->gr_name);
            return buffer;
        }
    }
    snprintf(buffer, PS_ID_NAME_LEN, "%u", id);
    return buffer;
}

int GetSingleIDName(uint32_t id, char* buffer, int kind)
{
    if (!buffer || (kind != ID_KIND_USER && kind != ID_KIND_GROUP)) return RC_INVALID_KEYWORD;
    GetIDFromOS(id, kind, buffer);
    return RC_OK;
}

int psGetOwner(char* buffer) { return GetSingleIDName(getuid(), buffer, ID_KIND_USER); }

idObject* new_idObject()
{
    idObject* obj = static_cast<idObject*>(ZQ_CALLOC(1, sizeof(idObject)));
    if (!obj) return nullptr;
    obj->priv = ZQ_CALLOC(1, sizeof(IdPrivate));
    if (!obj->priv) {
        ZQ_FREE(obj);
        return nullptr;
    }
    obj->idObjGetName = idObjGetName;
    return obj;
}

void delete_idObject(idObject* obj)
{
    if (!obj) return;
    IdPrivate* p = static_cast<IdPrivate*>(obj->priv);
    for (int kind = 0; kind < 2; ++kind) {
        IdEntry* h = p->head[kind];
        if (!h) continue;
        // Cuts the ring open behind its last entry, so the walk ends at null instead of coming
        // back to freed entries.
        h->prev->next = nullptr;
        while (h) {
            IdEntry* n = h->next;
            ZQ_FREE(h->name);
            ZQ_FREE(h);
            h = n;
        }
    }
    ZQ_FREE(p);
    ZQ_FREE(obj);
}

int idObjGetName(idObject* obj, uint32_t id, char* buffer, int kind)
{
    if (!buffer || (kind != ID_KIND_USER && kind != ID_KIND_GROUP)) return RC_INVALID_KEYWORD;
    IdPrivate* p = static_cast<IdPrivate*>(obj->priv);

    IdEntry* h = p->head[kind];
    if (h) {
        IdEntry* e = h;
        do {
            if (e->id == id && e->name) {
                if (e != h) {
                    unlink(p, kind, e);
                    pushFront(p, kind, e);
                }
                copyName(buffer, e->name);
                return RC_OK;
            }
            e = e->next;
        } while (e != h);
    }

    char name[PS_ID_NAME_LEN];
    GetIDFromOS(id, kind, name);
    // The copy is made before the ring is touched, so running out of memory here leaves it as it
    // was.
    char* copy = ZQ_STRDUP(name);
    if (!copy) return RC_NO_MEMORY;

    IdEntry* e;
    if (p->count[kind] < ID_CACHE_MAX) {
        e = static_cast<IdEntry*>(ZQ_CALLOC(1, sizeof(IdEntry)));
        if (!e) {
            ZQ_FREE(copy);
            return RC_NO_MEMORY;
        }
        pushFront(p, kind, e);
        ++p->count[kind];
    } else {
        // The least recently used entry (the one before the head) is reused.
        e = p->head[kind]->prev;
        // Moving the head back one place is enough: with A, B, C from the head, C becomes the head
        // and the order C, A, B, with no link changed.
        p->head[kind] = e;
        ZQ_FREE(e->name);
    }
    e->id = id;
    e->name = copy;
    copyName(buffer, copy);
    return RC_OK;
}

// Leaves the order of the ring alone, so asking does not keep an entry from being reused.
int idObjHasEntry(const idObject* obj, uint32_t id, int kind)
{
    if (kind != ID_KIND_USER && kind != ID_KIND_GROUP) return 0;
    const IdPrivate* p = static_cast<const IdPrivate*>(obj->priv);
    const IdEntry* h = p->head[kind];
    if (!h) return 0;
    const IdEntry* e = h;
    do {
        if (e->id == id) return 1;
        e = e->next;
    } while (e != h);
    return 0;
}

uint32_t idObjCount(const idObject* obj, int kind)
{
    if (kind != ID_KIND_USER && kind != ID_KIND_GROUP) return 0;
    return static_cast<const IdPrivate*>(obj->priv)->count[kind];
}
