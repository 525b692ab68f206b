// Showing options on the trace and dumping the option object's state.
#include "runtime/options/optdisplay.h"
#include "runtime/options/optids.h"
#include "runtime/options/optentries.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optobject.h"
#include "runtime/options/opttable.h"
#include "runtime/options/optvalidate.h"
#include "runtime/commmethods.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

// Turns option settings into readable text, as trace lines or as dumps on a stream the caller
// supplies. optDisplay goes through the record by section: ids pass through fieldText, which
// formats the field behind an id, and then through optPrintToScreen, which adds keyword, source
// and administered flag. optPrintOptions shares fieldText but walks the option table and writes to
// its stream. Secrets are reduced to "set" or "not set" by secretState, reached from both
// fieldText and optPrintToScreen, so a new secret option needs a case there and in fieldText.
const char* optSourceName(uint8_t s)
{
    // Names are padded to seven characters so that the trace columns line up. The byte is compared
    // as a whole value, so one that equals none of the cases, such as a mix of several source
    // bits, comes out as "Multi".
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
    // Stops one short of the row count, so the last row is never matched. An id with several
    // keywords gets the one whose row comes first.
    for (int i = 0; i < optSharedOptionTableRows - 1; i++)
        if (optSharedOptionTable[i].id == id) return optSharedOptionTable[i].keyword;
    return "BOGUS";
}

// A macro rather than a function, so that the trace gets the file and line of the SHOW call
// itself.
#define SHOW(...) trPrintf(__FILE_NAME__, __LINE__, __VA_ARGS__)

namespace {

// What the display tells of a secret: whether the record holds one.
const char* secretState(const clientOptions* r, int id)
{
    // Stays null for a missing record or an id without a case below, and both then read as "not
    // set".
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
    // Only the first byte is looked at: a field counts as set when it does not begin with a zero
    // byte.
    return f && f[0] ? "set" : "not set";
}

}  // namespace

// Writes one option as one trace line. Only the private data is checked here; a null options
// record is tolerated because secretState handles it. With showServer zero, neither the source
// array nor the shared table is consulted.
int optPrintToScreen(optionObject* obj, int id, const char* value, int showServer)
{
    if (!obj || !obj->priv) return RC_INVALID_KEYWORD;
    const char* keyword = optFirstKeyword(id);
    // Replaces whatever the caller passed, so a caller that hands over a clear-text password still
    // gets only its state traced.
    if (optIsSecretOption(id)) value = secretState(obj->options, id);   // never the value itself
    if (!value) value = "";
    if (showServer) {
        // The range test comes before the indexing, so an id outside the source array is shown
        // with source 0 instead of reading past the array.
        uint8_t src = (id >= 0 && id < OPT_ID_LAST) ? obj->priv->sourceArray[id] : 0;
        const char* adm = obj->shTab->optSTGetAdministered(obj->shTab, id) ? "Y" : "N";
        char srcText[16];
        // The longest text is five characters of prefix, such as "0x02=", plus a seven-character
        // name: 12 and the terminator, which fits in 16.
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
    // The switch below handles ids whose raw number would say little or must not be shown; other
    // ids fall through to formatting by the row's type.
    const optionTableEntry* row = optRowOfId(obj, id);
    void* f = optFieldP(r, row);
    // Every path that writes nothing further, such as a row without a field or a list type, thus
    // leaves an empty string and not the previous option's text.
    out[0] = '\0';
    switch (id) {
    case OPT_ID_PASSWORD: case OPT_ID_CRYPTKEY: case OPT_ID_CRYPTVECTOR: case OPT_ID_KEYRINGPASSWORD:
        snprintf(out, size, "%s", secretState(r, id)); return;
    case OPT_ID_PASSWORDACCESS: snprintf(out, size, "%s", r->passwordAccess ? "Generate" : "Prompt"); return;
    case OPT_ID_REPLACE: {
        static const char* const w[] = {"Unknown", "Prompt", "Yes", "No", "All"};
        // The value is the index into the words, so 2 gives "Yes"; 0 or 5 lies outside 1 to 4 and
        // gives "Unknown".
        snprintf(out, size, "%s", (r->replace >= 1 && r->replace <= 4) ? w[r->replace] : w[0]);
        return;
    }
    case OPT_ID_FOLLOWSYMBOLIC: case OPT_ID_ARCHSYMLINKASFILE: case OPT_ID_SUBDIR: case OPT_ID_FASTQUERYBACKUP: case OPT_ID_ALLOWWILDCARDCH: case OPT_ID_E2AOBJNAME:
        // Only the exact value 1 counts as "Yes" here, unlike the zqBoolType case below, where any
        // non-zero value does.
        snprintf(out, size, "%s", *(int32_t*)f == 1 ? "Yes" : "No"); return;
    case OPT_ID_OPTIONFORMAT: snprintf(out, size, "%s", r->ShortOptForm ? "Short" : "Standard"); return;
    case OPT_ID_SCHEDMODE: snprintf(out, size, "%s", r->schedMode == 2 ? "Prompted" : r->schedMode == 1 ? "Polling" : "Unknown"); return;
    case OPT_ID_VERBOSE: snprintf(out, size, "%s", r->msgMode == 0 ? "Quiet" : "Verbose"); return;
    case OPT_ID_GUIFILESYSINFO: snprintf(out, size, "%s", r->guiStatistics ? "Local" : "All"); return;
    case OPT_ID_SCHEDCOMPLETEACTION: {
        static const char* const w[] = {"None", "Quit", "Shutdown"};
        snprintf(out, size, "%s", r->schedCompleteAction <= 2 ? w[r->schedCompleteAction] : "Unknown");
        return;
    }
    case OPT_ID_COMMMETHOD:
        // Written first so that it stands when no table row has the record's code. The table ends
        // at the row with code 0.
        snprintf(out, size, "Unknown");
        for (const commMethodRow* m = commMethodTable; m->code; m++)
            if (m->code == r->commMethod) snprintf(out, size, "%s%s", m->displayName, r->tcpOverSLIP ? " (SLIP)" : "");
        return;
    case OPT_ID_ERRORLOGRETENTION: case OPT_ID_SCHEDLOGRETENTION: {
        bool err = id == OPT_ID_ERRORLOGRETENTION;
        unsigned days = err ? r->errorLogRetDays : r->schedLogRetDays;
        int disp = err ? r->errorLogDisposition : r->schedLogDisposition;
        // 10000 days is the value that stands for no retention limit. Otherwise 30 days with
        // disposition 'S' reads "30 days, save pruned entries", and any letter but 'S' reads as
        // discard.
        if (days == 10000) snprintf(out, size, "None");
        else snprintf(out, size, "%u days, %s", days, disp == 'S' ? "save pruned entries" : "discard pruned entries");
        return;
    }
    // The format string itself is chosen: "None" has no conversion, so the argument is then simply
    // ignored. 10000 again means no limit.
    case OPT_ID_SCHEDRUNS: snprintf(out, size, r->scheduledRuns == 10000 ? "None" : "%u", r->scheduledRuns); return;
    case OPT_ID_REVOKEREMOTEACCESS:
        // The two all-ones values are tested before the hexadecimal form, so 0xFFFF prints "None"
        // while 0x3 prints "0x3". The argument goes unused for the two words.
        snprintf(out, size, r->revokeRemoteAccess == 0xFFFFFFFFu ? "DEFAULT" :
                            r->revokeRemoteAccess == 0xFFFFu ? "None" : "0x%x", r->revokeRemoteAccess);
        return;
    default: break;
    }
    // Has to come before the switch, which reads both the row and the field.
    if (!f) return;
    switch (row->type) {
    // The length is bounded by the row's array size, so a field filled to its last byte without a
    // terminator is not read beyond its end.
    case charType:     snprintf(out, size, "%.*s", (int)strnlen((char*)f, row->arraySize), (char*)f); break;
    case charPtrType:  snprintf(out, size, "%s", *(char**)f ? *(char**)f : ""); break;
    case zqBoolType:   snprintf(out, size, "%s", yesNo(*(int32_t*)f)); break;
    // The cast must match the row's type in width and sign: a byte of 0xFF shows as -1 here but as
    // 255 in the unsigned case below.
    case zqInt8Type:   snprintf(out, size, "%d", *(int8_t*)f); break;
    case zqUint8Type:
    case uCharType:    snprintf(out, size, "%u", *(uint8_t*)f); break;
    case zqInt16Type:  snprintf(out, size, "%d", *(int16_t*)f); break;
    case zqUint16Type: snprintf(out, size, "%u", *(uint16_t*)f); break;
    case zqInt32Type:  snprintf(out, size, "%d", *(int32_t*)f); break;
    case zqUint32Type: snprintf(out, size, "%u", *(uint32_t*)f); break;
    // List pointers and enum rows have no general text form; they stay empty unless the switch on
    // the id has dealt with them.
    default: break;
    }
}

void showIds(optionObject* obj, const int* ids, int n)
{
    // One buffer serves all ids, since fieldText empties it at the start of each call. Longer text
    // is cut to fit by snprintf.
    char text[OPT_LONGPATH_LEN + 64];
    for (int i = 0; i < n; i++) {
        fieldText(obj, ids[i], text, sizeof text);
        optPrintToScreen(obj, ids[i], text, 1);
    }
}

void showList(optionObject* obj, int id, const DomainEntry* e)
{
    // An empty list still gets one line with an empty value, so the option does not vanish from
    // the display.
    if (!e) optPrintToScreen(obj, id, "", 1);
    for (; e; e = e->next) optPrintToScreen(obj, id, e->name, 1);
}

// Builds the id array in place and takes its length from sizeof, so ids can be added without
// keeping a count. It relies on a variable named obj in the calling function; the do-while makes
// it a single statement.
#define IDS(...) do { static const int ids[] = {__VA_ARGS__}; showIds(obj, ids, (int)(sizeof ids / sizeof ids[0])); } while (0)

}  // namespace

int optDisplay(optionObject* obj)
{
    if (!optObjOk(obj)) return RC_INVALID_KEYWORD;
    clientOptions* r = obj->options;
    // The earlier trace state is remembered so that it can be put back at the end. A return added
    // between here and there would leave tracing on.
    int wasOn = trGetTraceState();
    trStartTracing();

    SHOW("##### COMMUNICATIONS OPTIONS #####\n");
    IDS(OPT_ID_COMMMETHOD);
    // Only the settings of the method in use are shown. A code without a case shows just the
    // method line and the restart settings that follow the switch.
    switch (r->commMethod) {
    case 1:  IDS(OPT_ID_TCPPORT, OPT_ID_TCPSERVERADDRESS, OPT_ID_TCPWINDOWSIZE, OPT_ID_TCPBUFFSIZE, OPT_ID_TCPCLIENTADDRESS, OPT_ID_TCPCLIENTPORT, OPT_ID_TCPDEBUG, OPT_ID_LARGECOMMBUFFERS); break;
    case 6:  IDS(OPT_ID_SYMBOLICDESTINATION, OPT_ID_PARTNERLUNAME, OPT_ID_TPNAME, OPT_ID_CPICMODENAME, OPT_ID_CPICBUFFERSIZE); break;
    case 7:  IDS(OPT_ID_IPXSOCKET, OPT_ID_IPXSERVERADDRESS, OPT_ID_IPXBUFFERSIZE); break;
    case 8:  IDS(OPT_ID_NETBIOSNAME, OPT_ID_NETBIOSSERVERNAME, OPT_ID_NETBIOSBUFFERSIZE, OPT_ID_NETBIOSTIMEOUT, OPT_ID_LANADAPTER); break;
    case 9:  IDS(OPT_ID_NAMEDPIPENAME); break;
    case 11: IDS(OPT_ID_SHMQUEUENAME, OPT_ID_SHMPORT); break;
    default: break;
    }
    IDS(OPT_ID_COMMRESTARTDURATION, OPT_ID_COMMRESTARTINTERVAL);

    SHOW("##### SCHEDULE OPTIONS #####\n");
    IDS(OPT_ID_SCHEDMODE, OPT_ID_QUERYSCHEDPERIOD, OPT_ID_RETRYPERIOD, OPT_ID_MAXCMDRETRIES, OPT_ID_SCHEDLOGNAME, OPT_ID_SCHEDLOGRETENTION, OPT_ID_SCHEDRUNS, OPT_ID_SCHEDCOMPLETEACTION, OPT_ID_PRESCHEDULECMD, OPT_ID_PRENSCHEDULECMD, OPT_ID_POSTSCHEDULECMD, OPT_ID_POSTNSCHEDULECMD);

    SHOW("##### GENERAL OPTIONS #####\n");
    // The secret ids may stand in this list because fieldText gives only their state.
    IDS(OPT_ID_NODENAME, OPT_ID_SERVERNAME, OPT_ID_DEFAULTSERVER, OPT_ID_BACKUPSERVER, OPT_ID_ARCHIVESERVER, OPT_ID_PASSWORD, OPT_ID_PASSWORDACCESS, OPT_ID_PASSWORDDIR, OPT_ID_CRYPTKEY, OPT_ID_CRYPTVECTOR, OPT_ID_KEYRINGPASSWORD, OPT_ID_COMPRESSION, OPT_ID_COMPRESSALWAYS, OPT_ID_REPLACE, OPT_ID_SUBDIR, OPT_ID_FOLLOWSYMBOLIC, OPT_ID_ARCHSYMLINKASFILE, OPT_ID_TXNBYTELIMIT, OPT_ID_CHANGINGRETRIES, OPT_ID_CONFIRMFILESIZE, OPT_ID_CONFIRMBTWDATAVERB,
        OPT_ID_ERRORLOGNAME, OPT_ID_ERRORLOGRETENTION, OPT_ID_LANGUAGE, OPT_ID_DATEFORMAT, OPT_ID_TIMEFORMAT, OPT_ID_NUMBERFORMAT, OPT_ID_VERBOSE, OPT_ID_MAILPROG, OPT_ID_ERRORPROG, OPT_ID_DIRMC, OPT_ID_INCLEXCL, OPT_ID_NFSTIMEOUT, OPT_ID_USERS, OPT_ID_GROUPS, OPT_ID_EDITOR, OPT_ID_LOGO, OPT_ID_MAKESPARSEFILE, OPT_ID_MEMORYEFFICIENTBACKUP,
        OPT_ID_DOTDIRCHECK, OPT_ID_VIRTUALROOTUSER, OPT_ID_TAPEPROMPT, OPT_ID_USEUNCNAMES, OPT_ID_EVENTLOGGING, OPT_ID_SCROLLLINES, OPT_ID_SCROLLPROMPT, OPT_ID_OPTIONFORMAT, OPT_ID_GUIFILESYSINFO, OPT_ID_GUITREEVIEWAFTERBACKUP, OPT_ID_ZQVCDEFAULTCOMMAND, OPT_ID_BOOKS, OPT_ID_CLIENTUSE, OPT_ID_PROCESSORUTILIZATION, OPT_ID_ENDTXNWAIT);

    SHOW("##### FILE SPACE OPTIONS #####\n");
    {
        bool any = false;
        // Goes through all the slots without stopping at an empty one, so gaps between file space
        // types do no harm.
        for (int i = 0; i < OPT_FSTYPES_MAX; i++)
            if (r->FSTypes[i]) { optPrintToScreen(obj, OPT_ID_FSTYPES, r->FSTypes[i], 1); any = true; }
        // With no type named, "*" stands for every type, unless filterFS is set; then the value is
        // left blank.
        if (!any) optPrintToScreen(obj, OPT_ID_FSTYPES, r->filterFS ? "" : "*", 1);
    }
    showList(obj, OPT_ID_VIRTUALMOUNTPOINT, r->fileSpaceList);
    showList(obj, OPT_ID_AUTOMOUNT, r->automountList);

    SHOW("##### DOMAIN OPTIONS #####\n");
    showList(obj, OPT_ID_DOMAIN, r->domainList);
    // allLofs is a flag beside the list and not an entry in it, so it needs a DOMAIN line of its
    // own.
    if (r->allLofs) optPrintToScreen(obj, OPT_ID_DOMAIN, "ALL-LOFS", 1);

    SHOW("##### HSM OPTIONS #####\n");
    IDS(OPT_ID_MIGRATESERVER, OPT_ID_CHECKTHRESHOLDS, OPT_ID_RECONCILEINTERVAL, OPT_ID_MAXTHRESHOLDPROC, OPT_ID_MAXRECONCILEPROC, OPT_ID_MINRECALLDAEMONS, OPT_ID_MAXRECALLDAEMONS, OPT_ID_MIGFILEEXPIRATION, OPT_ID_MINMIGFILESIZE, OPT_ID_OVERLAPRECALL, OPT_ID_KERNELMESSAGES);

    SHOW("##### CAD/DIAGENT OPTIONS #####\n");
    IDS(OPT_ID_HTTPPORT, OPT_ID_HTTPSPORT);

    SHOW("##### PRIVILEGE CLASSES ALLOWED REMOTE CLIENT ACCESS #####\n");
    IDS(OPT_ID_REVOKEREMOTEACCESS);

    // Tracing that was already on when the display began stays on.
    if (!wasOn) trStopTracing();
    return RC_OK;
}

int optPrintTableEntry(FILE* s, const optionTableEntry* row)
{
    if (!s || !row) return RC_INVALID_KEYWORD;
    // Indexed by the row's type value, so the names must keep the order of the type enumeration. A
    // new type needs its name here and a higher bound than 18 in the test below.
    static const char* const types[] = {
        "zqInt8Type", "zqUint8Type", "zqInt16Type", "zqUint16Type", "zqInt32Type", "zqUint32Type",
        "zqBoolType", "charType", "uCharType", "charPtrType", "OptInclExclPtrType", "FSnameEntryPtrType",
        "DomainEntryPtrType", "OptDirExclPtrType", "enumType", "OptionErrorNodePtrType",
        "pmMgmtClassPtrType", "nwPasswordEntryPtrType"};
    fprintf(s, "Option Entry id = %d offset = 0x%x  type = %s\n", (int)row->id, row->offset,
            row->type < 18 ? types[row->type] : "unknown");
    // ENV_ANY is compared as a whole value and the other two as single bits, so a row can carry
    // several of these words.
    fprintf(s, "  environment = 0x%x%s%s%s\n", row->environment,
            row->environment == ENV_ANY ? " ENV_ANY" : "", (row->environment & ENV_SVR4) ? " ENV_SVR4" : "",
            (row->environment & ENV_LARGEBUFFERS) ? " ENV_LARGEBUFFERS" : "");
    fprintf(s, "  client = 0x%x  valid = 0x%x  rule = %u  transform = %u\n", row->clientType,
            row->validMode, row->rule, row->transform);
    fprintf(s, "parm 1 = %d parm 2 = %d\n", row->parm1, row->parm2);
    fprintf(s, "callback %p\n", (void*)row->callback);
    return RC_OK;
}

// Needs only the private data, not the options record, so it can be used on an object for which
// optPrintOptions returns an error.
int optPrintPrivateData(optionObject* obj, FILE* s)
{
    if (!obj || !obj->priv || !s) return RC_INVALID_KEYWORD;
    // Indexed by clitype, 0 to 8; anything outside that range prints as "?".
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
    // An unset character is zero and would put a zero byte in the output, so a blank takes its
    // place. The nine positions therefore stay fixed: with only the first two set to ? and *, the
    // text is those two and seven blanks.
    fprintf(s, "  gotSpecChars = %d  specialChars = '%c%c%c%c%c%c%c%c%c'  leading_dirsep = %d\n", p->gotSpecChars,
            c.matchOne ? c.matchOne : ' ', c.matchAll ? c.matchAll : ' ', c.dirSep ? c.dirSep : ' ',
            c.dirSep2 ? c.dirSep2 : ' ', c.classOpen ? c.classOpen : ' ', c.classRange ? c.classRange : ' ',
            c.classClose ? c.classClose : ' ', c.classEscape ? c.classEscape : ' ', c.dirWild ? c.dirWild : ' ',
            c.flag);
    return RC_OK;
}

// Walks the option table row by row, so an id that has several rows gets several lines, all under
// its first keyword.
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
        // Types from OptInclExclPtrType upward are structure pointers with no one-line text, apart
        // from enumType, which lies among them and is let through. This depends on the order of
        // the enumeration.
        if (row.type >= OptInclExclPtrType && row.type != enumType) continue;
        fieldText(obj, (int)row.id, text, sizeof text);
        fprintf(s, "%-22s %s\n", optFirstKeyword((int)row.id), text);
    }
    // Printed in list order, which is the order of matching, not that of the statements in the
    // file. Excludes have a null class name, hence the substitute.
    for (const OptInclExcl* e = obj->options->fileInExList; e; e = e->next)
        fprintf(s, "InclExcl: mode %d func %d source 0x%.2x line %d class '%s' pattern '%s'\n", e->mode,
                e->func, e->source, e->lineNumber, e->mcName ? e->mcName : "", e->rawForm);
    for (const DomainEntry* e = obj->options->domainList; e; e = e->next)
        fprintf(s, "Domain: %s\n", e->name);
    return RC_OK;
}
