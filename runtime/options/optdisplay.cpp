// Showing options on the trace and dumping the option object's state.
#include "runtime/options/optdisplay.h"
#include "runtime/options/optentries.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optobject.h"
#include "runtime/options/opttable.h"
#include "runtime/options/optvalidate.h"
#include "runtime/commmethods.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

const char* optSourceName(uint8_t s)
{
    switch (s) {
    case SRC_DEFAULT:     return "Default";
    case SRC_FILE:        return "File   ";
    case SRC_SERVER:      return "Server ";
    case SRC_SERVERFORCE: return "SrvFrce";
    case SRC_APPL:        return "Appl   ";
    case SRC_EDITOR:      return "Editor ";
    case SRC_UPDUSER:     return "Upd Usr";
    case SRC_UPDSYS:      return "Upd Sys";
    case SRC_ANY:         return "Any    ";
    default:              return "Multi  ";
    }
}

const char* optFirstKeyword(int id)
{
    for (int i = 0; i < optSharedOptionTableRows - 1; i++)
        if (optSharedOptionTable[i].id == id) return optSharedOptionTable[i].keyword;
    return "BOGUS";
}

#define SHOW(...) trPrintf(__FILE_NAME__, __LINE__, __VA_ARGS__)

namespace {

// What the display tells of a secret: whether the record holds one.
const char* secretState(const clientOptions* r, int id)
{
    const char* f = nullptr;
    if (r) {
        switch (id) {
        case OPT_ID_PASSWORD:        f = r->curVerifier; break;
        case OPT_ID_CRYPTKEY:        f = r->cryptKey; break;
        case OPT_ID_CRYPTVECTOR:     f = r->cryptVector; break;
        case OPT_ID_KEYRINGPASSWORD: f = r->keyRingPassword; break;
        default: break;
        }
    }
    return f && f[0] ? "set" : "not set";
}

}  // namespace

int optPrintToScreen(optionObject* obj, int id, const char* value, int showServer)
{
    if (!obj || !obj->priv) return RC_INVALID_KEYWORD;
    const char* keyword = optFirstKeyword(id);
    if (optIsSecretOption(id)) value = secretState(obj->options, id);   // never the value itself
    if (!value) value = "";
    if (showServer) {
        uint8_t src = (id >= 0 && id < OPT_ID_LAST) ? obj->priv->sourceArray[id] : 0;
        const char* adm = obj->shTab->optSTGetAdministered(obj->shTab, id) ? "Y" : "N";
        char srcText[16];
        snprintf(srcText, sizeof srcText, "0x%.2x=%s", src, optSourceName(src));
        SHOW("SrvCanOvrRde(%s) Src(%s) %20s %s\n", adm, srcText, keyword, value);
    } else {
        SHOW("%20s %s\n", keyword, value);
    }
    return RC_OK;
}

namespace {

const char* yesNo(int v) { return v ? "Yes" : "No"; }

// The value of a row's field as text; choices as words.
void fieldText(optionObject* obj, int id, char* out, size_t size)
{
    clientOptions* r = obj->options;
    const optionTableEntry* row = optRowOfId(obj, id);
    void* f = optFieldP(r, row);
    out[0] = '\0';
    switch (id) {
    case OPT_ID_PASSWORD: case OPT_ID_CRYPTKEY: case OPT_ID_CRYPTVECTOR: case OPT_ID_KEYRINGPASSWORD:
        snprintf(out, size, "%s", secretState(r, id)); return;
    case 303: snprintf(out, size, "%s", r->passwordAccess ? "Generate" : "Prompt"); return;
    case 334: {
        static const char* const w[] = {"Unknown", "Prompt", "Yes", "No", "All"};
        snprintf(out, size, "%s", (r->replace >= 1 && r->replace <= 4) ? w[r->replace] : w[0]);
        return;
    }
    case 203: case 205: case 356: case 436: case 437: case 439:
        snprintf(out, size, "%s", *(int32_t*)f == 1 ? "Yes" : "No"); return;
    case 291: snprintf(out, size, "%s", r->ShortOptForm ? "Short" : "Standard"); return;
    case 344: snprintf(out, size, "%s", r->schedMode == 2 ? "Prompted" : r->schedMode == 1 ? "Polling" : "Unknown"); return;
    case 391: snprintf(out, size, "%s", r->msgMode == 0 ? "Quiet" : "Verbose"); return;
    case 212: snprintf(out, size, "%s", r->guiStatistics ? "Local" : "All"); return;
    case 341: {
        static const char* const w[] = {"None", "Quit", "Shutdown"};
        snprintf(out, size, "%s", r->schedCompleteAction <= 2 ? w[r->schedCompleteAction] : "Unknown");
        return;
    }
    case 144:
        snprintf(out, size, "Unknown");
        for (const commMethodRow* m = commMethodTable; m->code; m++)
            if (m->code == r->commMethod) snprintf(out, size, "%s%s", m->displayName, r->tcpOverSLIP ? " (SLIP)" : "");
        return;
    case 184: case 343: {
        bool err = id == 184;
        unsigned days = err ? r->errorLogRetDays : r->schedLogRetDays;
        int disp = err ? r->errorLogDisposition : r->schedLogDisposition;
        if (days == 10000) snprintf(out, size, "None");
        else snprintf(out, size, "%u days, %s", days, disp == 'S' ? "save pruned entries" : "discard pruned entries");
        return;
    }
    case 345: snprintf(out, size, r->scheduledRuns == 10000 ? "None" : "%u", r->scheduledRuns); return;
    case 435:
        snprintf(out, size, r->revokeRemoteAccess == 0xFFFFFFFFu ? "DEFAULT" :
                            r->revokeRemoteAccess == 0xFFFFu ? "None" : "0x%x", r->revokeRemoteAccess);
        return;
    default: break;
    }
    if (!f) return;
    switch (row->type) {
    case charType:     snprintf(out, size, "%.*s", (int)strnlen((char*)f, row->arraySize), (char*)f); break;
    case charPtrType:  snprintf(out, size, "%s", *(char**)f ? *(char**)f : ""); break;
    case zqBoolType:   snprintf(out, size, "%s", yesNo(*(int32_t*)f)); break;
    case zqInt8Type:   snprintf(out, size, "%d", *(int8_t*)f); break;
    case zqUint8Type:
    case uCharType:    snprintf(out, size, "%u", *(uint8_t*)f); break;
    case zqInt16Type:  snprintf(out, size, "%d", *(int16_t*)f); break;
    case zqUint16Type: snprintf(out, size, "%u", *(uint16_t*)f); break;
    case zqInt32Type:  snprintf(out, size, "%d", *(int32_t*)f); break;
    case zqUint32Type: snprintf(out, size, "%u", *(uint32_t*)f); break;
    default: break;
    }
}

void showIds(optionObject* obj, const int* ids, int n)
{
    char text[OPT_LONGPATH_LEN + 64];
    for (int i = 0; i < n; i++) {
        fieldText(obj, ids[i], text, sizeof text);
        optPrintToScreen(obj, ids[i], text, 1);
    }
}

void showList(optionObject* obj, int id, const DomainEntry* e)
{
    if (!e) optPrintToScreen(obj, id, "", 1);
    for (; e; e = e->next) optPrintToScreen(obj, id, e->name, 1);
}

#define IDS(...) do { static const int ids[] = {__VA_ARGS__}; showIds(obj, ids, (int)(sizeof ids / sizeof ids[0])); } while (0)

}  // namespace

int optDisplay(optionObject* obj)
{
    if (!optObjOk(obj)) return RC_INVALID_KEYWORD;
    clientOptions* r = obj->options;
    int wasOn = trGetTraceState();
    trStartTracing();

    SHOW("##### COMMUNICATIONS OPTIONS #####\n");
    IDS(144);
    switch (r->commMethod) {
    case 1:  IDS(367, 368, 369, 362, 363, 364, 365, 244); break;
    case 6:  IDS(357, 301, 373, 153, 152); break;
    case 7:  IDS(227, 226, 225); break;
    case 8:  IDS(273, 274, 272, 275, 241); break;
    case 9:  IDS(271); break;
    case 11: IDS(350, 349); break;
    default: break;
    }
    IDS(145, 146);

    SHOW("##### SCHEDULE OPTIONS #####\n");
    IDS(344, 321, 336, 256, 342, 343, 345, 341, 309, 308, 307, 306);

    SHOW("##### GENERAL OPTIONS #####\n");
    IDS(276, 348, 162, 132, 123, 302, 303, 304, 117, 118, 119, 149, 148, 334, 356, 203, 205, 377, 141, 151, 150,
        183, 184, 242, 161, 372, 277, 391, 252, 185, 166, 222, 282, 382, 211, 181, 243, 253, 264,
        168, 394, 361, 383, 186, 346, 347, 291, 212, 213, 169, 133, 143, 310, 182);

    SHOW("##### FILE SPACE OPTIONS #####\n");
    {
        bool any = false;
        for (int i = 0; i < OPT_FSTYPES_MAX; i++)
            if (r->FSTypes[i]) { optPrintToScreen(obj, 204, r->FSTypes[i], 1); any = true; }
        if (!any) optPrintToScreen(obj, 204, r->filterFS ? "" : "*", 1);
    }
    showList(obj, 393, r->fileSpaceList);
    showList(obj, 124, r->automountList);

    SHOW("##### DOMAIN OPTIONS #####\n");
    showList(obj, 167, r->domainList);
    if (r->allLofs) optPrintToScreen(obj, 167, "ALL-LOFS", 1);

    SHOW("##### HSM OPTIONS #####\n");
    IDS(261, 142, 331, 259, 258, 262, 257, 260, 431, 432, 231);

    SHOW("##### CAD/DIAGENT OPTIONS #####\n");
    IDS(433, 434);

    SHOW("##### PRIVILEGE CLASSES ALLOWED REMOTE CLIENT ACCESS #####\n");
    IDS(435);

    if (!wasOn) trStopTracing();
    return RC_OK;
}

int optPrintTableEntry(FILE* s, const optionTableEntry* row)
{
    if (!s || !row) return RC_INVALID_KEYWORD;
    static const char* const types[] = {
        "zqInt8Type", "zqUint8Type", "zqInt16Type", "zqUint16Type", "zqInt32Type", "zqUint32Type",
        "zqBoolType", "charType", "uCharType", "charPtrType", "OptInclExclPtrType", "FSnameEntryPtrType",
        "DomainEntryPtrType", "OptDirExclPtrType", "enumType", "OptionErrorNodePtrType",
        "pmMgmtClassPtrType", "nwPasswordEntryPtrType"};
    fprintf(s, "Option Entry id = %d offset = 0x%x  type = %s\n", (int)row->id, row->offset,
            row->type < 18 ? types[row->type] : "unknown");
    fprintf(s, "  environment = 0x%x%s%s%s\n", row->environment,
            row->environment == ENV_ANY ? " ENV_ANY" : "", (row->environment & ENV_SVR4) ? " ENV_SVR4" : "",
            (row->environment & ENV_LARGEBUFFERS) ? " ENV_LARGEBUFFERS" : "");
    fprintf(s, "  client = 0x%x  valid = 0x%x  rule = %u  transform = %u\n", row->clientType,
            row->validMode, row->rule, row->transform);
    fprintf(s, "parm 1 = %d parm 2 = %d\n", row->parm1, row->parm2);
    fprintf(s, "callback %p\n", (void*)row->callback);
    return RC_OK;
}

int optPrintPrivateData(optionObject* obj, FILE* s)
{
    if (!obj || !obj->priv || !s) return RC_INVALID_KEYWORD;
    static const char* const types[] = {"ctCLBackup", "ctCLAdmin", "ctGUIBackup", "ctGUIAdmin",
                                        "ctGUISched", "ctCLAPI", "ctCLSpaceMGT", "ctDICAD", "ctDIAGENT"};
    const optPrivateData* p = obj->priv;
    fprintf(s, "optionObject Private Data: \n");
    fprintf(s, "  clitype = %s  clientType = 0x%x%s\n", (p->clitype >= 0 && p->clitype <= 8) ? types[p->clitype] : "?",
            p->clientType, p->clientType == CLIENT_ANY ? " CLIENT_ANY" : "");
    fprintf(s, "  validMode = 0x%x%s%s%s%s\n", p->validMode, (p->validMode & VALID_COMBINED) ? " COMBINED" : "",
            (p->validMode & VALID_SYSTEM) ? " SYSTEM" : "", (p->validMode & VALID_USER) ? " USER" : "",
            (p->validMode & VALID_INCLEXCL) ? " INCLEXCL" : "");
    fprintf(s, "  environment = 0x%x  source = 0x%.2x  entries = %d\n", p->environment, p->source, p->entries);
    fprintf(s, "  optionsAllocated = %d  GetAllLocal = %d  gotAllLocal = %d  refreshLocal = %d\n",
            p->optionsAllocated, p->GetAllLocal, p->gotAllLocal, p->refreshLocal);
    fprintf(s, "  hitInclExcl = %d  nodeNameSet = %d  preparsedNodeName = %d  preparsedClusterNode = %d\n",
            p->hitInclExcl, p->nodeNameSet, p->preparsedNodeName, p->preparsedClusterNode);
    const mxCharSet& c = p->charSet;
    fprintf(s, "  gotSpecChars = %d  specialChars = '%c%c%c%c%c%c%c%c%c'  leading_dirsep = %d\n", p->gotSpecChars,
            c.matchOne ? c.matchOne : ' ', c.matchAll ? c.matchAll : ' ', c.dirSep ? c.dirSep : ' ',
            c.dirSep2 ? c.dirSep2 : ' ', c.classOpen ? c.classOpen : ' ', c.classRange ? c.classRange : ' ',
            c.classClose ? c.classClose : ' ', c.classEscape ? c.classEscape : ' ', c.dirWild ? c.dirWild : ' ',
            c.flag);
    return RC_OK;
}

int optPrintOptions(optionObject* obj, FILE* s)
{
    if (!optObjOk(obj) || !s) return RC_INVALID_KEYWORD;
    fprintf(s, "----------------------------------------\n");
    fprintf(s, "Client Options: \n");
    fprintf(s, "----------------------------------------\n");
    char text[OPT_LONGPATH_LEN + 64];
    for (int i = 0; i < optOptTableEntries; i++) {
        const optionTableEntry& row = optionTable[i];
        if (row.offset == OPT_NO_FIELD || row.environment == ENV_OTHER) continue;
        if (row.type >= OptInclExclPtrType && row.type != enumType) continue;
        fieldText(obj, (int)row.id, text, sizeof text);
        fprintf(s, "%-22s %s\n", optFirstKeyword((int)row.id), text);
    }
    for (const OptInclExcl* e = obj->options->fileInExList; e; e = e->next)
        fprintf(s, "InclExcl: mode %d func %d source 0x%.2x line %d class '%s' pattern '%s'\n", e->mode,
                e->func, e->source, e->lineNumber, e->mcName ? e->mcName : "", e->rawForm);
    for (const DomainEntry* e = obj->options->domainList; e; e = e->next)
        fprintf(s, "Domain: %s\n", e->name);
    return RC_OK;
}
