// zqvRegisterFS, zqvUpdateFS and zqvDeleteFS: the node's file spaces on the
// server, with the session's file-space table refreshed after each change.
#include "api/apiframe.h"
#include "api/apiinit.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "filespace/corrstab.h"
#include "jur/psprivilege.h"
#include "runtime/retcodes.h"
#include "session/cufsauth.h"
#include "session/sesscontrol.h"
#include "session/session.h"

#include <cstdio>
#include <cstring>

namespace {

// The header of the information block of a file space of this library.
constexpr uint8_t FS_INFO_HEADER[] = {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x00, 0x03, 0x0C, 0xFF, 0x02};
// Twelve bytes; the application's information starts right behind them in a block that blockOf
// builds.
constexpr size_t FS_INFO_HEADER_LEN = sizeof FS_INFO_HEADER;
constexpr size_t API_FS_TYPE_MAX = 64;      // characters of "API:" and the application's type
constexpr size_t API_FS_NAME_MAX = 1024;
// An update has to carry at least one of these bits. An action of 0x100 alone leaves nothing after
// the mask and is refused by zqvUpdateFS.
constexpr uint32_t UPDATE_BITS = 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40;
constexpr uint16_t WIRE_INFO_BIT = 0x80;   // FSUpd's information bit (docs/protocol.md)

// The interface's action as FSUpd's selector: the same bits, but the
// information travels under the verb's own bit.
uint16_t selectorOf(uint32_t action)
{
    // The information bit is taken out with the unknown bits, so it cannot reach the server under
    // the interface's value; the next line puts the wire bit in its place.
    uint16_t selector = uint16_t(action & UPDATE_BITS & ~uint32_t(ZQV_FSUPD_INFO));
    return (action & ZQV_FSUPD_INFO) ? uint16_t(selector | WIRE_INFO_BIT) : selector;
}

// The name's own checks: 2027 empty, 2016 without "/", 400 too long.
int checkName(const char* name)
{
    // The order of the tests decides the code: an empty name also lacks the slash, but is answered
    // with 2027.
    if (!name || !name[0]) return RC_API_EMPTY_FS_NAME;
    if (name[0] != '/') return RC_API_BAD_FS_NAME;
    // strnlen stops after 1025 characters, so a very long name is not scanned to its end. 1024
    // characters pass, 1025 give 400.
    if (strnlen(name, API_FS_NAME_MAX + 1) > API_FS_NAME_MAX) return RC_INVALID_OPTION;
    return RC_OK;
}

// "API:" and the application's type; 400 when it does not fit.
int typeString(const char* type, char* out, size_t outSize)
{
    // A null type counts as an empty one and gives just "API:".
    int n = std::snprintf(out, outSize, "API:%s", type ? type : "");
    // snprintf returns the length the whole string would have had, so a cut string is noticed
    // here. The limit of 64 includes the four characters of "API:": a type of 60 characters gives
    // n = 64 and passes, one of 61 gives 65 and 400.
    return (n < 0 || size_t(n) > API_FS_TYPE_MAX || size_t(n) >= outSize) ? RC_INVALID_OPTION : RC_OK;
}

// Returns the length of header and information together, 12 when there is no information. The
// block is filled without a check, so the caller has to compare length with its own limit first.
// With length 0, info is not read and may be null.
size_t blockOf(const char* info, size_t length, uint8_t* block)
{
    std::memcpy(block, FS_INFO_HEADER, FS_INFO_HEADER_LEN);
    if (length) std::memcpy(block + FS_INFO_HEADER_LEN, info, length);
    return FS_INFO_HEADER_LEN + length;
}

corrSEntry* findFs(ApiSessionState* state, const char* name)
{
    // Without a table the name counts as unknown. The callers run GetMyFSTable first, so that
    // there is something to search.
    return state->fsTable ? state->fsTable->ctFindItem(state->fsTable, 0, name) : nullptr;
}

} // namespace

// Adds the file space, asks the server for it again as proof, and then gets the table anew. The
// state machine is finished on success and for a name that is already registered; the other
// refusals and failures return without that step.
extern "C" int16_t zqvRegisterFS(zqvHandle handle, const ApiRegFSData* fs)
{
    const char* call = "zqvRegisterFS";
    int rc = apiTraceEntry("zqvRegisterFS ENTRY: zqvHandle=%d fsname:'%.100s' fsInfoLen = %u\n", int(handle),
                           fs && fs->fsName ? fs->fsName : "", fs ? unsigned(fs->fsInfoLength) : 0u);
    if (rc != RC_OK) return apiExit(call, rc);
    ApiAnchor* anchor = nullptr;
    Sess_o* s = nullptr;
    rc = apiEnterSignedOn(handle, EV_REGISTER_FS, &anchor, &s);
    if (rc != RC_OK) return apiExit(call, rc);
    ApiSessionState* state = anchor->state;
    // Checked after the handle, the state and the session, so their codes come before the one for
    // a null pointer. The entry line above is written earlier still and therefore has its own null
    // tests.
    if (!fs) return apiExit(call, RC_NULL_POINTER);
    if (fs->version != ZQV_FSDATA_VERSION) return apiExit(call, RC_BAD_RECORD_VERSION);
    rc = checkName(fs->fsName);
    if (rc != RC_OK) return apiExit(call, rc);
    rc = GetMyFSTable(state);
    if (rc != RC_OK) return apiExit(call, rc);
    // A name already in the table ends the call in good order for the state machine, and nothing
    // is sent to the server. A failure to finish is returned in place of the already-registered
    // code.
    if (findFs(state, fs->fsName)) {
        rc = anFinishStateMachine(anchor);
        return apiExit(call, rc != RC_OK ? rc : RC_API_FS_ALREADY_REGISTERED);
    }
    // This limit is also the room behind the header in block below, so the two have to change
    // together.
    if (fs->fsInfoLength > ZQV_FS_INFO_MAX_REG) return apiExit(call, RC_API_FS_INFO_TOO_LONG);
    char type[API_FS_TYPE_MAX + 8];
    rc = typeString(fs->fsType, type, sizeof type);
    if (rc != RC_OK) return apiExit(call, rc);
    uint8_t block[FS_INFO_HEADER_LEN + ZQV_FS_INFO_MAX_REG];
    size_t blockLen = blockOf(fs->fsInfo, fs->fsInfoLength, block);
    rc = cuFSAdd(s, fs->fsName, type, block, uint16_t(blockLen), '/', 0, fs->capacity.hi, fs->capacity.lo,
                 fs->occupancy.hi, fs->occupancy.lo);
    if (rc != RC_OK) {
        TRACE(TR_API, "zqvRegisterFS: cuFSAdd rc = %d\n", rc);
        return apiExit(call, rc);
    }
    // The server must list the new file space, and only it.
    rc = cuFSQry(s, s->sessGetString(s, SI_NODE_NAME), fs->fsName);
    if (rc == RC_OK) rc = cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The first response has to be the new entry and the second the end of the list. So 121
    // becomes 0 here, a second entry becomes an internal error, and other codes are passed on.
    if (rc == RC_OK) {
        rc = cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        rc = rc == RC_NO_MORE_DATA ? RC_OK : (rc == RC_OK ? RC_INTERNAL_ERROR : rc);
    }
    if (rc != RC_OK) {
        TRACE(TR_API, "zqvRegisterFS: cuFSQry rc = %d\n", rc);
        return apiExit(call, rc);
    }
    rc = GetMyFSTable(state);
    if (rc != RC_OK) {
        TRACE(TR_API, "zqvRegisterFS: fsGetTable rc = %d\n", rc);
        return apiExit(call, rc);
    }
    TRACE(TR_API, "zqvRegisterFS: complete for fsName = %s, rc=%d\n", fs->fsName, 0);
    return apiExit(call, anFinishStateMachine(anchor));
}

// Turns the name into the server's id through the session's table. The type, the sizes and the
// delimiter are handed over whatever the action is; the selector goes with them to say which
// fields are meant.
extern "C" int16_t zqvUpdateFS(zqvHandle handle, const char* fsName, const ApiUpdFSData* fs, uint32_t updateAction)
{
    const char* call = "zqvUpdateFS";
    int rc = apiTraceEntry("zqvUpdateFS ENTRY: zqvHandle=%d fsUpdAct='0x%X'fsname:'%.100s'\n", int(handle),
                           unsigned(updateAction), fsName ? fsName : "");
    if (rc != RC_OK) return apiExit(call, rc);
    ApiAnchor* anchor = nullptr;
    Sess_o* s = nullptr;
    rc = apiEnterSignedOn(handle, EV_UPDATE_FS, &anchor, &s);
    if (rc != RC_OK) return apiExit(call, rc);
    ApiSessionState* state = anchor->state;
    if (!fs) return apiExit(call, RC_NULL_POINTER);
    if (fs->version != ZQV_FSDATA_VERSION) return apiExit(call, RC_BAD_RECORD_VERSION);
    if ((updateAction & UPDATE_BITS) == 0) return apiExit(call, RC_API_NO_UPDATE_ACTION);
    rc = checkName(fsName);
    // zqvRegisterFS refuses an empty name and one without the slash, so here such a name is
    // answered as not registered. A name that is too long keeps its 400.
    if (rc == RC_API_BAD_FS_NAME || rc == RC_API_EMPTY_FS_NAME) rc = RC_API_FS_NOT_REGISTERED;
    if (rc != RC_OK) return apiExit(call, rc);
    rc = GetMyFSTable(state);
    if (rc != RC_OK) return apiExit(call, rc);
    corrSEntry* entry = findFs(state, fsName);
    if (!entry) return apiExit(call, RC_API_FS_NOT_REGISTERED);
    uint32_t id = state->fsTable->ctGetfsID(state->fsTable, entry);
    uint8_t block[FS_INFO_HEADER_LEN + ZQV_FS_INFO_MAX_UPD];
    size_t blockLen = 0;
    if (updateAction & ZQV_FSUPD_INFO) {
        // The length is looked at only when the information is to change, so an update of other
        // fields does not depend on what the caller left in it.
        if (fs->fsInfoLength > ZQV_FS_INFO_MAX_UPD) return apiExit(call, RC_API_FS_INFO_TOO_LONG);
        blockLen = blockOf(fs->fsInfo, fs->fsInfoLength, block);
    } else {
        // The block gets a header even now, so cuFSUpd is given defined bytes, while blockLen
        // stays 0 to say that there is no information.
        blockOf(nullptr, 0, block);
    }
    char type[API_FS_TYPE_MAX + 8];
    // The type is built and checked even if the action does not select it, so a type that is too
    // long refuses any update.
    rc = typeString(fs->fsType, type, sizeof type);
    if (rc != RC_OK) return apiExit(call, rc);
    const zqUint64_t capacity = {fs->capacity.hi, fs->capacity.lo}, occupancy = {fs->occupancy.hi, fs->occupancy.lo};
    const char delimiter = '/';
    rc = cuFSUpd(s, id, selectorOf(updateAction), fsName, type, block, uint16_t(blockLen), &capacity, &occupancy,
                 &delimiter);
    if (rc != RC_OK) {
        TRACE(TR_API, "zqvUpdateFS: cuFSUpd rc = %d\n", rc);
        return apiExit(call, rc);
    }
    return apiExit(call, anFinishStateMachine(anchor));
}

// Enters through apiEnter and not apiEnterSignedOn, because the password authority is tested
// between the two session checks: a user without it is refused before CheckSession runs.
extern "C" int16_t zqvDeleteFS(zqvHandle handle, const char* fsName, uint8_t repository)
{
    const char* call = "zqvDeleteFS";
    int rc = apiTraceEntry("zqvDeleteFS ENTRY: zqvHandle=%d fsname:'%.100s'repository=%d\n", int(handle),
                           fsName ? fsName : "", int(repository));
    if (rc != RC_OK) return apiExit(call, rc);
    ApiAnchor* anchor = nullptr;
    rc = apiEnter(handle, EV_DELETE_FS, &anchor);
    if (rc != RC_OK) return apiExit(call, rc);
    ApiSessionState* state = anchor->state;
    Sess_o* s = state->session;
    if (!s) return apiExit(call, RC_API_NO_SESSION);
    if (!psGetpswdA()) return apiExit(call, RC_NO_PASSWORD_AUTHORITY);
    rc = CheckSession(s, 1);
    if (rc != RC_OK) return apiExit(call, rc);
    if (repository != ZQV_REPOS_ALL && repository != ZQV_REPOS_ARCHIVE && repository != ZQV_REPOS_BACKUP)
        return apiExit(call, RC_API_BAD_REPOSITORY);
    // checkName is not used here. A name that is empty or lacks the slash just goes to the lookup,
    // and one that is too long is answered as not found instead of with 400.
    if (!fsName || strnlen(fsName, API_FS_NAME_MAX + 1) > API_FS_NAME_MAX) return apiExit(call, RC_API_FS_NOT_FOUND);
    rc = GetMyFSTable(state);
    if (rc != RC_OK) return apiExit(call, rc);
    corrSEntry* entry = findFs(state, fsName);
    // An unlisted name and an entry without an id both end as NULL_FSID, so one test covers them
    // and no delete is sent for a null id.
    uint32_t id = entry ? state->fsTable->ctGetfsID(state->fsTable, entry) : NULL_FSID;
    if (id == NULL_FSID) return apiExit(call, RC_API_FS_NOT_FOUND);
    rc = cuFSDel(s, id, repository);
    if (rc != RC_OK) {
        TRACE(TR_API, "zqvDeleteFS: cuFSDel rc = %d\n", rc);
        return apiExit(call, rc);
    }
    // The table is read again so that later lookups do not find the deleted name. A failure here
    // is returned although the delete itself has gone through.
    rc = state->fsTable->ctGetTable(state->fsTable);
    if (rc != RC_OK) {
        TRACE(TR_API, "zqvDeleteFS: fsGetTable rc = %d\n", rc);
        return apiExit(call, rc);
    }
    TRACE(TR_API, "zqvDeleteFS: complete for fsName = %s\n", fsName);
    return apiExit(call, anFinishStateMachine(anchor));
}
