// Expiring a directory gone locally when the tree holds no files: the
// server's active objects below it are listed first, then each that the
// operand selects is expired, then the directory itself.
#include "engine/backuppriv.h"

#include "runtime/mempool.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "session/cubackverbs.h"
#include "session/cuobjname.h"
#include "session/cuqryresp.h"
#include "session/cutxn.h"

#include <string>

namespace {

// Works out what the server still holds for directories that are gone locally and expires it.
// baExpireGoneDirs merges the local directory entries with the tree's directories and passes each
// name found only in the tree to DeleteDirOnServer. That runs listBelow twice into one pool-backed
// list and starts deleting only when both queries have been read to their end, because queries and
// deletions share obj->sess. baExpiresBelow decides for each listed object whether it goes.
constexpr uint8_t QRY_ANY_TYPE = 255;

struct SrvObj {
    SrvObj* next;
    char*   hl;
    char*   ll;
    Attrib  attr;
};

// The answers of one query below hl, appended to the list in pool.
int listBelow(BackupObj* obj, fileSpec_t* q, const std::string& hl, MemPool pool, SrvObj*** tail, long* replies)
{
    const std::string any = std::string(1, q->dirDelimiter) + gStrOSAnyMatch;
    if (fmSetPathName(q, hl.c_str()) != RC_OK || fmSetFileName(q, any.c_str()) != RC_OK) return RC_NO_MEMORY;
    Sess_o* sess = obj->sess;
    int rc = cuBeginTxn(sess);
    if (rc == RC_OK) rc = cuBackQry(sess, "", q, QRY_ANY_TYPE, 0, 0, baOwner(obj), 1, 0, nullptr);
    if (rc != RC_OK) return rc;
    char path[CU_PATH_LEN], name[CU_NAME_LEN];
    int stop = RC_OK;
    for (;;) {
        uint32_t fsID = 0;
        Attrib a{};
        ServerAttrib sa{};
        rc = cuGetBackQryResp(sess, &fsID, path, name, &a, &sa, nullptr);
        // An answer whose name does not fit the buffers is skipped, so that object is not listed
        // and not expired here.
        if (rc == RC_NAME_TOO_LONG) continue;
        if (rc != RC_OK) break;
        if (stop != RC_OK) continue;   // read on to the end of the answers
        // replies runs on across both queries of one directory, so the callback's rhythm does not
        // restart with the second.
        if (++*replies % BA_STATUS_EVERY == 0 && obj->statusCB) {
            tlThroughput rec{};
            rec.kind = TL_TP_READ;
            int reply = obj->statusCB(TL_STATUS_THROUGHPUT, &rec, obj->cbData);
            if (reply != RC_CONTINUE) stop = reply;
        }
        SrvObj* o = static_cast<SrvObj*>(mpAlloc(pool, sizeof(SrvObj)));
        // The structure and both strings come from the pool, so a partial failure needs no cleanup
        // here: mpDestroy in the caller releases them.
        if (!o || !(o->hl = mpStrDup(pool, path)) || !(o->ll = mpStrDup(pool, name))) {
            stop = RC_NO_MEMORY;
            continue;
        }
        o->next = nullptr;
        o->attr = a;
        **tail = o;
        *tail = &o->next;
    }
    // A callback's stop or a failed allocation outranks the code that ended the reading. No match
    // counts as success with nothing added.
    if (stop != RC_OK) return stop;
    return rc == RC_NO_MORE_DATA || rc == RC_ABORT_NO_MATCH ? RC_OK : rc;
}

} // namespace

// An object without attributes is treated as a file, so noFiles rejects it and noDirs does not.
bool baExpiresBelow(const BackupObj* obj, const baSpec* bs, const char* name, const Attrib* attr)
{
    const bool dir = attr && attrKind(attr->objType) == ATTR_KIND_DIR;
    if (dir ? bs->noDirs : bs->noFiles) return false;
    return bs->wholeFS || IsMatch(obj, name ? name : "");
}

int DeleteDirOnServer(BackupObj* obj, const baSpec* bs, fileSpec_t* spec, const Attrib* srvAttr)
{
    baSessionUse(obj);
    const std::string dir = std::string(spec->hl ? spec->hl : "") + (spec->ll ? spec->ll : "");
    MemPool pool = mpCreate(BA_POOL_KB);
    if (pool == MEMPOOL_INVALID) return RC_NO_MEMORY;
    fileSpec_t* q = fmCopyFileSpec(spec);
    int rc = q ? RC_OK : RC_NO_MEMORY;
    SrvObj* head = nullptr;
    SrvObj** tail = &head;
    long replies = 0;
    // The directory's own objects, then everything deeper.
    if (rc == RC_OK) rc = listBelow(obj, q, dir, pool, &tail, &replies);
    // With path /home and name /old, the first query asked for path /home/old. This one appends
    // the delimiter and the match-any pattern to reach the levels below.
    if (rc == RC_OK) rc = listBelow(obj, q, dir + spec->dirDelimiter + gStrOSAnyMatch, pool, &tail, &replies);
    for (SrvObj* o = head; rc == RC_OK && o; o = o->next) {
        if (fmSetPathName(q, o->hl) != RC_OK || fmSetFileName(q, o->ll) != RC_OK) {
            rc = RC_NO_MEMORY;
            break;
        }
        // Objects of other names or kinds below are not this operand's to expire.
        if (baExpiresBelow(obj, bs, o->ll, &o->attr)) rc = baDeleteObjOnServer(obj, q, &o->attr);
    }
    if (q) fmDeleteFileSpec(q);
    mpDestroy(pool);
    // With a null srvAttr, as baExpireGoneDirs passes, only the objects below are expired.
    // Otherwise the directory goes last, and only if everything before it succeeded.
    if (rc == RC_OK && srvAttr) rc = baDeleteObjOnServer(obj, spec, srvAttr);
    return rc;
}

int baExpireGoneDirs(BackupObj* obj, const baSpec* bs, fileSpec_t* spec, const char* path,
                     const fioDirEntry* dirs)
{
    if (!obj->tree) return RC_OK;
    dtStrtExam(obj->tree, path);
    Attrib srv{};
    const fioDirEntry* local = dirs;
    const char* name = dtGetNext(obj->tree, DT_NEXT_DIR, &srv);
    while (name) {
        // Both sequences must be in fioCmpObjectName order. With local a, c and server b, c: a is
        // passed over, b is expired as c sorts after it, then c matches and both advance. Once the
        // local entries run out, 1 marks every remaining server name as gone.
        const int c = local ? fioCmpObjectName(local->name + 1, name, 1) : 1;
        if (c < 0) {
            local = local->next;
            continue;
        }
        if (c > 0) {
            const std::string n = std::string(1, spec->dirDelimiter) + name;
            // This overwrites the name in the caller's spec, which keeps the last expired
            // directory's name on return.
            if (fmSetFileName(spec, n.c_str()) != RC_OK) return RC_NO_MEMORY;
            if (int rc = DeleteDirOnServer(obj, bs, spec, nullptr)) return rc;
        } else {
            local = local->next;
        }
        name = dtGetNext(obj->tree, DT_NEXT_DIR, &srv);
    }
    return RC_OK;
}
