// The pick list over a restore object's list: the pick array, the entry
// texts and the answer loop on them.
#include "cli/clpickrest.h"
#include "cli/clpick.h"
#include "engine/restlist.h"
#include "filedesc/fioattrib.h"
#include "runtime/dates.h"
#include "runtime/memheap.h"
#include "runtime/textutil_path.h"

#include <cstdio>
#include <cstring>

namespace {

// Connects the general pick list to the entries of a restore object. pkPickHandler has
// pkInitEntries flatten the object's list into an array of entry pointers, then runs the answer
// loop over it with the three callbacks below, which receive this record as their data. A mark is
// stored straight in the entry's excluded flag, so the choice is in the object itself when the
// loop returns. The record lives on the handler's stack and serves for that one run.
struct PickRun {
    RestoreObj*  obj;
    RestoreSpec* spec;
    const char*  fsName;
};

RestoreEntry* entryAt(RestoreObj* obj, int number)
{
    // The test for numbers below 1 comes before the unsigned comparison, where a negative number
    // would turn into a large one.
    if (!obj->pick || number < 1 || uint32_t(number) > obj->pickCount) return nullptr;
    return obj->pick[number - 1];
}

int chosen(void* data, int number)
{
    RestoreEntry* e = entryAt(static_cast<PickRun*>(data)->obj, number);
    return e && !e->excluded;
}

void mark(void* data, int number, int choose)
{
    if (RestoreEntry* e = entryAt(static_cast<PickRun*>(data)->obj, number)) e->excluded = choose ? 0 : 1;
}

void text(void* data, int number, int mode, char* out, size_t size)
{
    PickRun* run = static_cast<PickRun*>(data);
    // pkFormatEntry takes no size and may fill all of PK_ENTRY_TEXT_LEN + 1 bytes, so it writes
    // here first and the copy is cut to the caller's buffer.
    char line[PK_ENTRY_TEXT_LEN + 1];
    pkFormatEntry(run->obj, run->spec, mode, line, run->fsName, number);
    std::snprintf(out, size, "%s", line);
}

} // namespace

int pkInitEntries(RestoreObj* obj)
{
    // Frees the array alone, as the entries belong to the list. Doing this before the empty test
    // leaves no old array behind an empty list.
    if (obj->pick) zqvFree(obj->pick, __FILE_NAME__, __LINE__);
    obj->pick = nullptr;
    obj->pickCount = 0;
    const uint32_t all = obj->list ? obj->count + obj->linkedNames : 0;
    if (all == 0) return 0;
    rpSortUnique(obj);
    obj->pick = static_cast<RestoreEntry**>(zqvCalloc(all, sizeof(RestoreEntry*), __FILE_NAME__, __LINE__));
    if (!obj->pick) {
        // Nothing is left to act on: the list goes as a whole, never half.
        rpAbort(obj);
        std::printf("\nOut of memory PickList can't be allocated\n");
        return 0;
    }
    // The array was sized before the sort, so the loop takes the count as it is now and also stops
    // at the size allocated, however long the link chains are.
    for (uint32_t i = 0; i < obj->count; ++i)
        for (RestoreEntry* e = obj->list[i]; e && obj->pickCount < all; e = rpNextLink(e))
            obj->pick[obj->pickCount++] = e;
    // Everything starts out deselected; confirming without a mark therefore leaves all entries
    // excluded.
    for (uint32_t n = 0; n < obj->pickCount; ++n) obj->pick[n]->excluded = 1;
    return int(obj->pickCount);
}

int pkFormatEntry(RestoreObj* obj, RestoreSpec* spec, int mode, char* out, const char* fsName, int number)
{
    (void)spec;
    out[0] = '\0';
    const RestoreEntry* e = entryAt(obj, number);
    if (!e) return 0;
    char date[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "", size[24];
    dateFmt(&e->insDate, date, time);
    const uint64_t bytes = rpObjectSize(e);
    // Both forms fit the 13-character column below: 1234 gets nine blanks in front.
    if (e->place->shape && e->place->shape->attrVersion == ATTR_VERSION_API) ScaleFileSizeForPick(bytes, size);
    else std::snprintf(size, sizeof size, "%llu", (unsigned long long)bytes);
    const char* fs = strCheckRoot(fsName ? fsName : "", e->place->hl);
    // snprintf cuts a longer text at the list's limit.
    if (mode == 0)
        std::snprintf(out, PK_ENTRY_TEXT_LEN + 1, "%s %s %13s  %c   %s%s%s", date, time, size, e->active ? 'A' : 'I',
                      fs, e->place->hl, e->ll);
    else
        std::snprintf(out, PK_ENTRY_TEXT_LEN + 1, "%s %s %13s   %s%s%s", date, time, size, fs, e->place->hl, e->ll);
    return !e->excluded;
}

int pkPickHandler(RestoreObj* obj, RestoreSpec* spec, const char* fsName, int mode)
{
    int count = pkInitEntries(obj);
    if (count <= 0) return 0;
    PickRun run{obj, spec, fsName};
    pkSource src{&run, count, chosen, mark, text};
    return pkRunList(&src, mode);
}
