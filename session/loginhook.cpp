// The registered login hook, the library's default one, and the part of
// every hook that does not depend on the program.
#include "session/loginhook.h"
#include "runtime/retcodes.h"
#include "runtime/yieldhook.h"

#include <atomic>

namespace {

// The release store and acquire load pair up, so a thread that sees a new hook also sees what the
// registering thread wrote before installing it.
std::atomic<gsLoginHook_t> gLoginHook{nullptr};

// The request of kind with its one record in slot.
template <typename Record>
int ask(LoginKind kind, Record* loginRequest::*slot, Record* record)
{
    // The empty initialiser sets every record pointer to null; only the one named by slot is then
    // filled.
    loginRequest r{};
    r.kind = kind;
    r.*slot = record;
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
        // Kind 3 has no enumerator, so it is tested by number. The remaining kinds, such as 1 or
        // 5, give false and are left for the program to show.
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

// Each overload fixes the kind that belongs to its record type, so a caller cannot pair a record
// with the wrong kind.
int gsLoginAsk(loginLogin* l) { return ask(LoginKind::Login, &loginRequest::login, l); }
int gsLoginAsk(loginPassword* p) { return ask(LoginKind::Password, &loginRequest::password, p); }
// Expired and NewPassword share one record type, so here the caller has to name the kind.
int gsLoginAsk(LoginKind kind, loginNewPassword* p) { return ask(kind, &loginRequest::newPassword, p); }
int gsLoginAsk(loginRegister* g) { return ask(LoginKind::Register, &loginRequest::reg, g); }
int gsLoginAsk(const loginMessage* m) { return ask(LoginKind::Message, &loginRequest::message, m); }
int gsLoginAsk(const loginSuccess* s) { return ask(LoginKind::Success, &loginRequest::success, s); }
int gsLoginAsk(const loginConnInfo* c) { return ask(LoginKind::ConnInfo, &loginRequest::connInfo, c); }

bool gsLoginAnswersAlone(const loginRequest* r)
{
    switch (r->kind) {
    case LoginKind::Login: {
        const loginLogin* l = r->login;
        // A node name without prompting is enough even when the password is empty.
        if (l->node && *l->node && !l->prompt) return true;
        // Otherwise the password alone decides: a filled one gives true even with an empty node
        // name, while a set node with prompting allowed and an empty password gives false.
        return l->password && *l->password;
    }
    case LoginKind::Success: return true;
    case LoginKind::Message: return silentMessage(r->message->kind);
    // Password, Expired, NewPassword, Register and ConnInfo requests are left to the program's
    // hook.
    default: return false;
    }
}
