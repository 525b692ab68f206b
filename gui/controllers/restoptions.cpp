// The restore options' defaults, and their replace words as the engine
// takes them.
#include "gui/controllers/restoptions.h"
#include "fileaccess/opparse.h"
#include "runtime/options/optids.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttypes.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

// Builds the starting options of a restore from the session's replace setting and the
// server-forced options, then encodes the replace flags as two engine bytes. The setting becomes
// separate flags first, and the encoding reads those flags, not the session. Destination defaults
// and the destination spec are made independently of both.
enum : int32_t { REPLACE_PROMPT = 1, REPLACE_YES = 2, REPLACE_ALL = 4 };

}   // namespace

DcgRestOptions cgDefaultRestOptions(Sess_o* session, uint32_t function)
{
    DcgRestOptions o{};
    o.function = function;
    o.filesAndDirs = 1;
    clientOptions* opt = session ? session->sessGetOptions(session) : nullptr;
    // Without a session or options the value is 0, which sets no replace flag.
    switch (opt ? opt->replace : 0) {
    case REPLACE_PROMPT: o.prompt = 1; break;
    case REPLACE_YES: o.replace = 1; break;
    case REPLACE_ALL: o.replace = o.replaceReadOnly = 1; break;
    default: break;
    }
    optionObject* obj = optionObjectP;
    if (!obj || !obj->optIsOptServerForced) return o;
    struct { int id; uint32_t bit; } forced[] = {
        {OPT_ID_SKIPNTPERMISSIONS, RSF_SKIP_PERMISSIONS}, {OPT_ID_SKIPNTSECURITYCRC, RSF_SKIP_SECURITY_CRC},
        {OPT_ID_REPLACE, RSF_REPLACE}, {OPT_ID_IFNEWER, RSF_IF_NEWER},
    };
    int errors = 0;
    for (const auto& f : forced) {
        // Reset for each option, so a query that fails without writing it sets no bit. The return
        // codes are summed and the loop goes on.
        int on = 0;
        errors += obj->optIsOptServerForced(obj, f.id, &on);
        if (on) o.forced |= f.bit;
    }
    if (errors) TRACE(TR_ERROR, "Error %d obtaining server force setting for options.\n", errors);
    return o;
}

DcgRestoreDestOptions cgDefaultDestOptions(uint32_t function)
{
    DcgRestoreDestOptions d{};
    d.function = function;
    d.inPlace = 1;
    d.keepPathBelowSelection = 1;
    return d;
}

// Prompt wins over the replace flags, and read-only counts only when replace is set. The all
// setting gives 4 and 2, yes gives 2 and 1, prompt 1 and 0, no flag 3 and 0.
void cgMapReplaceOption(const DcgRestOptions& o, uint8_t* replaceMode, uint8_t* overwriteMode)
{
    if (o.prompt == 1) *replaceMode = 1;
    else if (o.replace != 1) *replaceMode = 3;
    else if (o.replaceReadOnly != 1) *replaceMode = 2;
    else *replaceMode = 4;
    *overwriteMode = *replaceMode == 2 ? 1 : *replaceMode == 4 ? 2 : 0;
}

fileSpec_t* cgNewDestinationSpec(const char* path)
{
    fileSpec_t* d = parseDestOperand(nullptr, path);
    // Only an exact "/" has its file name emptied; a failed parse is returned as null.
    if (d && d->ll && strcmp(d->ll, "/") == 0) fmSetFileName(d, "");
    return d;
}
