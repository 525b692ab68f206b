// Writing restored data: the state of one receive loop (RestData), opening
// a destination under the replace rules, writing and expanding object data,
// objects that carry no data, putting a parent directory's times back after
// its contents, and the file-exists, access-denied, disk-full and reconnect
// questions to the front end. Used by the classic and the no-query receive
// loops alike.
//
// A replace never overwrites the original in place: the data goes to a
// temporary file in the same directory, renamed over the original only
// when the object is complete (rcCloseFileHandle), so a failed or
// interrupted replace leaves the original as it was.
#pragma once
#include "engine/restobj.h"
#include "filedesc/fioattrib.h"
#include "filedesc/filespec.h"

#include <cstddef>
#include <cstdint>

struct fioStream;
struct RcDestDirs;

constexpr int RC_RESTART_NAME_MAX = 1282;   // the full name of a restart item

// Open modes of a restore stream, chosen from the replace state.
enum : uint16_t {
    RC_OPEN_REPLACE = 2,    // replace an existing object
    RC_OPEN_CREATE  = 4,    // create; fails when the object exists
    RC_OPEN_FORCE   = 64,   // replace even when access is denied
};

// Expansion state: more output for the same input.
constexpr int RC_EXP_MORE = 3;

struct RestData {
    uint16_t       verbCode;
    unsigned char* verb;             // the session's verb buffer
    uint32_t       verbLength;
    int            extended;         // 12-byte extended header
    uint32_t       headerLength;     // 4 or 12
    long           expandedLength;   // bytes of the last expansion step
    double         lastRecvTime;
    double         objStartTime;
    double         txnStartTime;
    double         txnEndTime;
    int            skip;             // first data verb: its first byte is the compression flag
    unsigned char* data;             // data of the current verb
    int            expansionState;
    uint32_t       written;
    int            compressed;
    Attrib         attrib;
    fioStream*     file;             // open destination stream, or null
    Attrib         parentAttrib;     // parent directory's attributes before it is written into
    fileSpec_t*    parent;           // owned
    fileSpec_t*    dest;             // the object's destination (the loop's)
    int            firstDataPending;
    int            dataExpected;
    int            restartFlag;      // restartable restore being resumed
    char           restartName[RC_RESTART_NAME_MAX + 1];
    int            restartMet;       // the restart item was reached
    int            skipped;
    double         elapsedSeconds;
    int            callbacksWanted;
    int            unopened;
    int            flush;            // expand without new input
    uint32_t       dataWord;         // from the RestoreSpec
    // A replace in progress: the temporary file the data goes to, and the
    // name it takes when complete (both null when writing in place).
    fileSpec_t*    tempSpec;
    char*          finalName;
    size_t         rootLength;       // rcDestRootLength of the restore
    RcDestDirs*    dirs;             // the root and the directory last written in, held open (or null)
};

void rcSetupRestData(RestoreObj* obj, RestoreSpec* spec, RestData* rd);
void rcSetOverWrite(RestoreSpec* spec);
int  rcOpenForRestore(RestoreObj* obj, RestoreSpec* spec, RestData* rd);
int  rcWriteFile(RestoreObj* obj, RestoreSpec* spec, RestData* rd);
int  rcCreateZeroLengthFile(RestoreObj* obj, RestoreSpec* spec, RestData* rd);
// Closes the open stream (0 when none); a complete replace takes the
// original's place here.
int  rcCloseFileHandle(RestData* rd);
// Closes the open stream and removes what was written; the original of a
// replace stays.
void rcDeletePartial(RestData* rd);
int  rcSetupParentFileSpec(RestData* rd);
// Puts the held parent's times back and lets it go (end of a loop).
void rcReleaseParent(RestData* rd);
// Frees what rcSetupRestData and the loop left in rd (an open stream is
// removed as partial).
void rcCleanupRestData(RestData* rd);

int rcHandleFileExistsCallBack(RestoreObj* obj, RestoreSpec* spec, RestData* rd);
int rcHandleAccessCallBack(RestoreObj* obj, RestoreSpec* spec, RestData* rd);
int rcHandleDiskFullCallBack(RestoreObj* obj, RestoreSpec* spec, RestData* rd);
int rcHandleReopenCallBack(int state, RestoreObj* obj, int value);

// A name from the server may be written below the destination only when
// it has no empty, "." or ".." component and no NUL in its given length.
// 0 when safe, RC_INVALID_VERB otherwise.
int rcCheckServerName(const char* path, uint32_t pathLength, const char* name, uint32_t nameLength);

// Length of the restore's root at the front of every destination's full
// name: the destination's file space and path, or the source file space.
size_t rcDestRootLength(const RestoreSpec* spec);
// Whether a directory of full below its first rootLength characters (and,
// with finalToo, its last component) is a symbolic link: writing there
// would land wherever the link points. Checked by name with lstat just
// before each write, as the file layer opens by full name.
bool rcLinkBelowRoot(const char* full, size_t rootLength, char delimiter, bool finalToo);
// The directory of full (the text before its last "/") opened below the
// restore's root without passing through a symbolic link, and kept open in
// rd for the objects that follow in it: a descriptor pins the real
// directory, so no link planted later on the way steers a write elsewhere.
// RC_DIR_HELD with *fd (rd's, not to be closed), RC_DIR_LINKED when a link
// stands on the way, RC_DIR_UNKNOWN when the directory is not there yet or
// cannot be held (the caller goes by name, checked with rcLinkBelowRoot).
enum : int { RC_DIR_UNKNOWN = 0, RC_DIR_HELD = 1, RC_DIR_LINKED = 2 };
int rcHoldDestDir(RestData* rd, const char* full, char delimiter, int* fd);
// Closes what rcHoldDestDir holds (and forgets the directories made).
void rcReleaseDestDirs(RestData* rd);
// Whether the directory the last rcHoldDestDir asked for was not there.
bool rcDestDirMissing(const RestData* rd);
// Notes the directory full (length characters, no trailing delimiter) as
// made by this restore: nothing stood in it before.
void rcNoteMadeDir(RestData* rd, const char* full, size_t length);
// Whether the directory of full is held and was made by this restore. Only
// a hint that the name is free: an exclusive create still tells.
bool rcInMadeDir(RestData* rd, const char* full, char delimiter);
// Reports full as reached through a symbolic link (kind failed, 136, the
// unsafe-name message): RC_SKIPPED or the front end's abort.
int rcRefuseLinked(RestoreObj* obj, const char* full);
// Refuses the object when its destination full is reached through a
// symbolic link below the root (kind failed, 136, the unsafe-name
// message): RC_OK when safe, else RC_SKIPPED or the front end's abort.
int rcRefuseLinkedDest(RestoreObj* obj, size_t rootLength, const char* full, char delimiter, bool finalToo);
