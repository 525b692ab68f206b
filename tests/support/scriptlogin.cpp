// The scripted login hook (gsLoginCallback) of the test programs.
#include "tests/support/scriptlogin.h"
#include "session/loginhook.h"
#include "runtime/retcodes.h"
#include "runtime/switchproc.h"

#include <cstring>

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

int ZqtLogin::count(int kind)
{
    int n = 0;
    for (const auto& c : calls) n += c.kind == kind;
    return n;
}

bool ZqtLogin::told(int messageKind)
{
    for (const auto& c : calls)
        if (c.kind == LOGIN_REQ_MESSAGE && c.messageKind == messageKind) return true;
    return false;
}

namespace {

// Copies an answer into a record's buffer of size characters (plus the zero).
void put(char* buffer, intptr_t size, const std::string& text)
{
    if (!buffer || size <= 0) return;
    size_t n = std::min(text.size(), size_t(size));
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

bool take(std::deque<std::string>& q, std::string& out)
{
    if (q.empty()) return false;
    out = q.front();
    q.pop_front();
    return true;
}

int answer(int kind, loginStruct_t* r, ZqtLoginCall& call)
{
    if (gsLoginAnswersAlone(kind, r)) return RC_OK;
    std::string text;
    switch (kind) {
    case LOGIN_REQ_LOGIN:
        call.prompted = true;
        if (!take(ZqtLogin::passwords, text)) return RC_USER_ABORT;
        put(r->w[L1_PASSWORD].text, r->w[L1_PASSWORD_SIZE].num, text);
        return RC_OK;
    case LOGIN_REQ_PASSWORD:
        call.prompted = true;
        if (!take(ZqtLogin::passwords, text)) return RC_USER_ABORT;
        put(r->w[L3_PASSWORD].text, r->w[L3_SIZE].num, text);
        return RC_OK;
    case LOGIN_REQ_EXPIRED:
    case LOGIN_REQ_NEW_PASSWORD:
        call.prompted = true;
        if (!take(ZqtLogin::newPasswords, text)) return RC_USER_ABORT;
        put(r->w[L2_NEW].text, r->w[L2_NEW_SIZE].num, text);
        return RC_OK;
    case LOGIN_REQ_REGISTER: {
        call.prompted = true;
        if (ZqtLogin::registrations.empty()) return RC_USER_ABORT;
        ZqtLogin::Registration g = ZqtLogin::registrations.front();
        ZqtLogin::registrations.pop_front();
        if (!g.node.empty()) put(r->w[L5_NODE].text, LOGIN_NODE_SIZE, g.node);
        put(r->w[L5_PASSWORD].text, r->w[L5_SIZE].num, g.password);
        put(r->w[L5_CONTACT].text, r->w[L5_CONTACT_SIZE].num, g.contact);
        return RC_OK;
    }
    case LOGIN_REQ_MESSAGE:
        if (r->w[L6_FILE].ctext) call.file = r->w[L6_FILE].ctext;
        return RC_OK;
    case LOGIN_REQ_CONN_INFO:
        for (int i = 0; i < 10; ++i) call.texts.push_back(r->w[i].ctext ? r->w[i].ctext : "(null)");
        return RC_OK;
    default:
        return RC_OK;
    }
}

} // namespace

int gsLoginCallback(int kind, loginStruct_t* record)
{
    ZqtLoginCall call;
    call.kind = kind;
    if (kind == LOGIN_REQ_MESSAGE) call.messageKind = int(record->w[L6_KIND].num);
    if (kind >= LOGIN_REQ_LOGIN && kind <= LOGIN_REQ_MESSAGE && record->w[0].ctext) call.node = record->w[0].ctext;
    int rc = answer(kind, record, call);
    ZqtLogin::calls.push_back(call);
    SwitchProcess(0);
    return rc;
}
