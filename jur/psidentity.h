// User and group names of numeric ids: direct look-ups and the idObject, a
// per-kind cache of the 128 most recently used names.
#pragma once
#include <cstdint>

// Size of every name buffer the callers pass: 64 characters and the zero;
// longer names are cut.
constexpr int PS_ID_NAME_LEN = 65;
constexpr int ID_CACHE_MAX   = 128;   // entries per kind
enum : int { ID_KIND_USER = 0, ID_KIND_GROUP = 1 };

// The name of a user (kind 0) or group (kind 1) in buffer, or the id as
// decimal text when there is no entry (or another kind). Returns buffer.
char* GetIDFromOS(uint32_t id, int kind, char* buffer);

// 0 and the name in buffer; 109 for a null buffer or another kind.
int GetSingleIDName(uint32_t id, char* buffer, int kind);

// The real user's name.
int psGetOwner(char* buffer);

struct idObject {
    int (*idObjGetName)(idObject* obj, uint32_t id, char* buffer, int kind);
    void* priv;
};

idObject* new_idObject();
void      delete_idObject(idObject* obj);

// 0 and the cached name; 109 for a null buffer or another kind, 102 when no
// cache entry could be had.
int idObjGetName(idObject* obj, uint32_t id, char* buffer, int kind);

// Whether the cache holds the id of that kind, and how many entries it has
// (diagnostics; no look-up, no change of order).
int      idObjHasEntry(const idObject* obj, uint32_t id, int kind);
uint32_t idObjCount(const idObject* obj, int kind);
