// BSAInit, BSATerminate, BSAChangeToken, BSAGetEnvironment,
// BSASetEnvironment and BSAQueryApiVersion: the layer's session over the
// interface's.
#include "api/include/zqvapi.h"
#include "openbsa/bsaglobal.h"
#include "openbsa/bsarc.h"
#include "openbsa/include/zqvbsa.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>

namespace {

// Opens, describes and closes the one session that the global record can hold. BSAInit clears the
// record, signs on and stores the handle; the session facts are then queried, and their version
// field shows whether they are valid. An expired password leaves the session open without these
// facts until BSAChangeToken succeeds. BSATerminate clears the record, and only then does BSAInit
// accept another session.
constexpr char APP_TYPE[] = "XOpen/Oryx";
constexpr ApiVersionRecord API_VERSION = {ZQV_API_VERSION, ZQV_API_RELEASE, ZQV_API_LEVEL};

// The three work fields of BSAInit; the token is wiped when they go.
struct InitFields {
    char node[BSA_MAX_OWNER] = "";
    char owner[BSA_MAX_OWNER] = "";
    char token[BSA_MAX_TOKEN + 1] = "";
    ~InitFields()
    {
        // Writing through volatile keeps the compiler from dropping the stores as useless just
        // before the object goes away.
        volatile char* t = token;
        for (size_t i = 0; i < sizeof token; ++i) t[i] = 0;
    }
};

// Hands zqvInit a null pointer for a field the caller left empty or did not give.
const char* orNull(const char* s) { return s[0] ? s : nullptr; }
const char* shown(const char* s) { return s[0] ? s : "<empty>"; }

// Fills the session information; the interface's code.
int16_t fillSessInfo(BSAHandle handle)
{
    std::memset(&xopenGbl.sessInfo, 0, sizeof xopenGbl.sessInfo);
    xopenGbl.sessInfo.version = ZQV_SESSINFO_VERSION;
    int16_t rc = zqvQuerySessInfo(handle, &xopenGbl.sessInfo);
    if (rc != 0) {
        TRACE(TR_API, "Call to zqvQuerySessInfo error rc = %d\n", int(rc));
        // A version of 0 marks the facts as invalid, which BSAGetEnvironment checks.
        xopenGbl.sessInfo.version = 0;
    }
    return rc;
}

} // namespace

extern "C" int16_t BSAInit(BSAHandle* handle, const char* token, const BSAObjectOwner* owner, char**)
{
    if (!handle) return BSA_RC_NULL_ARGUMENT;
    // A second session is refused before the first one's state is touched.
    if (xopenGbl.handle) return BSA_RC_BAD_CALL_SEQUENCE;
    *handle = 0;
    // Must come before the memset, which would lose the pointer and leak the copy.
    bsaDropLookAhead();
    std::memset(&xopenGbl, 0, sizeof xopenGbl);
    // Its destructor runs on every return below, so the token copy is wiped on the error paths
    // too.
    InitFields f;
    if (owner) {
        // The length is checked first because snprintf would cut a long name silently and sign on
        // under another one.
        if (bsaLen(owner->bsaObjectOwner, BSA_MAX_OWNER - 1) > BSA_MAX_OWNER - 1 ||
            bsaLen(owner->appObjectOwner, BSA_MAX_OWNER - 1) > BSA_MAX_OWNER - 1)
            return BSA_RC_OWNER_TOO_LONG;
        std::snprintf(f.node, sizeof f.node, "%s", owner->bsaObjectOwner);
        std::snprintf(f.owner, sizeof f.owner, "%s", owner->appObjectOwner);
    }
    if (token) {
        if (bsaLen(token, BSA_MAX_TOKEN) > BSA_MAX_TOKEN) return BSA_RC_TOKEN_TOO_LONG;
        std::snprintf(f.token, sizeof f.token, "%s", token);
    }
    zqvHandle h = 0;
    int16_t rc = zqvInit(&h, &API_VERSION, orNull(f.node), orNull(f.owner), orNull(f.token), APP_TYPE, nullptr,
                         nullptr);
    if (rc == 0) TRACE(TR_API, "BSAInit: zqvInit with node '%s' owner '%s'\n", f.node, f.owner);
    // These two codes refuse an explicit node or owner. Only a caller naming exactly DBAGENT, in
    // upper case, gets a second try, without either name; all others are turned away.
    if (rc == ZQV_RC_OWNER_WITH_GENERATE || rc == ZQV_RC_NODE_WITH_GENERATE) {
        if (std::strcmp(f.node, BSA_DB_AGENT) != 0) {
            zqvTerminate(h);
            return BSA_RC_OWNER_REFUSED;
        }
        // The database agent signs on as the node the options name.
        std::snprintf(xopenGbl.nodeOverride, sizeof xopenGbl.nodeOverride, "%s", BSA_DB_AGENT);
        // Emptying the node also keeps the later copy of f.node from replacing the override just
        // set.
        f.node[0] = f.owner[0] = '\0';
        rc = zqvInit(&h, &API_VERSION, nullptr, nullptr, orNull(f.token), APP_TYPE, nullptr, nullptr);
    }
    if (rc != 0 && rc != ZQV_RC_PASSWORD_EXPIRED) {
        // Translated before zqvTerminate, as the lookup may need the handle for the message text.
        int16_t out = bsaRC(h, rc);
        zqvTerminate(h);
        return out;
    }
    if (owner) TRACE(TR_API, "BSAInit: node %s, owner %s\n", shown(f.node), shown(f.owner));
    else TRACE(TR_API, "BSAInit: node <NULL>, owner <NULL>\n");
    *handle = h;
    xopenGbl.handle = h;
    if (rc == ZQV_RC_PASSWORD_EXPIRED) {
        // The handle stays for BSAChangeToken.
        xopenGbl.flags |= BSA_FL_EXPIRED;
    } else {
        // The handle is already stored, so a failure here has to take back both copies of it.
        rc = fillSessInfo(h);
        if (rc != 0) {
            int16_t out = bsaRC(h, rc);
            zqvTerminate(h);
            *handle = 0;
            xopenGbl.handle = 0;
            return out;
        }
        TRACE(TR_API, "Actual node=%s, actual owner=%s.\n", xopenGbl.sessInfo.node, xopenGbl.sessInfo.owner);
    }
    // Keeps the node as the caller spelled it, so that bsaOwnerMatches accepts that spelling
    // beside the session's upper-case node.
    if (f.node[0]) std::snprintf(xopenGbl.nodeOverride, sizeof xopenGbl.nodeOverride, "%s", f.node);
    // With an expired password this is non-zero although *handle is set, so the caller must still
    // end that session with BSATerminate.
    return bsaRC(h, rc);
}

// Reports success in every case; the result of zqvTerminate is not passed on.
extern "C" int16_t BSATerminate(BSAHandle handle)
{
    if (handle) TRACE(TR_API, "Call to BSATerminate\n");
    zqvTerminate(handle);
    // Another handle leaves the session's state alone.
    if (handle == xopenGbl.handle) {
        // Freed while the pointer is still there; the memset then also resets the flags, the
        // override and the stored handle.
        bsaDropLookAhead();
        std::memset(&xopenGbl, 0, sizeof xopenGbl);
    }
    return BSA_RC_OK;
}

extern "C" int16_t BSAChangeToken(BSAHandle handle, const char* oldToken, const char* newToken)
{
    TRACE(TR_API, "Call to BSAChangeToken\n");
    int16_t rc = zqvChangePW(handle, oldToken, newToken);
    if (rc == 0) {
        xopenGbl.flags &= uint16_t(~BSA_FL_EXPIRED);
        // The facts could not be queried at sign-on with an expired password, so they are fetched
        // now. If that fails, its code is returned although the token has already changed.
        rc = fillSessInfo(handle);
    } else {
        TRACE(TR_API, "Call to zqvChangePW error rc = %d\n", int(rc));
    }
    return bsaRC(handle, rc);
}

extern "C" int16_t BSAGetEnvironment(BSAHandle handle, BSAObjectOwner* owner, char** environment)
{
    TRACE(TR_API, "Call to BSAGetEnvironment\n");
    // The version is right only after a successful fillSessInfo, so a session whose password has
    // expired is refused here.
    if (handle != 1 || xopenGbl.sessInfo.version != ZQV_SESSINFO_VERSION) return BSA_RC_BAD_CALL_SEQUENCE;
    if (!owner) return BSA_RC_NULL_ARGUMENT;
    std::snprintf(owner->bsaObjectOwner, sizeof owner->bsaObjectOwner, "%s", xopenGbl.sessInfo.node);
    std::snprintf(owner->appObjectOwner, sizeof owner->appObjectOwner, "%s", xopenGbl.sessInfo.owner);
    if (!environment) return BSA_RC_OK;
    char strings[2][BSA_ENV_STRING_LEN];
    std::snprintf(strings[0], BSA_ENV_STRING_LEN, "ZQVSRVR=%s", xopenGbl.sessInfo.serverHost);
    std::snprintf(strings[1], BSA_ENV_STRING_LEN, "MAXOBJ=%u", unsigned(xopenGbl.sessInfo.maxObjPerTxn));
    // Entries 0 and 1 are the caller's own buffers, filled in place, and a null one is skipped.
    // Each needs room for up to BSA_ENV_STRING_LEN bytes, because its size is not known here.
    for (int i = 0; i < 2; ++i)
        if (environment[i]) std::memcpy(environment[i], strings[i], std::strlen(strings[i]) + 1);
    // The array must have at least three entries, as this one is read and then made the null that
    // ends the list.
    if (environment[2]) environment[2] = nullptr;
    return BSA_RC_OK;
}

extern "C" int16_t BSASetEnvironment(BSAHandle, char**)
{
    TRACE(TR_API, "Call to BSASetEnvironment\n");
    return BSA_RC_BAD_CALL_SEQUENCE;
}

extern "C" void BSAQueryApiVersion(ApiVersionRecord* version)
{
    TRACE(TR_API, "Call to BSAQueryApiVersion\n");
    // There is no return code to report a null argument with, so it is ignored.
    if (!version) return;
    version->version = BSA_API_VERSION;
    version->release = BSA_API_RELEASE;
    version->level = BSA_API_LEVEL;
}
