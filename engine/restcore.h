// Writing restored data: the state of one receive loop (RestData), opening
// a destination under the replace rules, writing and expanding object data,
// objects that carry no data, putting a parent directory's times back after
// its contents, and the file-exists, access-denied, disk-full and reconnect
// questions to the front end. Used by the classic and the no-query receive
// loops alike.
//
// No file is written under its final name: the data goes to a temporary
// file beside it, in its directory reached from the restore's root
// without following a link (rcdest.h), renamed into place only when the
// object is complete (rcCloseFileHandle). A failed or interrupted restore
// leaves no partial file under a final name and an original as it was;
// owner, mode and times are given through the file's descriptor.
#pragma once
#include "engine/rcdest.h"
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
    double         objStartTime;     // the last data verb (first: the object's begin)
    double         txnStartTime;
    double         txnEndTime;
    int            skip;             // first data verb: its first byte is the compression flag
    unsigned char* data;             // data of the current verb
    int            expansionState;
    uint32_t       written;
    int            compressed;
    Attrib         attrib;
    fioStream*     file;             // open destination stream, or null
    Attrib         parentAttrib;     // parent directory's times before it is written into
    fileSpec_t*    parent;           // owned
    int            parentFd;         // the parent held open, or -1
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
    // Of the current data verb's body, bytes written to the file as it was
    // received, and the errno of such a write that failed (rcRecvVerb).
    uint32_t       directWritten;
    int            directErr;
    // The errno of a create without a name of this file refused already
    // (on a writer thread): met by the next such create in its stead, 0
    // when none.
    int            openErr;
    int            noDirect;         // the file takes no such writes
    // The file being written: the temporary name the data goes to (none
    // for a file made without a name), the name it takes when complete,
    // its directory held open (owned, or -1) and whether something stood
    // at the final name when it was opened.
    fileSpec_t*    tempSpec;
    char*          finalName;
    int            openDirFd;
    int            replacing;
    size_t         rootLength;       // rcDestRootLength of the restore
    RcDestDirs*    dirs;             // the restore's destination (the restore object's)
};

void rcSetupRestData(RestoreObj* obj, RestoreSpec* spec, RestData* rd);
void rcSetOverWrite(RestoreSpec* spec);
int  rcOpenForRestore(RestoreObj* obj, RestoreSpec* spec, RestData* rd);
int  rcWriteFile(RestoreObj* obj, RestoreSpec* spec, RestData* rd);
int  rcCreateZeroLengthFile(RestoreObj* obj, RestoreSpec* spec, RestData* rd);
// Closes the open stream (0 when none); a complete replace takes the
// original's place here, as does a new file whose name was taken while it
// was written, under the replace rules (asking where they ask).
int  rcCloseFileHandle(RestoreObj* obj, RestoreSpec* spec, RestData* rd);
// Closes the open stream and removes what was written; the original of a
// replace stays.
void rcDeletePartial(RestData* rd);
// Whether the destination's directory is another than the held parent's.
bool rcParentChanges(const RestData* rd);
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
// Reports full as reached through a symbolic link or lying outside the
// destination (kind failed, 136): RC_SKIPPED or the front end's abort.
int rcRefuseLinked(RestoreObj* obj, const char* full);
// The answer to a failed rcOpenDestDir for the object at full: a link on
// the way is refused, a name below a non-directory already reported is
// skipped quietly (RC_SKIPPED); other codes are returned as they are.
int rcDestDirFailed(RestoreObj* obj, const char* full, int rc);
// The one answer to "the destination exists" on every road: without
// asking after "skip all" or with the never-replace setting (RC_SKIPPED),
// and while the state is replace (RC_OK); else the question, kind 5:
// RC_OK to replace, RC_SKIPPED, or RC_USER_ABORT.
int rcAnswerExists(RestoreObj* obj, RestoreSpec* spec);

// Links placed in a directory held open, through a temporary name renamed
// into place (over what stands there when replace is set): a symbolic
// link with its text, and a further name of the file fromName of fromDir,
// which must still be the one of identity dev and ino that this restore
// wrote. 0 or the return code.
int rcPlaceSymlink(int dirFd, const char* name, const char* target, bool replace);
int rcPlaceHardLink(int fromDir, const char* fromName, uint64_t dev, uint64_t ino, int toDir, const char* toName,
                    bool replace);
