// Reading the verbs of a restore stream.
#include "session/curestream.h"
#include "session/cuverbtext.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/bigendian.h"
#include "runtime/retcodes.h"

#include <cstring>
#include <initializer_list>

namespace {

bool is(const uint8_t* verb, uint32_t code, uint32_t fixed)
{
    // The code is compared first, so the length is tested against the fixed part of the right
    // verb.
    return verbGetCode(verb) == code && cuCheckFixed(verb, fixed) == RC_OK;
}

// Of the checks of one verb: 136 before 119 before success.
int worst(std::initializer_list<int> codes)
{
    // The codes {119, 136, 0} give 136 and {0, 119, 0} give 119: the first failure is kept unless
    // a later one is an invalid verb.
    int rc = RC_OK;
    for (int c : codes)
        if (c == RC_INVALID_VERB || rc == RC_OK) rc = c == RC_OK ? rc : c;
    return rc;
}

// The high word comes first on the wire.
zqUint64_t idAt(const uint8_t* at) { return zqUint64_t{GetFour(at), GetFour(at + 4)}; }

int backInsNorm(const uint8_t* v, int cp, CuInsNorm* out)
{
    // F is both the least length of the verb and the place where its variable data starts.
    constexpr uint32_t F = BACKINSNORM_LEN;
    const uint8_t* attr;
    uint16_t la;
    if (verbGetVchar(v, verbGetLength(v), F, 33, &attr, &la) != RC_OK) return RC_INVALID_VERB;
    // Every field checked into a record of its own, handed out whole.
    CuInsNorm r{};
    // All texts are read even if the first does not fit, because the record is still filled with
    // the cut ones for reporting.
    int rc = cuGetObjName(v, F, 9, 13, r.path, sizeof r.path, r.name, sizeof r.name);
    int rcClass = cuGetName(v, F, 25, cp, r.className, sizeof r.className);
    int rcOwner = cuGetName(v, F, 29, cp, r.owner, sizeof r.owner);
    rc = worst({rc, rcClass, rcOwner});
    // An invalid verb leaves *out untouched; a name too long goes on and is returned at the end
    // with the record filled.
    if (rc != RC_OK && rc != RC_NAME_TOO_LONG) return rc;
    r.fsID = GetFour(v + 4);
    r.objType = v[8];
    r.cgNum = GetFour(v + 17);
    r.mcNum = GetFour(v + 21);
    // The pointer is stored, not the bytes, so the record depends on the verb buffer.
    r.attrib = attr;
    r.attribLength = la;
    r.objId = idAt(v + 37);
    memcpy(r.insDate.b, v + 45, NFDATE_LEN);
    *out = r;
    return rc;
}

int migrInsNorm(const uint8_t* v, int cp, char delimiter, CuInsNorm* out)
{
    constexpr uint32_t F = MIGRINSNORM_LEN;
    const uint8_t* attr;
    uint16_t la;
    if (verbGetVchar(v, verbGetLength(v), F, 17, &attr, &la) != RC_OK) return RC_INVALID_VERB;
    // This verb has no group and class numbers, owner or object id, so those members keep the
    // zeros set here.
    CuInsNorm r{};
    // The verb carries one full name, which is why the delimiter is needed here and not for
    // BackInsNorm.
    int rc = cuGetFullObjName(v, F, 9, delimiter, r.path, sizeof r.path, r.name, sizeof r.name);
    int rcClass = cuGetName(v, F, 13, cp, r.className, sizeof r.className);
    int rcAlias = cuGetName(v, F, 28, cp, r.alias, sizeof r.alias);
    rc = worst({rc, rcClass, rcAlias});
    if (rc != RC_OK && rc != RC_NAME_TOO_LONG) return rc;
    r.fsID = GetFour(v + 4);
    r.objType = v[8];
    r.attrib = attr;
    r.attribLength = la;
    memcpy(r.insDate.b, v + 21, NFDATE_LEN);
    *out = r;
    return rc;
}

} // namespace

int cuGetBeginObjData(const uint8_t* v, zqUint64_t* objId)
{
    // On a wrong or short verb the caller's id is not written.
    if (!is(v, VB_BeginObjData, BEGINOBJDATA_LEN)) return RC_INVALID_VERB;
    *objId = idAt(v + 4);
    return RC_OK;
}

int cuGetEndObjData(const uint8_t* v, zqUint64_t* objId, uint8_t* status)
{
    // The status is handed out as it came; comparing it with the OBJDATA_ values is left to the
    // caller.
    if (!is(v, VB_EndObjData, ENDOBJDATA_LEN)) return RC_INVALID_VERB;
    *objId = idAt(v + 4);
    *status = v[12];
    return RC_OK;
}

int cuGetInsNorm(const uint8_t* v, int cp, char delimiter, CuInsNorm* out)
{
    // A verb with the right code but too short fails both tests and ends as RC_INVALID_VERB.
    if (is(v, VB_BackInsNorm, BACKINSNORM_LEN)) return backInsNorm(v, cp, out);
    if (is(v, VB_MigrInsNorm, MIGRINSNORM_LEN)) return migrInsNorm(v, cp, delimiter, out);
    return RC_INVALID_VERB;
}

int cuGetMediaMount(const uint8_t* v, int cp, CuMediaMount* out)
{
    constexpr uint32_t F = MEDIAMOUNT_LEN;
    if (!is(v, VB_MediaMount, F)) return RC_INVALID_VERB;
    // Filled aside and copied whole, by the same rule as the object headers: 136 writes nothing,
    // 119 leaves cut texts.
    CuMediaMount r{};
    int rc = cuGetObjName(v, F, 12, 16, r.path, sizeof r.path, r.name, sizeof r.name);
    int rcVolume = cuGetName(v, F, 4, cp, r.volume, sizeof r.volume);
    int rcDevice = cuGetName(v, F, 8, cp, r.device, sizeof r.device);
    rc = worst({rc, rcVolume, rcDevice});
    if (rc != RC_OK && rc != RC_NAME_TOO_LONG) return rc;
    r.value = GetFour(v + 20);
    *out = r;
    return rc;
}

int cuGetEndNoQryRestore(const uint8_t* v, uint8_t* status)
{
    // Tested before the status byte is read, so *status is set only on success.
    if (!is(v, VB_EndNoQueryRestore, ENDNOQUERYRESTORE_LEN)) return RC_INVALID_VERB;
    *status = v[4];
    return RC_OK;
}
