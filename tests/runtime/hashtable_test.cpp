// The name hash table: one stored copy per distinct name, buckets by the
// signed byte sum, chains told apart by length and text.
#include "runtime/hashtable.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/nlsinfo.h"
#include "runtime/trace.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>

namespace {

// Each test gets its own pool for the stored names and makes its own tables, so a test can destroy
// a table and still read the copies until TearDown.
class HashNames : public testing::Test {
protected:
    void SetUp() override
    {
        newNlsInfoObject();
        initNlsInfoObject(&nls);
        names = mpCreate(4);
        ASSERT_NE(names, MEMPOOL_INVALID);
    }
    void TearDown() override { mpDestroy(names); }
    MemPool names = MEMPOOL_INVALID;
};

// Works out the expected bucket apart from the table, so that tests can look straight into
// t->buckets. "ab" gives 97 + 98 = 195, which is bucket 6 of 7. The bucket count must not be zero.
uint32_t bucketOf(const std::string& s, uint32_t buckets)
{
    uint32_t sum = 0;
    // The cast to signed char fixes the sign whatever plain char is on the platform: byte 0xE9
    // adds -23, not 233. The unsigned sum wraps modulo 2^32, so negative bytes stay well defined.
    for (char c : s) sum += (uint32_t)(int)(signed char)c;
    return sum % buckets;
}

}  // namespace

TEST_F(HashNames, SameNameGivesTheSamePointer)
{
    HashTable* t = hsCreateHashTable(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->bucketCount, 499u);
    // The first entry of a chain lies in the bucket array itself, so a null name is what marks an
    // empty bucket.
    for (uint32_t i = 0; i < t->bucketCount; ++i) ASSERT_EQ(t->buckets[i].name, nullptr);

    char name[] = "/home/user/file";
    int isNew = -1;
    char* first = hsHashName(t, names, name, &isNew);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, name);                 // a copy in the caller's pool
    EXPECT_STREQ(first, name);
    EXPECT_EQ(isNew, 1);
    name[1] = 'H';                          // the caller's text may change afterwards
    EXPECT_STREQ(first, "/home/user/file");
    name[1] = 'h';
    EXPECT_EQ(hsHashName(t, names, name, &isNew), first);
    EXPECT_EQ(isNew, 0);
    EXPECT_EQ(hsHashName(t, names, "/home/user/file", nullptr), first);
    EXPECT_EQ(t->lookups, 3u);
    EXPECT_EQ(t->collisions, 0u);
    EXPECT_EQ(t->buckets[bucketOf(name, 499)].name, first);

    char* empty = hsHashName(t, names, "", &isNew);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(hsHashName(t, names, "", &isNew), empty);
    EXPECT_EQ(isNew, 0);

    hsDestroyTable(t);
    EXPECT_STREQ(first, "/home/user/file");   // copies live as long as their pool
    hsDestroyTable(nullptr);
}

TEST_F(HashNames, EqualByteSumsShareABucketAndStayApart)
{
    HashTable* t = hsCreateHashTable(7);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->bucketCount, 7u);
    // Every one of these names has the byte sum 195.
    const char* same[] = {"ab", "ba", "AAA", "a\x01" "a"};
    // The collision count is a running total of entries passed before the match or the chain's
    // end. New names go to the tail, giving ab, ba, AAA: the first AAA passes two entries (1 to
    // 3), finding it again passes the same two (3 to 5), and the fourth name passes three (5 to
    // 8).
    struct { const char* name; int isNew; uint32_t collisions; } steps[] = {
        {"ab", 1, 0}, {"ba", 1, 1}, {"AAA", 1, 3}, {"ab", 0, 3}, {"AAA", 0, 5},
        {"a\x01" "a", 1, 8}, {"ba", 0, 9},
    };
    std::map<std::string, char*> stored;
    for (auto& s : steps) {
        SCOPED_TRACE(s.name);
        int isNew = -1;
        char* p = hsHashName(t, names, s.name, &isNew);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p, s.name);
        EXPECT_EQ(isNew, s.isNew);
        EXPECT_EQ(t->collisions, s.collisions);
        if (s.isNew) stored[s.name] = p;
        else EXPECT_EQ(p, stored[s.name]);
    }
    uint32_t b = bucketOf("ab", 7);
    int chain = 0;
    for (HashEntry* e = &t->buckets[b]; e; e = e->next) ++chain;
    EXPECT_EQ(chain, 4);
    for (const char* s : same) EXPECT_EQ(bucketOf(s, 7), b);

    int isNew;
    char* high = hsHashName(t, names, "\xe9t\xe9", &isNew);    // byte sum below zero
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(t->buckets[bucketOf("\xe9t\xe9", 7)].name, high);
    hsDestroyTable(t);
}

TEST_F(HashNames, ManyNamesAndTheStatisticsTrace)
{
    HashTable* t = hsCreateHashTable(0);
    ASSERT_NE(t, nullptr);
    std::mt19937 rng(7);
    std::map<std::string, char*> stored;
    // 300 directories times 20 files make 6000 possible names, so the draws mix new names with
    // repeats, and stored tells which to expect. The fixed seed repeats the same draws on each
    // run.
    for (int i = 0; i < 5000; ++i) {
        std::string name = "/fs/dir" + std::to_string(rng() % 300) + "/f" + std::to_string(rng() % 20);
        int isNew;
        char* p = hsHashName(t, names, name.c_str(), &isNew);
        ASSERT_NE(p, nullptr);
        auto it = stored.find(name);
        ASSERT_EQ(isNew, it == stored.end() ? 1 : 0);
        if (it == stored.end()) stored[name] = p;
        else ASSERT_EQ(p, it->second);
    }
    EXPECT_EQ(t->lookups, 5000u);
    Trace[TR_MEMORY] = 1;
    hsDestroyTable(t);
    Trace[TR_MEMORY] = 0;
    EXPECT_EQ(zqvCheckMemory(), 0);
}

TEST_F(HashNames, RefusesWhatItCannotHash)
{
    EXPECT_EQ(hsCreateHashTable(-1), nullptr);
    HashTable* t = hsCreateHashTable(1);
    ASSERT_NE(t, nullptr);
    // Starting from 5 shows that a refused call still writes 0 to the flag.
    int isNew = 5;
    EXPECT_EQ(hsHashName(t, names, nullptr, &isNew), nullptr);
    EXPECT_EQ(isNew, 0);
    EXPECT_EQ(hsHashName(nullptr, names, "x", &isNew), nullptr);
    EXPECT_EQ(hsHashName(t, MEMPOOL_INVALID, "x", &isNew), nullptr);   // no pool for the copy
    EXPECT_EQ(isNew, 0);
    EXPECT_NE(hsHashName(t, names, "x", &isNew), nullptr);               // still usable
    // A flag of 1 also shows that the call without a pool left no entry for "x" behind.
    EXPECT_EQ(isNew, 1);
    hsDestroyTable(t);
}

// Names in runs: the copy met last answers without a lookup when equal; any
// other name, or none, is looked up and stored once as by hsHashName.
TEST_F(HashNames, ARunOfOneNameIsLookedUpOnce)
{
    HashTable* t = hsCreateHashTable(7);
    ASSERT_NE(t, nullptr);
    const char* runs[] = {"ab", "ab", "ab", "ba", "ba", "ab", "AAA", "AAA"};   // one byte sum
    const char* last = nullptr;
    std::map<std::string, const char*> stored;
    for (const char* name : runs) {
        const char* p = hsHashNameNear(t, names, name, last);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p, name);
        // emplace keeps the pointer first stored for a name, so the second run of "ab" is checked
        // against the copy made in the first.
        auto [it, added] = stored.emplace(name, p);
        EXPECT_EQ(p, it->second) << name;
        last = p;
    }
    // The runs are ab, ba, ab and AAA. Coming back to ab costs a lookup, because last then points
    // to ba.
    EXPECT_EQ(t->lookups, 4u);        // once per run
    EXPECT_EQ(stored.size(), 3u);
    EXPECT_EQ(hsHashNameNear(t, names, "ba", nullptr), stored["ba"]);
    EXPECT_EQ(hsHashNameNear(t, names, nullptr, stored["ba"]), nullptr);
    hsDestroyTable(t);
}
