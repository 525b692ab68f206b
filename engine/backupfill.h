// Filling the tree while the caller works on something local: the query
// goes out first, the work runs while the server answers, and between the
// answers whenever none is waiting.
#pragma once
#include "engine/backuppriv.h"

// One piece of local work: 1 when it did some and more may follow, 0
// when it has nothing more to do during this fill.
typedef int (*baFillWork)(void* data);

// As FillDirTree with BA_FILL_FILES; work (if any) runs once when the
// query is on its way and again whenever a receive would wait, until it
// says it is done. It must not use the session.
int FillDirFiles(BackupObj* obj, baSpec* bs, fileSpec_t* spec, baFillWork work, void* data);
// As FillDirTree, with work as for FillDirFiles.
int FillDirTreeWith(BackupObj* obj, baSpec* bs, fileSpec_t* spec, int which, baFillWork work, void* data);

// The query of spec's directory's files sent ahead, its answers left on
// the way: 0, or the failure. Several may be out; their answers come in
// the order they were sent, and until they are read the session carries
// nothing else.
int SendDirFilesQuery(BackupObj* obj, baSpec* bs, fileSpec_t* spec);
// As FillDirFiles for the oldest query SendDirFilesQuery sent; a failed
// connection is reopened and the query made anew, as FillDirFiles does,
// and *reopened set: the answers of any later query sent are then lost.
int FillDirFilesSent(BackupObj* obj, baSpec* bs, fileSpec_t* spec, baFillWork work, void* data, bool* reopened);
// The answers of that query into the tree, with work as for FillDirFiles
// and without reconnecting: 0, or the failure. With no spec they are read
// and dropped (RC_NO_MEMORY).
int ReadDirFilesSent(BackupObj* obj, baSpec* bs, fileSpec_t* spec, baFillWork work, void* data);
