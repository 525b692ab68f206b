// Sorting a directory's entries by name through a key of their first bytes.
#include "fileaccess/dirsort.h"
#include "runtime/memheap.h"
#include "runtime/sortmerge.h"
#include "runtime/yieldhook.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

struct Keyed {
    uint64_t     head;   // the first eight bytes, big-endian, zeros past the terminator
    fioDirEntry* entry;
};

uint64_t headOf(const char* name)
{
    uint64_t k = 0;
    int i = 0;
    for (; i < 8 && name[i]; ++i) k = (k << 8) | static_cast<unsigned char>(name[i]);
    return i == 0 ? 0 : k << (8 * (8 - i));
}

} // namespace

fioDirEntry* fioSortByName(fioDirEntry* head)
{
    if (!head || !head->next) return head;
    long n = 0;
    for (const fioDirEntry* e = head; e; e = e->next) ++n;
    Keyed* keys = static_cast<Keyed*>(ZQ_MALLOC(n * (long)sizeof(Keyed)));
    if (!keys) return static_cast<fioDirEntry*>(sortBinMerge(head, CmpDirEntNode, nullptr));
    long i = 0;
    for (fioDirEntry* e = head; e; e = e->next) keys[i++] = Keyed{headOf(e->name), e};
    std::sort(keys, keys + n, [](const Keyed& a, const Keyed& b) {
        zqYield(0);
        // Equal heads: the whole names decide (equal too when one ends within them).
        return a.head != b.head ? a.head < b.head : strcmp(a.entry->name, b.entry->name) < 0;
    });
    for (i = 0; i + 1 < n; ++i) keys[i].entry->next = keys[i + 1].entry;
    keys[n - 1].entry->next = nullptr;
    head = keys[0].entry;
    ZQ_FREE(keys);
    return head;
}
