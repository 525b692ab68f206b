// QUERY MGMTCLASS: the policy set of the node and its management classes,
// with DETAIL their settings and copy groups.
#include "cli/clquery.h"
#include "cli/clerror.h"
#include "cli/zqvccb.h"
#include "runtime/dates.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "session/policy.h"
#include "session/sesscontrol.h"

#include <cstdio>

namespace {

constexpr uint16_t kNoLimit = 10000;   // a count of this value means no limit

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

void serializationAndMode(uint8_t serialization, uint8_t mode)
{
    nlprintf(serialization >= 1 && serialization <= 4 ? 11188u + serialization : 11192u);
    nlprintf(mode == 1 ? 11193u : 11194u);
}

} // namespace

int DisplayMC(const pmMgmtClass* mc)
{
    zqvcCB_t* cb = &zqvcCB;
    if (!mc) {
        nlprintf(1103);
        return -1;
    }
    nlprintf(11175, mc->name ? mc->name : "");
    nlprintf(11176, mc->description ? mc->description : "");
    if (!cb->detail) return 0;
    char text[NL_MSGBUF_LEN], noLimit[NL_MSGBUF_LEN];
    nlsprintf(text, pick(mc->technique, 1, 4, 11211));
    nlprintf(11207, text);
    nlprintf(11208, (int)mc->v3050);
    nlsprintf(text, mc->flag3060 ? 11088 : 11089);
    nlprintf(11209, text);
    nlprintf(11210, mc->text3070 && mc->text3070[0] ? mc->text3070 : "<NULL>");
    nlsprintf(noLimit, 11206);
    nlprintf(11177);
    for (const pmBackCG* g = mc->backCG; g; g = g->next) {
        nlprintf(11178, g->name ? g->name : "");
        nlprintf(11179);
        nlprintf(11180, (int)g->v4030);
        count(g->v4040, 11181, 11182, noLimit);
        count(g->v4050, 11183, 11184, noLimit);
        count(g->v4060, 11185, 11186, noLimit);
        count(g->v4070, 11187, 11188, noLimit);
        serializationAndMode(g->serialization, g->mode);
        nlprintf(11195, g->destination ? g->destination : "");
    }
    for (const pmArchCG* g = mc->archCG; g; g = g->next) {
        nlprintf(11178, g->name ? g->name : "");
        nlprintf(11196);
        nlprintf(11197);
        count(g->v4080, 11198, 11199, noLimit);
        serializationAndMode(g->serialization, g->mode);
        nlprintf(11195, g->destination ? g->destination : "");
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
        nlprintf(1103);
        return -1;
    }
    char date[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "";
    dateFmt(&h->activation, date, time);
    nlprintf(11200, h->domain ? h->domain : "");
    nlprintf(11201, h->policySet ? h->policySet : "");
    nlprintf(11202, date, time);
    nlprintf(11203, h->defaultName ? h->defaultName : "");
    nlprintf(11204, (int)h->v2070);
    nlprintf(11205, (int)h->v2080);
    char** names = policy->psqGetMCList(policy, 1);
    if (!names) return RC_NO_MEMORY;
    int result = 0;
    for (char** n = names; *n && result == 0; n++) result = DisplayMC(policy->psqGetMC(policy, *n, 1));
    zqvFree(names, __FILE__, __LINE__);
    return result;
}
