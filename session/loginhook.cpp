// The registered login hook, the library's default one, and the part of
// every hook that does not depend on the program.
#include "session/loginhook.h"
#include "runtime/retcodes.h"
#include "runtime/yieldhook.h"

#include <atomic>

namespace {

std::atomic<gsLoginHook_t> gLoginHook{nullptr};

int ask(const loginRequest& r)
{
    gsLoginHook_t hook = gLoginHook.load(std::memory_order_acquire);
    int rc = (hook ? hook : gsLoginDefault)(&r);
    zqYield(0);
    return rc;
}

bool silentMessage(LoginMessageKind kind)
{
    switch (kind) {
    case LMSG_CHANGED_NO_AUTH: case LMSG_SIGNON_BEGINS: case LMSG_REJECTED:
    case LMSG_PSWD_NOT_ALLOWED: case LMSG_PSWD_FILE_MISSING:
        return true;
    default:
        return kind == 3;   // a kind no program shows
    }
}

} // namespace

void gsSetLoginHook(gsLoginHook_t hook) { gLoginHook.store(hook, std::memory_order_release); }

int gsLoginDefault(const loginRequest* r)
{
    switch (r->kind) {
    case LoginKind::Password: return RC_AUTH_FAILURE;
    case LoginKind::Expired: return RC_PASSWORD_EXPIRED;
    case LoginKind::Register: return RC_NODE_UNKNOWN;
    default: return RC_OK;
    }
}

int gsLoginAsk(loginLogin* l)
{
    loginRequest r{};
    r.kind = LoginKind::Login;
    r.login = l;
    return ask(r);
}

int gsLoginAsk(loginPassword* p)
{
    loginRequest r{};
    r.kind = LoginKind::Password;
    r.password = p;
    return ask(r);
}

int gsLoginAsk(LoginKind kind, loginNewPassword* p)
{
    loginRequest r{};
    r.kind = kind;
    r.newPassword = p;
    return ask(r);
}

int gsLoginAsk(loginRegister* g)
{
    loginRequest r{};
    r.kind = LoginKind::Register;
    r.reg = g;
    return ask(r);
}

int gsLoginAsk(const loginMessage* m)
{
    loginRequest r{};
    r.kind = LoginKind::Message;
    r.message = m;
    return ask(r);
}

int gsLoginAsk(const loginSuccess* s)
{
    loginRequest r{};
    r.kind = LoginKind::Success;
    r.success = s;
    return ask(r);
}

int gsLoginAsk(const loginConnInfo* c)
{
    loginRequest r{};
    r.kind = LoginKind::ConnInfo;
    r.connInfo = c;
    return ask(r);
}

bool gsLoginAnswersAlone(const loginRequest* r)
{
    switch (r->kind) {
    case LoginKind::Login: {
        const loginLogin* l = r->login;
        if (l->node && *l->node && !l->prompt) return true;
        return l->password && *l->password;
    }
    case LoginKind::Success: return true;
    case LoginKind::Message: return silentMessage(r->message->kind);
    default: return false;
    }
}
