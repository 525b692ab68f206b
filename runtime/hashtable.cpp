// The name hash table: a signed byte sum modulo the bucket count, chains
// of entries from the table's pool, names compared by length and text.
#include "runtime/hashtable.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/nlsinfo.h"
#include "runtime/trace.h"

#include <cstring>

// Interns names: a lookup hashes the name to a bucket, walks the chain there and returns the
// stored copy, or adds one at the chain's end. Buckets and chain entries lie in the table's own
// pool, the text in the pool the caller passes. Entries keep pointing at that text and later
// lookups compare against it, so the caller's pool must outlive the last lookup.
constexpr int HS_POOL_KB        = 1;   // 2048-byte chunks
constexpr uint32_t HS_LONG_CHAIN = 5;  // chains above this are counted in the statistics

HashTable* hsCreateHashTable(int buckets)
{
    if (buckets == 0) buckets = HS_DEFAULT_BUCKETS;
    if (buckets < 0) return nullptr;
    MemPool pool = mpCreate(HS_POOL_KB);
    if (pool == MEMPOOL_INVALID) return nullptr;
    HashTable* t = static_cast<HashTable*>(ZQ_MALLOC(sizeof(HashTable)));
    if (!t) {
        mpDestroy(pool);
        return nullptr;
    }
    size_t bytes = (size_t)buckets * sizeof(HashEntry);
    t->buckets = static_cast<HashEntry*>(mpAlloc(pool, (long)bytes));
    if (!t->buckets) {
        ZQ_FREE(t);
        mpDestroy(pool);
        return nullptr;
    }
    // A null name marks a bucket as empty, so the array must be zero before the first lookup.
    memset(t->buckets, 0, bytes);
    t->pool        = pool;
    t->reserved    = 0;
    t->bucketCount = (uint32_t)buckets;
    t->lookups     = 0;
    t->collisions  = 0;
    t->reserved2   = 0;
    return t;
}

// Bytes above 0x7F count as negative and wrap in the unsigned sum. Order plays no part: "ab" and
// "ba" both sum to 195 and, with 499 buckets, share bucket 195.
static uint32_t hashOf(const char* name, uint32_t buckets)
{
    uint32_t sum = 0;
    for (const signed char* p = reinterpret_cast<const signed char*>(name); *p; ++p)
        sum += (uint32_t)(int32_t)*p;
    return sum % buckets;
}

char* hsHashName(HashTable* table, MemPool pool, const char* name, int* isNew)
{
    if (isNew) *isNew = 0;
    if (!table || !name) return nullptr;
    table->lookups++;
    size_t len = nls.StrLen(name);
    HashEntry* e = &table->buckets[hashOf(name, table->bucketCount)];
    HashEntry* last = nullptr;
    // An empty bucket takes the name in place: last stays null and nothing needs linking.
    if (e->name) {
        for (; e; e = e->next) {
            if (nls.StrLen(e->name) == len && nls.StrCmp(e->name, name) == 0) return e->name;
            table->collisions++;
            last = e;
        }
        e = static_cast<HashEntry*>(mpAlloc(table->pool, sizeof(HashEntry)));
        if (!e) return nullptr;
        e->name = nullptr;
        e->next = nullptr;
    }
    // Copied before linking, so a failure here leaves bucket and chain as they were.
    char* copy = mpStrDup(pool, name);
    if (!copy) return nullptr;     // an unlinked entry stays in the table's pool
    e->name = copy;
    if (last) last->next = e;
    if (isNew) *isNew = 1;
    return copy;
}

const char* hsHashNameNear(HashTable* table, MemPool pool, const char* name, const char* near)
{
    // A hit here counts neither as a lookup nor as a collision.
    if (near && name && nls.StrCmp(near, name) == 0) return near;
    return hsHashName(table, pool, name, nullptr);
}

static void traceStatistics(const HashTable* t)
{
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_MEMORY, MSG_NAME_TABLE_BUCKETS_LOOKUPS,
                    t->bucketCount, t->lookups, t->collisions);
    uint32_t empty = 0, longer = 0;
    for (uint32_t i = 0; i < t->bucketCount; ++i) {
        uint32_t length = 0;
        if (t->buckets[i].name)
            for (const HashEntry* e = &t->buckets[i]; e; e = e->next) ++length;
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_MEMORY, MSG_NAME_TABLE_BUCKET_CHAIN, i, length);
        if (length == 0) ++empty;
        if (length > HS_LONG_CHAIN) ++longer;
    }
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_MEMORY, MSG_NAME_TABLE_BUCKETS_EMPTY, empty, HS_LONG_CHAIN, longer);
}

void hsDestroyTable(HashTable* table)
{
    if (!table) return;
    // The statistics read entries in the pool, and the pool's handle is in the table, hence this
    // order.
    if (Trace[TR_MEMORY]) traceStatistics(table);
    mpDestroy(table->pool);
    ZQ_FREE(table);
}
