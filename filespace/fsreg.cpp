// Registering a file space and keeping its registration current.
#include "filespace/fsreg.h"
#include "messages/msgnames.h"
#include "session/cufsauth.h"
#include "session/session.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>

namespace {

// Registers local file spaces on the server and keeps the registrations' statistics, dates, names
// and types current. The server updates a registration by id, so the routines that start from a
// name first resolve it through queryOne, which sends one query and reads its replies to the end.
// fsCheckAdd is the main path: it reads the local file system, lets fsNameMigrate rename an older
// registration, then adds or refreshes the entry and puts the id into the file spec. State lives
// in the session and in the caller's structures; nothing is kept here between calls.
typedef fsReply_t Reply;
// fsQueryReply hands these buffers to cuGetFSQryResp as bare pointers without sizes, so a length
// that differed from the verb layer's would go unnoticed at run time.
static_assert(FS_REG_NAME_LEN == CU_FS_NAME_LEN && FS_REG_TYPE_LEN == CU_FS_TYPE_LEN &&
              FS_REG_INFO_LEN == CU_FS_INFO_LEN, "reply buffers match the verb layer");

// Messages of one query: send failed, reply error, more than one reply;
// a number of 0 writes the plain text instead.
struct QueryMsgs {
    unsigned send, reply, more;
    // Needed only where the matching number is 0. sendText and replyText are format strings that
    // take the return code, while moreText is printed through "%s" and takes no argument.
    const char* sendText = nullptr;
    const char* replyText = nullptr;
    const char* moreText = nullptr;
};

constexpr int FSADD_REGISTERED = 19;   // FSAdd: registered meanwhile by another session

const QueryMsgs kMigrateMsgs{0, 0, 0, "fsMigrateName(): received error from cuFSQry() RC=%d .\n",
                             "fsMigrateName(): received error from cuFSQryResp() RC=%d .\n",
                             "fsMigrateName(): received more than one response\n"};

// One file space by name: *found 1 with its reply, 0 when the server has
// none; the reply stream must end after it (else 136).
int queryOne(Sess_o* s, const char* name, Reply* r, const QueryMsgs& m, int* found)
{
    *found = 0;
    // Fields the reply does not fill read as zero, also on the paths that return without a match.
    memset(r, 0, sizeof *r);
    int rc = fsQuerySend(s, nullptr, name);
    if (rc != RC_OK) {
        if (m.send) TRNLSLOG(TR_FS, m.send, rc);
        else TRLOG(TR_FS, m.sendText, rc);
        return rc;
    }
    rc = fsQueryReply(s, r);
    // No match is an ordinary answer here: the result is RC_OK with *found still 0, so callers
    // must test both.
    if (rc == RC_ABORT_NO_MATCH) return RC_OK;
    if (rc != RC_OK) {
        if (m.reply) TRNLSLOG(TR_FS, m.reply, rc);
        else TRLOG(TR_FS, m.replyText, rc);
        return rc;
    }
    // A second read without buffers must report the end of the data. Any other code, another file
    // space included, becomes RC_INVALID_VERB, and *found stays 0 although r is already filled.
    rc = fsQueryReply(s, nullptr);
    if (rc != RC_NO_MORE_DATA) {
        if (m.more) TRNLSLOG(TR_FS, m.more, name);
        else TRLOG(TR_FS, "%s", m.moreText);
        return RC_INVALID_VERB;
    }
    *found = 1;
    return RC_OK;
}

const char* yesNo(int flag) { return flag ? "true" : "false"; }

} // namespace

int fsQuerySend(Sess_o* s, const char* node, const char* pattern)
{
    if (!s || !pattern) return RC_INVALID_KEYWORD;
    // A null node means the session's own node; if the session has none either, an empty string is
    // sent.
    if (!node) node = s->sessGetString(s, SI_NODE_NAME);
    return cuFSQry(s, node ? node : "", pattern);
}

int fsQueryReply(Sess_o* s, fsReply_t* r)
{
    // Without a reply structure the answer is read and its fields dropped, which is how queryOne
    // tests for the end of the stream.
    if (!r) return cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return cuGetFSQryResp(s, r->name, &r->fsID, r->type, r->info, &r->infoLength, &r->delimiter, &r->value16,
                          &r->start, &r->end);
}

// Drive 3 gives 00 00 00 00 00 00 00 03. fsNameMigrate reads the drive back from the same last
// byte, so the two must agree on its place.
void fsMakeRegInfo(uint8_t drive, uint8_t out[FS_REG_INFO_LEN])
{
    memset(out, 0, FS_REG_INFO_LEN);
    out[FS_REG_INFO_LEN - 1] = drive;
}

// Fills the request from the local file system when the entry is new, and from the server's reply
// when it already exists. The spec gets its id only after every server exchange has succeeded.
int fsCheckAdd(Sess_o* sess, fsRequest_t* req, fileSpec_t* spec)
{
    if (!sess || !req || !spec || !req->name) return RC_INVALID_KEYWORD;
    fsInfo_t info;
    memset(&info, 0, sizeof info);
    int rc = fioStatFS(spec, &info);
    if (rc != RC_OK) {
        TRNLSLOG(TR_FS, MSG_INFORMATION_FILE_SPACE_COULD_NOT_READ, req->name, rc);
        return rc;
    }
    if (Trace[TR_FILEOPS]) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FILEOPS, MSG_FILE_SPACE_TYPE, req->name, info.typeName);
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FILEOPS, MSG_REMOTE, yesNo(info.Remote));
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FILEOPS, MSG_REMOVABLE, yesNo(info.Removable));
    }
    // Must come before the lookup below, which then sees the server's names after any rename. A
    // migration that does not apply returns RC_OK; only a failed exchange stops the registration.
    if (spec->fsIsUncName && (rc = fsNameMigrate(sess, spec, &info)) != RC_OK) return rc;

    Reply r;
    int found = 0;
    rc = queryOne(sess, req->name, &r, {MSG_FILE_SPACE_QUERY_21605, MSG_FILE_SPACE_QUERY_21608, MSG_SERVER_ANSWERED_MORE_ONE_REGISTRATION_FILE}, &found);
    if (rc != RC_OK) return rc;
    uint8_t regInfo[FS_REG_INFO_LEN];
    fsMakeRegInfo(req->drive, regInfo);
    if (!found) {
        rc = cuFSAdd(sess, req->name, info.typeName, regInfo, FS_REG_INFO_LEN, info.dirDelimiter, info.value16,
                     info.fsCapacity.hi, info.fsCapacity.lo, info.fsOccupancy.hi, info.fsOccupancy.lo);
        // FSADD_REGISTERED means another session added the name between the query and this call.
        // The entry exists either way, so the code goes on to read its id.
        if (rc != RC_OK && rc != FSADD_REGISTERED) {
            TRNLSLOG(TR_FS, MSG_FILE_SPACE_COULD_NOT_REGISTERED, req->name, rc);
            return rc;
        }
        // The id is taken from a second query, as the add call is given nowhere to return it.
        rc = queryOne(sess, req->name, &r, {MSG_QUERY_AFTER_REGISTRATION_FAILED, MSG_QUERY_AFTER_REGISTRATION_FAILED, MSG_SERVER_ANSWERED_MORE_ONE_REGISTRATION_FILE}, &found);
        if (rc != RC_OK) return rc;
        if (!found) {
            TRNLSLOG(TR_FS, MSG_QUERY_AFTER_REGISTRATION_FAILED, RC_ABORT_NO_MATCH);
            return RC_ABORT_NO_MATCH;
        }
        req->fsID = r.fsID;
        req->delimiter = info.dirDelimiter;
        req->value16 = info.value16;
        snprintf(req->typeName, sizeof req->typeName, "%s", info.typeName);
        memcpy(req->info, regInfo, FS_REG_INFO_LEN);
        // A new registration has no incremental backup behind it, so both dates are cleared.
        memset(&req->startDate, 0, sizeof req->startDate);
        memset(&req->endDate, 0, sizeof req->endDate);
        req->added = 1;
    } else {
        // These values are what the server held before the update below, so the request's info can
        // differ from the regInfo now being sent.
        req->fsID = r.fsID;
        snprintf(req->typeName, sizeof req->typeName, "%s", r.type);
        memcpy(req->info, r.info, FS_REG_INFO_LEN);
        req->delimiter = r.delimiter;
        req->value16 = r.value16;
        req->startDate = r.start;
        req->endDate = r.end;
        req->added = 0;
        // Sends capacity, occupancy and the information bytes together. The name and type
        // arguments are null because FSU_STATS does not select them.
        rc = cuFSUpd(sess, r.fsID, FSU_STATS, nullptr, nullptr, regInfo, FS_REG_INFO_LEN, &info.fsCapacity,
                     &info.fsOccupancy, nullptr);
        if (rc != RC_OK) {
            TRNLSLOG(TR_FS, MSG_REGISTRATION_COULD_NOT_UPDATED, req->name, rc);
            return rc;
        }
    }
    fmSetfsID(spec, req->fsID);
    return RC_OK;
}

// No date is passed to the server; the selector alone says which one to record. A caller that
// wants the recorded value passes date, and it is read back with a query by name; with a null date
// that query is skipped.
int fsIncrDateUpdate(Sess_o* sess, uint32_t fsID, const char* name, uint16_t selector, nfDate* date)
{
    if (!sess || !name) return RC_INVALID_KEYWORD;
    int rc = cuFSUpd(sess, fsID, selector, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    if (rc != RC_OK) {
        TRNLSLOG(TR_FS, MSG_DATE_FILE_SPACE_COULD_NOT_RECORDED, name, rc);
        return rc;
    }
    if (!date) return RC_OK;
    Reply r;
    int found = 0;
    rc = queryOne(sess, name, &r, {MSG_FILE_SPACE_QUERY_21612, MSG_FILE_SPACE_QUERY_21613, MSG_SERVER_ANSWERED_MORE_ONE_21614}, &found);
    if (rc != RC_OK) return rc;
    if (!found) {
        TRNLSLOG(TR_FS, MSG_FILE_SPACE_QUERY_21613, RC_ABORT_NO_MATCH);
        return RC_FS_UNKNOWN;
    }
    if (selector == FSU_INCR_START) *date = r.start;
    else if (selector == FSU_INCR_END) *date = r.end;
    else {
        TRNLSLOG(TR_FS, MSG_NO_DATE_KEPT_SELECTOR, (unsigned)selector);
        return RC_REQUEST_REFUSED;
    }
    return RC_OK;
}

int fsNameUpdate(Sess_o* sess, uint32_t fsID, const char* name)
{
    if (!sess || !name) return RC_INVALID_KEYWORD;
    Reply r;
    int found = 0;
    int rc = queryOne(sess, name, &r, {MSG_FILE_SPACE_QUERY_21616, MSG_FILE_SPACE_QUERY_21617, MSG_SERVER_ANSWERED_MORE_ONE_21618}, &found);
    if (rc != RC_OK) return rc;
    if (!found || r.fsID != fsID) {
        TRNLSLOG(TR_FS, MSG_NAME_BELONGS_ANOTHER_FILE, name);
        return RC_NO_DELIMITER;   // 124: the name belongs to another file space
    }
    return cuFSUpd(sess, fsID, FSU_RENAME, name, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

// Resolves the name to an id first, because the update call takes only the id. An unregistered
// name gives RC_FS_UNKNOWN, and nothing is sent.
int fsTypeUpdate(Sess_o* sess, const char* name, const char* typeName)
{
    if (!sess || !name || !typeName) return RC_INVALID_KEYWORD;
    Reply r;
    int found = 0;
    int rc = queryOne(sess, name, &r, {MSG_FILE_SPACE_QUERY_21620, MSG_FILE_SPACE_QUERY_21621, MSG_SERVER_ANSWERED_MORE_ONE_21622}, &found);
    if (rc != RC_OK) return rc;
    if (!found) return RC_FS_UNKNOWN;
    return cuFSUpd(sess, r.fsID, FSU_TYPE, nullptr, typeName, nullptr, 0, nullptr, nullptr, nullptr);
}

// The whole information field of FS_REG_INFO_LEN bytes is replaced, including the drive in its
// last byte, so the caller must supply all of it.
int fsDirDelimiterUpdate(Sess_o* sess, const char* name, const uint8_t info[FS_REG_INFO_LEN])
{
    if (!sess || !name || !info) return RC_INVALID_KEYWORD;
    Reply r;
    int found = 0;
    int rc = queryOne(sess, name, &r, {MSG_FILE_SPACE_QUERY_21623, MSG_FILE_SPACE_QUERY_21624, MSG_SERVER_ANSWERED_MORE_ONE_21625}, &found);
    if (rc != RC_OK) return rc;
    if (!found) return RC_FS_UNKNOWN;
    return cuFSUpd(sess, r.fsID, FSU_INFO, nullptr, nullptr, info, FS_REG_INFO_LEN, nullptr, nullptr, nullptr);
}

// Ignores its arguments and always answers RC_SYSTEM_ERROR after logging the message.
int fsDriveUpdate(Sess_o*, const char*, uint8_t)
{
    TRNLSLOG(TR_FS, MSG_FILE_SPACES_NO_DRIVE);
    return RC_SYSTEM_ERROR;
}

// Renames a registration held under info->extraText to info->fsName, keeping its id. It needs a
// local file system with namingFlag1 set and an old name to look for; otherwise it returns RC_OK
// without asking the server.
int fsNameMigrate(Sess_o* sess, fileSpec_t* spec, const fsInfo_t* info)
{
    TRACE(TR_ENTER, "fsNameMigrate(%s): Entry.\n", spec && spec->fs ? spec->fs : "");
    if (!sess || !info || info->Remote || !info->namingFlag1 || !info->extraText) return RC_OK;
    Reply old;
    int found = 0;
    int rc = queryOne(sess, info->extraText, &old, kMigrateMsgs, &found);
    if (rc != RC_OK) return rc;
    if (!found) return RC_OK;
    uint8_t registered = old.info[FS_REG_INFO_LEN - 1];
    // Drives are registered as numbers counted from A = 1: letter C is 67, and 67 - 64 = 3 must
    // equal the stored byte. A different drive means the old name denotes another file space, so
    // it is left alone.
    if (registered != (uint8_t)(info->driveLetter - 64)) {
        TRNLSLOG(TR_FS, MSG_FILE_SPACE_REGISTERED_DRIVE, (char)(registered + 64));
        return RC_OK;
    }
    Reply now;
    rc = queryOne(sess, info->fsName, &now, kMigrateMsgs, &found);
    if (rc != RC_OK) return rc;
    // If the new name is already registered, a rename would collide with it. Both entries stay,
    // and RC_OK lets fsCheckAdd continue.
    if (found) {
        TRNLSLOG(TR_FS, MSG_FILE_SPACE_REGISTERED_ALREADY, info->fsName);
        return RC_OK;
    }
    rc = cuFSUpd(sess, old.fsID, FSU_RENAME, info->fsName, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    TRNLSLOG(TR_FS, rc == RC_OK ? MSG_FILE_SPACE_NOW_REGISTERED : MSG_FILE_SPACE_COULD_NOT_RENAMED, info->extraText, info->fsName);
    return rc;
}

int fsGetLabel(const char*, char* label)
{
    if (label) label[0] = '\0';
    return RC_OK;
}
int fsCheckDupLabel(const char*) { return RC_OK; }
int fsCheckLabel(const char*) { return RC_OK; }
int fsUpdFSnameEntry(const char*) { return RC_OK; }
int fsDelFSnameEntry(const char*) { return RC_OK; }
