// High-level queries for browsing: the newest server version of one
// directory object, the walk over a server path's subdirectories (built
// into a directory tree), an upper date limit for both, and the archive
// description queries.
#pragma once
#include "engine/dirtree.h"
#include "filedesc/filespec.h"
#include "runtime/linklist.h"
#include "session/cuqryresp.h"
#include "session/session.h"

constexpr int HL_REPO_ARCHIVE = 10, HL_REPO_BACKUP = 11;
// The server lacks description queries (the return-code table has no name for 906 yet).
constexpr int HL_NO_DESC_QUERY = 906;

// Newest version of spec's directory object; spec's path and name are set
// from it. 0 (the outputs zero when nothing was found), or the query error.
int hlQryOneObj(Sess_o* sess, int repository, fileSpec_t* spec, uint8_t state, const char* node,
                const char* owner, uint8_t selector, Attrib* attr, ServerAttrib* sattr, const char* description);
// The same in two steps, so that several go out before their answers are
// read (in the order asked): the query (0, or the send's failure; the
// verbs may wait in the session's buffer), then its answer.
int hlQryOneObjSend(Sess_o* sess, int repository, const fileSpec_t* spec, uint8_t state, const char* node,
                    const char* owner, uint8_t selector, const char* description);
int hlQryOneObjRecv(Sess_o* sess, int repository, fileSpec_t* spec, Attrib* attr, ServerAttrib* sattr);

// Versions inserted after date are left out of the walks and hlQryOneObj.
void hlSettoDate(const nfDate* date);
void hlResettoDate();

// One directory of a walk: as dtGetSubDir gives it.
struct hlSubDir {
    const char*    path;
    const char*    name;
    Attrib         attr;
    const uint8_t* srvAttr;
    int            depth;
    int            last;
};
// One walk, server or local, at a time: they share the tree iteration.
// The walk over the server directories below path; count gets the number
// of directories in the tree, the root included. 0, the query error, or
// RC_NO_MEMORY. Next gives RC_NO_MORE_DATA at the end, which ends the walk.
int hlGetFirstServSubDir(Sess_o* sess, int repository, uint32_t fsID, uint8_t state, const char* path,
                         hlSubDir* out, int* count, const char* node, const char* owner, const nfDate* date);
int hlGetNextServSubDir(hlSubDir* out);

// One distinct description of a node's archives, from the caller's pool.
struct hlDescRecord {
    char*    first;
    char*    second;
    uint32_t value;
    char*    description;
    nfDate   date;
    uint8_t  byte;
};
// Appends an hlDescRecord per description matching pattern to list.
// 0, HL_NO_DESC_QUERY, RC_NO_MEMORY or the query error.
int hlQryArchDescr(Sess_o* sess, LinkedList_t* list, MemPool pool, const char* node, const char* owner,
                   const char* pattern, int goOn);
int hlQryUniqueArchDescr(Sess_o* sess, LinkedList_t* list, MemPool pool, uint32_t fsID, const char* node,
                         const char* owner, int goOn);
// *unique 1 when no archive of node and owner carries description yet.
int hlIsDescriptionUnique(Sess_o* sess, const char* node, const char* owner, uint32_t fsID,
                          const char* description, int* unique);

// The same walk over the local directories below path in fileSpace: the
// directories are read (directories only) and entered with their
// attributes. 0, RC_PATH_TOO_LONG for a path beyond 1023 characters,
// RC_NO_MEMORY, or the scan's error. Next gives RC_NO_MORE_DATA at the end.
int hlGetFirstClntSubDir(const char* fileSpace, const char* path, hlSubDir* out, int* count);
int hlGetNextClntSubDir(hlSubDir* out);
