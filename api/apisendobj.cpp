// zqvSendObj, zqvSendData and zqvEndSendObj: the parameter check, the
// binding check and class override, the transaction's object limit and
// destination rule, and the choice of compression and mount wait.
#include "api/apianchor.h"
#include "api/apibind.h"
#include "api/apiframe.h"
#include "api/apiname.h"
#include "api/apisend.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "filedesc/filespec.h"
#include "filespace/corrstab.h"
#include "runtime/instrument.h"
#include "runtime/trace.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "session/policy.h"
#include "session/session.h"

#include <cctype>
#include <cstring>

namespace {

// Each limit is one less than its array, leaving a byte for the terminator. An unterminated field
// measures as the full array size and so counts as too long.
constexpr size_t FS_MAX = ZQV_FS_NAME_LEN - 1, HL_MAX = ZQV_HL_LEN - 1, LL_MAX = ZQV_LL_LEN - 1;
constexpr size_t MC_MAX = ZQV_MC_NAME_LEN - 1, OWNER_MAX = ZQV_OWNER_LEN - 1;
// The test against this is strict: an approximate size of exactly 2048 goes out uncompressed.
constexpr uint64_t COMPRESS_ABOVE = 2048;

// The search ends at the terminator or at room, whichever comes first, so an unterminated field is
// not read past its array.
bool hasWildcard(const char* text, size_t room)
{
    size_t n = strnlen(text, room);
    return std::memchr(text, '*', n) || std::memchr(text, '?', n);
}

// Cuts a longer source silently and always terminates; a null source gives an empty string. room
// must be at least 1, because room - 1 would wrap.
void copyText(char* dst, size_t room, const char* src)
{
    size_t n = src ? strnlen(src, room - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

bool sameName(const ApiObjectName& a, const ApiObjectName& b)
{
    return std::strncmp(a.fs, b.fs, sizeof a.fs) == 0 && std::strncmp(a.hl, b.hl, sizeof a.hl) == 0 &&
           std::strncmp(a.ll, b.ll, sizeof a.ll) == 0 && a.objType == b.objType;
}

// The class named by the attributes in place of the bound one.
int overrideClass(ApiSessionState* state, const char* name, bool archive)
{
    // The name comes through a caller's pointer of unknown length. This bound must come before the
    // loop below, which runs to the terminator and writes into an array of ZQV_MC_NAME_LEN bytes.
    if (strnlen(name, MC_MAX + 1) > MC_MAX) return RC_MGMT_CLASS_NOT_FOUND;
    char upper[ZQV_MC_NAME_LEN];
    size_t i = 0;
    // The cast keeps characters above 127 from reaching toupper as negative values, which is
    // undefined.
    for (; name[i]; ++i) upper[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
    upper[i] = '\0';
    Sess_o* s = state->session;
    PolicyObject* policy = s->sessGetPolicy(s);
    const pmMgmtClass* c = policy ? policy->psqGetMC(policy, upper, 0) : nullptr;
    if (!c) {
        TRACE(TR_API, "Mgmt class (%s) not found\n", upper);
        return RC_MGMT_CLASS_NOT_FOUND;
    }
    ApiBindRecord* rec = state->binding;
    // The changes are made on a copy, so a failing copy group leaves the binding as it was. On
    // success the copy is written back in place: the caller's bind pointer sees the new class, and
    // the binding keeps it after this send.
    ApiBindRecord changed = *rec;
    int rc = apiBindCopyGroup(&changed, c, archive);
    if (rc != RC_OK) return rc;
    changed.mcNumber = c->number;
    copyText(changed.mcName, sizeof changed.mcName, c->name);
    *rec = changed;
    return RC_OK;
}

} // namespace

// Reads only its arguments, so zqvSendObj can run it before the state machine. Each name field is
// measured before it is searched for wildcards, hence a field with both faults reports its length.
int ParmSyntaxCheck(const ApiObjectName* name, const ApiObjectAttributes* attr, const void* sendBuff, int sendType,
                    const clientOptions* options)
{
    if (!name) return RC_API_NULL_OBJNAME;
    if (strnlen(name->fs, sizeof name->fs) > FS_MAX) return RC_API_FS_TOO_LONG;
    if (hasWildcard(name->fs, sizeof name->fs)) return RC_API_WILDCARD;
    if (strnlen(name->hl, sizeof name->hl) > HL_MAX) return RC_API_HL_TOO_LONG;
    // Only this field can be allowed wildcards by option; without an options record they are
    // refused here too.
    if (!(options && options->allowWildcardCh) && hasWildcard(name->hl, sizeof name->hl)) return RC_API_WILDCARD;
    if (strnlen(name->ll, sizeof name->ll) > LL_MAX) return RC_API_LL_TOO_LONG;
    int rc = checkDirDel(name);
    if (rc != RC_OK) return rc;
    if (hasWildcard(name->ll, sizeof name->ll)) return RC_API_WILDCARD;
    if (!attr) return RC_API_NULL_OBJATTR;
    if (attr->version != 1 && attr->version != 2) return RC_BAD_RECORD_VERSION;
    if (attr->objInfoLen > ZQV_OBJINFO_MAX) return RC_API_OBJINFO_TOO_LONG;
    // A null pointer is fine with length 0; otherwise apiSendObj copies objInfoLen bytes from it.
    if (attr->objInfoLen && !attr->objInfo) return RC_NULL_POINTER;
    const bool fileOrDir = name->objType == ZQV_OBJ_FILE || name->objType == ZQV_OBJ_DIRECTORY;
    if (sendType == ZQV_SEND_ARCHIVE || sendType == ZQV_SEND_ARCHIVE_MOUNTWAIT) {
        if (!fileOrDir) return RC_API_BAD_OBJ_TYPE;
        auto* buf = static_cast<const ApiArchiveSendBuffer*>(sendBuff);
        // The description is read only from a buffer of the known version. A null buffer or
        // another version passes here and is refused later in zqvSendObj.
        const char* d = buf && buf->version == ZQV_ARCHSEND_VERSION ? buf->descr : nullptr;
        if (d && strnlen(d, ZQV_DESCR_MAX + 1) > ZQV_DESCR_MAX) return RC_API_DESCR_TOO_LONG;
        return RC_OK;
    }
    if (sendType == ZQV_SEND_BACKUP || sendType == ZQV_SEND_BACKUP_MOUNTWAIT)
        return fileOrDir ? RC_OK : RC_API_BAD_OBJ_TYPE;
    return RC_API_BAD_SEND_TYPE_OBJ;
}

// All checks come before the old send area is replaced, and the state machine's step is finished
// only on success. A failure before apiSendObj leaves the transaction unmarked; a failure inside
// it sets halfSent.
extern "C" int16_t zqvSendObj(zqvHandle handle, int sendType, const void* sendBuff, const ApiObjectName* objName,
                              ApiObjectAttributes* objAttr, DataBlk* dataBlk)
{
    const char* call = "zqvSendObj";
    int rc = apiTraceEntry("zqvSendObj ENTRY: zqvHandle=%d sendType=%d objNameP: '%.100s%.100s%.100s' dataBlkPtr: %p\n",
                           int(handle), sendType, objName ? objName->fs : "", objName ? objName->hl : "",
                           objName ? objName->ll : "", static_cast<void*>(dataBlk));
    if (rc != RC_OK) return apiExit(call, rc);
    if (Trace[TR_INSTR_API]) trPrintInstrAPI(3);
    if (dataBlk) {
        if (dataBlk->version != ZQV_DATABLK_VERSION) return apiExit(call, RC_BAD_RECORD_VERSION);
        // Cleared before the later checks, so any failure from here on reports 0 bytes taken, even
        // if part of the buffer went out.
        dataBlk->numBytes = 0;
        if (dataBlk->bufferLen && !dataBlk->bufferPtr) return apiExit(call, RC_NULL_POINTER);
    }
    ApiAnchor* anchor = nullptr;
    rc = anFindAnchor(handle, &anchor);
    if (rc != RC_OK) return apiExit(call, rc);
    ApiSessionState* state = anchor->state;
    Sess_o* s = state->session;
    if (!s) return apiExit(call, RC_API_NO_SESSION);
    const clientOptions* o = s->sessGetOptions(s);
    rc = ParmSyntaxCheck(objName, objAttr, sendBuff, sendType, o);
    if (rc != RC_OK) return apiExit(call, rc);
    rc = anRunStateMachine(anchor, EV_SEND_OBJ);
    if (rc != RC_OK) return apiExit(call, rc);
    ApiBindRecord* bind = state->binding;
    if (!bind || !bind->bound || !sameName(bind->name, *objName)) return apiExit(call, RC_API_NOT_BOUND);
    const bool archive = apiIsArchiveSend(sendType);
    // The name pointer is read only from a version 2 record; a null or empty name keeps the bound
    // class. This runs before the copy group and destination are tested, so those tests see the
    // overriding class.
    if (objAttr->version == 2 && objAttr->mcNameP && objAttr->mcNameP[0]) {
        rc = overrideClass(state, objAttr->mcNameP, archive);
        if (rc != RC_OK) return apiExit(call, rc);
    }
    const bool directory = objName->objType == ZQV_OBJ_DIRECTORY;
    // Every object goes out with a copy group: never one of 0.
    if (!bind->hasCopyGroup)
        return apiExit(call, archive ? (directory ? RC_NO_ARCHIVE_GROUP : RC_API_NO_COPY_GROUP) : RC_NO_BACKUP_GROUP);

    // The owner: the session's when the caller gives none.
    const char* sessionOwner = s->sessGetString(s, SI_OWNER);
    if (sessionOwner && sessionOwner[0]) {
        // The session's owner is written into the caller's own record, so the caller sees it after
        // the call.
        if (!objAttr->owner[0]) copyText(objAttr->owner, sizeof objAttr->owner, sessionOwner);
        else if (std::strncmp(objAttr->owner, sessionOwner, OWNER_MAX) != 0) return apiExit(call, RC_API_OWNER_DIFFERS);
    }
    corrSEntry* fs = state->fsTable ? state->fsTable->ctFindItem(state->fsTable, 0, objName->fs) : nullptr;
    if (!fs) return apiExit(call, RC_API_FS_NOT_REGISTERED);
    if (archive) {
        auto* buf = static_cast<const ApiArchiveSendBuffer*>(sendBuff);
        if (!buf) return apiExit(call, RC_NULL_POINTER);
        if (buf->version != ZQV_ARCHSEND_VERSION) return apiExit(call, RC_BAD_RECORD_VERSION);
    }

    // The approximate size decides the destination rule and compression.
    const uint64_t lo = objAttr->sizeEst.lo;
    // A directory counts as 0. An archive of 2038 bytes gives 2048 and stays uncompressed, while
    // 2039 gives 2049 and may be compressed. A backup of 1 byte already gives 2049; one with a low
    // word of 0 gives 10.
    uint64_t approx = 0;
    if (!directory) approx = archive ? lo + 10 : (lo ? COMPRESS_ABOVE + 1 : 10);
    ApiTxnInfo* txn = state->txn;
    if (!txn) return apiExit(call, RC_INTERNAL_ERROR);
    const uint16_t limit = s->sessGetUint16(s, SI_MAX_TXN_OBJECTS);
    // zqvEndSendObj does the counting, so with a limit of 5 the sixth object is refused after five
    // have ended.
    if (txn->objCount >= limit) return apiExit(call, RC_API_TXN_FULL);
    // File objects of one transaction must share a destination. Directories have an approximate
    // size of 0, so they neither set nor test it.
    if (approx && txn->hasDestination && std::strcmp(txn->destination, bind->destination) != 0)
        return apiExit(call, RC_API_TXN_FULL);

    apiFreeSend(state);
    auto* si = static_cast<ApiSendInfo*>(ZQ_MALLOC(sizeof(ApiSendInfo)));
    if (!si) return apiExit(call, RC_NO_MEMORY);
    // Zeroed pointers let apiFreeSend release an area that was only partly filled.
    std::memset(si, 0, sizeof *si);
    // Attached to the session before the further allocations, so an early return leaves the area
    // where the next apiFreeSend finds it.
    state->send = si;
    // Must be 0 or 1: the coder path also uses it as the byte offset that keeps room for the
    // marker.
    si->pendingMarker = 1;
    TBTxn& tb = si->tb;
    tb.type = archive ? (directory ? API_KIND_ARCHIVE_DIR : API_KIND_ARCHIVE_FILE)
                      : (directory ? API_KIND_BACKUP_DIR : API_KIND_BACKUP_FILE);
    tb.objType = objName->objType;
    // Copied after the owner was filled in, because the announcement takes the owner from this
    // copy.
    tb.attr = *objAttr;
    tb.spec = fmNewFileSpec(objName->fs, objName->hl, objName->ll);
    if (!tb.spec) return apiExit(call, RC_NO_MEMORY);
    tb.spec->fsID = state->fsTable->ctGetfsID(state->fsTable, fs);
    if (archive) {
        const char* d = static_cast<const ApiArchiveSendBuffer*>(sendBuff)->descr;
        size_t n = d ? std::strlen(d) : 0;
        tb.descr = static_cast<char*>(ZQ_MALLOC(n + 1));
        if (!tb.descr) return apiExit(call, RC_NO_MEMORY);
        copyText(tb.descr, n + 1, d);
    }
    const int tapePrompt = o->tapePrompt;
    // The mount-wait send types always give 2. The plain types give 1 with tapePrompt on and 2
    // with it off.
    tb.mountWait = uint16_t((sendType == (archive ? ZQV_SEND_ARCHIVE : ZQV_SEND_BACKUP) && tapePrompt) ? 1 : 2);
    const uint8_t serverSetting = s->sessGetUint8(s, SI_COMPRESSION);
    // Server setting 1 compresses regardless of the client's option, 3 leaves it to that option,
    // and other values turn it off. The choice must stand before apiSendObj, which sizes its
    // estimate by it, and it holds for all later data of the object.
    const bool compress = !objAttr->objCompressed && approx > COMPRESS_ABOVE &&
                          (serverSetting == 1 || (serverSetting == 3 && o->compression));
    tb.compress = compress ? API_COMPRESS : API_NO_COMPRESS;
    TRACE(TR_API, "zqvSendObj: mcName = %s.\n", bind->mcName);

    rc = apiSendObj(anchor, dataBlk);
    fmDeleteFileSpec(tb.spec);
    // Cleared so that apiFreeSend does not free the specification a second time.
    tb.spec = nullptr;
    if (rc != RC_OK) {
        // The stored code makes zqvSendData and zqvEndSendObj return it without sending more.
        si->failed = rc;
        txn->halfSent = true;
        TRACE(TR_API, "Error %d from ProcessObj of %s file '%.100s%.100s%.100s'\n", rc, archive ? "Archive" : "Backup",
              objName->fs, objName->hl, objName->ll);
        // The object went out in part or not at all: only an abort remains.
        return apiExit(call, rc);
    }
    if (dataBlk) dataBlk->numBytes = tb.taken;
    // Recorded only after a successful send, so a failed first object does not fix the
    // destination.
    if (approx && !txn->hasDestination) {
        copyText(txn->destination, sizeof txn->destination, bind->destination);
        txn->hasDestination = true;
    }
    return apiExit(call, anFinishStateMachine(anchor));
}

extern "C" int16_t zqvSendData(zqvHandle handle, DataBlk* dataBlk)
{
    const char* call = "zqvSendData";
    if (Trace[TR_API_DETAIL])
        TRACE(TR_API_DETAIL, "zqvSendData ENTRY: zqvHandle=%d dataBlkptr=%p\n", int(handle), static_cast<void*>(dataBlk));
    if (dataBlk) {
        if (dataBlk->version != ZQV_DATABLK_VERSION) return apiExit(call, RC_BAD_RECORD_VERSION);
        dataBlk->numBytes = 0;
    }
    ApiAnchor* anchor = nullptr;
    int rc = apiEnter(handle, EV_SEND_DATA, &anchor);
    if (rc != RC_OK) return apiExit(call, rc);
    // An empty buffer neither ends a compressed stream nor starts the data.
    if (dataBlk && dataBlk->bufferLen) {
        if (!dataBlk->bufferPtr) return apiExit(call, RC_NULL_POINTER);
        TRACE(TR_API_DETAIL, "zqvSendData: DataBlk Len = %lu.\n", (unsigned long)dataBlk->bufferLen);
        uint32_t taken = 0;
        ApiSessionState* state = anchor->state;
        // After a first failure every further call returns that same code and takes nothing.
        rc = state->send && state->send->failed ? state->send->failed
                                                 : apiSendData(anchor, reinterpret_cast<const uint8_t*>(dataBlk->bufferPtr),
                                                               dataBlk->bufferLen, &taken);
        // Set on failure too. The uncompressed path then includes the piece whose verb failed; the
        // compressed path counts only pieces coded without error.
        dataBlk->numBytes = taken;
        if (rc != RC_OK) {
            if (state->send && !state->send->failed) state->send->failed = rc;
            if (state->txn) state->txn->halfSent = true;
            return apiExit(call, rc);
        }
    }
    return apiExit(call, anFinishStateMachine(anchor));
}

extern "C" int16_t zqvEndSendObj(zqvHandle handle)
{
    const char* call = "zqvEndSendObj";
    int rc = apiTraceEntry("zqvEndSendObj ENTRY: zqvHandle=%d\n", int(handle));
    if (rc != RC_OK) return apiExit(call, rc);
    if (Trace[TR_INSTR_API]) trPrintInstrAPI(4);
    ApiAnchor* anchor = nullptr;
    rc = apiEnter(handle, EV_END_SEND_OBJ, &anchor);
    if (rc != RC_OK) return apiExit(call, rc);
    ApiSessionState* state = anchor->state;
    // A failed object is counted as well.
    if (state->txn) state->txn->objCount++;
    // The empty call below drains the coder's remaining output into data verbs. The uncompressed
    // path holds nothing back and returns at once.
    uint32_t taken = 0;
    // The end of a stream whose data failed is not sent: the object stays
    // incomplete, and its transaction can only be aborted.
    int result = !state->send ? RC_OK : state->send->failed ? state->send->failed : apiSendData(anchor, nullptr, 0, &taken);
    if (result != RC_OK && state->txn) state->txn->halfSent = true;
    // Must follow the computation of result, which reads the failure code from this area.
    apiFreeSend(state);
    // Runs even after a data failure, unlike in the other two calls, so the object is closed
    // either way; the data's failure still takes precedence in the return code.
    int done = anFinishStateMachine(anchor);
    return apiExit(call, result != RC_OK ? result : done);
}
