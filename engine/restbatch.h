// Running a restore list: the classic restore and retrieve in the server's
// order, cut into batches of one object-retrieve request each, the receive
// loop, the one-by-one fall-back, media waits, reconnects, hard links
// re-made with link() and symbolic links made from their text.
#pragma once
#include "engine/restcore.h"
#include "engine/restlist.h"

#include <cstdint>
#include <string>
#include <vector>

// Reconnects of one batch or object before the communication failure ends
// the restore: a server that drops the session at the same place every
// time must not keep the restore going for ever.
constexpr int RP_MAX_REOPENS = 3;
// Objects whose data the server reports unavailable before the restore stops.
constexpr uint32_t RP_UNAVAILABLE_LIMIT = 20;

// Restores the list: 0, RC_REQUEST_REFUSED, RC_USER_ABORT, or the error that ended it.
int rpDoIt(RestoreObj* obj, RestoreSpec* spec);
// One object given by names and attributes, without a list.
int rpOneFile(RestoreObj* obj, RestoreSpec* spec, uint32_t fsID, const char* hl, const char* ll,
              const Attrib* attrib, const ServerAttrib* serverRecord);

// The batch after the one received, asked for as soon as the server has
// ended that one (its files still being written and reported), where
// nothing comes between the two: its request sent early is the only change.
// Dropped (its stream read to its end) when the batch before it fails.
struct RpAhead {
    uint16_t                   limit = 1;         // the batch limits
    uint64_t                   bytes = UINT64_MAX;
    uint32_t                   from = 0;          // the list position the next batch is gathered from
    uint32_t                   after = 0;         // the position after it, once gathered
    bool                       allowed = false;   // the batch received now may ask ahead
    bool                       sent = false;      // the next batch was asked for (sentRc: how that went)
    int                        sentRc = 0;
    std::vector<RestoreEntry*> batch;
};
// Gathers a->batch from a->from on as the run would; false where the next
// step is not a batch of plain objects (a symbolic link, an object too
// large here, a single object) and so cannot be asked for ahead.
bool rpGatherAhead(RestoreObj* obj, RpAhead* a);

// The steps, for the no-query restore and the tests. With ahead, the
// batch may already have been asked for and may ask for the next one.
int  ProcessBatchList(RestoreObj* obj, RestoreSpec* spec, RestoreEntry** batch, uint32_t count,
                      RpAhead* ahead = nullptr);
// The receive loop of one object-retrieve request; *index is the position
// of the object being received, *ended 1 once the server's EndTxn came.
int  ReceiveAndProcessVerbs(RestoreObj* obj, RestoreSpec* spec, RestData* rd, RestoreEntry** batch, uint32_t count,
                            uint32_t* index, int* ended, RpAhead* ahead = nullptr);
int  ProcessFile(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* entry);
int  RestoreFile(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* entry, fileSpec_t* dest);
int  HardLinkRestore(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* entry, int rcOfFirst);
int  RestoreSymLink(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* entry, fileSpec_t* dest);
void SetupCallback(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* entry);
// Fills an empty owner of the specification from the entry's attributes.
void rpFillOwner(RestoreObj* obj, RestoreSpec* spec, const RestoreEntry* entry);
// The entry's destination as the writing functions name it.
std::string rpDestFullName(const RestoreEntry* entry);
// True for a symbolic link: subtype 2 in bits 3 to 5 of the type.
bool rpIsSymlink(uint16_t objType);
