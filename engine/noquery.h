// The no-query restore: one request with the operand and an options
// block, after which the server selects the objects and streams them, each
// as an object header and its data. The server keeps such a restore as
// restartable; after a lost session the engine reconnects and resumes it,
// skipping the objects written before the last one begun.
#pragma once
#include "engine/restcore.h"
#include "session/curestream.h"
#include "session/curestverbs.h"

#include <cstdint>

constexpr int NQR_PATH_MAX = 1023;
constexpr int NQR_NAME_MAX = 256;
constexpr int NQR_FULL_MAX = RC_RESTART_NAME_MAX;
constexpr int NQR_MAX_RECONNECTS = 3;   // reconnect-and-resume cycles of one restore
constexpr uint32_t NQR_RESTART_BLOCK_MAX = 3 + 2 + 1025 + 2 + 1028 + 1;

// Per-object state of the receive loop.
struct NqrData {
    RestData    rd;
    char        path[NQR_PATH_MAX + 1];
    char        name[NQR_NAME_MAX + 1];
    char        fullName[NQR_FULL_MAX + 1];
    CuInsNorm*  header;        // the last object header, owned
    uint8_t     objType;
    int         linkMade;      // the symbolic link of the object exists
    fileSpec_t* linkFirst;     // a hard link: the destination of its first name, owned
    int         endSeen;       // EndNoQueryRestore arrived
    uint8_t     endStatus;
    int         inObject;      // a header came and its EndObjData is due
    int         idKnown;       // the header carried the object's id
    zqUint64_t  objId;
    struct RcPool* writing;   // the writer threads and what they hold (rcpool.h), or null
};

// Runs the restore: 0, 101 when cancelled, 2 when nothing matched, or the
// error that ended it.
int nqrNoQryRestore(RestoreObj* obj, RestoreSpec* spec);

// The option bytes and values of the request.
void InitOptionsInfo(RestoreObj* obj, RestoreSpec* spec, CuNqrOptions* options);
// The restart block into block (NQR_RESTART_BLOCK_MAX bytes); 0, or 119
// when a name does not fit.
int buildOptionsInfo(const RestoreSpec* spec, uint8_t* block, uint16_t* length);

// The receive loop of one attempt. restartName (NQR_FULL_MAX + 1 bytes):
// in, the object to resume from (empty: none); out on an error, the full
// name of the last object begun.
int RestoreFiles(RestoreObj* obj, RestoreSpec* spec, double startTime, char* restartName);

int ProcessInsNormVerb(RestoreObj* obj, RestoreSpec* spec, NqrData* nd);
int ProcessEndObjDataVerb(RestoreObj* obj, RestoreSpec* spec, NqrData* nd);
// The destination of the current object, into nd->rd.dest; 102 without memory.
int SetDestination(RestoreObj* obj, RestoreSpec* spec, NqrData* nd);
// The destination of the object path, name as a new fileSpec_t (null
// without memory).
fileSpec_t* nqDestFor(const RestoreSpec* spec, const char* path, const char* name);
// 1 when the object of fullName is to be restored (the restart item has
// been met or there is none), else 0.
int IsThisTheRestartItem(const char* fullName, RestData* rd);
int HandleMediaWaitCallBack(RestoreObj* obj, RestoreSpec* spec, NqrData* nd);
int HandleMapRestoreRC(RestoreObj* obj, NqrData* nd, int rc);
// The part of that mapping that holds for any object: RC_OK where the
// restore goes on, else the code that ends it; and the whole of it for
// the object of rd (a skipped one still open is removed and reported).
int nqMapResult(int rc);
int nqMapObjectRC(RestoreObj* obj, RestData* rd, int rc);
// The end of an object's data in rd (its EndObjData of status): the file
// closed and named, an object without data made, and reported; path and
// name are the server's for the report of data not available.
int nqEndData(RestoreObj* obj, RestoreSpec* spec, RestData* rd, uint8_t status, const char* path, const char* name);
void SetupCallBack(RestoreObj* obj, RestoreSpec* spec, NqrData* nd);
// The callback data names the object of rd, of the server's path and name.
void nqShowObject(RestoreObj* obj, RestoreSpec* spec, const char* path, const char* name, RestData* rd);
// The names the callback data shows for an object that has no destination
// (refused, or reported by its server name); they must outlive the call.
void nqNamesToCallBack(RestoreObj* obj, const char* fs, const char* hl, const char* ll);
// Clears every name and pointer of the callback data that points into the
// state of one object or of one attempt, before that state goes.
void nqForgetCallBack(RestoreObj* obj);

// Hard links: the first name's destination when another name of the
// object was restored in the same file space (*found 1), and the link.
int nqLinkFirstName(RestoreObj* obj, RestoreSpec* spec, NqrData* nd, int* found);
int HandleHardLink(RestoreObj* obj, RestoreSpec* spec, NqrData* nd);
// The object just written is a hard-linked file: its name becomes the
// first name of its group for the names that follow.
void nqNoteLinkWritten(NqrData* nd);

// Symbolic links: the header, the data verb with the text, the end.
int nqLinkHeader(RestoreObj* obj, RestoreSpec* spec, NqrData* nd);
int nqLinkData(RestoreObj* obj, RestoreSpec* spec, NqrData* nd);
int nqLinkEnd(RestoreObj* obj, NqrData* nd, uint8_t status);
inline bool nqIsLink(const Attrib* a)
{
    return attrKind(a->objType) == ATTR_KIND_FILE && attrSubtype(a->objType) == ATTR_SUB_SYMLINK;
}
