// BSABeginTxn and BSAEndTxn: the BSA transaction, which holds the
// interface's once an object needs it; BSAResolveLifecycleGroup; and the
// file-descriptor form of the create, which the layer does not offer.
#include "api/include/zqvapi.h"
#include "openbsa/bsaglobal.h"
#include "openbsa/bsaname.h"
#include "openbsa/bsarc.h"
#include "openbsa/include/zqvbsa.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>

namespace {

// Keeps the transaction's state as flags in xopenGbl: BSABeginTxn sets BSA_FL_TXN, and BSAEndTxn
// passes the vote on to zqvEndTxn when BSA_FL_API_TXN is set, ends a query that is still open and
// clears the flags. BSAResolveLifecycleGroup stands apart from this and checks the descriptor
// field by field before it asks zqvBindMC for the names. The interface's codes go through bsaRC on
// their way to the caller.
constexpr uint16_t REASON_CALLER_ABORT = 3;   // the server's reason for an abort the caller voted

// The interface's transaction ended with the vote; the layer's code.
int16_t endApiTxn(BSAHandle handle, uint32_t vote)
{
    TRACE(TR_API, "BSAEndTxn - issue zqvEndTxn, vote=%s\n", vote == BSA_VOTE_COMMIT ? "COMMIT" : "ABORT");
    // The flag counts for one end only. Clearing it here keeps it from turning the next
    // transaction's abort into a commit.
    if (xopenGbl.flags & BSA_FL_WILL_ABORT) {
        // The server aborts anyway: a commit hands back its own reason.
        vote = BSA_VOTE_COMMIT;
        TRACE(TR_API, "BSAEndTxn - proceeded by RC_WILL_ABORT, so use vote=COMMIT\n");
        xopenGbl.flags &= uint16_t(~BSA_FL_WILL_ABORT);
    }
    uint16_t reason = 0;
    int16_t rc = zqvEndTxn(handle, uint8_t(vote), &reason);
    // Cleared before rc is looked at, so after a failed end too a further BSAEndTxn does not call
    // zqvEndTxn again.
    xopenGbl.flags &= uint16_t(~BSA_FL_API_TXN);
    // An abort the caller voted for comes back as ZQV_RC_TXN_ABORTED with reason 3, which is
    // success here. A vote changed to commit above never takes this exit, so its reason is
    // reported.
    if (vote == BSA_VOTE_ABORT && rc == ZQV_RC_TXN_ABORTED && reason == REASON_CALLER_ABORT) return BSA_RC_OK;
    if (rc != 0) TRACE(TR_API, "Call to zqvEndTxn error rc = %d\n", int(rc));
    return bsaRC(handle, rc == ZQV_RC_TXN_ABORTED ? int16_t(reason) : rc);
}

} // namespace

extern "C" int16_t BSABeginTxn(BSAHandle)
{
    TRACE(TR_API, "Call to BSABeginTxn\n");
    // Nothing goes to the interface yet; while BSA_FL_API_TXN stays clear, BSAEndTxn has no vote
    // to pass on.
    xopenGbl.flags |= BSA_FL_TXN;
    return BSA_RC_OK;
}

extern "C" int16_t BSAEndTxn(BSAHandle handle, uint32_t vote)
{
    TRACE(TR_API, "Call to BSAEndTxn\n");
    int16_t result = BSA_RC_OK;
    if (xopenGbl.flags & BSA_FL_API_TXN) {
        if (vote != BSA_VOTE_COMMIT && vote != BSA_VOTE_ABORT) {
            TRACE(TR_API, "BSAEndTxn invalid vote (%d)\n", int(vote));
            // Returns before any flag is touched, so the transaction stays open and can be ended
            // again with a valid vote.
            return BSA_RC_BAD_VOTE;
        }
        result = endApiTxn(handle, vote);
    }
    if (xopenGbl.flags & BSA_FL_QUERY) {
        zqvEndQuery(handle);
        bsaDropLookAhead();
        xopenGbl.flags &= uint16_t(~BSA_FL_QUERY);
    }
    xopenGbl.flags &= uint16_t(~BSA_FL_TXN);
    return result;
}

extern "C" int16_t BSAResolveLifecycleGroup(BSAHandle handle, ObjectDescriptor* desc)
{
    TRACE(TR_API, "Call to BSAResolveLifecycleGroup\n");
    if (!desc) return BSA_RC_NULL_ARGUMENT;
    // The limit is 1024, one less than the field, which leaves room for the terminating zero.
    size_t n = bsaLen(desc->objectSpaceName, BSA_MAX_OSNAME - 1);
    if (n > BSA_MAX_OSNAME - 1) {
        TRACE(TR_API, "BSAResolveLifecycleGroup objectSpaceName too long (%d)\n", int(n));
        return BSA_RC_NAME_TOO_LONG;
    }
    n = bsaLen(desc->pathName, BSA_MAX_PATHNAME - 1);
    if (n > BSA_MAX_PATHNAME - 1) {
        TRACE(TR_API, "BSAResolveLifecycleGroup pathName too long (%d)\n", int(n));
        return BSA_RC_NAME_TOO_LONG;
    }
    uint8_t objType;
    if (!bsaStoreType(desc->objectType, &objType)) {
        TRLOG(TR_API, "BSAResolveLifecycleGroup invalid objectType (%d)\n", int(desc->objectType));
        return BSA_RC_BAD_OBJECT_TYPE;
    }
    if (desc->copyType != BSA_COPY_ARCHIVE && desc->copyType != BSA_COPY_BACKUP) {
        TRLOG(TR_API, "BSAResolveLifecycleGroup invalid copyType (%d)\n", int(desc->copyType));
        return BSA_RC_BAD_COPY_TYPE;
    }
    ApiObjectName name;
    int split = bsaObjectName(handle, desc->objectSpaceName, desc->pathName, objType, &name);
    if (split != 0) return int16_t(split);
    ApiMCBindKey key;
    std::memset(&key, 0, sizeof key);
    key.version = ZQV_MCBINDKEY_VERSION;
    const bool archive = desc->copyType == BSA_COPY_ARCHIVE;
    int16_t rc = zqvBindMC(handle, &name, archive ? ZQV_SEND_ARCHIVE_MOUNTWAIT : ZQV_SEND_BACKUP_MOUNTWAIT, &key);
    if (rc == 0) {
        // Set only after a successful bind; on an error the descriptor keeps the names it came
        // with. The fields have 31 bytes, so snprintf cuts a name after 30 characters.
        std::snprintf(desc->lgName, sizeof desc->lgName, "%s", key.mcName);
        std::snprintf(desc->cgName, sizeof desc->cgName, "%s", archive ? key.archiveCgName : key.backupCgName);
    } else {
        TRACE(TR_API, "Call to zqvBindMC error rc = %d\n", int(rc));
    }
    return bsaRC(handle, rc);
}

extern "C" int16_t BSACreateObjectF(BSAHandle, ObjectDescriptor*, int)
{
    TRACE(TR_API, "Call to BSACreateObjectF\n");
    return BSA_RC_BAD_CALL_SEQUENCE;
}
