// USERS and GROUPS: building the lists and checking the user against them.
#include "runtime/options/optuser.h"
#include "messages/msgnames.h"
#include "runtime/options/optids.h"
#include "runtime/options/optcallbacks.h"
#include "runtime/options/optobject.h"
#include "runtime/options/opttoken.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "jur/psids.h"

#include <cstring>

// The stored form is " name name " so that a name is found only whole.
OPT_CALLBACK(optUserGroupCallBack)
{
    (void)keyword; (void)lineNumber; (void)source;
    if (!optObjOk(obj) || !row || !value || !*value) return RC_INVALID_KEYWORD;
    // A check-only call accepts any text and leaves the cursor where it was.
    if (kind != OPT_STORE) return RC_OK;
    char* v = optRestOfValue(*value, false);
    *value = v + strlen(v);
    if (!*v) return RC_OK;
    char** field = row->id == OPT_ID_GROUPS ? &obj->options->groups : &obj->options->users;
    size_t old = *field ? strlen(*field) : 0;
    // Two blanks are added around the new text and one byte for the zero. With " ann " stored and
    // "bob" given, old is 5 and add is 5, so 11 bytes hold " ann  bob ". Repeated options
    // therefore extend the list instead of replacing it.
    size_t add = strlen(v) + 2;
    char* s = (char*)ZQ_REALLOC(*field, (long)(old + add + 1));
    if (!s) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_CONFIG, old ? MSG_NO_MEMORY_ADD_USERS : MSG_NO_MEMORY_FIRST_USERS);
        return RC_NO_MEMORY;
    }
    char* p = s + old;
    *p++ = ' ';
    // Tabs become blanks because listed() looks for names between blanks only.
    for (const char* q = v; *q; q++) *p++ = *q == '\t' ? ' ' : *q;
    *p++ = ' ';
    *p = '\0';
    *field = s;
    return RC_OK;
}

// Whether " name " occurs in list.
static bool listed(const char* list, const char* name)
{
    // An empty name must stop here: wrapped, it would be two blanks, which occur wherever two
    // stored values meet.
    if (!list || !*name) return false;
    size_t n = strlen(name);
    char* wrapped = (char*)ZQ_MALLOC((long)n + 3);
    // Without memory the name counts as not listed, so the failure never grants access.
    if (!wrapped) return false;
    wrapped[0] = ' ';
    memcpy(wrapped + 1, name, n);
    wrapped[n + 1] = ' ';
    wrapped[n + 2] = '\0';
    bool found = strstr(list, wrapped) != nullptr;
    ZQ_FREE(wrapped);
    return found;
}

static bool groupListed(const char* list, gid_t gid)
{
    char name[256];
    // A gid whose name cannot be found matches nothing, even if its number stands in the list.
    return psIdName((unsigned)gid, 1, name, sizeof name) == RC_OK && listed(list, name);
}

int optCheckUser(optionObject* obj)
{
    if (!optObjOk(obj)) return RC_INVALID_KEYWORD;
    // The test uses clitype, not the clientType mask, so widening the mask to all clients does not
    // change who is checked.
    if ((optClientBit(obj->priv->clitype) & (CLIENT_BACKUP | CLIENT_GUIBACKUP | CLIENT_DIAGENT)) == 0)
        return RC_OPT_USER_ALLOWED;
    const char* users = obj->options->users;
    const char* groups = obj->options->groups;
    // The real uid decides, not the effective one, so a set-uid program still checks the user who
    // started it.
    if (psRealUid() == 0 || (!users && !groups)) return RC_OPT_USER_ALLOWED;
    if (users) {
        char name[256];
        if (psIdName((unsigned)psRealUid(), 0, name, sizeof name) == RC_OK && listed(users, name))
            return RC_OPT_USER_ALLOWED;
    }
    if (groups) {
        if (groupListed(groups, psRealGid())) return RC_OPT_USER_ALLOWED;
        // Every supplementary group counts, however many the user has.
        gid_t* list;
        int n;
        if (psGetGroups(&list, &n) == RC_OK) {
            bool found = false;
            for (int i = 0; i < n && !found; i++) found = groupListed(groups, list[i]);
            if (list) ZQ_FREE(list);
            if (found) return RC_OPT_USER_ALLOWED;
        }
    }
    // Reached when at least one list exists and nothing matched; failed name or group lookups end
    // here as well.
    return RC_OPT_USER_REFUSED;
}
