// The policy information controller: the window's informs and the texts
// of the policy set and its management classes.
#include "gui/controllers/policyctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/policyseam.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/numformat.h"
#include "runtime/retcodes.h"
#include "session/policy.h"
#include "session/sesscontrol.h"

#include <cstring>

namespace {

// Turns informs into the life of one policy window and turns the session's policy objects into
// plain strings for it. The window pointer is the state: an open inform shows an existing window
// or, after a session check, creates one, and a close inform destroys it. The header call must run
// before the class call, because it fills the class names through which an index is resolved. The
// texts are copies held by the controller, and the detail lines are rebuilt for each class asked
// for.
constexpr unsigned NO_LIMIT = 10000;   // a copy-group number that means "no limit"

std::string text(unsigned msg)
{
    char buffer[NL_MSGBUF_LEN] = "";
    nlsprintf(buffer, msg);
    return buffer;
}

// Values other than 1, 2 and 3, 0 included, give the dynamic text, so an unknown value still
// yields a line.
unsigned serializationText(uint8_t value)
{
    switch (value) {
    case 1:  return MSG_GUI_POLICY_STATIC;
    case 2:  return MSG_GUI_POLICY_SHARED_STATIC;
    case 3:  return MSG_GUI_POLICY_SHARED_DYNAMIC;
    default: return MSG_GUI_POLICY_DYNAMIC;
    }
}

unsigned modeText(uint8_t value)
{
    return value == 1 ? MSG_GUI_POLICY_MODIFIED : MSG_GUI_POLICY_ABSOLUTE;
}

}   // namespace

// A window still open goes with its controller; a close inform has already nulled the pointer, so
// it is not destroyed twice.
DcgMgmtClassController::~DcgMgmtClassController()
{
    if (window) DPolicyInfo::ciDestroyPolicyInfo(window);
}

int DcgMgmtClassController::cgListenToInforms(cgInformCode_t code, void*)
{
    if (code == INF_FUNCTION_OPEN) {
        // An existing window is shown without a session check, so reopening works even when the
        // session would now fail it.
        if (window) {
            window->ciShowWindow();
            return 0;
        }
        DCursor::ciSpinCursor(1);
        // A null session is never dereferenced: it becomes an invalid-handle code and takes the
        // same warning path as a failed check.
        int rc = session ? CheckSession(session, session->sessIsUninit(session) ? 1 : 0) : RC_INVALID_HANDLE;
        DCursor::ciSpinCursor(0);
        if (rc != 0) {
            cgAlertRC(MB_WARNING, rc);
            return rc;
        }
        window = DPolicyInfo::ciCreatePolicyInfo(owner, parent);
        if (window) {
            // The controller must be set before the items are initialized, since the window fills
            // itself from it.
            window->ciSetController(this);
            window->ciInitializeWindowItems();
        }
        return 0;
    }
    if (code == INF_POLICY_CLOSE) {
        if (window) DPolicyInfo::ciDestroyPolicyInfo(window);
        // Clearing the pointer lets a later open create a new window. The supervisor is told last,
        // and also when no window was open.
        window = nullptr;
        if (supervisor) supervisor->cgListenToInforms(INF_CLOSE_POLICY, nullptr);
    }
    return 0;
}

int DcgMgmtClassController::cgGetPolicyInfo()
{
    PolicyObject* policy = session ? session->sessGetPolicy(session) : nullptr;
    pmPolicyHdr* hdr = policy ? policy->psqGetPolHdr(policy, 0) : nullptr;
    char** names = policy ? policy->psqGetMCList(policy, 0) : nullptr;
    // Either part may be missing alone, so a list that did arrive is freed here. The texts of an
    // earlier call stay unchanged on this path.
    if (!hdr || !names) {
        if (names) ZQ_FREE(names);
        cgAlertRC(MB_WARNING, RC_NO_MEMORY);
        return -1;
    }
    char date[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "", buffer[NL_MSGBUF_LEN];
    dateFmt(&hdr->activation, date, time);
    nlsprintf(buffer, MSG_GUI_POLICY_ACTIVATED, date, time);
    activationText = buffer;
    const char* server = session->sessGetString(session, SI_SERVER_NAME);
    nlsprintf(buffer, MSG_GUI_POLICY_SERVER, server ? server : "");
    serverText = buffer;
    defaultClass = hdr->defaultName ? hdr->defaultName : "";
    domain = hdr->domain ? hdr->domain : "";
    policySet = hdr->policySet ? hdr->policySet : "";
    classNames.clear();
    defaultIndex = 0;
    for (char** n = names; *n; n++) {
        // The size before the push is the index of this name: a default in third place gives 2.
        // Without a match the index stays 0.
        if (defaultClass == *n) defaultIndex = (unsigned short)classNames.size();
        classNames.push_back(*n);
    }
    // The list is released only now, after its names were copied into strings.
    ZQ_FREE(names);
    return 0;
}

void DcgMgmtClassController::AddStringLine(unsigned label, const char* value)
{
    // A null or empty value becomes one blank, which is also how the copy-group heading lines are
    // made.
    lines.emplace_back(text(label), value && *value ? value : " ");
}

void DcgMgmtClassController::AddNumLine(unsigned label, unsigned value, bool check, unsigned special, unsigned unit)
{
    // With check set, 10000 gives the no-limit text; with it clear, as for the frequency, 10000 is
    // formatted as an ordinary number.
    if (check && value == special) {
        lines.emplace_back(text(label), text(MSG_GUI_POLICY_NO_LIMIT));
        return;
    }
    char number[100];
    const char* digits = numFormatUint32ToString(value, number, sizeof number, 0);
    // If the formatter returns null, plain ungrouped digits are used instead.
    if (!digits) {
        std::snprintf(number, sizeof number, "%u", value);
        digits = number;
    }
    while (*digits == ' ') digits++;
    char buffer[NL_MSGBUF_LEN];
    // The unit is itself a message that takes the digits as its insert.
    nlsprintf(buffer, unit, digits);
    lines.emplace_back(text(label), buffer);
}

int DcgMgmtClassController::cgGetMgmtClassInfo(unsigned short index)
{
    // Clearing first means that a bad index, a missing policy or an unknown class leaves no lines
    // of the previous class behind.
    lines.clear();
    if (index >= classNames.size()) return 0;
    PolicyObject* policy = session ? session->sessGetPolicy(session) : nullptr;
    pmMgmtClass* mc = policy ? policy->psqGetMC(policy, classNames[index].c_str(), 0) : nullptr;
    if (!mc) return 0;
    AddStringLine(MSG_GUI_POLICY_CLASS_NAME, mc->name);
    AddStringLine(MSG_GUI_POLICY_DESCRIPTION, mc->description);
    if (const pmBackCG* b = mc->backCG) {
        AddStringLine(MSG_GUI_POLICY_COPY_GROUP, nullptr);
        AddStringLine(MSG_GUI_POLICY_GROUP_NAME, b->name);
        // The temporary string lives until the call ends, and the line keeps its own copy.
        AddStringLine(MSG_GUI_POLICY_GROUP_TYPE, text(MSG_GUI_POLICY_BACKUP_TYPE).c_str());
        AddNumLine(MSG_GUI_POLICY_FREQUENCY, b->v4030, false, NO_LIMIT, MSG_GUI_POLICY_DAYS);
        AddNumLine(MSG_GUI_POLICY_VERSIONS_EXIST, b->v4040, true, NO_LIMIT, MSG_GUI_POLICY_VERSIONS);
        AddNumLine(MSG_GUI_POLICY_VERSIONS_DELETED, b->v4050, true, NO_LIMIT, MSG_GUI_POLICY_VERSIONS);
        AddNumLine(MSG_GUI_POLICY_RETAIN_EXTRA, b->v4060, true, NO_LIMIT, MSG_GUI_POLICY_DAYS);
        AddNumLine(MSG_GUI_POLICY_RETAIN_ONLY, b->v4070, true, NO_LIMIT, MSG_GUI_POLICY_DAYS);
        AddStringLine(MSG_GUI_POLICY_SERIALIZATION, text(serializationText(b->serialization)).c_str());
        AddStringLine(MSG_GUI_POLICY_MODE, text(modeText(b->mode)).c_str());
        AddStringLine(MSG_GUI_POLICY_DESTINATION, b->destination);
    }
    // Each copy group is optional; a class with neither shows just its name and description.
    if (const pmArchCG* a = mc->archCG) {
        AddStringLine(MSG_GUI_POLICY_COPY_GROUP, nullptr);
        AddStringLine(MSG_GUI_POLICY_GROUP_NAME, a->name);
        AddStringLine(MSG_GUI_POLICY_GROUP_TYPE, text(MSG_GUI_POLICY_ARCHIVE_TYPE).c_str());
        AddStringLine(MSG_GUI_POLICY_RETAIN_FROM, text(MSG_GUI_POLICY_CREATION).c_str());
        AddNumLine(MSG_GUI_POLICY_RETAIN_VERSION, a->v4080, true, NO_LIMIT, MSG_GUI_POLICY_DAYS);
        AddStringLine(MSG_GUI_POLICY_SERIALIZATION, text(serializationText(a->serialization)).c_str());
        AddStringLine(MSG_GUI_POLICY_MODE, text(modeText(a->mode)).c_str());
        AddStringLine(MSG_GUI_POLICY_DESTINATION, a->destination);
    }
    return 0;
}
