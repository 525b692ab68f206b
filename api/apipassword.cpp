// zqvChangePW: a new password for the node, also right after zqvInit found
// the old one expired; then what that zqvInit left undone.
#include "api/apiframe.h"
#include "api/apiinit.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "jur/psprivilege.h"
#include "runtime/options/opttypes.h"
#include "runtime/retcodes.h"
#include "session/policy.h"
#include "session/sesscontrol.h"
#include "session/session.h"

#include <cstring>

// Replaces the node's password through NewPassword, then gets the file space table if the session
// has none, asks for the policy, and lets the state machine complete the call. The arguments and
// the right to change the password are checked before anything goes to the server. A failure after
// NewPassword returns its error although the new password has been accepted.
extern "C" int16_t zqvChangePW(zqvHandle handle, const char* oldPassword, const char* newPassword)
{
    int rc = apiTraceEntry("zqvChangePW ENTRY: zqvHandle=%d\n", int(handle));
    if (rc != RC_OK) return apiExit("zqvChangePW", rc);
    ApiAnchor* anchor = nullptr;
    rc = apiEnter(handle, EV_CHANGE_PW, &anchor);
    if (rc != RC_OK) return apiExit("zqvChangePW", rc);
    if (!oldPassword || !oldPassword[0]) return apiExit("zqvChangePW", RC_NO_OLD_PASSWORD);
    if (!newPassword || !newPassword[0]) return apiExit("zqvChangePW", RC_NO_NEW_PASSWORD);
    // strnlen stops one character past the limit, so a password of exactly ZQV_MAX_PASSWORD
    // characters passes and a longer one is not read to its end.
    if (strnlen(oldPassword, ZQV_MAX_PASSWORD + 1) > ZQV_MAX_PASSWORD ||
        strnlen(newPassword, ZQV_MAX_PASSWORD + 1) > ZQV_MAX_PASSWORD)
        return apiExit("zqvChangePW", RC_PASSWORD_TOO_LONG);
    ApiSessionState* state = anchor->state;
    Sess_o* s = state->session;
    if (!s) return apiExit("zqvChangePW", RC_API_NO_SESSION);
    if (!psGetpswdA() && !state->options->priv->nodeNameSet)
        return apiExit("zqvChangePW", RC_NO_PASSWORD_AUTHORITY);
    rc = NewPassword(s, oldPassword, newPassword);
    if (rc != RC_OK) return apiExit("zqvChangePW", rc);
    // A table that is already there is kept, while the policy below is queried on each successful
    // change.
    if (!state->fsTable) {
        rc = GetMyFSTable(state);
        if (rc != RC_OK) return apiExit("zqvChangePW", rc);
    }
    PolicyObject* policy = s->sessGetPolicy(s);
    rc = policy ? policy->psqSendQuery(policy, s, s->sessGetString(s, SI_FROM_NODE)) : RC_NO_MEMORY;
    if (rc != RC_OK) return apiExit("zqvChangePW", rc);
    return apiExit("zqvChangePW", anFinishStateMachine(anchor));
}
