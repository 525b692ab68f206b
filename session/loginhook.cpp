// The part of the login hook that does not depend on the program.
#include "session/loginhook.h"

namespace {
bool silentMessage(intptr_t kind)
{
    switch (kind) {
    case 3: case 6: case 7: case 10: case 11: case 12: return true;
    default: return false;
    }
}
} // namespace

int gsLoginAnswersAlone(int kind, const loginStruct_t* r)
{
    switch (kind) {
    case LOGIN_REQ_LOGIN: {
        const char* node = r->w[L1_NODE].ctext;
        const char* pw = r->w[L1_PASSWORD].ctext;
        if (node && *node && r->w[L1_PROMPT].num == 0) return 1;
        return pw && *pw ? 1 : 0;
    }
    case LOGIN_REQ_SUCCESS: return 1;
    case LOGIN_REQ_MESSAGE: return silentMessage(r->w[L6_KIND].num) ? 1 : 0;
    default: return 0;
    }
}
