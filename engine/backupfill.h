// Filling the tree with one directory's files while the caller works on
// something local: the query goes out first, the work runs while the
// server answers, and the answers are read after it.
#pragma once
#include "engine/backuppriv.h"

typedef void (*baFillWork)(void* data);

// As FillDirTree with BA_FILL_FILES; work (if any) runs once the query is
// on its way, at most once per query sent, and must not use the session.
int FillDirFiles(BackupObj* obj, baSpec* bs, fileSpec_t* spec, baFillWork work, void* data);
