// What an application may ask about its session and options: the session
// record, the library's version, the options before and within a session.
#include "api/apianchor.h"
#include "api/apidate.h"
#include "api/apiframe.h"
#include "api/apisetup.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttypes.h"
#include "runtime/retcodes.h"
#include "session/policy.h"
#include "session/session.h"

#include <cstdio>
#include <cstring>

namespace {

// Copies the library's own values into fixed-size records that the caller supplies. The session
// query follows the handle's anchor to the session object and its policy header. The two option
// queries share fillOptions and differ in where the options come from: one works without a handle
// and brings the library up itself when zqvSetUp has not, the other takes them from an open
// session and goes through the state machine. Text reaches the records through put, which cuts it
// to the field.
template <size_t N> void put(char (&field)[N], const char* text)
{
    // Longer text is cut and still terminated: "abcdef" put in a char[4] becomes "abc". A null
    // text gives an empty field.
    std::snprintf(field, N, "%s", text ? text : "");
}

void fillOptions(ApiOptionRecord* r, const clientOptions* o)
{
    put(r->installDir, o->zq_dir);
    put(r->configFile, o->zq_config);
    put(r->serverName, o->serverName);
    r->commMethod = uint16_t(o->commMethod);
    // The communication method decides which option holds the address; 1 and 12 share one. For a
    // method not listed here serverAddress keeps what the caller had in it.
    switch (o->commMethod) {
    case 1: case 12: put(r->serverAddress, o->tcpServerAddr); break;
    case 6: put(r->serverAddress, o->sym_dest_name); break;
    case 7: put(r->serverAddress, o->ipxServerAddress); break;
    case 8: put(r->serverAddress, o->serverbiosName); break;
    case 9: put(r->serverAddress, o->pipeName); break;
    case 11: put(r->serverAddress, o->servqueueName); break;
    default: break;
    }
    put(r->nodeName, o->machineName);
    r->compression = o->compression;
    r->compressAlways = o->compressal;
    // Reduced to a flag: 1 stays 1, while a value such as 2 is reported as 0.
    r->passwordAccess = o->passwordAccess == 1 ? 1 : 0;
}

} // namespace

extern "C" void zqvQueryApiVersion(ApiVersionRecord* version)
{
    if (!version) return;
    version->version = ZQV_API_VERSION;
    version->release = ZQV_API_RELEASE;
    version->level = ZQV_API_LEVEL;
}

extern "C" int16_t zqvQuerySessInfo(zqvHandle handle, ApiSessionInfo* info)
{
    int rc = apiTraceEntry("zqvQuerySessInfo ENTRY: zqvHandle=%d, apiInfoP:>%p<\n", int(handle), (void*)info);
    if (rc != RC_OK) return apiExit("zqvQuerySessInfo", rc);
    ApiAnchor* anchor = nullptr;
    // Finds the anchor without feeding an event to the state machine, so this query leaves the
    // call sequence as it is and there is no pending state to commit at the end.
    rc = anFindAnchor(handle, &anchor);
    if (rc != RC_OK) return apiExit("zqvQuerySessInfo", rc);
    if (!info) return apiExit("zqvQuerySessInfo", RC_NULL_POINTER);
    // The version is input: the caller sets it to say which layout of the record it has, so it
    // must be filled in before the call.
    if (info->version < 1 || info->version > ZQV_SESSINFO_VERSION)
        return apiExit("zqvQuerySessInfo", RC_BAD_RECORD_VERSION);
    Sess_o* s = anchor->state->session;
    if (!s) return apiExit("zqvQuerySessInfo", RC_API_NO_SESSION);
    PolicyObject* policy = s->sessGetPolicy(s);
    pmPolicyHdr* hdr = policy ? policy->psqGetPolHdr(policy, 0) : nullptr;
    // The last check before the first field is written. A call that fails leaves the caller's
    // record untouched.
    if (!hdr) return apiExit("zqvQuerySessInfo", RC_API_NO_POLICY);

    put(info->serverHost, s->sessGetString(s, SI_SERVER_ADDR));
    info->serverPort = uint16_t(s->sessGetServerPort(s));
    nfDate d = s->sessGetDate(s, SI_SERVER_DATE);
    Date2ZqvDate(&info->serverDate, &d);
    put(info->serverType, s->sessGetString(s, SI_SERVER_TYPE));
    s->sessGetServerLevel(s, &info->serverVer, &info->serverRel, &info->serverLev, &info->serverSubLev);
    put(info->nodeType, s->sessGetString(s, SI_PLATFORM));
    info->fsDelim = '/';
    info->hlDelim = '/';
    info->compression = s->sessGetUint8(s, SI_COMPRESSION);
    info->archDel = s->sessGetUint8(s, SI_ARCHIVE_DELETE);
    info->backDel = s->sessGetUint8(s, SI_BACKUP_DELETE);
    info->maxObjPerTxn = s->sessGetUint16(s, SI_MAX_TXN_OBJECTS);
    put(info->node, s->sessGetString(s, SI_NODE_NAME));
    put(info->owner, s->sessGetString(s, SI_OWNER));
    put(info->confFile, anchor->state->configFile);
    info->zero = 0;
    put(info->domainName, hdr->domain);
    put(info->policySetName, hdr->policySet);
    Date2ZqvDate(&info->polActDate, &hdr->activation);
    put(info->dfltMCName, hdr->defaultName);
    info->gpBackRetn = hdr->v2070;
    info->gpArchRetn = hdr->v2080;
    // The server name belongs to version 2 and later; a caller with a version 1 record gets
    // nothing written there.
    if (info->version > 1) put(info->serverName, s->sessGetString(s, SI_SERVER_NAME));
    TRACE(TR_API, "zqvQuerySessInfo: completed\n");
    return apiExit("zqvQuerySessInfo", RC_OK);
}

extern "C" int16_t zqvQueryCliOptions(ApiOptionRecord* options)
{
    int rc = anEntryAllowed(1);
    if (rc != RC_OK) return int16_t(rc);
    // Meant for the time before a session: with an anchor in place the call is refused.
    if (globalAnchor) return RC_BAD_CALL_SEQUENCE;
    if (!options) return RC_NULL_POINTER;
    bool ownSetUp = globalSetup == 0;
    if (ownSetUp) {
        // No caller settings are passed, so the options are the ones the library finds by itself.
        // ApiSetUp undoes its own work on failure, hence the plain return.
        rc = ApiSetUp(0, nullptr, nullptr, nullptr);
        if (rc != RC_OK) return int16_t(rc);
    }
    // The copy must come before the clean-up, which deletes the option object.
    fillOptions(options, optionObjectP->optGetOptionP(optionObjectP));
    // Takes the library down only if it was brought up here; with globalSetup at 1 ApiCleanUp
    // returns before touching it.
    ApiCleanUp(nullptr, 0);
    return RC_OK;
}

extern "C" int16_t zqvQuerySessOptions(zqvHandle handle, ApiOptionRecord* options)
{
    int rc = apiTraceEntry("zqvQuerySessOptions ENTRY: zqvHandle=%d\n", int(handle));
    if (rc != RC_OK) return apiExit("zqvQuerySessOptions", rc);
    ApiAnchor* anchor = nullptr;
    // The table has this event only in states 9 and 10, and both rows lead back to the same state.
    rc = apiEnter(handle, EV_QUERY_SESS_OPTIONS, &anchor);
    if (rc != RC_OK) return apiExit("zqvQuerySessOptions", rc);
    if (!options) return apiExit("zqvQuerySessOptions", RC_NULL_POINTER);
    TRACE(TR_API, "zqvQuerySessoptions: function started\n");
    Sess_o* s = anchor->state->session;
    // The session's options are preferred; the anchor's option object serves when there is no
    // session.
    fillOptions(options, s ? s->sessGetOptions(s) : anchor->state->options->optGetOptionP(anchor->state->options));
    return apiExit("zqvQuerySessOptions", anFinishStateMachine(anchor));
}
