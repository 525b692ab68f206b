// The name hash table: keeps one copy of each distinct name, so that
// repeated names (restore paths) are stored once. Names are copied into a
// pool the caller names and live as long as that pool.
#pragma once
#include "runtime/zqtypes.h"

#include <cstdint>

// A bucket is itself the first entry of its chain; an empty one has a null name.
struct HashEntry {
    char*      name;
    HashEntry* next;
};

struct HashTable {
    HashEntry* buckets;        // in the table's own pool, zero-filled
    MemPool    pool;           // the table's pool: buckets and chain entries
    int32_t    reserved;
    uint32_t   bucketCount;
    uint32_t   lookups;
    uint32_t   collisions;     // entries passed on the way to a match or the end
    uint16_t   reserved2;
};

constexpr int HS_DEFAULT_BUCKETS = 499;

HashTable* hsCreateHashTable(int buckets);     // 0 for the default; null when out of memory
// The stored copy of name: an existing one (*isNew 0) or a new copy made in
// pool (*isNew 1); null when memory runs out.
char*      hsHashName(HashTable* table, MemPool pool, const char* name, int* isNew);
// The same, for names that come in runs: near (a stored copy the caller
// got last, or null) is the answer without a lookup when it equals name, so
// the chains are walked once per run rather than once per name.
const char* hsHashNameNear(HashTable* table, MemPool pool, const char* name, const char* near);
void       hsDestroyTable(HashTable* table);   // null is ignored; name copies stay
