// Reply records into object descriptors, and the dates of the query bounds.
#include "openbsa/bsareply.h"
#include "openbsa/bsaglobal.h"
#include "openbsa/bsaobjinfo.h"

#include <cstdio>
#include <cstring>

namespace {

// Converts between the interface's records and the layer's descriptors. Both reply kinds pass
// through fillCommon, which clears the descriptor and fills the shared fields; the caller then
// adds the status. Dates go out through bsaQueryDate and come back through brokenDown.
constexpr uint16_t YEAR_OPEN_LOW = 0;
constexpr uint16_t YEAR_OPEN_HIGH = 0xFFFF;

// Year 2024, month 1 becomes tm_year 124, tm_mon 0. The weekday, day of the year and
// daylight-saving fields stay 0 and are not computed.
struct tm brokenDown(const ZqvDate& d)
{
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = int(d.year) - 1900;
    t.tm_mon = int(d.month) - 1;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.minute;
    t.tm_sec = d.second;
    return t;
}

// The high-level and low-level names as one path, cut to the field.
void joinPath(const ApiObjectName& n, char (&path)[BSA_MAX_PATHNAME])
{
    size_t hl = strnlen(n.hl, sizeof n.hl - 1);
    size_t ll = strnlen(n.ll, sizeof n.ll - 1);
    // The high-level name takes its room first; the low-level name is cut to what remains.
    if (hl > sizeof path - 1) hl = sizeof path - 1;
    if (ll > sizeof path - 1 - hl) ll = sizeof path - 1 - hl;
    std::memcpy(path, n.hl, hl);
    std::memcpy(path + hl, n.ll, ll);
    path[hl + ll] = '\0';
}

// What the two reply records share.
template <typename Reply> void fillCommon(const Reply& r, uint32_t copyType, ObjectDescriptor* out)
{
    std::memset(out, 0, sizeof *out);
    out->version = 1;
    // The owner comes from the session, not from the reply.
    std::snprintf(out->owner.bsaObjectOwner, sizeof out->owner.bsaObjectOwner, "%s", xopenGbl.sessInfo.node);
    // The precision keeps the read inside the reply's field even when it has no closing zero.
    std::snprintf(out->owner.appObjectOwner, sizeof out->owner.appObjectOwner, "%.*s", int(sizeof r.owner), r.owner);
    out->copyType = copyType;
    std::snprintf(out->objectSpaceName, sizeof out->objectSpaceName, "%.*s", int(sizeof r.objName.fs), r.objName.fs);
    joinPath(r.objName, out->pathName);
    out->createTime = brokenDown(r.insDate);
    out->copyId = {r.objId.hi, r.objId.lo};
    out->restoreOrder[0] = r.restoreOrder.hi;
    out->restoreOrder[1] = r.restoreOrder.lo;
    std::snprintf(out->lgName, sizeof out->lgName, "%.*s", int(sizeof r.mcName), r.mcName);
    // The length the reply states is capped at the buffer it came in.
    size_t infoLen = r.objInfoLen < sizeof r.objInfo ? r.objInfoLen : sizeof r.objInfo;
    xoiRead(reinterpret_cast<const uint8_t*>(r.objInfo), infoLen, out);
    out->objectType = r.objName.objType == ZQV_OBJ_DIRECTORY ? BSA_OBJ_DIRECTORY : BSA_OBJ_FILE;
}

} // namespace

ZqvDate bsaQueryDate(const struct tm& t, bool upper)
{
    ZqvDate d = {uint16_t(t.tm_year + 1900), uint8_t(t.tm_mon + 1), uint8_t(t.tm_mday), uint8_t(t.tm_hour),
                 uint8_t(t.tm_min), uint8_t(t.tm_sec)};
    // Only the low 16 bits are compared, so a tm_year of -1 counts as 0xFFFF. Without the special
    // case, an upper bound of -1 would become 1899 and a lower bound of 0 would become 1900.
    const uint16_t low16 = uint16_t(t.tm_year);
    if (!upper && low16 == YEAR_OPEN_LOW) d.year = 0;
    if (upper && low16 == YEAR_OPEN_HIGH) d.year = 65535;
    return d;
}

void fillArchiveResp(const ApiArchiveReply& reply, ObjectDescriptor* result)
{
    fillCommon(reply, BSA_COPY_ARCHIVE, result);
    // Set after fillCommon, which would clear it.
    result->status = BSA_STATUS_ACTIVE;
}

void fillBackupResp(const ApiBackupReply& reply, ObjectDescriptor* result)
{
    fillCommon(reply, BSA_COPY_BACKUP, result);
    // Any state other than active is reported as inactive.
    result->status = reply.objState == ZQV_STATE_ACTIVE ? BSA_STATUS_ACTIVE : BSA_STATUS_INACTIVE;
}
