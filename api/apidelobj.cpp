// zqvDeleteObj: inside a transaction, an archived object deleted by its id
// or the active backup of a name deactivated.
#include "api/apianchor.h"
#include "api/apiframe.h"
#include "api/apiname.h"
#include "api/apisend.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "filedesc/filespec.h"
#include "filespace/corrstab.h"
#include "runtime/instrument.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"
#include "session/session.h"

namespace {

// Deletes one object within an open transaction, an archive by its two-part id or a backup by its
// name and copy group. zqvDeleteObj traces the call, passes the sequence check and validates the
// type before it chooses the path; deleteBackup turns the name into a file specification for the
// server verb. Only a successful delete is counted in the transaction and moves the call sequence
// on.
const char* typeName(int delType)
{
    return delType == ZQV_DELETE_ARCHIVE ? "dtArchive" : delType == ZQV_DELETE_BACKUP ? "dtBackup" : "INVALID";
}

int deleteBackup(ApiSessionState* state, Sess_o* s, const ApiDelBackup& d)
{
    // The version comes first, before the other fields of the caller's record are relied on.
    if (d.version != ZQV_DELINFO_VERSION) return RC_BAD_RECORD_VERSION;
    const ApiObjectName* name = d.objName;
    if (!name) return RC_API_NULL_OBJNAME;
    int rc = checkDirDel(name);
    if (rc != RC_OK) return rc;
    // Only a file space in the session's table can be used, as the specification needs its id; a
    // session without a table gets the same refusal.
    corrSEntry* fs = state->fsTable ? state->fsTable->ctFindItem(state->fsTable, 0, name->fs) : nullptr;
    if (!fs) return RC_API_FS_NOT_REGISTERED;
    if (d.copyGroup == 0) return RC_API_NO_COPY_GROUP_NUMBER;
    fileSpec_t* spec = apiNewFileSpec(name, state->fsTable->ctGetfsID(state->fsTable, fs));
    if (!spec) return RC_NO_MEMORY;
    rc = cuBackDel(s, spec, name->objType, d.copyGroup);
    // The specification belongs to this function and is freed whether or not the server accepted
    // the delete.
    fmDeleteFileSpec(spec);
    return rc;
}

} // namespace

extern "C" int16_t zqvDeleteObj(zqvHandle handle, int delType, ApiDeleteInfo delInfo)
{
    const char* call = "zqvDeleteObj";
    int rc;
    // delType tells which member of delInfo the caller filled, so an unknown type is traced
    // without reading either one. Arguments are not yet checked here, hence the test for a null
    // object name.
    if (delType == ZQV_DELETE_BACKUP) {
        const ApiObjectName* n = delInfo.backup.objName;
        rc = apiTraceEntry("zqvDeleteObj ENTRY: zqvHandle=%d, delType: >%s< objectName: >%.100s%.100s%.100s< "
                           "copyGroup >%u<\n",
                           int(handle), typeName(delType), n ? n->fs : "", n ? n->hl : "", n ? n->ll : "",
                           unsigned(delInfo.backup.copyGroup));
    } else if (delType == ZQV_DELETE_ARCHIVE) {
        rc = apiTraceEntry("zqvDeleteObj ENTRY: zqvHandle=%d, delType: >%s< objectID:>%u %u<\n", int(handle),
                           typeName(delType), delInfo.archive.objId.hi, delInfo.archive.objId.lo);
    } else {
        rc = apiTraceEntry("zqvDeleteObj ENTRY: zqvHandle=%d, delType:>%s<\n", int(handle), typeName(delType));
    }
    if (rc != RC_OK) return apiExit(call, rc);
    ApiAnchor* anchor = nullptr;
    if ((rc = apiEnter(handle, EV_DELETE_OBJ, &anchor)) != RC_OK) return apiExit(call, rc);
    if (delType != ZQV_DELETE_ARCHIVE && delType != ZQV_DELETE_BACKUP) return apiExit(call, RC_API_BAD_DELETE_TYPE);
    ApiSessionState* state = anchor->state;
    Sess_o* s = state->session;
    // A missing transaction gives the same code as a missing session. The count at the end depends
    // on this test, as it goes through state->txn.
    if (!s || !state->txn) return apiExit(call, RC_API_NO_SESSION);
    if (delType == ZQV_DELETE_ARCHIVE) {
        const ApiDelArchive& d = delInfo.archive;
        rc = d.version != ZQV_DELINFO_VERSION ? int(RC_BAD_RECORD_VERSION) : cuArchDel(s, d.objId.hi, d.objId.lo);
    } else {
        rc = deleteBackup(state, s, delInfo.backup);
    }
    // A failed delete leaves the transaction open, with its count unchanged.
    if (rc != RC_OK) return apiExit(call, rc);
    // Deletes count toward the server's limit of objects per transaction.
    ++state->txn->objCount;
    return apiExit(call, anFinishStateMachine(anchor));
}
