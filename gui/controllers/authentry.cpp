// An access rule's texts and the list's editing: adding with the duplicate
// test, changing, deleting, and the file operand of a rule.
#include "gui/controllers/authentry.h"
#include "gui/controllers/appstate.h"
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"

#include <cstdlib>
#include <cstring>

// Holds the texts of access rules and edits the list of them in memory, without sending anything
// to the server. The list owns its entries: one that is added or put in another's place belongs to
// it, and a refused one is deleted. Rules the server already holds move to a second list when
// removed, so that a later write can withdraw them.
DcgAuthorisationAccessEntry::~DcgAuthorisationAccessEntry()
{
    for (char* p : {node, user, path, fileName, drive, label}) std::free(p);
}

void DcgAuthorisationAccessEntry::set(char** field, const char* text, bool emptyIsAny)
{
    // The old text goes before the new one is copied, so text must not point into the same field.
    std::free(*field);
    *field = nullptr;
    if (!text) return;
    *field = strdup(emptyIsAny && !*text ? "*" : text);
}

bool stringEqual(const char* a, const char* b)
{
    if (!a || !b) return !a && !b;
    return std::strcmp(a, b) == 0;
}

const char* cgAnyUserText()
{
    static char text[NL_MSGBUF_LEN];
    // Filled on the first call and kept; callers share this buffer and must not free it.
    if (!text[0]) nlsprintf(text, MSG_GUI_ACCESS_ANY_USER);
    return text;
}

DcgAuthorisationAccess::DcgAuthorisationAccess(Sess_o* s) : session(s)
{
    if (session) table = new_CorrSTable(session, session->sessGetString(session, SI_FROM_NODE));
}

DcgAuthorisationAccess::~DcgAuthorisationAccess()
{
    // Both lists own their entries, so an entry may stand in only one of them.
    for (auto* e : rules) delete e;
    for (auto* e : deleted) delete e;
    if (table) delete_CorrSTable(table);
}

DcgAuthorisationAccessEntry* DcgAuthorisationAccess::cgGetEntry(int index) const
{
    return index < 0 || index >= int(rules.size()) ? nullptr : rules[size_t(index)];
}

int DcgAuthorisationAccess::cgAddToDeleted(DcgAuthorisationAccessEntry* entry)
{
    deleted.push_back(entry);
    return 1;
}

void DcgAuthorisationAccess::retire(DcgAuthorisationAccessEntry* entry)
{
    // A rule the server never had needs no withdrawal and is freed at once; after this call the
    // caller must not use the entry.
    if (entry->onServer) cgAddToDeleted(entry);
    else delete entry;
}

int DcgAuthorisationAccess::cgAddEntry(DcgAuthorisationAccessEntry* entry, zqBool_t check)
{
    if (!entry) return 0;
    // Compares what the rule says, not its ruleId or onServer, so a new rule that repeats one read
    // from the server is refused too.
    for (auto* r : rules) {
        if (stringEqual(r->node, entry->node) && stringEqual(r->user, entry->user) &&
            stringEqual(r->path, entry->path) && stringEqual(r->fileName, entry->fileName) &&
            stringEqual(r->drive, entry->drive) && stringEqual(r->label, entry->label) && r->type == entry->type) {
            msgAlertBoxNLS(MB_WARNING, MSG_GUI_ACCESS_DUPLICATE);
            delete entry;
            return 0;
        }
    }
    // cgReadEntries passes 0 here, so rules that come from the server are not checked against its
    // objects.
    if (check && CheckEntry(entry) != 0) {
        delete entry;
        return 0;
    }
    rules.push_back(entry);
    return 1;
}

int DcgAuthorisationAccess::cgChangeEntry(int index, DcgAuthorisationAccessEntry* entry)
{
    if (!entry || index < 0 || index >= int(rules.size())) return 0;
    if (CheckEntry(entry) != 0) {
        delete entry;
        return 0;
    }
    // The old rule leaves before its slot is overwritten. A replacement with onServer 0 is then
    // defined by the next write, which withdraws the old one afterwards.
    retire(rules[size_t(index)]);
    rules[size_t(index)] = entry;
    return 1;
}

int DcgAuthorisationAccess::cgDeleteEntry(int index)
{
    if (index < 0 || index >= int(rules.size())) return 0;
    retire(rules[size_t(index)]);
    // Later rules move down by one, so indexes held from before are stale.
    rules.erase(rules.begin() + index);
    return 0;
}

std::string DcgAuthorisationAccess::MakeFileString(const DcgAuthorisationAccessEntry* e)
{
    std::string s = e->path && *e->path ? e->path : "*";
    const char* name = e->fileName ? e->fileName : "";
    if (!*name) {
        if (s != "*") s += "/*";
    } else if (!(std::strcmp(name, "*") == 0 && s == "*")) {
        if (name[0] != '/') s += "/";
        s += name;
    }
    return s;
}
