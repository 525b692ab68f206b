// The restore list: one entry per object version the server named for a
// restore specification, with its server identifiers, attributes and the
// local name it will be written under; the building operations, the
// hard-link groups, the server order and the uniqueness order.
#pragma once
#include "engine/restobj.h"
#include "engine/rlattrib.h"
#include "session/cuqryresp.h"

#include <cstdint>
#include <cstring>

// Where the objects of one directory come from and go to, with the
// attribute fields they share: held once in the pool and shared by the
// entries of that directory and shape.
struct RestorePlace {
    const char*   hl;             // object path, interned in the name table
    const char*   destFs;         // interned
    const char*   destHl;         // interned; the object's own path when not moved
    const Attrib* shape;          // the shared attribute fields (rlattrib.h)
    uint32_t      fsID;           // server file-space id
    int32_t       connection;
    uint8_t       tsaType;        // 6 selects the directory-first order
    uint8_t       nameSpace;
    char          delimiter;      // directory delimiter of the names
    uint8_t       newDest;        // the specification names a destination
    RestorePlace* next;           // chain of the place hash
};

// An entry is laid out in one piece of the pool: the link slot first when
// the object may have further names (its next name, read through
// rpNextLink), then the fields, the object's name and, only when it is
// restored under another name, the local name. Most objects are neither
// linked nor renamed and pay for neither.
struct RestoreEntry {
    const RestorePlace* place;
    zqUint64_t          versionId;
    uint32_t            restoreOrder[RESTORE_ORDER_WORDS];   // most significant word first
    RlAttrib            attrib;         // packed: rpEntryAttrib gives the whole record
    nfDate              insDate;        // the server's insert date of the version
    uint8_t             done : 1;       // restored, skipped or found not needed
    uint8_t             mountWait : 1;  // ask the server to wait for volume mounts
    uint8_t             active : 1;
    uint8_t             restored : 1;   // written by this restore (not skipped)
    uint8_t             excluded : 1;   // the user left it out (pick list); the run passes over it
    uint8_t             linkSlot : 1;   // a link slot comes before the entry
    uint8_t             renamed : 1;    // the local name follows the name
    char                ll[];           // the object's name
};

// Bytes an entry of these names takes; destLl null or equal to ll keeps
// the name. A linked entry has room for a next name.
long          rpEntryRoom(const char* ll, const char* destLl, bool linked);
// Lays an entry out in mem (rpEntryRoom bytes, pointer-aligned): its
// fields zero, its names copied. Returns the entry, which may not start at mem.
RestoreEntry* rpLayEntry(void* mem, const char* ll, const char* destLl, bool linked);

inline const char* rpDestLl(const RestoreEntry* e) { return e->renamed ? e->ll + strlen(e->ll) + 1 : e->ll; }
inline RestoreEntry* rpNextLink(const RestoreEntry* e)
{
    return e->linkSlot ? reinterpret_cast<RestoreEntry* const*>(e)[-1] : nullptr;
}
// An entry without a link slot never has a next name.
inline void rpSetNextLink(RestoreEntry* e, RestoreEntry* next)
{
    if (e->linkSlot) reinterpret_cast<RestoreEntry**>(e)[-1] = next;
}
inline void     rpEntryAttrib(const RestoreEntry* e, Attrib* out) { rlUnpackAttrib(&e->attrib, e->place->shape, out); }
inline uint64_t rpObjectSize(const RestoreEntry* e) { return rlSize(&e->attrib, e->place->shape); }

// A hard-link group: the first entry of a link; further names are chained
// behind it through nextLink.
struct rpLinkGroup {
    rpLinkGroup*  next;
    uint32_t      index;          // slot of the group's first entry when it was added
    RestoreEntry* first;
    rpLinkGroup*  hashNext;       // chain of the inode hash
};

constexpr uint32_t RP_QUERY_NOTICE_EVERY = 1000;   // responses between two kind-18 calls
// Pool chunks of 63 KB: each fills one heap segment, where 52 KB left a
// fifth of every segment unused.
constexpr int      RP_POOL_SIZE          = 63;

// Builds the list for the specification's operand. 0 or an error (no
// match counts as success).
int rpBuildRestList(RestoreObj* obj, RestoreSpec* spec);
// Adds one object picked from a browsed tree: its names are the source's.
int rpBuildOneFile(RestoreObj* obj, RestoreSpec* spec, const Attrib* attrib, const ServerAttrib* serverRecord,
                   int archiveFlag);
// Adds one entry. RC_SYSTEM_ERROR while the object is busy, RC_NO_MEMORY.
int rpAdd(RestoreObj* obj, RestoreSpec* spec, uint32_t fsID, const char* hl, const char* ll, int32_t connection,
          uint8_t tsaType, uint8_t nameSpace, const char* destFs, const char* destHl, const char* destLl,
          const Attrib* attrib, const ServerAttrib* serverRecord);
// The hard-link variant of the no-query restore: when attrib belongs to a
// link already listed the new entry is chained behind it, *found becomes 1
// and *firstDest a new fileSpec_t naming the first name's destination (the
// caller deletes it); otherwise a new group starts.
int rpAddHL(RestoreObj* obj, RestoreSpec* spec, uint32_t fsID, const char* hl, const char* ll, int32_t connection,
            uint8_t tsaType, uint8_t nameSpace, const char* destFs, const char* destHl, const char* destLl,
            const Attrib* attrib, const ServerAttrib* serverRecord, int* found, fileSpec_t** firstDest);

// Sorts: the uniqueness order, the server order, the directory-first order.
void rpSortUnique(RestoreObj* obj);
void rpSortServer(RestoreObj* obj);
void rpSortDirsFirst(RestoreObj* obj);
// Marks the versions that must not be restored twice: mode 0 all, 1
// directories only. The list must be in uniqueness order.
void rpMakeUnique(RestoreObj* obj, int mode);
// The two comparisons the sorts use (<0, 0, >0).
int  rpSortCmp(const RestoreEntry* a, const RestoreEntry* b);
int  rpSortCmpUnique(const RestoreEntry* a, const RestoreEntry* b);

void rpDestroyRestList(RestoreObj* obj);
// RC_REQUEST_REFUSED (113, busy) while the object is busy, else frees the
// list, the pool and the name table.
int  rpAbort(RestoreObj* obj);

// The destination of an entry as a new fileSpec_t (the caller deletes it);
// null when memory runs out.
fileSpec_t* getDestFileSpec(const RestoreSpec* spec, const RestoreEntry* entry);
fileSpec_t* GetDestName(const RestoreEntry* entry);

// Writes the list to the trace.
void TestRestList(const RestoreObj* obj);
void DebugRestEntry(const RestoreEntry* entry);
