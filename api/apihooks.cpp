// The library's login and yield hooks and its SIGCHLD save and restore.
#include "api/apihooks.h"
#include "api/apianchor.h"
#include "jur/pssigsave.h"
#include "runtime/retcodes.h"
#include "session/loginhook.h"

#include <cstdio>

const zqClientHooks apiClientHooks = {SwitchProcess, gsLoginCallback};

void SwitchProcess(int) {}

namespace {

// The state block behind a client-use pointer, when it is one of ours.
ApiSessionState* stateOf(void* user)
{
    auto* a = static_cast<ApiAnchor*>(user);
    if (!a || a != globalAnchor || a->magic != AN_ANCHOR_MAGIC || !a->state) return nullptr;
    return a->state;
}

// size counts characters; the buffer holds one more for the zero.
void copyPassword(char* out, int size, const char* pw)
{
    if (out && size > 0) std::snprintf(out, size_t(size) + 1, "%.64s", pw);
}

} // namespace

int gsLoginCallback(const loginRequest* request)
{
    if (!request) return RC_OK;
    switch (request->kind) {
    case LoginKind::Login: {
        loginLogin* l = request->login;
        ApiSessionState* s = l ? stateOf(l->user) : nullptr;
        if (s && s->password) copyPassword(l->password, l->passwordSize, s->password);
        return RC_OK;
    }
    case LoginKind::Expired:
        return RC_PASSWORD_EXPIRED;
    case LoginKind::Password: {
        loginPassword* p = request->password;
        ApiSessionState* s = p ? stateOf(p->user) : nullptr;
        if (!s || !s->password) return RC_AUTH_FAILURE;
        copyPassword(p->password, p->size, s->password);
        return RC_OK;
    }
    case LoginKind::Register:
        return RC_NODE_UNKNOWN;   // the library never registers a node
    default:
        return RC_OK;
    }
}

void QivUnblockSigcld(ApiAnchor* anchor)
{
    if (!anchor || !anchor->state) return;
    ApiSessionState* s = anchor->state;
    if (psUnblockChildSignal(&s->savedChild, &s->savedMask) == 0) s->signalsSaved = true;
}

void QivResetSigs(ApiAnchor* anchor)
{
    if (!anchor || !anchor->state || !anchor->state->signalsSaved) return;
    ApiSessionState* s = anchor->state;
    psRestoreChildSignal(&s->savedChild, &s->savedMask);
    s->signalsSaved = false;
}
