// File specification object (least version until the file layer lands).
#include "fileaccess/filespec.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"

#include <cstring>

// A file specification in a pool of its own.
fileSpec_t* fmNewFileSpec(const char* fs, const char* hl, const char* ll)
{
    MemPool pool = mpCreate(4);
    if (pool == MEMPOOL_INVALID) return nullptr;
    fileSpec_t* spec = static_cast<fileSpec_t*>(mpAlloc(pool, sizeof(fileSpec_t)));
    if (!spec) {
        mpDestroy(pool);
        return nullptr;
    }
    // Zeroing comes before any field is set, since it would wipe pool, which fmDeleteFileSpec
    // needs.
    memset(spec, 0, sizeof *spec);
    spec->pool = pool;
    spec->dirDelimiter = '/';
    // A null part becomes an empty string copied into the pool.
    spec->fs = mpStrDup(pool, fs ? fs : "");
    spec->hl = mpStrDup(pool, hl ? hl : "");
    spec->ll = mpStrDup(pool, ll ? ll : "");
    return spec;
}
void fmDeleteFileSpec(fileSpec_t* spec)
{
    // The structure lies in its own pool with its strings, so this one call frees them together.
    if (spec) mpDestroy(spec->pool);
}
int fmSetfsID(fileSpec_t* spec, uint32_t fsID)
{
    spec->fsID = fsID;
    return 0;
}
int fmSetPathName(fileSpec_t* spec, const char* text)
{
    spec->hl = mpStrDup(spec->pool, text ? text : "");
    // A full name joined from the former hl must not be used again. The former string itself stays
    // in the pool until the specification is deleted.
    spec->fullName = nullptr;
    return spec->hl ? 0 : RC_NO_MEMORY;
}
int fmSetFileName(fileSpec_t* spec, const char* text)
{
    spec->ll = mpStrDup(spec->pool, text ? text : "");
    spec->fullName = nullptr;
    return spec->ll ? 0 : RC_NO_MEMORY;
}
