// Looking a return code up in a front end's table of messages.
#include "runtime/rcmessage.h"

int rcMessageOf(const rcMsgTable& table, int rc)
{
    for (size_t i = 0; i < table.count; ++i) {
        const rcMsgRange& r = table.ranges[i];
        if (rc >= r.first && rc <= r.last) return r.msg + r.step * (rc - r.first);
    }
    return table.fallback;
}
