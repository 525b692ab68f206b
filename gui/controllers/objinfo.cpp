// Filling the object information record from a tree node. Every text is
// bounded by its field: a long path or message is cut, never overrun.
#include "gui/controllers/objinfo.h"
#include "gui/controllers/appstate.h"
#include "gui/controllers/fstree.h"
#include "gui/controllers/soup.h"
#include "fileaccess/corrtab.h"
#include "filespace/corrstab.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/msgout.h"
#include "runtime/numformat.h"
#include "session/policy.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const NONE = "-";

// The array reference lets the compiler supply the field size, so a caller cannot pass a wrong
// one. A null text becomes the dash.
template <size_t N> void put(char (&field)[N], const char* text)
{
    std::snprintf(field, N, "%s", text ? text : NONE);
}

template <size_t N> void putMessage(char (&field)[N], unsigned msg, const char* insert1 = "", const char* insert2 = "")
{
    // nlsprintf is given no size, so the message is built in a full-size message buffer and only
    // then cut to the field.
    char buffer[NL_MSGBUF_LEN] = "";
    nlsprintf(buffer, msg, insert1, insert2);
    put(field, buffer);
}

template <size_t N> void putDate(char (&field)[N], const nfDate& date)
{
    char text[DATE_STRING_LEN] = "";
    dateNfDateToString(&date, text);
    put(field, text);
}

bool serverFunction(int f)
{
    return f == FUNC_RESTORE || f == FUNC_RETRIEVE || f == FUNC_ARCHIVE_DELETE;
}

bool localFunction(int f)
{
    return f == FUNC_BACKUP || f == FUNC_BACKUP_ALT || f == FUNC_ARCHIVE;
}

// Null without an application state or a current session; the management class then stays a dash.
PolicyObject* currentPolicy()
{
    Sess_o* s = gSoup.appState ? gSoup.appState->cgGetCurrentSession() : nullptr;
    return s ? s->sessGetPolicy(s) : nullptr;
}

}   // namespace

DcgObjectInformation::DcgObjectInformation(DcgBaseNode* node, void* item, DcgFileSystemTree* tree)
{
    cgFillObjectInfo(node, item, tree);
}

// Every text starts as a dash, so each early return and each failed lookup below leaves a complete
// record.
void DcgObjectInformation::cgFillObjectInfo(DcgBaseNode* node, void* item, DcgFileSystemTree* tree)
{
    PolicyObject* policy = currentPolicy();
    name = NONE;
    mgmtClass = NONE;
    for (char* f : {fullName, typeText, sizeText, creationDate, modificationDate, accessDate, serverDate})
        std::strcpy(f, NONE);
    // Must be set before the switch, because cgFillVolInfo reads it to decide what kind of entry
    // the node carries.
    clientFunction = tree ? tree->cgGetOperationType() : OI_NO_FUNCTION;
    if (!node) return;
    // The record keeps the pointer, not a copy, so the name may be read only as long as the node's
    // name exists.
    name = node->name ? node->name : NONE;

    switch (node->type) {
    case NODE_VOLUME: cgFillVolInfo(node, tree); break;
    case NODE_DIRECTORY:
    case NODE_FILE:
        putMessage(typeText, node->type == NODE_DIRECTORY ? MSG_GUI_INFO_DIRECTORY : MSG_GUI_INFO_FILE);
        if (tree && item) {
            // The file space and path may be longer together than the field.
            char path[FST_FS_MAX + FST_PATH_MAX + 2] = "";
            if (tree->cgGetNodeRelevantPath(static_cast<cgLink_t>(item), path) == 0) put(fullName, path);
        }
        break;
    case NODE_LOCAL_GROUP: putMessage(typeText, MSG_GUI_INFO_LOCAL_GROUP); break;
    case NODE_REMOVABLE_GROUP: putMessage(typeText, MSG_GUI_INFO_REMOVABLE_GROUP); break;
    case NODE_NETWORK_GROUP: putMessage(typeText, MSG_GUI_INFO_NETWORK_GROUP); break;
    case NODE_MACHINE: putMessage(typeText, MSG_GUI_INFO_MACHINE); break;
    case NODE_DESCRIPTION: putMessage(typeText, MSG_GUI_INFO_DESCRIPTION); break;
    default: break;
    }
    // The cast below is made for these three kinds only; group, machine and description nodes end
    // here with a name and at most a type.
    if (node->type != NODE_DIRECTORY && node->type != NODE_FILE && node->type != NODE_VOLUME) return;

    const auto* fs = static_cast<const DcgFsNode*>(node);
    // This also runs for a volume, after cgFillVolInfo, and then replaces the server date set
    // there.
    if (fs->sattr && serverFunction(clientFunction)) putDate(serverDate, fs->sattr->insDate);
    const Attrib* a = fs->attr;
    if (!a) return;
    if (node->type == NODE_FILE) {
        char size[OI_SIZE_LEN] = "";
        // The formatted number may start with blanks, which are skipped so that the text begins at
        // its first digit.
        const char* text = numFormatUint64ToMegKB(a->size, size, sizeof size, 12);
        if (text) {
            while (*text == ' ') text++;
            put(sizeText, text);
        }
    }
    nfDate d;
    // The last argument picks the date: 2 creation, 1 modification, 3 access. Each is converted on
    // its own, so one that fails keeps its dash while the others are filled.
    if (fioAttrToNfdate(a, &d, 2) == 0) putDate(creationDate, d);
    if (fioAttrToNfdate(a, &d, 1) == 0) putDate(modificationDate, d);
    if (fioAttrToNfdate(a, &d, 3) == 0) putDate(accessDate, d);
    const char* mc = nullptr;
    if (policy && localFunction(clientFunction)) {
        if ((a->flags & 7) == 0) {
            // Bound to no class (excluded): archive would take the default.
            pmMgmtClass* dflt = clientFunction == FUNC_ARCHIVE ? policy->psqGetMC(policy, nullptr, 0) : nullptr;
            mc = dflt ? dflt->name : nullptr;
        } else {
            mc = policy->psqGetMCName(policy, a->mcNum, 0);
        }
    } else if (policy) {
        // Reached by every function that is not local, including OI_NO_FUNCTION for a record made
        // without a tree.
        mc = policy->psqGetMCName(policy, a->mcNum, 1);
    }
    mgmtClass = mc ? mc : NONE;
}

void DcgObjectInformation::cgFillVolInfo(DcgBaseNode* node, DcgFileSystemTree*)
{
    void* entry = static_cast<DcgVolNode*>(node)->corrEntry;
    if (!entry) return;
    // The untyped entry is read as a corrSEntry for the server functions and as a corrCEntry
    // otherwise. clientFunction must therefore match the tree the node came from, or the wrong
    // layout is read.
    if (serverFunction(clientFunction)) {
        const auto* e = static_cast<const corrSEntry*>(entry);
        putMessage(typeText, MSG_GUI_INFO_FS_TYPE, e->typeName ? e->typeName : "");
        nfDate never;
        dateSetMinusInfinite(&never);   // no backup of it completed
        // An end date equal to minus infinity is not shown; the field keeps its dash.
        if (dateCmp(&e->endDate, &never) != 0) putDate(serverDate, e->endDate);
        return;
    }
    const auto* e = static_cast<const corrCEntry*>(entry);
    putMessage(typeText, MSG_GUI_INFO_FS_TYPE, e->typeName ? e->typeName : "");
    char capacity[64] = "", percent[36] = "";
    const char* c = numFormatUint64ToMegKB(e->fsCapacity, capacity, sizeof capacity, 35);
    const char* p = numFormatUint32ToString(e->fsPercntUsed, percent, 35, 0);
    while (c && *c == ' ') c++;
    while (p && *p == ' ') p++;
    // Capacity and percentage share the size field. A number that could not be formatted becomes
    // an empty insert, so the rest of the message still appears.
    putMessage(sizeText, MSG_GUI_INFO_CAPACITY, c ? c : "", p ? p : "");
}
