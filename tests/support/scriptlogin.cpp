// The scripted login hook of the test programs.
#include "tests/support/scriptlogin.h"
#include "runtime/retcodes.h"

#include <cstring>

// Plays the user at the login prompts of a test program. zqtScriptedLogin notes the request in a
// record, lets answer() fill the request's own buffers from the front of the scripted queues, and
// appends the record to calls whatever the return code is. A test fills the queues before the
// library asks and looks at calls afterwards through prompts, count and told. All of this state is
// static and lasts until reset(), so answers left unused would reach the next test.
std::deque<std::string> ZqtLogin::passwords;
std::deque<std::string> ZqtLogin::newPasswords;
std::deque<ZqtLogin::Registration> ZqtLogin::registrations;
std::vector<ZqtLoginCall> ZqtLogin::calls;

void ZqtLogin::reset()
{
    passwords.clear();
    newPasswords.clear();
    registrations.clear();
    calls.clear();
}

int ZqtLogin::prompts()
{
    int n = 0;
    for (const auto& c : calls) n += c.prompted;
    return n;
}

int ZqtLogin::count(LoginKind kind)
{
    int n = 0;
    for (const auto& c : calls) n += c.kind == kind;
    return n;
}

bool ZqtLogin::told(int messageKind)
{
    for (const auto& c : calls)
        if (c.kind == LoginKind::Message && c.messageKind == messageKind) return true;
    return false;
}

namespace {

// Copies an answer into a record's buffer of size characters (plus the zero).
void put(char* buffer, int size, const std::string& text)
{
    if (!buffer || size <= 0) return;
    // A longer answer is cut, not refused: with size 8 and 10 characters, 8 are copied and the
    // zero lands in buffer[8], so the buffer must hold size + 1 bytes.
    size_t n = std::min(text.size(), size_t(size));
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Takes the oldest entry. On an empty queue out stays as it was, and answer() turns the false into
// RC_USER_ABORT.
bool take(std::deque<std::string>& q, std::string& out)
{
    if (q.empty()) return false;
    out = q.front();
    q.pop_front();
    return true;
}

const char* text(const char* t) { return t ? t : "(null)"; }

int answer(const loginRequest* r, ZqtLoginCall& call)
{
    // Such a request uses up no scripted answer and leaves prompted false, but it is still
    // recorded.
    if (gsLoginAnswersAlone(r)) return RC_OK;
    std::string got;
    switch (r->kind) {
    case LoginKind::Login:
        // Set before the queue is tried, so a prompt that ends in a cancel counts in prompts()
        // too.
        call.prompted = true;
        if (!take(ZqtLogin::passwords, got)) return RC_USER_ABORT;
        put(r->login->password, r->login->passwordSize, got);
        return RC_OK;
    case LoginKind::Password:
        call.prompted = true;
        if (!take(ZqtLogin::passwords, got)) return RC_USER_ABORT;
        put(r->password->password, r->password->size, got);
        return RC_OK;
    case LoginKind::Expired:
    case LoginKind::NewPassword:
        call.prompted = true;
        if (!take(ZqtLogin::newPasswords, got)) return RC_USER_ABORT;
        put(r->newPassword->fresh, r->newPassword->size, got);
        return RC_OK;
    case LoginKind::Register: {
        call.prompted = true;
        if (ZqtLogin::registrations.empty()) return RC_USER_ABORT;
        ZqtLogin::Registration g = ZqtLogin::registrations.front();
        ZqtLogin::registrations.pop_front();
        // An empty scripted node keeps the name the request came with.
        if (!g.node.empty()) put(r->reg->node, LOGIN_NODE_SIZE, g.node);
        put(r->reg->password, r->reg->size, g.password);
        put(r->reg->contact, r->reg->contactSize, g.contact);
        return RC_OK;
    }
    case LoginKind::Message:
        if (r->message->file) call.file = r->message->file;
        return RC_OK;
    case LoginKind::ConnInfo: {
        const loginConnInfo* c = r->connInfo;
        // The order is fixed and a null becomes "(null)", so positions never shift: texts[0] is
        // the server and texts[9] fromOwner.
        for (const char* t : {c->server, c->type, c->level, c->authDate, c->backupDelete, c->archiveDelete,
                              c->node, c->owner, c->fromNode, c->fromOwner})
            call.texts.push_back(text(t));
        return RC_OK;
    }
    default:
        return RC_OK;
    }
}

// The node name of the request, where the request carries one.
const char* nodeOf(const loginRequest* r)
{
    switch (r->kind) {
    case LoginKind::Login: return r->login->node;
    case LoginKind::Password: return r->password->node;
    case LoginKind::Expired:
    case LoginKind::NewPassword: return r->newPassword->node;
    case LoginKind::Register: return r->reg->node;
    case LoginKind::Message: return r->message->node;
    default: return nullptr;
    }
}

} // namespace

int zqtScriptedLogin(const loginRequest* r)
{
    ZqtLoginCall call;
    call.kind = r->kind;
    if (r->kind == LoginKind::Message) call.messageKind = r->message->kind;
    // Read before answer() runs, because a registration may overwrite the node in the request.
    if (const char* node = nodeOf(r)) call.node = node;
    int rc = answer(r, call);
    ZqtLogin::calls.push_back(call);
    return rc;
}
