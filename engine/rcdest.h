// The destination of a restore, held open: every directory an object is
// written in is reached from a descriptor of the restore's root, one level
// at a time without following a link (missing levels are made), so that no
// link planted by a local user or named by the server steers a write, an
// owner or a mode outside the destination. Also what the restore keeps
// until its end: the directories whose attributes wait until everything
// below them is written, and the files it really wrote (the only ones a
// further hard-link name may be linked to).
#pragma once
#include <cstddef>
#include <cstdint>

struct Attrib;
struct RestData;
struct RestoreObj;
struct RcDestDirs;

// What rcOpenDestDir may do beside opening.
enum : int {
    RC_DIR_MAKE  = 1,   // make the missing levels
    RC_DIR_SWEEP = 2,   // remove what a killed restore left there (once per directory)
    RC_DIR_LEND  = 4,   // lend the held descriptor itself (given back by rcGiveBackDestDir)
};

// The destination state of the restore, made on first use (null without memory).
RcDestDirs* rcDestDirsOf(RestoreObj* obj);
// Frees it; the waiting directory attributes are not applied.
void rcDeleteDestDirs(RcDestDirs* dirs);
// Applies the waiting directory attributes, the deepest directory first,
// and lets the state go: the end of a restore. RC_DISK_FULL when objects
// were given up for a full disk, else RC_OK.
int rcFinishRestore(RestoreObj* obj);
// An object was given up because the disk is full.
void rcNoteDiskFull(RestData* rd);
// Whether new files may be written without a name until complete; the
// restore's file system made none where a named file could be made.
bool rcUnnamedNewFiles(RestData* rd);
void rcNoteNoUnnamedFiles(RestData* rd);

// A path handle (the caller closes it) on the directory named by the
// first length characters of full, which begins with the restore's root
// (its first rd->rootLength characters; the root itself is taken as
// named). RC_OK with *fd; RC_SYMLINK_LOOP where a link stands on the way;
// RC_NOT_A_DIRECTORY where something else stands there, the first time
// for that name, RC_SKIPPED for the names below it afterwards;
// RC_FILE_NOT_FOUND when a level is missing and not made;
// RC_DIR_ACCESS_DENIED; RC_NO_MEMORY; another translated system error.
int rcOpenDestDir(RestData* rd, const char* full, size_t length, int flags, int* fd);
// The same for the directory of full (the text before its last "/").
int rcOpenParentDir(RestData* rd, const char* full, int flags, int* fd);
// With RC_DIR_LEND the descriptor is the one held, not a copy, and it is
// not checked for still being linked in (one lent out already is copied):
// the borrower gives it back here instead of closing it, and where a call
// in it fails, asks rcDestDirGone whether to reach the directory again.
void rcGiveBackDestDir(RestData* rd, int fd);
// Whether the directory of the descriptor fd has been removed; the held
// one is then let go.
bool rcDestDirGone(RestData* rd, int fd);
// A copy of the directory descriptor held, where it is the directory of
// full and not lent out; else -1. Not checked for still being linked in.
int rcDupHeldDir(RestData* rd, const char* full);
// Whether the directory of full was made by this restore (nothing stood
// in it before). A hint only: an exclusive create still tells.
bool rcInMadeDir(RestData* rd, const char* full);

// A directory object restored at full: its owner, mode and times are
// given when the restore ends.
void rcNoteDirAttrib(RestData* rd, const char* full, const Attrib* attr);
// A file this restore wrote at full, with the identity of what it wrote.
void rcNoteWritten(RestData* rd, const char* full, uint64_t dev, uint64_t ino);
// Whether full is a file this restore wrote; its identity into dev and ino.
bool rcWrittenAs(RestData* rd, const char* full, uint64_t* dev, uint64_t* ino);
// Hard-link groups of a stream of objects: the written name of the group
// key (the object's identity on the backed-up system), or null.
void        rcNoteLinkGroup(RestData* rd, const char* key, const char* full);
const char* rcLinkGroupName(RestData* rd, const char* key);
