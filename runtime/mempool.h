// Memory pools: pieces handed out from a pool and freed only with the
// whole pool. Handles run from 1 to 511; MEMPOOL_INVALID means no pool.
#pragma once
#include "runtime/zqtypes.h"

void  mpPoolInit();
int   mpCreate(int kb);
void* mpAlloc(MemPool pool, long size);
char* mpStrDup(MemPool pool, const char* text);
void  mpDestroy(MemPool pool);
void  mpDestroyAll();
