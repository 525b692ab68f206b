// Small steps the backup drivers share: the name pattern, the report of an
// examined object with its keep-alive ping, and the owner checks.
#include "engine/backuppriv.h"
#include "engine/backupwalk.h"
#include "engine/txnsend.h"

#include "jur/psidentity.h"
#include "runtime/codepage_pattern.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "session/cusignon.h"
#include "session/sesscontrol.h"

#include <cstring>

// The new copy is made and encoded before the old pattern is freed, so when memory runs out the
// former pattern stays in force. Null text is stored as an empty string.
int baSetPattern(BackupObj* obj, const char* text)
{
    char* p = ZQ_STRDUP(text ? text : "");
    if (!p) return RC_NO_MEMORY;
    EncodePattern(p, strlen(p));
    if (obj->pattern) ZQ_FREE(obj->pattern);
    obj->pattern = p;
    return RC_OK;
}

int IsMatch(const BackupObj* obj, const char* name)
{
    // Without a pattern, or with an empty one, every name matches.
    if (!obj->pattern || !obj->pattern[0]) return 1;
    return Match(name, (int)strlen(name), obj->pattern, (int)strlen(obj->pattern));
}

int baExamine(BackupObj* obj, fileSpec_t* spec, const Attrib* attr)
{
    // Counting from 0, calls 1 to 500 only raise the counter; call 501 resets it and makes a ping
    // due.
    if (++obj->examined > BA_PING_EVERY) {
        obj->examined = 0;
        // With a query out ahead the ping follows its answers.
        if (obj->walk && baWalkQueryOut(obj->walk)) obj->pingOwed = true;
        else if (int rc = baPingDone(obj, cuPing(obj->sess))) return rc;
    }
    if (!obj->statusCB) return RC_OK;
    tlExamRecord rec{};
    rec.kind = 1;
    rec.spec = spec;
    if (attr) rec.attr = *attr;
    int reply = obj->statusCB(TL_STATUS_EXAMINING, &rec, obj->cbData);
    return reply == RC_CONTINUE ? RC_OK : reply;
}

void baSessionUse(BackupObj* obj)
{
    if (obj->walk) baWalkSettle(obj->walk);
}

void baPingOwed(BackupObj* obj)
{
    if (!obj->pingOwed) return;
    // The flag holds one ping however many intervals passed while queries were out, so a single
    // ping goes out here.
    obj->pingOwed = false;
    baPingDone(obj, cuPing(obj->sess));
}

int baPingDone(BackupObj* obj, int rc)
{
    // Only negative codes are taken as a lost connection; a positive one is passed over and the
    // driver goes on.
    if (rc >= 0) return RC_OK;
    // Whatever was asked ahead went with the connection.
    if (obj->walk) baWalkForgetAsked(obj->walk);
    obj->pingOwed = false;
    int r = ReopenSess(obj->sess, tlHandleReopenCallBack, obj->list);
    if (r == RC_OK) return RC_OK;
    // With rc -50, a reopen that fails returns -50, the original cause; a positive reply from the
    // reconnect's callback is returned itself.
    return r < 0 || r == RC_REOPEN_FAILED ? rc : r;
}

int baReportFailed(BackupObj* obj, fileSpec_t* spec, const Attrib* attr, int rc)
{
    if (!obj->statusCB) return RC_OK;
    TxnBlock item{};
    // With no attributes the object is reported as a file.
    item.kind = attr && attrKind(attr->objType) == ATTR_KIND_DIR ? TL_KIND_BACK_DIR : TL_KIND_BACK_FILE;
    item.spec = spec;
    if (attr) item.attr = *attr;
    item.rc = rc;
    item.state = TL_ST_FAILED;
    int reply = obj->statusCB(TL_STATUS_FAILED, &item, obj->cbData);
    // Unlike in baExamine, a reply other than RC_USER_ABORT does not stop the driver.
    return reply == RC_USER_ABORT ? reply : RC_OK;
}

int baReportUnreadable(BackupObj* obj, const baSpec* bs, fileSpec_t* spec, const fioDirEntry* list)
{
    for (const fioDirEntry* e = list; e; e = e->next) {
        if (!(e->flags & DE_STAT_FAILED) || (e->flags & DE_STAT_GONE)) continue;
        // Its kind is unknown: below it a subdirectory could hold what matches.
        if (!bs->wholeFS && !bs->subdir && !IsMatch(obj, e->name)) continue;
        // This overwrites the name in the caller's spec, which keeps the last entry reported.
        if (fmSetFileName(spec, e->name) != RC_OK) return RC_NO_MEMORY;
        const int why = (e->flags & DE_STAT_TIMED_OUT) ? RC_STALE_HANDLE : RC_ACCESS_DENIED;
        if (int reply = baReportFailed(obj, spec, nullptr, why)) return reply;
    }
    return RC_OK;
}

const char* baOwner(BackupObj* obj)
{
    const char* o = obj->sess->sessGetString(obj->sess, SI_OWNER);
    return o ? o : "";
}

bool baOwnedBySession(BackupObj* obj, const Attrib* attr)
{
    const char* owner = baOwner(obj);
    if (!owner[0]) return true;
    idObject* ids = tlGetIdObject(obj->list);
    char name[PS_ID_NAME_LEN];
    if (ids) {
        // An owner whose name cannot be found counts as someone else's, so keepFile drops the
        // object from the incremental's list.
        if (ids->idObjGetName(ids, (uint32_t)attr->uid, name, ID_KIND_USER) != RC_OK) return false;
    } else {
        GetIDFromOS((uint32_t)attr->uid, ID_KIND_USER, name);
    }
    return strcmp(name, owner) == 0;
}
