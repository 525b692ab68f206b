// The option object: making and freeing it, its private state, and the
// process's object.
#include "runtime/options/optobject.h"
#include "runtime/options/optlistindex.h"
#include "runtime/options/optdefaults.h"
#include "runtime/options/optentries.h"
#include "runtime/options/optdisplay.h"
#include "runtime/options/optenv.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optserver.h"
#include "runtime/options/optlists.h"
#include "runtime/options/optuser.h"
#include "runtime/options/optvalidate.h"
#include "runtime/options/opttable.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cstring>

// Builds, serves and frees option objects, and holds the one that the process uses. Construction
// joins three parts: a shared table that turns keywords into ids, private state with arrays
// indexed by id, and a value record that is either the caller's or the object's own. The accessors
// check the object before they touch its private state, and optResetMethods publishes functions as
// pointers inside the object. The functions at the end replace or delete the object behind
// optionObjectP.
optionObject* optionObjectP = nullptr;

// Client bit per client type; types 5 and 6 take 64 and 32.
static const uint16_t clientBits[9] = {
    CLIENT_BACKUP, CLIENT_ADMIN, CLIENT_GUIBACKUP, CLIENT_GUIADMIN,
    CLIENT_GUISCHED, CLIENT_API, CLIENT_SPACEMGT, CLIENT_DICAD, CLIENT_DIAGENT,
};

uint16_t optClientBit(int type)
{
    return (type >= 0 && type <= 8) ? clientBits[type] : 0;
}

// Fills pd in place. When an allocation fails, whatever was obtained is left for freePrivateData,
// which can tell what to free because the memset made both pointers null first.
static int optPrivateDataInitialize(optPrivateData* pd, cliType_t type)
{
    memset(pd, 0, sizeof *pd);
    pd->clitype     = type;
    pd->clientType  = optClientBit(type);
    pd->validMode   = VALID_COMBINED;
    pd->environment = ENV_THIS_BUILD;
    pd->source      = SRC_NONE;
    pd->entries     = optOptTableEntries;
    pd->sourceArray = (uint8_t*)ZQ_CALLOC(OPT_ID_LIMIT, 1);
    pd->rowIndex    = (const optionTableEntry**)ZQ_CALLOC(OPT_ID_LIMIT, sizeof(optionTableEntry*));
    if (!pd->sourceArray || !pd->rowIndex) return RC_NO_MEMORY;
    // Indexes the rows by id so that optRowOfId needs no search. An id without a row stays null,
    // and of two rows with the same id the later one wins.
    for (int i = 0; i < optOptTableEntries; i++)
        if (optionTable[i].id < OPT_ID_LIMIT) pd->rowIndex[optionTable[i].id] = &optionTable[i];
    return RC_OK;
}

// Also takes half-built state: new_optionObject calls it when one or both arrays may be missing.
static void freePrivateData(optPrivateData* pd)
{
    if (!pd) return;
    if (pd->sourceArray) ZQ_FREE(pd->sourceArray);
    if (pd->rowIndex) ZQ_FREE(pd->rowIndex);
    optFreeListIndexes(pd);
    ZQ_FREE(pd);
}

// Every failure return comes before the record is cleared, so a caller's record is unchanged when
// null comes back. The new object does not become the process's object until the caller stores it
// in optionObjectP.
optionObject* new_optionObject(cliType_t type, clientOptions* record)
{
    if (type < ctCLBackup || type > ctDIAGENT) return nullptr;
    optionObject* obj = (optionObject*)ZQ_CALLOC(1, sizeof(optionObject));
    if (!obj) return nullptr;
    obj->shTab = new_optSharedTable();
    obj->priv = (optPrivateData*)ZQ_CALLOC(1, sizeof(optPrivateData));
    // The order of the tests keeps optPrivateDataInitialize from running on a null priv.
    if (!obj->shTab || !obj->priv || optPrivateDataInitialize(obj->priv, type) != RC_OK) {
        delete_optSharedTable(obj->shTab);
        freePrivateData(obj->priv);
        ZQ_FREE(obj);
        return nullptr;
    }
    optResetMethods(obj);
    if (record) {
        obj->options = record;
    } else {
        obj->options = (clientOptions*)ZQ_MALLOC(sizeof(clientOptions));
        if (!obj->options) {
            delete_optSharedTable(obj->shTab);
            freePrivateData(obj->priv);
            ZQ_FREE(obj);
            return nullptr;
        }
        // Marks the record as the object's own; delete_optionObject frees the record only when
        // this is set.
        obj->priv->optionsAllocated = 1;
    }
    // Whatever the record held is not ours to free: start from zero.
    memset(obj->options, 0, sizeof(clientOptions));
    // Has to follow the memset, which would otherwise wipe the defaults.
    optSetOptionDefaults(obj, 1);
    return obj;
}

// A record that the caller passed in is left alone, together with the strings it points to.
// Deleting the process's object also clears optionObjectP, so that later lookups get null and not
// a freed object.
void delete_optionObject(optionObject* obj)
{
    if (!obj) return;
    if (obj->priv && obj->priv->optionsAllocated && obj->options) {
        optFreeOptions(obj->options);
        ZQ_FREE(obj->options);
    }
    delete_optSharedTable(obj->shTab);
    freePrivateData(obj->priv);
    if (optionObjectP == obj) optionObjectP = nullptr;
    ZQ_FREE(obj);
}

int optGetClientType(optionObject* obj, cliType_t* out)
{
    if (!obj || !obj->priv || !out) return RC_INVALID_KEYWORD;
    *out = obj->priv->clitype;
    return RC_OK;
}

// Changes the type and its mask bit together so that they agree. Values already in the record are
// not recomputed for the new type.
int optSetClientType(optionObject* obj, int type)
{
    if (!obj || !obj->priv || type < 0 || type > 8) return RC_INVALID_KEYWORD;
    obj->priv->clitype = (cliType_t)type;
    obj->priv->clientType = optClientBit(type);
    return RC_OK;
}

// Widens only the mask: clitype keeps the program type, so optGetClientType answers as before. A
// later optSetClientType narrows the mask again.
int optSetClientTypeAny(optionObject* obj)
{
    if (!obj || !obj->priv) return RC_INVALID_KEYWORD;
    obj->priv->clientType = CLIENT_ANY;
    return RC_OK;
}

int optGetEnvironmentType(optionObject* obj, uint32_t* out)
{
    if (!obj || !obj->priv || !out) return RC_INVALID_KEYWORD;
    *out = obj->priv->environment;
    return RC_OK;
}

int optGetValidMode(optionObject* obj, uint32_t* out)
{
    if (!obj || !obj->priv || !out) return RC_INVALID_KEYWORD;
    *out = obj->priv->validMode;
    return RC_OK;
}

int optSetValidMode(optionObject* obj, uint32_t mode)
{
    if (!obj || !obj->priv) return RC_INVALID_KEYWORD;
    const uint32_t modeBits = VALID_COMBINED | VALID_SYSTEM | VALID_USER |
                              VALID_INCLEXCL | VALID_DFSINCLEXCL;
    // At least one mode bit has to be present, so 0 is refused; other bits beside it are accepted
    // and stored as given.
    if (mode != VALID_ANY && (mode & modeBits) == 0) return RC_INVALID_KEYWORD;
    obj->priv->validMode = mode;
    return RC_OK;
}

clientOptions* optGetOptionP(optionObject* obj) { return obj ? obj->options : nullptr; }
optSharedTable* optGetShTabP(optionObject* obj) { return obj ? obj->shTab : nullptr; }

int optGetSourceEntry(optionObject* obj, int id, uint8_t* out)
{
    // The result is 1 or 0 and not an RC_ code, so here 0 means failure and out is not written.
    if (!obj || !obj->priv || !out || id < 0 || id >= OPT_ID_LAST) return 0;
    *out = obj->priv->sourceArray[id];
    return 1;
}

const optionTableEntry* optRowOfId(optionObject* obj, int id)
{
    // The bound is the allocated length of rowIndex, so an id within it may still have no row and
    // give null.
    if (!obj || !obj->priv || id < 0 || id >= OPT_ID_LIMIT) return nullptr;
    return obj->priv->rowIndex[id];
}

const optionTableEntry* optGetOptionTableEntryP(optionObject* obj, const char* keyword)
{
    if (!obj || !obj->shTab || !keyword) return nullptr;
    int id = optSTStringToId(obj->shTab, keyword);
    // OPT_ID_LAST stands for an unknown keyword and must not be looked up as an id.
    return id == OPT_ID_LAST ? nullptr : optRowOfId(obj, id);
}

int optRefreshLocal(optionObject* obj)
{
    return (obj && obj->priv) ? obj->priv->refreshLocal : 0;
}

int optSetPreparsedNodename(optionObject* obj)
{
    if (!obj || !obj->priv) return RC_INVALID_KEYWORD;
    obj->priv->preparsedNodeName = 1;
    return RC_OK;
}

int optSetPreparsedClusterNode(optionObject* obj)
{
    if (!obj || !obj->priv) return RC_INVALID_KEYWORD;
    obj->priv->preparsedClusterNode = 1;
    return RC_OK;
}

// Writes each slot without looking at its old value, so it also undoes pointers that were
// replaced. A slot added to the object has to be set here too, or it stays null from the ZQ_CALLOC
// in new_optionObject.
int optResetMethods(optionObject* obj)
{
    if (!obj || !obj->priv) return RC_INVALID_KEYWORD;
    obj->new_optionObject           = new_optionObject;
    obj->delete_optionObject        = delete_optionObject;
    obj->optGetClientType           = optGetClientType;
    obj->optSetClientType           = optSetClientType;
    obj->optSetClientTypeAny        = optSetClientTypeAny;
    obj->optGetEnvironmentType      = optGetEnvironmentType;
    obj->optGetValidMode            = optGetValidMode;
    obj->optSetValidMode            = optSetValidMode;
    obj->optGetOptionP              = optGetOptionP;
    obj->optGetShTabP               = optGetShTabP;
    obj->unusedSlot                 = nullptr;
    obj->optEnvVarInit              = optEnvVarInit;
    obj->optNwEnvVarInit            = optNwEnvVarInit;
    obj->optDisplay                 = optDisplay;
    obj->optPrintToScreen           = optPrintToScreen;
    obj->optValidateOptionStr       = optValidateOptionStr;
    obj->optValidateAnyOptionStr    = optValidateAnyOptionStr;
    obj->optValidateOption          = optValidateOption;
    obj->optSetVerifier             = optSetVerifier;
    obj->optSetOptionDefaults       = optSetOptionDefaults;
    obj->optOpenUserOptionFile      = optOpenUserOptionFile;
    obj->optOpenSystemOptionFile    = optOpenSystemOptionFile;
    obj->optProcessOptions          = optProcessOptions;
    obj->optAddIncludeExcludeEntry  = optAddIncludeExcludeEntry;
    obj->optGetLocalFS              = optGetLocalFS;
    obj->optPrintPrivateData        = optPrintPrivateData;
    obj->optPrintOptions            = optPrintOptions;
    obj->optIsOptServerForced       = optIsOptServerForced;
    obj->optApplyServerOption       = optApplyServerOption;
    obj->optDispInclExclList        = optDispInclExclList;
    obj->optAddDirExcludeEntry      = optAddDirExcludeEntry;
    obj->optAddFsExcludeEntry       = optAddFsExcludeEntry;
    obj->optCheckFsExclude          = optCheckFsExclude;
    obj->optCheckNodeName           = optCheckNodeName;
    obj->optCheckUser               = optCheckUser;
    obj->optFSNotAllLocal           = optFSNotAllLocal;
    obj->optTypeFreeOptions         = optTypeFreeOptions;
    obj->optResetMethods            = optResetMethods;
    obj->optGetSourceEntry          = optGetSourceEntry;
    obj->optRefreshLocal            = optRefreshLocal;
    obj->optSetPreparsedClusterNode = optSetPreparsedClusterNode;
    obj->optSetPreparsedNodename    = optSetPreparsedNodename;
    return RC_OK;
}

// ---- The process's object ------------------------------------------------------

optionObject* optGetThreadOptionObjectP() { return optionObjectP; }

clientOptions* optGetThreadOptionP()
{
    optionObject* obj = optGetThreadOptionObjectP();
    return obj ? obj->options : nullptr;
}

// The old object goes first, so when construction fails the process is left with no object, not
// with the old one.
optionObject* optNewProcessObject(cliType_t type)
{
    optDeleteProcessObject();
    optionObjectP = new_optionObject(type, nullptr);
    return optionObjectP;
}

void optDeleteProcessObject()
{
    if (optionObjectP) delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
}

static cliType_t stubType = ctCLBackup;

void optStubSetClientType(cliType_t type)
{
    // Remembered even when an object exists, because optStubSetRecord builds its next object with
    // this type.
    stubType = type;
    // An existing object keeps its record and changes only its type and mask.
    if (optionObjectP) optSetClientType(optionObjectP, type);
    else optionObjectP = new_optionObject(type, nullptr);
}

void optStubSetRecord(clientOptions* record)
{
    optDeleteProcessObject();
    if (!record) return;
    // new_optionObject clears the record; the caller's contents win.
    clientOptions* kept = (clientOptions*)ZQ_MALLOC(sizeof(clientOptions));
    // Without the copy the contents could not be put back, so no object is made and the record
    // stays as it was.
    if (!kept) return;
    memcpy(kept, record, sizeof *kept);
    optionObjectP = new_optionObject(stubType, record);
    if (optionObjectP) {
        // Overwrites the defaults just set. The owner is assigned afterwards because this copy
        // also brings back the old owner pointer.
        memcpy(record, kept, sizeof *record);
        record->owner = optionObjectP;
    }
    // A plain memset just before a free may be optimized away; explicit_bzero is not.
    explicit_bzero(kept, sizeof *kept);   // the copy holds the record's secrets
    ZQ_FREE(kept);
}

cliType_t optProcessClientType()
{
    cliType_t type = ctCLBackup;
    cliType_t got;
    // got is set only on success; with no object the call fails and the default type stands.
    if (optGetClientType(optGetThreadOptionObjectP(), &got) == 0) type = got;
    return type;
}
