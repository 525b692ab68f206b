// The backup verbs BackQry, BackActiveQry, BackIns, BackDel, BackRebind,
// BackUpd and BackRename.
#include "session/cubackverbs.h"
#include "messages/msgnames.h"
#include "session/cufsauth.h"
#include "session/cuobjname.h"
#include "session/cuqrytext.h"
#include "session/cuverbtext.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/bigendian.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>
#include <string>

namespace {
// Builds the backup requests in the session's send buffer and sends them, returning the result of
// the send. The functions that name an object by its file specification share one path:
// cuCheckObjVerb validates it and the total size, cuStartObjVerb begins the verb, and the caller
// adds its own fields from offset 17 on. The queries and the rename lay out their buffer
// themselves. In all of them the header comes last, since it takes the final length, and a failed
// check returns before the buffer is touched.
int codePage(Sess_o* s) { return s->sessGetUint8(s, SI_SERVER_CODEPAGE); }
} // namespace

int cuBackQry(Sess_o* s, const char* node, const fileSpec_t* spec, uint8_t objType, uint32_t firstValue,
              uint32_t secondValue, const char* owner, uint8_t state, uint8_t flag, const nfDate* date)
{
    if (!spec || spec->fsID == NULL_FSID) return cuMissingPart("cuBackQry", "fileSpec->fsID != NULL_FSID");
    int cp = codePage(s);
    std::string n = cuNodeText(node, cp), o = cuOwnerName(owner, cp), path, name;
    // Path and name are turned into query patterns before the total is formed, because the
    // patterns, not the original strings, are what gets sent.
    cuQueryPatterns(spec, &path, &name);
    size_t total = BACKQRY_LEN + n.size() + path.size() + name.size() + o.size();
    // Lengths and end are 16-bit, so a total above 0xFFFF is refused before the casts below could
    // shorten it. Either failure is reported as a name that is too long.
    if (total > 0xFFFF || cuCheckRoom(s, uint32_t(total), "cuBackQry") != RC_OK) return RC_NAME_TOO_LONG;
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, BACKQRY_LEN);
    uint16_t end = 0;
    verbPutVchar(buf, BACKQRY_LEN, 4, &end, n.data(), uint16_t(n.size()));
    SetFour(buf + 8, spec->fsID);
    buf[12] = objType;
    verbPutVchar(buf, BACKQRY_LEN, 13, &end, path.data(), uint16_t(path.size()));
    verbPutVchar(buf, BACKQRY_LEN, 17, &end, name.data(), uint16_t(name.size()));
    SetFour(buf + 21, secondValue);
    SetFour(buf + 25, firstValue);
    verbPutVchar(buf, BACKQRY_LEN, 29, &end, o.data(), uint16_t(o.size()));
    buf[33] = state;
    buf[35] = flag;
    // Without a date, bytes 36 onward stay zero from the memset. Byte 34, between state and flag,
    // is not set here either and goes out as zero.
    if (date) memcpy(buf + 36, date->b, NFDATE_LEN);
    verbSetHeader(buf, VB_BackQry, BACKQRY_LEN + end);
    if (Trace[TR_VERBINFO])
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FILE_SPACE_PATH_NAME_STATE, int(spec->fsID), cuSpecPath(spec), cuSpecName(spec),
                        state == 1 ? "A" : state == 2 ? "I" : "*", flag == 1 ? "true" : "false");
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_BACKUP_QUERY_SERVER, rc);
    return rc;
}

// Has no variable part, so there is no end to track and the header gets the constant length. The
// buffer is not cleared first; this function itself writes only bytes 4 to 8.
int cuBackActiveQry(Sess_o* s, uint32_t fsID, uint8_t objType)
{
    if (fsID == NULL_FSID) return cuMissingPart("cuBackActiveQry", "fsID != NULL_FSID");
    uint8_t* buf = s->sessGetBufferP(s);
    SetFour(buf + 4, fsID);
    buf[8] = objType;
    verbSetHeader(buf, VB_BackActiveQry, BACKACTIVEQRY_LEN);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FILE_SPACE_OBJECT_TYPE, int(fsID), int(objType));
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_QUERY_ACTIVE_BACKUP, rc);
    return rc;
}

int cuBackIns(Sess_o* s, const fileSpec_t* spec, uint8_t objType, uint32_t mgmtClass, uint32_t copyGroup,
              const char* owner, const uint8_t* attrib, uint16_t attribLength, uint32_t sizeHigh, uint32_t sizeLow,
              uint8_t lastByte)
{
    // Both ids are tested ahead of the object check, so a call with several faults reports the
    // missing class first, then the missing group.
    if (mgmtClass == NULL_MGMTCLASS) return cuMissingPart("cuBackIns", "mgmtClass != NULL_MGMTCLASS");
    if (copyGroup == NULL_COPYGROUP) return cuMissingPart("cuBackIns", "copyGroup != NULL_COPYGROUP");
    std::string o = cuServerText(owner, codePage(s));
    // A null attrib forces the length to 0, so a stale attribLength neither inflates the checked
    // size nor makes verbPutVchar copy from null.
    uint16_t la = attrib ? attribLength : 0;
    int rc = cuCheckObjVerb(s, spec, objType, BACKINS_LEN + o.size() + la, "cuBackIns");
    if (rc != RC_OK) return rc;
    uint16_t end;
    // end is set by cuStartObjVerb and must then be passed on unchanged: the owner and attribute
    // bytes are appended from there, and resetting it would put them over what that call has
    // stored.
    uint8_t* buf = cuStartObjVerb(s, BACKINS_LEN, spec, objType, &end);
    SetFour(buf + 17, copyGroup);
    SetFour(buf + 21, mgmtClass);
    verbPutVchar(buf, BACKINS_LEN, 25, &end, o.data(), uint16_t(o.size()));
    verbPutVchar(buf, BACKINS_LEN, 29, &end, attrib, la);
    SetFour(buf + 33, sizeHigh);
    SetFour(buf + 37, sizeLow);
    // Byte 41 is skipped and stays as cuStartObjVerb left it. The trace below shows this value as
    // true only when it is 2.
    buf[42] = lastByte;
    verbSetHeader(buf, VB_BackIns, BACKINS_LEN + end);
    if (Trace[TR_VERBINFO])
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FILE_SPACE_PATH_20085, int(spec->fsID), cuSpecPath(spec), cuSpecName(spec),
                        int(mgmtClass), int(copyGroup), lastByte == 2 ? "true" : "false");
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_NEW_BACKUP_VERSION, rc);
    return rc;
}

int cuBackDel(Sess_o* s, const fileSpec_t* spec, uint8_t objType, uint32_t copyGroup)
{
    if (copyGroup == NULL_COPYGROUP) return cuMissingPart("cuBackDel", "copyGroup != NULL_COPYGROUP");
    // The size passed is the fixed part alone, as this verb adds no text of its own; path and name
    // reach the check through spec.
    int rc = cuCheckObjVerb(s, spec, objType, BACKDEL_LEN, "cuBackDel");
    if (rc != RC_OK) return rc;
    uint16_t end;
    uint8_t* buf = cuStartObjVerb(s, BACKDEL_LEN, spec, objType, &end);
    SetFour(buf + 17, copyGroup);
    // end is still needed here, although nothing was appended in this function, because it covers
    // the variable bytes that cuStartObjVerb added.
    verbSetHeader(buf, VB_BackDel, BACKDEL_LEN + end);
    if (Trace[TR_VERBINFO])
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FILE_SPACE_PATH_NAME, int(spec->fsID), cuSpecPath(spec), cuSpecName(spec));
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_DELETION_BACKUP_VERSION, rc);
    return rc;
}

int cuBackRebind(Sess_o* s, const fileSpec_t* spec, uint8_t objType, uint32_t copyGroup, uint32_t newMgmtClass)
{
    if (copyGroup == NULL_COPYGROUP) return cuMissingPart("cuBackRebind", "copyGroup != NULL_COPYGROUP");
    if (newMgmtClass == NULL_MGMTCLASS) return cuMissingPart("cuBackRebind", "newMgmtClass != NULL_MGMTCLASS");
    int rc = cuCheckObjVerb(s, spec, objType, BACKREBIND_LEN, "cuBackRebind");
    if (rc != RC_OK) return rc;
    uint16_t end;
    uint8_t* buf = cuStartObjVerb(s, BACKREBIND_LEN, spec, objType, &end);
    SetFour(buf + 17, copyGroup);
    // Only the new class is sent. The old one is not a parameter, so the caller cannot state which
    // binding it expects to replace.
    SetFour(buf + 21, newMgmtClass);
    verbSetHeader(buf, VB_BackRebind, BACKREBIND_LEN + end);
    if (Trace[TR_VERBINFO])
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FILE_SPACE_PATH_NAME_NEW_CLASS, int(spec->fsID), cuSpecPath(spec), cuSpecName(spec),
                        int(newMgmtClass));
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_REBINDING_BACKUP_VERSION, rc);
    return rc;
}

int cuBackUpd(Sess_o* s, const fileSpec_t* spec, uint8_t objType, uint32_t copyGroup, const char* className,
              const uint8_t* attrib, uint16_t attribLength, uint16_t updateKind)
{
    if (copyGroup == NULL_COPYGROUP) return cuMissingPart("cuBackUpd", "copyGroup != NULL_COPYGROUP");
    // The class travels as text here, not as the numeric id that cuBackIns and cuBackRebind send,
    // so it needs the code page conversion and counts towards the size.
    std::string c = cuServerText(className, codePage(s));
    uint16_t la = attrib ? attribLength : 0;
    int rc = cuCheckObjVerb(s, spec, objType, BACKUPD_LEN + c.size() + la, "cuBackUpd");
    if (rc != RC_OK) return rc;
    uint16_t end;
    uint8_t* buf = cuStartObjVerb(s, BACKUPD_LEN, spec, objType, &end);
    SetFour(buf + 17, copyGroup);
    SetTwo(buf + 21, updateKind);
    // Fields not given stay the empty pair (offset 0, length 0).
    if (className) verbPutVchar(buf, BACKUPD_LEN, 23, &end, c.data(), uint16_t(c.size()));
    if (attrib) verbPutVchar(buf, BACKUPD_LEN, 27, &end, attrib, la);
    verbSetHeader(buf, VB_BackUpd, BACKUPD_LEN + end);
    if (Trace[TR_VERBINFO])
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FILE_SPACE_PATH_NAME_CLASS_ATTRIBUTES, int(spec->fsID), cuSpecPath(spec), cuSpecName(spec),
                        className ? className : "-", attrib ? "UPDATING" : "-");
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_UPDATE_STORED_OBJECT, rc);
    return rc;
}

int cuBackRename(Sess_o* s, uint32_t fsID, uint8_t objType, const char* oldPath, const char* oldName,
                 const char* newPath, const char* newName)
{
    // Null parts become empty strings first, so the comparisons, strlen calls and traces below can
    // use them directly.
    oldPath = oldPath ? oldPath : "";
    oldName = oldName ? oldName : "";
    newPath = newPath ? newPath : "";
    newName = newName ? newName : "";
    // A rename to the same path and name succeeds without sending anything. This comes before the
    // fsID test, so such a call returns RC_OK even with NULL_FSID.
    if (strcmp(oldPath, newPath) == 0 && strcmp(oldName, newName) == 0) return RC_OK;
    if (fsID == NULL_FSID) return cuMissingPart("cuBackRename", "fsID != NULL_FSID");
    size_t oldLen = strlen(oldPath) + strlen(oldName);
    int rc = cuCheckObjName(oldPath, oldName, objType, BACKRENAME_LEN);
    // The new name is checked with the old one already counted, since both share one verb. For old
    // parts /home and /a.txt, oldLen is 5 + 6 = 11, and the base becomes BACKRENAME_LEN + 11.
    if (rc == RC_OK) rc = cuCheckObjName(newPath, newName, objType, BACKRENAME_LEN + oldLen);
    size_t total = BACKRENAME_LEN + oldLen + strlen(newPath) + strlen(newName);
    // Tested only when both names passed, so the code of the first failed name check is the one
    // returned.
    if (rc == RC_OK && cuCheckRoom(s, uint32_t(total), "cuBackRename") != RC_OK) rc = RC_NAME_TOO_LONG;
    if (rc != RC_OK) return rc;
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, BACKRENAME_LEN);
    uint16_t end = 0;
    SetFour(buf + 4, fsID);
    buf[8] = objType;
    // Both calls share end, so the new name's bytes land behind the old one's. The fields at 9 and
    // 13 describe the old object, those at 17 and 21 the new one; swapping them would reverse the
    // rename.
    cuPutObjName(buf, BACKRENAME_LEN, 9, 13, &end, oldPath, oldName, objType);
    cuPutObjName(buf, BACKRENAME_LEN, 17, 21, &end, newPath, newName, objType);
    verbSetHeader(buf, VB_BackRename, BACKRENAME_LEN + end);
    TRACE(TR_VERBINFO, "cuBackRename: fsID: %lu, objType: %s\n", (unsigned long)fsID,
          objType == 1 ? "FILE" : objType == 2 ? "DIR" : "AGGR");
    TRACE(TR_VERBINFO, "              Old Path: %s Old Name: %s\n", oldPath, oldName);
    TRACE(TR_VERBINFO, "              New Path: %s New Name: %s\n", newPath, newName);
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRLOG(TR_VERBINFO, "cuBackRename: Received rc: %d trying to send BackRename verb\n", rc);
    return rc;
}
