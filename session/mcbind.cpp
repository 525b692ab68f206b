// IncludeObj and the binding of files and directories to their classes.
#include "session/mcbind.h"
#include "runtime/wildpat.h"

namespace {

bool isArchive(int op) { return op == BIND_OP_ARCHIVE || op == BIND_OP_ARCHIVE2; }
bool isBackup(int op) { return op >= 0 && op <= BIND_OP_BACKUP_LAST; }

// The character set is filled on the first call and the same one is handed out afterwards.
const mxCharSet* patternChars()
{
    static mxCharSet set;
    static bool ready = false;
    if (!ready) {
        mxSetSpecialChars(MX_PLATFORM_LOCAL, &set);
        ready = true;
    }
    return &set;
}

// Replaces only bits 0 to 2 and keeps the rest: flags 0xA9 with state 2 become 0xAA.
void setState(Attrib* a, int state) { a->flags = uint8_t((a->flags & ~BIND_STATE_MASK) | (state & BIND_STATE_MASK)); }

// The number of the class's copy group for the operation; 0 without one.
uint32_t groupNumber(const pmMgmtClass* c, int op)
{
    if (!c) return 0;
    if (isArchive(op)) return c->archCG ? c->archCG->number : 0;
    return c->backCG ? c->backCG->number : 0;
}

} // namespace

// Walks the list in order and stops at the first statement that matches the name and applies to
// the operation, so the order of the statements decides. Excludes meant for other operations are
// passed over.
int IncludeObj(PolicyObject* policy, const char* name, pmMgmtClass** classOut, int op, uint8_t fsType)
{
    const mxCharSet* chars = patternChars();
    OptInclExcl* list = psqGetOptInclExcl(policy, fsType == FSTYPE_DFS ? PSQ_DFSINCLEXCL : PSQ_INCLEXCL);
    for (OptInclExcl* e = list; e; e = e->next) {
        if (!e->pattern || !mxMatch(e->pattern, name, chars)) continue;
        if (e->mode != IE_EXCLUDE) {
            *classOut = e->mcP;
            return BIND_INCLUDED;
        }
        // For operation 3 an exclude is ignored and a later include may still choose the class.
        // Operation 4 is not skipped here, so IE_FUNC_ALL excludes it.
        if (op == BIND_OP_ARCHIVE) continue;
        switch (e->func) {
        case IE_FUNC_ALL: *classOut = nullptr; return BIND_EXCLUDED;
        case IE_FUNC_BACKUP:
            // Covers operations 0 and 1; operation 2 goes on to the next statement.
            if (op == 0 || op == 1) { *classOut = nullptr; return BIND_EXCLUDED; }
            break;
        case IE_FUNC_SPACEMGMT:
            if (op == BIND_OP_SPACEMGMT) { *classOut = nullptr; return BIND_EXCLUDED; }
            break;
        case IE_FUNC_SPACEMGMT_IMPL:
            if (op == BIND_OP_SPACEMGMT) { *classOut = nullptr; return BIND_SPACEMGMT_EXCLUDED; }
            break;
        default: break;
        }
    }
    *classOut = psqGetMC(policy, nullptr, 0);
    // No statement applied, so the class is the one psqGetMC gives without a name.
    return BIND_DEFAULT;
}

int pbFileBind(PolicyObject* policy, const char* name, Attrib* a, int op)
{
    pmMgmtClass* c = nullptr;
    int state = IncludeObj(policy, name, &c, op, a->fsType);
    setState(a, state);
    bool excluded = state == BIND_EXCLUDED || state == BIND_SPACEMGMT_EXCLUDED;
    // IncludeObj hands back null for an excluded file; the entry still gets a class here, though
    // outside archive its numbers stay 0.
    if (excluded) c = psqGetMC(policy, nullptr, 0);
    a->mcNum = 0;
    a->cgNum = 0;
    if (isArchive(op)) {
        // An archive override takes precedence over the class found by the statements, but the
        // state returned is still theirs. The numbers are set even for an excluded file.
        optMgmtClassPair* over = psqGetOverRideMC(policy, PSQ_ARCHMC);
        if (over && over->mcP) c = over->mcP;
        a->mcP = c;
        a->mcNum = c ? c->number : 0;
        a->cgNum = groupNumber(c, op);
        return state;
    }
    a->mcP = c;
    // Leaves both numbers at the 0 set above.
    if (excluded || !c) return state;
    a->mcNum = c->number;
    // Space management gets the class number but keeps copy group 0.
    if (isBackup(op)) a->cgNum = groupNumber(c, op);
    return state;
}

// Directories are not matched against the include-exclude statements: the class comes solely from
// the directory override for archive or for the other operations. Without one the entry is marked
// excluded and its numbers cleared.
int pbDirBind(PolicyObject* policy, Attrib* a, int op)
{
    optMgmtClassPair* pair = psqGetOverRideMC(policy, isArchive(op) ? PSQ_DIRARCHMC : PSQ_DIRMC);
    pmMgmtClass* c = pair ? pair->mcP : nullptr;
    a->mcP = c;
    if (!c) {
        a->mcNum = 0;
        a->cgNum = 0;
        setState(a, BIND_EXCLUDED);
        return BIND_EXCLUDED;
    }
    a->mcNum = c->number;
    a->cgNum = groupNumber(c, op);
    setState(a, BIND_DEFAULT);
    return BIND_DEFAULT;
}

int pbDirBindWithName(PolicyObject* policy, const char*, Attrib* a, int op) { return pbDirBind(policy, a, op); }

// Reads what an earlier bind left in the entry, so bind first. A null entry counts as not
// excluded.
int pbIsConsideredExcluded(const Attrib* a, int op)
{
    if (!a) return 0;
    int state = a->flags & BIND_STATE_MASK;
    // For backup a class without a backup copy group counts as excluded too, even when the state
    // says included.
    if (isBackup(op))
        return state == BIND_EXCLUDED || state == BIND_SPACEMGMT_EXCLUDED || !a->mcP || !a->mcP->backCG;
    // Operation 3 looks only at the archive copy group and not at the state; operations 4 and 7
    // give 0.
    if (op == BIND_OP_ARCHIVE) return !a->mcP || !a->mcP->archCG;
    return 0;
}
