// The owner, group and date criteria of the filter engine and the
// default owner rule of an ordinary user's backup trees.
#include "gui/controllers/filterengine.h"
#include "gui/controllers/fstree.h"
#include "jur/psids.h"
#include "jur/psprivilege.h"
#include "runtime/dates.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>

// Tests a node against owner, group, modification date and access date, and supplies the default
// owner on backup trees. Names are turned into ids once, when they are set, so testing a node only
// compares numbers. MatchImplicit checks the owner; MatchExtension starts with it and goes on to
// group and dates, reaching the derived class through MatchesDate.
static bool isBackup(cliFuncState_t op) { return op == FUNC_BACKUP || op == FUNC_BACKUP_ALT; }

DFilterExtension::DFilterExtension(DcgBaseTree* tree, cliFuncState_t op)
    : realUid_((uint32_t)psRealUid()), baseTree_(tree), extOp_(op)
{
    // On a backup tree where psGetpswdA answers 0, only files of the real user pass from the
    // start, before any criterion is set.
    owner_ = (psGetpswdA() == 0 && isBackup(op)) ? (int)realUid_ : FLT_ANY_ID;
    dateLocal(&mod_.from);
    mod_.to = acc_.from = acc_.to = mod_.from;
}

int DFilterExtension::MatchesDate(const nfDate*, const nfDate*, const nfDate*, uint8_t)
{
    // With NDEBUG defined the assert vanishes and any date passes.
    assert(!"bFalse");
    return 1;
}

// -1 for an empty text, the id of a known name, the number of a text of
// digits, else -2.
static int idOf(const char* text, int kind)
{
    if (!text || !*text) return FLT_ANY_ID;
    unsigned id;
    // Names are looked up before digits are tried, so a user actually called "100" wins over the
    // id 100.
    if (psIdFromName(text, kind, &id) == 0) return (int)id;
    for (const char* p = text; *p; p++)
        if (!isdigit((unsigned char)*p)) return FLT_NO_ID;
    unsigned long n = strtoul(text, nullptr, 10);
    // The limit keeps the cast from turning negative and being taken for one of the markers:
    // 2147483648 gives FLT_NO_ID. Numbers too long for strtoul come back as its largest value and
    // end here as well.
    return n > 0x7fffffffUL ? FLT_NO_ID : (int)n;
}

void DFilterExtension::cgSetSpecUser(const char* name)
{
    snprintf(ownerText_, sizeof ownerText_, "%s", name ? name : "");
    owner_ = idOf(ownerText_, 0);
}

void DFilterExtension::cgSetSpecGroup(const char* name)
{
    snprintf(groupText_, sizeof groupText_, "%s", name ? name : "");
    group_ = idOf(groupText_, 1);
}

int DFilterExtension::ExtIsFullyWildcarded() const
{
    if (mod_.mode != FLT_DATE_ANY || acc_.mode != FLT_DATE_ANY) return 0;
    // In the remaining cases owner and group are left out of the answer, so the constructor's
    // default owner does not count as a criterion. MatchImplicit still enforces it.
    bool idsCount = extOp_ == FUNC_ARCHIVE || psGetpswdA() != 0;
    if (idsCount && (owner_ != FLT_ANY_ID || group_ != FLT_ANY_ID)) return 0;
    return 1;
}

static const Attrib* attrOf(const DcgBaseNode* n)
{
    // Only file and directory nodes may be cast to DcgFsNode; others yield null, which the callers
    // treat as no attributes.
    return (n->type == NODE_FILE || n->type == NODE_DIRECTORY) ? static_cast<const DcgFsNode*>(n)->attr : nullptr;
}

bool DFilterExtension::MatchImplicit(const DcgBaseNode* n) const
{
    if (owner_ == FLT_ANY_ID) return true;
    const Attrib* a = attrOf(n);
    // Once an owner is set, a node without attributes fails, and FLT_NO_ID matches nobody.
    return owner_ != FLT_NO_ID && a && a->uid == owner_;
}

bool DFilterExtension::MatchExtension(const DcgBaseNode* n)
{
    if (!MatchImplicit(n)) return false;
    const Attrib* a = attrOf(n);
    if (group_ != FLT_ANY_ID && !(group_ != FLT_NO_ID && a && a->gid == group_)) return false;
    // One date criterion is enough to enter, and then both are tested; the unset one passes
    // because its mode is FLT_DATE_ANY.
    if (mod_.mode != FLT_DATE_ANY || acc_.mode != FLT_DATE_ANY) {
        if (!a) return false;
        nfDate d;
        fioAttrToNfdate(a, &d, 1);
        if (!MatchesDate(&d, &mod_.from, &mod_.to, mod_.mode)) return false;
        fioAttrToNfdate(a, &d, 3);
        if (!MatchesDate(&d, &acc_.from, &acc_.to, acc_.mode)) return false;
    }
    return true;
}
