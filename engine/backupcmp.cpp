// Deciding one object: the incremental merge of a local entry with the
// server's active version (back up, update attributes, rebind, expire),
// the by-date test, and sending one object by its type.
#include "engine/backuppriv.h"
#include "messages/msgnames.h"

#include "runtime/dates.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cusignon.h"
#include "session/policy.h"

#include <cstring>
#include <string>

namespace {

constexpr uint8_t CG_MODE_ABSOLUTE = 2;
constexpr int     LONGNAME_ALT = 4;
constexpr int     UPDATE_ATTRIBUTES = 2;   // the update kind of an attribute update

bool isDir(const Attrib* a) { return attrKind(a->objType) == ATTR_KIND_DIR; }

// Null when the object has no management class or its class has no backup group; the comparisons
// below then send no new version.
const pmBackCG* backGroup(const Attrib* a) { return a->mcP ? a->mcP->backCG : nullptr; }

PolicyObject* policyOf(BackupObj* obj) { return obj->sess->sessGetPolicy(obj->sess); }

// spec's file name becomes the delimiter and name.
int setName(fileSpec_t* spec, const char* name)
{
    // Server names come without the leading delimiter that local entry names carry, so it is put
    // in front here.
    std::string n(1, spec->dirDelimiter);
    return fmSetFileName(spec, (n + name).c_str());
}

struct WalkData {
    BackupObj* obj;
    baSpec*    bs;
};

// Expires one object below a directory gone locally.
int expireBelow(void* data, fileSpec_t* spec, const Attrib* attr)
{
    // The walk hands over each object with its own spec and attributes; one that baExpiresBelow
    // turns down is passed over as a success.
    WalkData* w = static_cast<WalkData*>(data);
    if (!baExpiresBelow(w->obj, w->bs, spec->ll, attr)) return RC_OK;
    return baDeleteObjOnServer(w->obj, spec, attr);
}

// Local gone, server has it: expire it (a directory with its subtree).
int serverOnly(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const Attrib* srv)
{
    // For a whole file space each name counts as matching and the pattern is not consulted.
    const bool match = bs->wholeFS || IsMatch(obj, spec->ll);
    if (isDir(srv) && spec->longNameInfo != LONGNAME_ALT) {
        // Below it first, whatever the directory's own name; each object by its own name and kind.
        if (bs->srvListMode == BA_LIST_WHOLE) {
            WalkData w{obj, bs};
            // The server tree of the operand already holds what lies below, so no query is needed.
            // If the walk fails, the directory's own version is left alone.
            int rc = dtWalk(obj->tree, spec, expireBelow, &w);
            if (rc != RC_OK) return rc;
            return match ? baDeleteObjOnServer(obj, spec, srv) : RC_OK;
        }
        // Here the contents are handled by DeleteDirOnServer. The directory's attributes go along
        // only if its own name matches, since objects below can match when it does not.
        return DeleteDirOnServer(obj, bs, spec, match ? srv : nullptr);
    }
    return match ? baDeleteObjOnServer(obj, spec, srv) : RC_OK;
}

// Both sides have the object. The steps are ordered: an entry without a backup group is only
// rebound, a due and changed one is sent or updated, and a class difference is settled last.
int both(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const Attrib* srv, const fioDirEntry* local)
{
    // The entry still counts as present, so the server's version is not expired just because the
    // attributes could not be read.
    if (local->flags & DE_STAT_FAILED) return RC_OK;   // present without attributes: nothing
    const bool match = bs->wholeFS || IsMatch(obj, spec->ll);
    Attrib a = local->attr;
    const pmBackCG* cg = backGroup(&a);
    if (!cg) {
        // The local object is no longer bound to a class with a backup group, so its existing
        // version moves to the default class. The server's attributes are passed, as they describe
        // that version.
        if (srv->mcNum != 0 && match) {
            pmMgmtClass* def = policyOf(obj) ? policyOf(obj)->psqGetMC(policyOf(obj), nullptr, 0) : nullptr;
            if (!def) return RC_OK;
            baSessionUse(obj);
            return obj->ops.backRebind(obj->list, spec, srv, (int)def->number);
        }
        return RC_OK;
    }
    if (!match) return RC_OK;
    int cmp = fioCmpAttribs(srv, &a);
    a.cgNum = cg->number;
    uint16_t days = dateSub(&obj->today, &srv->insDate);
    int rc = RC_OK;
    bool sent = false;
    TRACE(TR_INCR, "CompareIncr: %s%s compare %d, %u days, frequency %u\n", spec->hl ? spec->hl : "", spec->ll,
          cmp, (unsigned)days, (unsigned)cg->v4030);
    // At least v4030 days must have passed since the version was inserted. With 3, a version 2
    // days old is left as it is even when the file has changed; with 0 this test holds nothing
    // back.
    if (days >= cg->v4030) {
        // Absolute mode sends the object even when the comparison finds no difference.
        if (cmp == ATTRIBS_BACKUP || cg->mode == CG_MODE_ABSOLUTE) {
            rc = BackupObjToServer(obj, spec, &a);
            sent = true;
        } else if (cmp == ATTRIBS_UPDATE) {
            baSessionUse(obj);
            rc = obj->ops.backUpdAttr(obj->list, TL_KIND_BACK_UPDATTR, spec, &a, UPDATE_ATTRIBUTES);
        }
    }
    // A full send already carries the new class number in a, so rebinding is for the other cases,
    // including an attribute update or a version not yet due. Class 3 on the server and 5 here
    // queues a rebind to 5.
    if (rc == RC_OK && !sent && srv->mcNum != a.mcNum) {
        baSessionUse(obj);
        rc = obj->ops.backRebind(obj->list, spec, &a, (int)a.mcNum);
    }
    return rc;
}

} // namespace

// One step of a merge of two lists in the order of fioCmpObjectName. With local a, c and server b,
// c the steps are a local only, b server only, c both. The caller passes null for a list that has
// run out, but not for both, and moves on by *advance.
int CompareIncr(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const char* srvName, const Attrib* srvAttr,
                const fioDirEntry* local, int* advance)
{
    int c;
    if (!local) c = 1;
    else if (!srvName) c = -1;
    else c = fioCmpObjectName(local->name + 1, srvName, 1);

    // *advance is set ahead of the early returns, so an entry that is skipped is still stepped
    // over and the merge cannot stall on it.
    if (c < 0) {
        *advance = BA_ADV_LOCAL;
        if (fmSetFileName(spec, local->name) != RC_OK) return RC_NO_MEMORY;
        if (local->flags & DE_STAT_FAILED) return RC_OK;
        if (!bs->wholeFS && !IsMatch(obj, local->name)) return RC_OK;
        return BackupObjToServer(obj, spec, &local->attr);
    }
    if (setName(spec, srvName) != RC_OK) return RC_NO_MEMORY;
    if (c > 0) {
        *advance = BA_ADV_SERVER;
        return serverOnly(obj, bs, spec, srvAttr);
    }
    *advance = BA_ADV_BOTH;
    return both(obj, bs, spec, srvAttr, local);
}

// Looks at the local entry alone and never at a server version, so this path neither expires,
// rebinds nor updates attributes.
int ComparePartIncr(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const fioDirEntry* local, const nfDate* date,
                    int* advance)
{
    *advance = BA_ADV_LOCAL;
    if (!local || (local->flags & DE_STAT_FAILED)) return RC_OK;
    const pmBackCG* cg = backGroup(&local->attr);
    if (!cg) return RC_OK;
    if (fmSetFileName(spec, local->name) != RC_OK) return RC_NO_MEMORY;
    if (!bs->wholeFS && !IsMatch(obj, local->name)) return RC_OK;
    Attrib a = local->attr;
    a.cgNum = cg->number;
    // Absolute mode needs no date test.
    if (cg->mode == CG_MODE_ABSOLUTE) return BackupObjToServer(obj, spec, &a);
    nfDate m;
    fioAttrToNfdate(&a, &m, 1);
    // Strictly later: an object whose date equals the given one is skipped.
    bool send = dateCmp(&m, date) > 0;
    TRACE(TR_STATS, "Compare last incr %s %s vs. date of %s %s %s", spec->hl ? spec->hl : "", spec->ll, "", "",
          send ? " = send\n" : " = skip\n");
    return send ? BackupObjToServer(obj, spec, &a) : RC_OK;
}

// Queues one object under the list kind that fits its type. Success means it was queued or
// deliberately passed over, not that it is committed.
int BackupObjToServer(BackupObj* obj, fileSpec_t* spec, const Attrib* attr)
{
    Sess_o* sess = obj->sess;
    const int kind = attrKind(attr->objType), sub = attrSubtype(attr->objType);
    // On a server without this function, a session with an owner passes over directories that are
    // not its own and reports success. Symbolic links and subtype 5 are exempt.
    if (!sess->sessTestFuncMap(sess, SERVER_FUNC_ENHANCED) && baOwner(obj)[0] && kind == ATTR_KIND_DIR &&
        sub != ATTR_SUB_SYMLINK && sub != 5 && !baOwnedBySession(obj, attr))
        return RC_OK;
    int tlKind;
    // The subtype outranks the kind: a symbolic link goes as TL_KIND_BACK_LINK even if its kind is
    // directory, and both root subtypes go as directories.
    if (sub == ATTR_SUB_PLAIN && (kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL)) tlKind = TL_KIND_BACK_FILE;
    else if (sub == ATTR_SUB_PLAIN && kind == ATTR_KIND_DIR) tlKind = TL_KIND_BACK_DIR;
    else if (sub == ATTR_SUB_LOCAL_ROOT || sub == ATTR_SUB_NET_ROOT) tlKind = TL_KIND_BACK_DIR;
    else if (sub == ATTR_SUB_SYMLINK) tlKind = TL_KIND_BACK_LINK;
    else if (sub == 5) tlKind = TL_KIND_BACK_MOUNT;
    else {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_INCR, MSG_TYPE_0_NOT_SENT, spec->ll ? spec->ll : "", (unsigned)attr->objType);
        // Differs from RC_OK, so in the merge an unsent object does not go on to a rebind.
        return RC_CONTINUE;
    }
    baSessionUse(obj);
    return obj->ops.backObj(obj->list, tlKind, spec, attr);
}

int baDeleteObjOnServer(BackupObj* obj, fileSpec_t* spec, const Attrib* srvAttr)
{
    // Without attributes or with class number 0 nothing is queued, and the caller sees success.
    if (!srvAttr || srvAttr->mcNum == 0) return RC_OK;
    baSessionUse(obj);
    PolicyObject* p = policyOf(obj);
    pmMgmtClass* mc = p ? p->psqGetMC_N(p, srvAttr->mcNum, 0) : nullptr;
    // Without a policy object no class can be looked up, so the expiration is queued directly.
    if (p && (!mc || !mc->backCG)) {
        // A version of a class without a backup group goes to one that has one first.
        pmMgmtClass* target = nullptr;
        // Directories try the directory class from the options first; other objects start with the
        // default class.
        if (isDir(srvAttr)) {
            const clientOptions* o = obj->sess->sessGetOptions(obj->sess);
            target = o ? o->dirMC.mcP : nullptr;
        }
        if (!target) target = p->psqGetMC(p, nullptr, 0);
        // A chosen class may lack a backup group as well; the default class then takes its place.
        if (target && !target->backCG) target = p->psqGetMC(p, nullptr, 0);
        if (target) {
            // The rebind must be queued ahead of the expiration, and if it fails the expiration is
            // not queued at all.
            int rc = obj->ops.backRebind(obj->list, spec, srvAttr, (int)target->number);
            if (rc != RC_OK) return rc;
        }
    }
    return obj->ops.backObj(obj->list, TL_KIND_BACK_EXPIRE, spec, srvAttr);
}
