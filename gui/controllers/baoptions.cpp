// The backup options' defaults: the client options, and which of them the
// server forces.
#include "gui/controllers/baoptions.h"
#include "runtime/options/optids.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttypes.h"
#include "runtime/trace.h"

namespace {

// Builds the starting options of a backup run from the session's client options, then marks in a
// bit mask those the server dictates. An entry's position in this table is the choice index, which
// cgChosenBackType turns back into a backup type.
const cgBackChoice localBackupChoices[3] = {{15004, BT_INCREMENTAL}, {15005, BT_INCR_BY_DATE}, {15006, BT_SELECTIVE}};
constexpr int SERVER_COMPRESSION_CLIENT = 3;   // the client decides

}   // namespace

DcgBaOptions cgDefaultBaOptions(Sess_o* session)
{
    DcgBaOptions o{};
    for (int i = 0; i < 3; i++) o.choices[i] = localBackupChoices[i];
    clientOptions* opt = session ? session->sessGetOptions(session) : nullptr;
    if (opt) {
        o.compression = opt->compression == 1;
        o.compressAlways = opt->compressal != 0;
        o.memoryEfficient = opt->slowIncr != 0;
    }
    optionObject* obj = optionObjectP;
    // Without this query the mask stays 0, and the session's compression setting is not consulted
    // either.
    if (!obj || !obj->optIsOptServerForced) return o;
    struct { int id; uint32_t bit; } forced[] = {
        {OPT_ID_COMPRESSION, BAF_COMPRESSION}, {OPT_ID_COMPRESSALWAYS, BAF_COMPRESS_ALWAYS},
        {OPT_ID_MEMORYEFFICIENTBACKUP, BAF_MEMORY_EFFICIENT}, {OPT_ID_SKIPNTPERMISSIONS, BAF_SKIP_PERMISSIONS},
        {OPT_ID_SKIPNTSECURITYCRC, BAF_SKIP_SECURITY_CRC},
    };
    int errors = 0;
    for (const auto& f : forced) {
        int on = 0;
        errors += obj->optIsOptServerForced(obj, f.id, &on);
        if (on) o.forced |= f.bit;
    }
    // A value of 3 leaves the choice to the client; 1, for example, sets the compression bit even
    // if the option query did not.
    if (session && session->sessGetUint8(session, SI_COMPRESSION) != SERVER_COMPRESSION_CLIENT)
        o.forced |= BAF_COMPRESSION;
    if (errors) TRACE(TR_ERROR, "Error %d obtaining server force setting for options.\n", errors);
    return o;
}

zqBackType_t cgChosenBackType(const DcgBaOptions& o)
{
    // The index is unsigned, so one upper bound suffices: 1 gives BT_INCR_BY_DATE, 7 gives
    // BT_INCREMENTAL.
    return o.choice < 3 ? o.choices[o.choice].type : BT_INCREMENTAL;
}
