// File specification: creation, copies and the setters with the caches
// each one clears.
#include "filedesc/filespec.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"

#include <cctype>
#include <cstring>

namespace {

// Builds, copies, changes and frees file specifications, keeping a record's texts in a memory pool
// so that destroying the pool releases record and texts together. A new record gets its defaults
// from makeIn and then its parts through the text setters, while the copy functions share
// copyInto, which moves the texts into the target pool. The text setters store a fresh pool copy
// and drop the flags of the cached names that depend on the field; the name getters rebuild those
// on demand. fmSetDelimiters does nothing while the target type is the local one, so the type has
// to be set before it.
enum : int { C_NAME = 1, C_PATH = 2, C_NTW = 4, C_ALL = 7 };

// Only the flags drop; the cached texts stay in the pool, and a getter replaces the pointer when
// it next builds the name.
void clearCaches(fileSpec_t* s, int which)
{
    if (which & C_NAME) s->fullNameValid = 0;
    if (which & C_PATH) s->fullPathValid = 0;
    if (which & C_NTW) s->ntwFullNameValid = 0;
}

// A null text is stored as an empty one, so after a setter a null field means that the pool had no
// memory.
char* dupText(MemPool pool, const char* text) { return mpStrDup(pool, text ? text : ""); }

// Stores a pool copy of text in *field; the caches named are cleared
// whether or not the copy succeeds.
int setText(MemPool pool, fileSpec_t* s, char** field, const char* text, int caches)
{
    if (!s) return RC_INVALID_KEYWORD;
    // Clearing comes first because a failed copy leaves the field null, and a name built from the
    // old text would no longer match it.
    clearCaches(s, caches);
    *field = dupText(pool, text);
    return *field ? RC_OK : RC_NO_MEMORY;
}

// A '\0' character gives an empty text.
char* charText(MemPool pool, char c)
{
    char t[2] = {c, '\0'};
    return mpStrDup(pool, t);
}

// On failure nothing is released here: what was allocated stays in the pool, which its owner must
// destroy. fs, hl and ll are still null on return and are filled by fmMPNewFileSpec.
fileSpec_t* makeIn(MemPool pool)
{
    fileSpec_t* s = static_cast<fileSpec_t*>(mpAlloc(pool, sizeof(fileSpec_t)));
    if (!s) return nullptr;
    // Zeroing marks the three caches as not current and dirFdSet as unset, so the 0 in dirFd is
    // not taken for a descriptor.
    memset(s, 0, sizeof *s);
    s->pool = pool;
    // These characters must agree with dirDelimiterStr and srvDelimiterStr below, because the name
    // getters use both forms.
    s->dirDelimiter = '/';
    s->srvDelimiter = '\\';
    s->tsaType = FM_TSA_LOCAL;
    s->aggrName = dupText(pool, "");
    s->volDelimiter = dupText(pool, "/");
    s->dirDelimiterStr = dupText(pool, "/");
    s->srvDelimiterStr = dupText(pool, "\\");
    s->volume = dupText(pool, "");
    s->serverName = dupText(pool, "");
    s->targetService = dupText(pool, "");
    s->altPath = dupText(pool, "");
    s->altFile = dupText(pool, "");
    s->newPath = dupText(pool, "");
    s->newFile = dupText(pool, "");
    // One test after the allocations is enough, since a failed copy just leaves its field null.
    if (!s->aggrName || !s->volDelimiter || !s->dirDelimiterStr || !s->srvDelimiterStr ||
        !s->volume || !s->serverName || !s->targetService || !s->altPath || !s->altFile ||
        !s->newPath || !s->newFile)
        return nullptr;
    return s;
}

// A text of the source, copied into pool; a missing text stays missing.
bool copyText(MemPool pool, char** dst, const char* src)
{
    // Unlike dupText this keeps null apart from empty, so a copy has the same missing fields as
    // its source.
    if (!src) {
        *dst = nullptr;
        return true;
    }
    return (*dst = mpStrDup(pool, src)) != nullptr;
}

// Every field of src into the fresh record d (made in pool); with
// keepInvalidCaches the caches are copied as they are, else only current ones.
bool copyInto(MemPool pool, fileSpec_t* d, const fileSpec_t* src, bool keepInvalidCaches)
{
    *d = *src;
    // The assignment above left d's text pointers aimed at the source's pool. Each has to be
    // replaced below, or it would dangle once the source is deleted. corrEntry and mountEntry are
    // not duplicated: both records point to the same entries.
    d->pool = pool;
    d->dirFdSet = 0;   // the descriptor belongs to the original's holder
    d->unnamed = 0;
    // Keeps the upper-case rule of fmSetDriveLetter even if the source's field was written
    // directly.
    d->driveLetter = (char)toupper((unsigned char)src->driveLetter);
    // The chain stops at the first failed copy, and the fields after it still point into the
    // source's pool, so the caller must discard d when this returns false.
    bool ok = copyText(pool, &d->aggrName, src->aggrName) && copyText(pool, &d->fs, src->fs) &&
              copyText(pool, &d->hl, src->hl) && copyText(pool, &d->ll, src->ll) &&
              copyText(pool, &d->volDelimiter, src->volDelimiter) &&
              copyText(pool, &d->dirDelimiterStr, src->dirDelimiterStr) &&
              copyText(pool, &d->srvDelimiterStr, src->srvDelimiterStr) &&
              copyText(pool, &d->volume, src->volume) &&
              copyText(pool, &d->serverName, src->serverName) &&
              copyText(pool, &d->targetService, src->targetService) &&
              copyText(pool, &d->altPath, src->altPath) && copyText(pool, &d->altFile, src->altFile) &&
              copyText(pool, &d->newPath, src->newPath) && copyText(pool, &d->newFile, src->newFile);
    if (!ok) return false;
    // The flags themselves came over with the structure assignment; only the texts need handling
    // here.
    struct { char** dst; const char* src; int valid; } caches[] = {
        {&d->fullName, src->fullName, src->fullNameValid},
        {&d->fullPath, src->fullPath, src->fullPathValid},
        {&d->ntwFullName, src->ntwFullName, src->ntwFullNameValid},
    };
    for (auto& c : caches) {
        // For a fullName "/a/b" whose flag is 0, fmCopyFileSpec leaves the copy's pointer null,
        // while fmFileSpecDup copies the text and its flag stays 0.
        if (keepInvalidCaches || c.valid) {
            if (!copyText(pool, c.dst, c.src)) return false;
        } else {
            *c.dst = nullptr;
        }
    }
    return true;
}

// The record is allocated inside the pool it owns, so destroying the pool on failure also frees a
// half-filled record.
fileSpec_t* copyToNewPool(const fileSpec_t* spec, bool keepInvalidCaches)
{
    if (!spec) return nullptr;
    MemPool pool = mpCreate(FM_SPEC_POOL_KB);
    if (pool == MEMPOOL_INVALID) return nullptr;
    fileSpec_t* d = static_cast<fileSpec_t*>(mpAlloc(pool, sizeof(fileSpec_t)));
    if (!d || !copyInto(pool, d, spec, keepInvalidCaches)) {
        mpDestroy(pool);
        return nullptr;
    }
    return d;
}

}   // namespace

// The setters run in order and the first nonzero code ends the chain. On failure the partial
// record stays in the caller's pool, which is not destroyed here.
fileSpec_t* fmMPNewFileSpec(MemPool pool, const char* aggrName, const char* fs, const char* hl,
                            const char* ll)
{
    if (pool == MEMPOOL_INVALID) return nullptr;
    fileSpec_t* s = makeIn(pool);
    if (!s) return nullptr;
    if (fmMPSetAggrName(pool, s, aggrName) || fmMPSetFileSpace(pool, s, fs) ||
        fmMPSetPathName(pool, s, hl) || fmMPSetFileName(pool, s, ll))
        return nullptr;
    return s;
}

// The new pool belongs to the record, to be released with fmDeleteFileSpec; if the record cannot
// be made, the pool is destroyed at once.
fileSpec_t* fmNewFileSpec(const char* fs, const char* hl, const char* ll)
{
    MemPool pool = mpCreate(FM_SPEC_POOL_KB);
    if (pool == MEMPOOL_INVALID) return nullptr;
    fileSpec_t* s = fmMPNewFileSpec(pool, "", fs, hl, ll);
    if (!s) mpDestroy(pool);
    return s;
}

fileSpec_t* fmCopyFileSpec(const fileSpec_t* spec) { return copyToNewPool(spec, false); }
fileSpec_t* fmFileSpecDup(const fileSpec_t* spec) { return copyToNewPool(spec, true); }

// The copy lives in the caller's pool and records it as its own, so fmDeleteFileSpec on this copy
// would destroy that whole pool with everything else in it.
fileSpec_t* fmMPCopyFileSpec(MemPool pool, const fileSpec_t* spec)
{
    if (pool == MEMPOOL_INVALID || !spec) return nullptr;
    fileSpec_t* d = static_cast<fileSpec_t*>(mpAlloc(pool, sizeof(fileSpec_t)));
    if (!d || !copyInto(pool, d, spec, false)) return nullptr;
    return d;
}

// The record usually lies in the pool being destroyed, so spec must not be used afterwards.
void fmDeleteFileSpec(fileSpec_t* spec)
{
    if (spec) mpDestroy(spec->pool);
}

// Text setters.
int fmSetFileSpace(fileSpec_t* s, const char* t) { return s ? setText(s->pool, s, &s->fs, t, C_ALL) : RC_INVALID_KEYWORD; }
// The text goes into p, which may differ from the record's own pool and must then live as long as
// the field is used.
int fmMPSetFileSpace(MemPool p, fileSpec_t* s, const char* t) { return s ? setText(p, s, &s->fs, t, C_ALL) : RC_INVALID_KEYWORD; }
int fmSetPathName(fileSpec_t* s, const char* t) { return s ? setText(s->pool, s, &s->hl, t, C_ALL) : RC_INVALID_KEYWORD; }
int fmMPSetPathName(MemPool p, fileSpec_t* s, const char* t) { return s ? setText(p, s, &s->hl, t, C_ALL) : RC_INVALID_KEYWORD; }
// The full path does not contain the file name, so its cache stays current.
int fmSetFileName(fileSpec_t* s, const char* t) { return s ? setText(s->pool, s, &s->ll, t, C_NAME | C_NTW) : RC_INVALID_KEYWORD; }
int fmMPSetFileName(MemPool p, fileSpec_t* s, const char* t) { return s ? setText(p, s, &s->ll, t, C_NAME | C_NTW) : RC_INVALID_KEYWORD; }
int fmSetVolume(fileSpec_t* s, const char* t) { return s ? setText(s->pool, s, &s->volume, t, C_NTW) : RC_INVALID_KEYWORD; }
int fmSetNTWServer(fileSpec_t* s, const char* t) { return s ? setText(s->pool, s, &s->serverName, t, C_NTW) : RC_INVALID_KEYWORD; }
int fmSetNTWAgent(fileSpec_t* s, const char* t) { return s ? setText(s->pool, s, &s->targetService, t, C_NTW) : RC_INVALID_KEYWORD; }
// The aggregate name is part of none of the cached names, so no flag is cleared.
int fmSetAggrName(fileSpec_t* s, const char* t) { return s ? setText(s->pool, s, &s->aggrName, t, 0) : RC_INVALID_KEYWORD; }
int fmMPSetAggrName(MemPool p, fileSpec_t* s, const char* t) { return s ? setText(p, s, &s->aggrName, t, 0) : RC_INVALID_KEYWORD; }
// Alternate parts enter the cached names only through fmSwapAltName, which clears the flags
// itself.
int fmSetAltPathName(fileSpec_t* s, const char* t) { return s ? setText(s->pool, s, &s->altPath, t, 0) : RC_INVALID_KEYWORD; }
int fmSetAltFileName(fileSpec_t* s, const char* t) { return s ? setText(s->pool, s, &s->altFile, t, 0) : RC_INVALID_KEYWORD; }
int fmSetNewPathName(fileSpec_t* s, const char* t) { return s ? setText(s->pool, s, &s->newPath, t, 0) : RC_INVALID_KEYWORD; }
int fmSetNewFileName(fileSpec_t* s, const char* t) { return s ? setText(s->pool, s, &s->newFile, t, 0) : RC_INVALID_KEYWORD; }

// Takes text that need not be terminated: "/a/b/c" with length 4 stores "/a/b". The caller must
// ensure that length bytes are readable. If the allocation fails the field becomes null, as in
// setText.
static int setCounted(fileSpec_t* s, char** field, const char* text, size_t length)
{
    if (!s) return RC_INVALID_KEYWORD;
    clearCaches(s, C_ALL);
    // A null text counts as empty whatever length was passed, which also keeps memcpy from getting
    // a null source.
    if (!text) length = 0;
    char* t = static_cast<char*>(mpAlloc(s->pool, (long)length + 1));
    *field = t;
    if (!t) return RC_NO_MEMORY;
    if (length) memcpy(t, text, length);
    t[length] = '\0';
    return RC_OK;
}
// The conditional avoids forming a field address from a null record; setCounted then rejects the
// null s.
int fmzSetPathName(fileSpec_t* s, const char* t, size_t n) { return setCounted(s, s ? &s->hl : nullptr, t, n); }
int fmzSetFileName(fileSpec_t* s, const char* t, size_t n) { return setCounted(s, s ? &s->ll : nullptr, t, n); }

// Delimiters: the character and its one-character text kept equal.
static int setDelimiter(fileSpec_t* s, char* ch, char** text, char c)
{
    clearCaches(s, C_ALL);
    *ch = c;
    *text = charText(s->pool, c);
    return *text ? RC_OK : RC_NO_MEMORY;
}
int fmSetDirDelimiter(fileSpec_t* s, char c) { return s ? setDelimiter(s, &s->dirDelimiter, &s->dirDelimiterStr, c) : RC_INVALID_KEYWORD; }
int fmSetSrvDelimiter(fileSpec_t* s, char c) { return s ? setDelimiter(s, &s->srvDelimiter, &s->srvDelimiterStr, c) : RC_INVALID_KEYWORD; }
// This delimiter can be longer than one character, such as "::", so it has no character twin to
// keep equal.
int fmSetVolDelimiter(fileSpec_t* s, const char* t) { return s ? setText(s->pool, s, &s->volDelimiter, t, C_ALL) : RC_INVALID_KEYWORD; }

// Works in place, as the length does not change: "\a:b" becomes "/a/b". A null text is accepted.
static void slashify(char* t)
{
    for (; t && *t; t++)
        if (*t == '\\' || *t == ':') *t = '/';
}

int fmSetDelimiters(fileSpec_t* s, int kind)
{
    if (!s) return RC_INVALID_KEYWORD;
    // New records start with the local type, so without an earlier fmSetTsaType this returns
    // success and changes nothing.
    if (s->tsaType == FM_TSA_LOCAL) return RC_OK;
    int rc;
    if (kind == 1) {
        rc = fmSetDirDelimiter(s, ':');
        // The second setter runs only if the first succeeded, so rc keeps the first error.
        if (!rc) rc = fmSetVolDelimiter(s, "::");
        s->ndsOrder = 0;
    } else if (kind == FM_NS_NDS) {
        rc = fmSetDirDelimiter(s, '.');
        if (!rc) rc = fmSetVolDelimiter(s, ".");
        s->ndsOrder = 1;
    } else {
        rc = fmSetDirDelimiter(s, '/');
        if (!rc) rc = fmSetVolDelimiter(s, ":");
        s->ndsOrder = 0;
        // This tests the record's present nameSpace, not kind, so changing nameSpace before the
        // call decides whether the existing path and name are rewritten.
        if (s->nameSpace == 1) {
            // Drops the colon before a separator, or ":\x" would turn into "//x" instead of "/x".
            // Moving strlen bytes from the second character takes the terminator along: 3 bytes
            // for ":\x".
            if (s->ll && s->ll[0] == ':' && (s->ll[1] == '\\' || s->ll[1] == '/'))
                memmove(s->ll, s->ll + 1, strlen(s->ll));
            slashify(s->hl);
            slashify(s->ll);
        }
    }
    // Covers the edits made to hl and ll in place, which pass through no setter.
    clearCaches(s, C_ALL);
    return rc;
}

// Value setters.
int fmSetfsID(fileSpec_t* s, uint32_t v) { if (!s) return RC_INVALID_KEYWORD; s->fsID = v; return RC_OK; }
int fmSetConnection(fileSpec_t* s, int32_t v) { if (!s) return RC_INVALID_KEYWORD; s->connection = v; return RC_OK; }
int fmSetTsaType(fileSpec_t* s, uint16_t v) { if (!s) return RC_INVALID_KEYWORD; s->tsaType = v; return RC_OK; }
int fmSetNameSpace(fileSpec_t* s, int32_t v) { if (!s) return RC_INVALID_KEYWORD; s->nameSpace = v; return RC_OK; }
// Only the pointer is kept; deleting the specification does not free the entry.
int fmSetCorrEntry(fileSpec_t* s, void* v) { if (!s) return RC_INVALID_KEYWORD; s->corrEntry = v; return RC_OK; }
int fmSetMountEntry(fileSpec_t* s, MountEntry* v) { if (!s) return RC_INVALID_KEYWORD; s->mountEntry = v; return RC_OK; }
// The cast matters because toupper is undefined for negative values other than EOF, which a plain
// char can hold.
int fmSetDriveLetter(fileSpec_t* s, char v) { if (!s) return RC_INVALID_KEYWORD; s->driveLetter = (char)toupper((unsigned char)v); return RC_OK; }
int fmSetFsIsUncName(fileSpec_t* s, int v) { if (!s) return RC_INVALID_KEYWORD; s->fsIsUncName = v; return RC_OK; }
// With this flag and a drive letter set, the name getters use the letter and a colon in place of
// fs.
int fmSetFsIsLocal(fileSpec_t* s, int v) { if (!s) return RC_INVALID_KEYWORD; s->fsIsLocal = v; return RC_OK; }
int fmSetLongNameInfo(fileSpec_t* s, int32_t v) { if (!s) return RC_INVALID_KEYWORD; s->longNameInfo = v; return RC_OK; }
int fmSetServerNameSpace(fileSpec_t* s, int32_t v) { if (!s) return RC_INVALID_KEYWORD; s->serverNameSpace = v; return RC_OK; }
int fmSetRenameToNameSpace(fileSpec_t* s, int32_t v) { if (!s) return RC_INVALID_KEYWORD; s->renameToNameSpace = v; return RC_OK; }
