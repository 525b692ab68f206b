// The archive verbs ArchQry, ArchDescQry, ArchIns, ArchUpd and ArchDel.
#include "session/cuarchverbs.h"
#include "messages/msgnames.h"
#include "session/cufsauth.h"
#include "session/cuobjname.h"
#include "session/cuqrytext.h"
#include "session/cuqryresp.h"
#include "session/cuverbtext.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/bigendian.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>
#include <string>

namespace {

// Builds the archive requests in the session's own send buffer and sends them. Each function first
// checks its arguments, the server level or the room, where it has such checks, so a refused call
// sends nothing. Texts are converted to the server's code page before their lengths are added up,
// since the converted bytes are what the buffer must hold. Fixed fields go to set offsets,
// variable ones are appended behind them with end counting their bytes, and the header is written
// last because it needs the final length.
int codePage(Sess_o* s) { return s->sessGetUint8(s, SI_SERVER_CODEPAGE); }

void putDate(uint8_t* at, const nfDate* date)
{
    if (date) memcpy(at, date->b, NFDATE_LEN);
    else memset(at, 0, NFDATE_LEN);
}

// A null description is passed on with length 0, so strlen never sees a null pointer.
std::string descriptionPattern(const char* description, int cp)
{
    return cuServerPattern(description, description ? strlen(description) : 0, cp, false, false);
}

int serverLevel(Sess_o* s)
{
    uint16_t v = 0, r = 0, l = 0, sub = 0;
    s->sessGetServerLevel(s, &v, &r, &l, &sub);
    return v * 1000 + r * 100 + l * 10 + sub;
}

} // namespace

int cuArchQry(Sess_o* s, const char* node, const fileSpec_t* spec, uint8_t objType, uint32_t firstValue,
              uint32_t secondValue, const char* owner, uint8_t selector, const nfDate* const dates[4],
              const char* description)
{
    if (!spec || spec->fsID == NULL_FSID) return cuMissingPart("cuArchQry", "fileSpec->fsID != NULL_FSID");
    int cp = codePage(s);
    std::string n = cuNodeText(node, cp), o = cuOwnerPattern(owner, cp), d = descriptionPattern(description, cp);
    std::string path, name;
    cuQueryPatterns(spec, &path, &name);
    size_t total = ARCHQRY_LEN + n.size() + path.size() + name.size() + o.size() + d.size();
    // The 0xFFFF test comes first because the field lengths and the running end are 16-bit; a
    // larger total would be cut off in the casts below.
    if (total > 0xFFFF || cuCheckRoom(s, uint32_t(total), "cuArchQry") != RC_OK) return RC_NAME_TOO_LONG;
    uint8_t* buf = s->sessGetBufferP(s);
    // Only the fixed part is cleared. The variable area needs no clearing, as the length in the
    // header ends right after the bytes appended to it.
    memset(buf, 0, ARCHQRY_LEN);
    uint16_t end = 0;
    verbPutVchar(buf, ARCHQRY_LEN, 4, &end, n.data(), uint16_t(n.size()));
    SetFour(buf + 8, spec->fsID);
    buf[12] = objType;
    verbPutVchar(buf, ARCHQRY_LEN, 13, &end, path.data(), uint16_t(path.size()));
    verbPutVchar(buf, ARCHQRY_LEN, 17, &end, name.data(), uint16_t(name.size()));
    // The second value goes in front of the first, the reverse of the parameter order.
    SetFour(buf + 21, secondValue);
    SetFour(buf + 25, firstValue);
    verbPutVchar(buf, ARCHQRY_LEN, 29, &end, o.data(), uint16_t(o.size()));
    buf[33] = selector;
    // The four 7-byte dates start at 34, 41, 48 and 55 and end just before the description field
    // at 62. A null array sends all four as zeros, a null entry just that one.
    for (int i = 0; i < 4; ++i) putDate(buf + 34 + 7 * i, dates ? dates[i] : nullptr);
    verbPutVchar(buf, ARCHQRY_LEN, 62, &end, d.data(), uint16_t(d.size()));
    verbSetHeader(buf, VB_ArchQry, ARCHQRY_LEN + end);
    if (Trace[TR_VERBINFO])
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FILE_SPACE_PATH_NAME_SELECTOR, int(spec->fsID), cuSpecPath(spec),
                        cuSpecName(spec), int(selector), description ? description : "");
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_ARCHIVE_QUERY_SERVER, rc);
    return rc;
}

int cuArchDescQry(Sess_o* s, const char* node, const char* owner, const nfDate* lower, const nfDate* upper,
                  const char* description)
{
    int cp = codePage(s);
    std::string n = cuNodeText(node, cp), d = descriptionPattern(description, cp), o = cuOwnerPattern(owner, cp);
    if (cuCheckRoom(s, uint32_t(ARCHDESCQRY_LEN + n.size() + d.size() + o.size()), "cuArchDescQry") != RC_OK)
        return RC_NAME_TOO_LONG;
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, ARCHDESCQRY_LEN);
    uint16_t end = 0;
    verbPutVchar(buf, ARCHDESCQRY_LEN, 4, &end, n.data(), uint16_t(n.size()));
    verbPutVchar(buf, ARCHDESCQRY_LEN, 8, &end, d.data(), uint16_t(d.size()));
    verbPutVchar(buf, ARCHDESCQRY_LEN, 12, &end, o.data(), uint16_t(o.size()));
    putDate(buf + 16, lower);
    // The two dates fill bytes 16 to 29; the rest of the fixed part, up to byte 45, stays zero
    // from the memset.
    putDate(buf + 23, upper);
    verbSetHeader(buf, VB_ArchDescQry, ARCHDESCQRY_LEN + end);
    // Runs after the room check and before the send, so a query refused for its size does not
    // reach it, but one whose send fails does.
    cuArchDescQryBegun();
    TRACE(TR_VERBINFO, "cuArchDescQry: owner: '%s', descr: '%s'\n", owner ? owner : "", description ? description : "");
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRLOG(TR_VERBINFO, "cuArchDescQry: Received rc: %d trying to send ArchDescQry verb\n", rc);
    return rc;
}

int cuArchIns(Sess_o* s, const fileSpec_t* spec, uint8_t objType, uint32_t mgmtClass, uint32_t copyGroup,
              const char* owner, const char* description, const uint8_t* attrib, uint16_t attribLength,
              uint32_t sizeHigh, uint32_t sizeLow, uint8_t lastByte)
{
    if (mgmtClass == NULL_MGMTCLASS) return cuMissingPart("cuArchIns", "mgmtClass != NULL_MGMTCLASS");
    if (copyGroup == NULL_COPYGROUP) return cuMissingPart("cuArchIns", "copyGroup != NULL_COPYGROUP");
    int cp = codePage(s);
    std::string o = cuServerText(owner, cp), d = cuServerText(description, cp);
    // Without an attribute block the length counts as 0, whatever attribLength says, so the size
    // check and the field agree.
    uint16_t la = attrib ? attribLength : 0;
    int rc = cuCheckObjVerb(s, spec, objType, ARCHINS_LEN + o.size() + d.size() + la, "cuArchIns");
    if (rc != RC_OK) return rc;
    uint16_t end;
    // cuStartObjVerb sets end, which is why it has no initial value here. The fields added below
    // start at 17, and their variable bytes follow whatever that call has already appended.
    uint8_t* buf = cuStartObjVerb(s, ARCHINS_LEN, spec, objType, &end);
    SetFour(buf + 17, copyGroup);
    SetFour(buf + 21, mgmtClass);
    verbPutVchar(buf, ARCHINS_LEN, 25, &end, o.data(), uint16_t(o.size()));
    verbPutVchar(buf, ARCHINS_LEN, 29, &end, d.data(), uint16_t(d.size()));
    verbPutVchar(buf, ARCHINS_LEN, 33, &end, attrib, la);
    SetFour(buf + 37, sizeHigh);
    SetFour(buf + 41, sizeLow);
    buf[46] = lastByte;
    verbSetHeader(buf, VB_ArchIns, ARCHINS_LEN + end);
    if (Trace[TR_VERBINFO])
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FILE_SPACE_PATH_20056, int(spec->fsID), cuSpecPath(spec),
                        cuSpecName(spec), int(mgmtClass), int(copyGroup), description ? description : "");
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_NEW_ARCHIVE_COPY, rc);
    return rc;
}

int cuArchUpd(Sess_o* s, uint32_t idHigh, uint32_t idLow, const char* description, const uint8_t* attrib,
              uint16_t attribLength, const char* pattern, uint16_t updateKind)
{
    // The level is tested before any conversion or buffer work, so an older server never gets this
    // verb.
    int level = serverLevel(s);
    if (level < ARCHUPD_MIN_LEVEL) {
        TRLOG(TR_VERBINFO, "cuArchUpd(): the server level %d is below %d.\n", level, ARCHUPD_MIN_LEVEL);
        return RC_SERVER_DOWNLEVEL;
    }
    int cp = codePage(s);
    std::string d = cuServerText(description, cp);
    std::string p = cuServerPattern(pattern, pattern ? strlen(pattern) : 0, cp, true, false);
    uint16_t la = attrib ? attribLength : 0;
    if (cuCheckRoom(s, uint32_t(ARCHUPD_LEN + d.size() + la + p.size()), "cuArchUpd") != RC_OK)
        return RC_NAME_TOO_LONG;
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, ARCHUPD_LEN);
    uint16_t end = 0;
    SetFour(buf + 4, idHigh);
    SetFour(buf + 8, idLow);
    SetTwo(buf + 12, updateKind);
    // A null argument leaves its field zero from the memset, while an empty but non-null text
    // still goes through verbPutVchar. With a converted description of 5 bytes, 77 attribute bytes
    // and no pattern, the verb is 26 + 5 + 77 = 108 bytes long.
    if (description) verbPutVchar(buf, ARCHUPD_LEN, 14, &end, d.data(), uint16_t(d.size()));
    if (attrib) verbPutVchar(buf, ARCHUPD_LEN, 18, &end, attrib, la);
    if (pattern) verbPutVchar(buf, ARCHUPD_LEN, 22, &end, p.data(), uint16_t(p.size()));
    verbSetHeader(buf, VB_ArchUpd, ARCHUPD_LEN + end);
    if (Trace[TR_VERBINFO])
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_OBJECT_DESCRIPTION_ATTRIBUTES, idHigh, idLow, description ? "UPDATING" : "-",
                        attrib ? "UPDATING" : "-");
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_UPDATE_STORED_OBJECT, rc);
    return rc;
}

// Needs neither clearing nor a room check of its own: the two id halves fill bytes 4 to 11 of a
// fixed 12-byte verb, and the bytes before them are left to verbSetHeader.
int cuArchDel(Sess_o* s, uint32_t idHigh, uint32_t idLow)
{
    uint8_t* buf = s->sessGetBufferP(s);
    SetFour(buf + 4, idHigh);
    SetFour(buf + 8, idLow);
    verbSetHeader(buf, VB_ArchDel, ARCHDEL_LEN);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_OBJECT_20053, idHigh, idLow);
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_DELETION_ARCHIVE_COPY, rc);
    return rc;
}
