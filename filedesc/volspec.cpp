// The volume specification: the volume part of an operand while it is
// resolved, in a pool of its own.
#include "filedesc/filespec.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"

#include <cctype>
#include <cstring>

// Builds and edits a volume record whose texts, and the record itself, live in one memory pool
// that the record carries. fmNewVolSpec starts with local defaults and returns null, with the pool
// destroyed, if any allocation fails. The setters then replace single fields, and fmDeleteVolSpec
// releases everything at once. The type must be set before fmSetVolDelimiters, which does nothing
// for a local volume.
volSpec_t* fmNewVolSpec(const char* fs)
{
    MemPool pool = mpCreate(FM_VOL_POOL_KB);
    if (pool == MEMPOOL_INVALID) return nullptr;
    volSpec_t* v = static_cast<volSpec_t*>(mpAlloc(pool, sizeof(volSpec_t)));
    if (v) {
        memset(v, 0, sizeof *v);
        v->pool = pool;
        v->fs = mpStrDup(pool, fs ? fs : "");
        v->dirDelimiter = '/';
        v->volDelimiter = mpStrDup(pool, "/");
        v->dirDelimiterStr = mpStrDup(pool, "/");
        v->volume = mpStrDup(pool, "");
        v->serverName = mpStrDup(pool, "");
        v->targetService = mpStrDup(pool, "");
        v->tsaType = FM_TSA_LOCAL;
    }
    if (!v || !v->fs || !v->volDelimiter || !v->dirDelimiterStr || !v->volume || !v->serverName ||
        !v->targetService) {
        mpDestroy(pool);
        return nullptr;
    }
    return v;
}

void fmDeleteVolSpec(volSpec_t* v)
{
    if (v) mpDestroy(v->pool);
}

// The replaced text is not freed but stays in the pool until the record is deleted. A null text is
// stored as an empty string; after RC_NO_MEMORY the field is null.
static int setVolText(volSpec_t* v, char** field, const char* text)
{
    if (!v) return RC_INVALID_KEYWORD;
    *field = mpStrDup(v->pool, text ? text : "");
    return *field ? RC_OK : RC_NO_MEMORY;
}

int fmSetVolFileSpace(volSpec_t* v, const char* t) { return setVolText(v, v ? &v->fs : nullptr, t); }
int fmSetVolVolDelimiter(volSpec_t* v, const char* t) { return setVolText(v, v ? &v->volDelimiter : nullptr, t); }
// The cast keeps a negative char out of toupper, which is undefined for it.
int fmSetVolDriveLetter(volSpec_t* v, char c) { if (!v) return RC_INVALID_KEYWORD; v->driveLetter = (char)toupper((unsigned char)c); return RC_OK; }
int fmSetVolFsIsLocal(volSpec_t* v, int f) { if (!v) return RC_INVALID_KEYWORD; v->fsIsLocal = f; return RC_OK; }
int fmSetVolTsaType(volSpec_t* v, uint16_t t) { if (!v) return RC_INVALID_KEYWORD; v->tsaType = t; return RC_OK; }
int fmSetVolNameSpace(volSpec_t* v, int32_t n) { if (!v) return RC_INVALID_KEYWORD; v->nameSpace = n; return RC_OK; }

// The delimiter is held both as a character and as a string, and both must change together.
int fmSetVolDirDelimiter(volSpec_t* v, char c)
{
    if (!v) return RC_INVALID_KEYWORD;
    char t[2] = {c, '\0'};
    v->dirDelimiter = c;
    return setVolText(v, &v->dirDelimiterStr, t);
}

int fmSetVolDelimiters(volSpec_t* v, int kind)
{
    if (!v) return RC_INVALID_KEYWORD;
    if (v->tsaType == FM_TSA_LOCAL) return RC_OK;
    // Kind 1 pairs ':' with "::", FM_NS_NDS uses "." for both, and the rest pair '/' with ":".
    const char dir = kind == 1 ? ':' : kind == FM_NS_NDS ? '.' : '/';
    const char* vol = kind == 1 ? "::" : kind == FM_NS_NDS ? "." : ":";
    v->ndsOrder = kind == FM_NS_NDS;
    int rc = fmSetVolDirDelimiter(v, dir);
    return rc ? rc : fmSetVolVolDelimiter(v, vol);
}
