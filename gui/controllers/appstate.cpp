// The application state's names and permission questions.
#include "gui/controllers/appstate.h"

#include <cstdio>

// Holds the names being worked on and answers permission questions from a session it only borrows.
// cgGetDeleteState compares these names with the session's own, so choosing another node or owner
// through this call withdraws the delete permission.
void DcgAppState::cgSetFromNodeOwner(const char* n, const char* o)
{
    node = n ? n : "";
    owner = o ? o : "";
}

void DcgAppState::cgGetFromNodeOwner(char* n, char* o) const
{
    if (n) std::snprintf(n, SESS_NAME_LEN, "%s", node.c_str());
    if (o) std::snprintf(o, SESS_NAME_LEN, "%s", owner.c_str());
}

bool DcgAppState::cgGetDeleteState(deleteState_t kind) const
{
    Sess_o* s = session;
    if (!s || !s->sessIsSignedOn(s)) return false;
    if (node != s->sessGetString(s, SI_NODE_NAME) || owner != s->sessGetString(s, SI_OWNER)) return false;
    // Only the value 1 counts as permission; DS_EITHER needs just one of the two.
    bool archive = s->sessGetUint8(s, SI_ARCHIVE_DELETE) == 1;
    bool backup = s->sessGetUint8(s, SI_BACKUP_DELETE) == 1;
    switch (kind) {
    case DS_ARCHIVE: return archive;
    case DS_BACKUP: return backup;
    case DS_EITHER: return archive || backup;
    }
    return false;
}

bool DcgAppState::cgGetRestartableState() const
{
    Sess_o* s = session;
    return s && !s->sessIsUninit(s) && s->sessTestFuncMap(s, SERVER_FUNC_ENHANCED);
}
