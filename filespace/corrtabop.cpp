// Resolving operands against the server's file spaces of a node.
#include "filespace/corrtabop.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cstring>

namespace {

// Lets an operand parser look up file spaces by name through a small callback record, loading the
// server table on first need. findFs remembers which node was loaded, so repeated lookups for that
// node cost no further query, while another node triggers a reload. parseRestOperand uses the
// caller's lookup, or builds a temporary one from the session and removes it after parsing.
struct ctLookup {
    opServerTable base;     // first: the resolver sees only this
    corrSTable_t* table;
    char*         node;     // the node whose file spaces the table holds
    int           loaded;
};

// Null and the empty string both stand for the session's own node.
bool sameNode(const char* a, const char* b) { return strcmp(a ? a : "", b ? b : "") == 0; }

int findFs(opServerTable* base, const char* fromNode, const char* name, uint32_t* fsID)
{
    ctLookup* l = reinterpret_cast<ctLookup*>(base);
    corrSTable_t* t = l->table;
    if (!t || !name) return 0;
    if (!l->loaded || !sameNode(l->node, fromNode)) {
        // Another node's file spaces, or back to the session's own ("").
        if ((l->loaded || (fromNode && *fromNode)) &&
            ctTempSetFromNode(t, ctGetSession(t), fromNode ? fromNode : "") != RC_OK)
            return 0;
        if (l->node) zqvFree(l->node, __FILE_NAME__, __LINE__);
        l->node = fromNode ? zqvStrdup(fromNode, __FILE_NAME__, __LINE__) : nullptr;
        // After a failed load the flag stays 0, so the next lookup queries again.
        l->loaded = t->ctGetTable(t) == RC_OK;
        if (!l->loaded) return 0;
    }
    corrSEntry* e = t->ctFindItem(t, 0, name);
    if (!e) return 0;
    if (fsID) *fsID = t->ctGetfsID(t, e);
    return 1;
}

} // namespace

// The table is borrowed: delete_ctServerLookup frees the lookup and its node name but leaves the
// table to its owner.
opServerTable* new_ctServerLookup(corrSTable_t* table)
{
    ctLookup* l = static_cast<ctLookup*>(zqvMalloc(sizeof(ctLookup), __FILE_NAME__, __LINE__));
    if (!l) return nullptr;
    memset(l, 0, sizeof *l);
    l->base.findFs = findFs;
    l->base.data = table;
    l->table = table;
    return &l->base;
}

void delete_ctServerLookup(opServerTable* base)
{
    if (!base) return;
    ctLookup* l = reinterpret_cast<ctLookup*>(base);
    if (l->node) zqvFree(l->node, __FILE_NAME__, __LINE__);
    zqvFree(l, __FILE_NAME__, __LINE__);
}

fileSpec_t* parseRestOperand(const char* operand, const char* fromNode, char* fsName, opServerTable* table,
                             void* session)
{
    corrSTable_t* ownTable = nullptr;
    // If either object cannot be made, table stays null and parsing goes ahead without a lookup.
    if (!table && session && (ownTable = new_CorrSTable(static_cast<Sess_o*>(session), nullptr)) &&
        !(table = new_ctServerLookup(ownTable))) {
        delete_CorrSTable(ownTable);
        ownTable = nullptr;
    }
    fileSpec_t* s = parseRestOperandWith(operand, fromNode, fsName, table);
    // Set just for objects made here; a lookup passed in by the caller is left alone.
    if (ownTable) {
        delete_ctServerLookup(table);
        delete_CorrSTable(ownTable);
    }
    return s;
}
