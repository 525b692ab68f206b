// QUERY MGMTCLASS: the policy set of the node and its management classes,
// with DETAIL their settings and copy groups.
#include "cli/clquery.h"
#include "cli/clerror.h"
#include "cli/zqvccb.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "session/policy.h"
#include "session/sesscontrol.h"

#include <cstdio>

namespace {

// Prints the header of the node's policy set, then one block of messages for each management
// class. QueryMC checks the session, fetches the header and a null-terminated array of class
// names, and looks each name up to pass the result to DisplayMC. DisplayMC prints a class and, if
// the control block's detail flag is set, follows its two linked lists of copy groups. The small
// helpers turn numeric fields into message numbers. A nonzero result from DisplayMC ends the
// listing and becomes the result of the query.
constexpr uint16_t kNoLimit = 10000;   // a count of this value means no limit

// Relies on the messages for low to high being numbered in one run from base. With low 1 and high
// 4, value 3 gives base + 2, while 0 or 9 falls outside and gives the last one, base + 3.
unsigned pick(unsigned value, unsigned low, unsigned high, unsigned base)
{
    return value >= low && value <= high ? base + (value - low) : base + (high - low);
}

// A count, or the no-limit text when it is 10000.
void count(uint16_t value, unsigned msg, unsigned noLimitMsg, const char* noLimit)
{
    if (value == kNoLimit) nlprintf(noLimitMsg, noLimit);
    else nlprintf(msg, (int)value);
}

// Serialization 2 prints message 11190. A value outside 1 to 4 prints 11192, the same as 4, and a
// mode other than 1 prints 11194.
void serializationAndMode(uint8_t serialization, uint8_t mode)
{
    nlprintf(serialization >= 1 && serialization <= 4 ? 11188u + serialization : 11192u);
    nlprintf(mode == 1 ? 11193u : 11194u);
}

} // namespace

int DisplayMC(const pmMgmtClass* mc)
{
    zqvcCB_t* cb = &zqvcCB;
    // A name whose class cannot be looked up arrives here as null, and the -1 stops the caller's
    // loop.
    if (!mc) {
        nlprintf(MSG_ARCHIVE_MANAGEMENT_CLASS_NOT_FOUND);
        return -1;
    }
    nlprintf(MSG_MGMT_CLASS_NAME, mc->name ? mc->name : "");
    nlprintf(MSG_DESCRIPTION_11176, mc->description ? mc->description : "");
    if (!cb->detail) return 0;
    char text[NL_MSGBUF_LEN], noLimit[NL_MSGBUF_LEN];
    nlsprintf(text, pick(mc->technique, 1, 4, MSG_AUTO));
    nlprintf(MSG_SPACE_MANAGEMENT_TECHNIQUE, text);
    nlprintf(MSG_SPACE_MANAGEMENT_DAYS, (int)mc->v3050);
    nlsprintf(text, mc->flag3060 ? MSG_YES_11088 : MSG_NO_11089);
    nlprintf(MSG_BACKUP_REQUIRED_BEFORE_MIGRATION, text);
    nlprintf(MSG_MIGRATION_DESTINATION, mc->text3070 && mc->text3070[0] ? mc->text3070 : "<NULL>");
    // Fetched once, before both loops, because count() inserts this text for backup and archive
    // groups alike.
    nlsprintf(noLimit, MSG_NO_LIMIT);
    nlprintf(MSG_COPY_GROUPS_BACKUP);
    for (const pmBackCG* g = mc->backCG; g; g = g->next) {
        nlprintf(MSG_COPY_GROUP_NAME, g->name ? g->name : "");
        nlprintf(MSG_COPY_TYPE_BACKUP);
        nlprintf(MSG_COPY_FREQUENCY_DAY_S, (int)g->v4030);
        count(g->v4040, MSG_VERSIONS_DATA_EXISTS_11181, MSG_VERSIONS_DATA_EXISTS_11182, noLimit);
        count(g->v4050, MSG_VERSIONS_DATA_DELETED_11183, MSG_VERSIONS_DATA_DELETED_11184, noLimit);
        count(g->v4060, MSG_RETAIN_EXTRA_VERSIONS_DAY, MSG_RETAIN_EXTRA_VERSIONS, noLimit);
        count(g->v4070, MSG_RETAIN_ONLY_VERSION_DAY, MSG_RETAIN_ONLY_VERSION, noLimit);
        serializationAndMode(g->serialization, g->mode);
        nlprintf(MSG_COPY_DESTINATION, g->destination ? g->destination : "");
    }
    for (const pmArchCG* g = mc->archCG; g; g = g->next) {
        nlprintf(MSG_COPY_GROUP_NAME, g->name ? g->name : "");
        nlprintf(MSG_COPY_TYPE_ARCHIVE);
        nlprintf(MSG_COPY_FREQUENCY_COMMAND);
        count(g->v4080, MSG_RETAIN_VERSION_DAY_S, MSG_RETAIN_VERSION, noLimit);
        serializationAndMode(g->serialization, g->mode);
        nlprintf(MSG_COPY_DESTINATION, g->destination ? g->destination : "");
    }
    return 0;
}

int QueryMC()
{
    zqvcCB_t* cb = &zqvcCB;
    Sess_o* s = cb->session;
    PolicyObject* policy = s->sessGetPolicy(s);
    int rc = CheckSession(s, 1);
    if (rc != 0) {
        ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return rc;
    }
    pmPolicyHdr* h = policy ? policy->psqGetPolHdr(policy, 1) : nullptr;
    if (!h) {
        // No policy set came from the server: nothing to list.
        nlprintf(MSG_ARCHIVE_MANAGEMENT_CLASS_NOT_FOUND);
        return -1;
    }
    // Both start as empty strings, so the message below has valid inserts even if dateFmt writes
    // nothing.
    char date[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "";
    dateFmt(&h->activation, date, time);
    nlprintf(MSG_POLICY_DOMAIN_NAME, h->domain ? h->domain : "");
    nlprintf(MSG_POLICY_SET_NAME, h->policySet ? h->policySet : "");
    nlprintf(MSG_ACTIVATION_DATE_TIME, date, time);
    nlprintf(MSG_DEFAULT_MGMT_CLASS_NAME, h->defaultName ? h->defaultName : "");
    nlprintf(MSG_GRACE_PERIOD_BACKUP_RETENTION, (int)h->v2070);
    nlprintf(MSG_GRACE_PERIOD_ARCHIVE_RETENTION, (int)h->v2080);
    char** names = policy->psqGetMCList(policy, 1);
    if (!names) return RC_NO_MEMORY;
    int result = 0;
    // The loop ends through its condition and not by a return, so the name array is freed after a
    // failed class too.
    for (char** n = names; *n && result == 0; n++) result = DisplayMC(policy->psqGetMC(policy, *n, 1));
    zqvFree(names, __FILE__, __LINE__);
    return result;
}
