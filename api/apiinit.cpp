// zqvInit, zqvTerminate, zqvSetUp and zqvCleanUp: sessions begun and ended,
// the library held up across sessions or not.
#include "api/apiinit.h"
#include "api/apianchor.h"
#include "api/apiframe.h"
#include "api/apihooks.h"
#include "api/apioptions.h"
#include "api/apisetup.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "filespace/corrstab.h"
#include "runtime/instrument.h"
#include "runtime/memheap.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttypes.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"
#include "session/sesscontrol.h"
#include "session/session.h"

#include <cstring>

namespace {

// Runs the life of a session on top of the library's set-up. zqvInit checks its strings, calls
// ApiSetUp when globalSetup is 0, creates the anchor, then fills the anchor's state in a fixed
// order: password, options, session object, sign-on, file-space table. Once the anchor exists,
// failures leave through failInit, except an expired password, which keeps the session. zqvSetUp
// sets globalSetup to 1 so that later zqvInit calls skip ApiSetUp, and zqvCleanUp sets it back
// once no anchor is left.
constexpr size_t NAME_MAX_CHARS = 64;
constexpr size_t PLATFORM_MAX_CHARS = 16;
constexpr uint8_t APP_KIND_API = 4;
constexpr int CLIENT_FUNC_ARCHIVE_DIRS = 9;

bool given(const char* s) { return s && s[0]; }

// Length of s when it has at most max characters, else max + 1 (s is not
// read beyond that).
size_t boundedLen(const char* s, size_t max) { return strnlen(s, max + 1); }

// ApiCleanUp gets the handle while it still holds its value, so the zeroing has to come second.
// The code is handed back unchanged for the caller to return.
int failInit(zqvHandle* handle, int rc)
{
    ApiCleanUp(handle, rc);
    *handle = 0;
    return rc;
}

} // namespace

// The owner test comes before the node test, so with passwordAccess 1 and both names given the
// owner's code is returned. Null and empty names count as not given and change nothing.
int CheckNodeName(ApiAnchor* anchor, const char* nodeName, const char* ownerName)
{
    ApiSessionState* s = anchor->state;
    clientOptions* o = s->options->optGetOptionP(s->options);
    if (given(nodeName)) {
        size_t n = boundedLen(nodeName, NAME_MAX_CHARS);
        if (n > NAME_MAX_CHARS) return RC_INVALID_OPTION;
        s->options->priv->nodeNameSet = 0;
        // n is at most 64 here, so n + 1 copies the terminating zero too and writes no more than
        // 65 bytes.
        std::memcpy(o->machineName, nodeName, n + 1);
        StrUpper(o->machineName);
    }
    if (given(ownerName) && o->passwordAccess == 1) return RC_OWNER_WITH_GENERATE;
    if (given(nodeName) && o->passwordAccess == 1) return RC_NODE_WITH_GENERATE;
    return RC_OK;
}

int apiSessionPrep(ApiAnchor* anchor, const char* ownerName, const char* applicationType)
{
    Sess_o* sess = anchor->state->session;
    clientOptions* o = sess->sessGetOptions(sess);
    // The login hook accepts this pointer only when it equals globalAnchor, and reads the stored
    // password through it. It must therefore be set before CheckSession signs on.
    sess->sessSetClientUseP(sess, anchor);
    if (sess->sessGetBool(sess, SI_NEED_AGENT)) QivUnblockSigcld(anchor);
    // An owner name takes effect only with passwordAccess 0; for other values it is passed over
    // here without an error.
    if (given(ownerName) && o->passwordAccess == 0) sess->sessSetString(sess, SI_OWNER, ownerName);
    if (given(applicationType)) sess->sessSetString(sess, SI_PLATFORM, applicationType);
    return RC_OK;
}

// The table is made once and stays in the state, so a repeated call reuses it and only fetches
// again. A node in fromNode is set on both the session and the table before the fetch.
int GetMyFSTable(ApiSessionState* state)
{
    Sess_o* sess = state->session;
    if (!state->fsTable) {
        state->fsTable = new_CorrSTable(sess, sess->sessGetString(sess, SI_NODE_NAME));
        if (!state->fsTable) return RC_NO_MEMORY;
    }
    clientOptions* o = sess->sessGetOptions(sess);
    if (o->fromNode[0]) {
        sess->sessSetString(sess, SI_FROM_NODE, o->fromNode);
        int rc = ctTempSetFromNode(state->fsTable, sess, o->fromNode);
        if (rc != RC_OK) return rc;
    }
    return state->fsTable->ctGetTable(state->fsTable);
}

extern "C" int16_t zqvInit(zqvHandle* handle, const ApiVersionRecord* callerVersion, const char* nodeName,
                           const char* ownerName, const char* password, const char* applicationType,
                           const char* configFile, const char* options)
{
    int rc = anEntryAllowed(1);
    if (rc != RC_OK) return int16_t(rc);
    if (!handle || !callerVersion) return RC_NULL_POINTER;
    // Over-long strings are refused before anything is set up.
    if (given(password) && boundedLen(password, ZQV_MAX_PASSWORD) > ZQV_MAX_PASSWORD) {
        *handle = 0;
        return RC_PASSWORD_TOO_LONG;
    }
    if ((given(ownerName) && boundedLen(ownerName, NAME_MAX_CHARS) > NAME_MAX_CHARS) ||
        (given(applicationType) && boundedLen(applicationType, PLATFORM_MAX_CHARS) > PLATFORM_MAX_CHARS) ||
        (given(configFile) && boundedLen(configFile, ZQV_PATH_LEN - 1) > ZQV_PATH_LEN - 1)) {
        *handle = 0;
        return RC_INVALID_OPTION;
    }
    // Without an earlier zqvSetUp the library must still be down; if it is up, the call is refused
    // before ApiSetUp could run a second time.
    if (globalSetup == 0) {
        if (apiIsUp()) return RC_BAD_CALL_SEQUENCE;
        rc = ApiSetUp(0, nullptr, configFile, options);
        if (rc != RC_OK) {
            *handle = 0;
            return int16_t(rc);
        }
    }
    rc = anCreateAnchor(handle);
    if (rc != RC_OK) {
        // A session exists: it stays as it is. Otherwise the set-up goes.
        if (!globalAnchor) ApiCleanUp(nullptr, rc);
        return int16_t(rc);
    }
    ApiAnchor* anchor = globalAnchor;
    ApiSessionState* state = anchor->state;
    TRACE(TR_API, "zqvInit ENTRY: node '%s' owner '%s' appType '%s'\n", given(nodeName) ? nodeName : "",
          given(ownerName) ? ownerName : "", given(applicationType) ? applicationType : "");
    // The copy must exist before CheckSession, because the login hook answers from it. With no
    // password given the pointer stays unset, and a password request then ends in RC_AUTH_FAILURE.
    if (given(password)) {
        state->password = static_cast<char*>(ZQ_MALLOC(AN_PASSWORD_LEN));
        if (!state->password) return int16_t(failInit(handle, RC_NO_MEMORY));
        std::snprintf(state->password, AN_PASSWORD_LEN, "%s", password);
    }
    // This is the library's shared option object, not a copy, so what CheckNodeName writes goes
    // into that object.
    state->options = optionObjectP;
    // With globalSetup 0 the same two arguments already went through ApiSetUp. They are applied
    // before the session object is made from the options.
    if (globalSetup == 1) {
        // The library stayed up: this session's own files and string.
        rc = SetAPIConfigOptions(state->options, configFile, options);
        if (rc != RC_OK) return int16_t(failInit(handle, rc));
    }
    clientOptions* o = state->options->optGetOptionP(state->options);
    state->session = new_SessionObject(o);
    if (!state->session) return int16_t(failInit(handle, RC_NO_MEMORY));
    Sess_o* sess = state->session;
    sess->sessSetUint8(sess, SI_SESSION_TYPE, APP_KIND_API);
    if (callerVersion->version == 2) sess->sessResetClientFuncMap(sess, CLIENT_FUNC_ARCHIVE_DIRS);
    if (Trace[TR_INSTR_API]) trPrintInstrAPI(0);

    rc = CheckNodeName(anchor, nodeName, ownerName);
    if (rc != RC_OK) return int16_t(failInit(handle, rc));
    TRACE(TR_API, "caller's ver/rel/lev = %d/%d/%d  library's ver/rel/lev = %d/%d/%d. \n",
          callerVersion->version, callerVersion->release, callerVersion->level, ZQV_API_VERSION,
          ZQV_API_RELEASE, ZQV_API_LEVEL);
    apiSessionPrep(anchor, ownerName, applicationType);

    rc = CheckSession(sess, 1);
    // The anchor, session and handle survive this return, but the file-space table is not fetched
    // and the state is not set to 9.
    if (rc == RC_PASSWORD_EXPIRED) return int16_t(rc);   // kept for zqvChangePW
    if (rc != RC_OK) return int16_t(failInit(handle, rc));
    TRACE(TR_API, "zqvInit Session started. Use TrustedAgent = %s.\n",
          sess->sessGetBool(sess, SI_NEED_AGENT) ? "true" : "false");
    if (nodeName) TRACE(TR_API, "zqvInit: node parm = %s.\n", nodeName);
    else TRACE(TR_API, "zqvInit: node parm = <NULL>.\n");
    if (ownerName) TRACE(TR_API, "         owner parm = %s.\n", ownerName);
    else TRACE(TR_API, "         owner parm = <NULL>.\n");
    rc = GetMyFSTable(state);
    if (rc != RC_OK) return int16_t(failInit(handle, rc));
    state->state = 9;
    return RC_OK;
}

extern "C" int16_t zqvTerminate(zqvHandle handle)
{
    int rc = anEntryAllowed(0);
    if (rc != RC_OK) return int16_t(rc);
    // With no session there is no handle to check, so the call just cleans up and succeeds
    // whatever handle was passed.
    if (!globalAnchor) {
        ApiCleanUp(nullptr, 0);
        return RC_OK;
    }
    ApiAnchor* anchor = nullptr;
    rc = apiEnter(handle, EV_TERMINATE, &anchor);
    if (rc != RC_OK) return apiExit("zqvTerminate", rc);
    TRACE(TR_API, "zqvTerminate: call ApiCleanUp . rc = %d\n", rc);
    // The address is that of this function's own parameter, so the caller's variable keeps its old
    // value.
    ApiCleanUp(&handle, 0);
    return RC_OK;
}

extern "C" int16_t zqvSetUp(int mtFlag, const ApiEnvSetUp* envSetUp)
{
    int rc = anEntryAllowed(1);
    if (rc != RC_OK) return int16_t(rc);
    if (globalSetup == 1 || apiIsUp()) return RC_BAD_CALL_SEQUENCE;
    // A null envSetUp is accepted; a record that is given must have a version from 1 to
    // ZQV_ENVSETUP_VERSION.
    if (envSetUp && (envSetUp->version < 1 || envSetUp->version > ZQV_ENVSETUP_VERSION))
        return RC_BAD_RECORD_VERSION;
    rc = ApiSetUp(mtFlag, envSetUp, nullptr, nullptr);
    if (rc != RC_OK) return int16_t(rc);
    // Set only after ApiSetUp succeeded, so after a failure zqvInit still does its own set-up.
    globalSetup = 1;
    TRACE(TR_API, "zqvSetup : completed successfully\n");
    return RC_OK;
}

extern "C" int16_t zqvCleanUp(int mtFlag)
{
    TRACE(TR_API, "zqvCleanUp ENTRY: mtFlag = %d. \n", mtFlag);
    int rc = anEntryAllowed(0);
    if (rc != RC_OK) return apiExit("zqvCleanUp", rc);
    // A live session blocks the clean-up; zqvTerminate has to come first.
    if (globalAnchor) return apiExit("zqvCleanUp", RC_BAD_CALL_SEQUENCE);
    TRACE(TR_API, "zqvCleanUp entered. \n");
    // Cleared first, so ApiCleanUp runs with globalSetup at 0 here, while zqvTerminate can call it
    // with the value still 1.
    globalSetup = 0;
    ApiCleanUp(nullptr, 0);
    return RC_OK;
}
