// The file-space verbs FSAdd, FSUpd, FSDel, FSQry with FSQryResp, and the
// access-rule verbs AuthDef, AuthDel, AuthQry with AuthQryResp.
#include "session/cufsauth.h"
#include "messages/msgnames.h"
#include "session/cutxn.h"
#include "session/cuverbtext.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/bigendian.h"
#include "runtime/codepage.h"
#include "runtime/codepage_pattern.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>
#include <string>

namespace {

// Builds file-space and access-rule verbs in the session's buffer, sends them and unpacks the
// answers. Changes are built first, then changeInTxn wraps them in a transaction and yields either
// a local failure or the server's outcome. Queries open a transaction, send one verb and leave the
// answers to the matching cuGet function, called until it gives something other than 0. That last
// EndTxn answer closes the query. This flag links cuFSQry, which clears it, to cuGetFSQryResp,
// which sets it. It is one flag for all sessions, so read one file-space query to its end before
// starting another.
bool gotOneGoodFSResp = false;

int codePage(Sess_o* s) { return s->sessGetUint8(s, SI_SERVER_CODEPAGE); }

// A pattern for the server: copied, its wildcards encoded, then (for texts
// that are not object names) converted to the server's code page.
std::string serverPattern(const char* text, size_t n, int cp, bool convert, bool upper)
{
    // n must be 0 when text is null, since the empty literal holds no more bytes to copy.
    std::string p(text ? text : "", n);
    // Upper-casing comes first, while the text is still in the client's characters. Wildcards are
    // encoded next and the code page is converted last. The cast keeps toupper defined for bytes
    // above 127 where char is signed.
    if (upper)
        for (char& c : p) c = char(toupper(static_cast<unsigned char>(c)));
    if (!p.empty()) EncodePattern(p.data(), p.size());
    if (convert && !p.empty()) Cvt2ServerCS(cp, p.data(), p.size());
    return p;
}

// The server's wildcard bytes back to the client's characters.
void decodeWildcards(char* text)
{
    // Stops at the first zero byte, so the text must be terminated. Each replacement is one byte
    // for one byte and the length stays the same.
    for (; *text; ++text) {
        if (static_cast<unsigned char>(*text) == SRV_MATCH_ALL) *text = '*';
        else if (static_cast<unsigned char>(*text) == SRV_MATCH_ONE) *text = '?';
    }
}

// The verb built in the session buffer, in a transaction of its own.
int changeInTxn(Sess_o* s, int* outcome, int* failedStep)
{
    *outcome = RC_OK;
    *failedStep = 0;
    // The caller has already filled this buffer, so nothing between here and the send may build
    // another verb in it.
    uint8_t* buf = s->sessGetBufferP(s);
    // BeginTxn goes out from its own buffer: the verb waits in the session's.
    int rc = cuBeginTxn(s);
    // failedStep tells the caller which message to log: 1 begin, 2 send, 3 commit, 0 when all
    // three worked. A failure at step 1 or 2 returns without reaching the commit, and outcome then
    // stays RC_OK, so callers look at rc before outcome.
    if (rc != RC_OK) { *failedStep = 1; return rc; }
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) { *failedStep = 2; return rc; }
    rc = cuCommitTxn(s, outcome);
    if (rc != RC_OK) *failedStep = 3;
    return rc;
}

} // namespace

// Lays out a fixed part of 35 bytes followed by the name, type and info bytes, then sends it
// through changeInTxn. The result is the local failure if there is one, otherwise the server's
// outcome.
int cuFSAdd(Sess_o* s, const char* name, const char* typeName, const uint8_t* info, uint16_t infoLength,
            char delimiter, uint16_t value, uint32_t capacityHigh, uint32_t capacityLow,
            uint32_t occupancyHigh, uint32_t occupancyLow)
{
    size_t ln = name ? strlen(name) : 0, lt = typeName ? strlen(typeName) : 0;
    // Room is checked for the whole verb before the first byte is written, because the put calls
    // below append behind the fixed part.
    int rc = cuCheckRoom(s, uint32_t(FSADD_LEN + ln + lt + infoLength), "cuFSAdd");
    if (rc != RC_OK) return rc;
    int cp = codePage(s);
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, FSADD_LEN);
    // end counts the data bytes behind the fixed part. With a 5-byte name, a 4-byte type and 2
    // info bytes the fields start at 0, 5 and 9, end finishes at 11 and the verb is 35 + 11 = 46
    // bytes long.
    uint16_t end = 0;
    cuPutText(buf, FSADD_LEN, 4, &end, name ? name : "", ln, cp, false);
    cuPutText(buf, FSADD_LEN, 8, &end, typeName ? typeName : "", lt, cp, false);
    verbPutVchar(buf, FSADD_LEN, 12, &end, info, info ? infoLength : 0);
    buf[16] = uint8_t(delimiter);
    SetTwo(buf + 17, value);
    // Occupancy goes before capacity in the verb, the reverse of the parameter order. Both are
    // sent high word first.
    SetFour(buf + 19, occupancyHigh);
    SetFour(buf + 23, occupancyLow);
    SetFour(buf + 27, capacityHigh);
    SetFour(buf + 31, capacityLow);
    verbSetHeader(buf, VB_FSAdd, FSADD_LEN + end);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FSADD_FILE_SPACE, name ? name : "");
    int outcome, step;
    rc = changeInTxn(s, &outcome, &step);
    if (step == 1) TRNLSLOG(TR_VERBINFO, MSG_BEGINNING_TRANSACTION_ADD_FILE, rc);
    else if (step == 2) TRNLSLOG(TR_VERBINFO, MSG_SENDING_NEW_FILE_SPACE, rc);
    else if (step == 3) TRNLSLOG(TR_VERBINFO, MSG_ENDING_TRANSACTION_ADD_FILE, rc);
    // A non-zero rc means a step failed on this side and outcome says nothing. Only after a
    // completed commit is outcome the answer.
    if (rc != RC_OK) return rc;
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FSADD_RESULT, outcome);
    return outcome;
}

// Works like cuFSAdd but names the file space by id and sends selector as given. No check is made
// here that selector agrees with the parts that are present.
int cuFSUpd(Sess_o* s, uint32_t fsID, uint16_t selector, const char* name, const char* typeName,
            const uint8_t* info, uint16_t infoLength, const zqUint64_t* capacity, const zqUint64_t* occupancy,
            const char* delimiter)
{
    size_t ln = name ? strlen(name) : 0, lt = typeName ? strlen(typeName) : 0;
    // A null info counts as length 0 whatever infoLength says, both in the room check and in the
    // field.
    uint16_t li = info ? infoLength : 0;
    int rc = cuCheckRoom(s, uint32_t(FSUPD_LEN + ln + lt + li), "cuFSUpd");
    if (rc != RC_OK) return rc;
    int cp = codePage(s);
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, FSUPD_LEN);
    SetFour(buf + 4, fsID);
    SetTwo(buf + 8, selector);
    uint16_t end = 0;
    cuPutText(buf, FSUPD_LEN, 10, &end, name ? name : "", ln, cp, false);
    cuPutText(buf, FSUPD_LEN, 14, &end, typeName ? typeName : "", lt, cp, false);
    verbPutVchar(buf, FSUPD_LEN, 18, &end, info, li);
    buf[22] = delimiter ? uint8_t(*delimiter) : 0;
    // Without a value the eight bytes keep the zeros from the memset above. The same holds for
    // capacity.
    if (occupancy) {
        SetFour(buf + 23, occupancy->hi);
        SetFour(buf + 27, occupancy->lo);
    }
    if (capacity) {
        SetFour(buf + 31, capacity->hi);
        SetFour(buf + 35, capacity->lo);
    }
    verbSetHeader(buf, VB_FSUpd, FSUPD_LEN + end);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FSUPD_FILE_SPACE_SELECTOR, int(fsID), int(selector));
    int outcome, step;
    rc = changeInTxn(s, &outcome, &step);
    if (step == 1) TRNLSLOG(TR_VERBINFO, MSG_BEGINNING_TRANSACTION_UPDATE_FILE, rc);
    else if (step == 2) TRNLSLOG(TR_VERBINFO, MSG_SENDING_UPDATE_FILE_SPACE, rc);
    else if (step == 3) TRNLSLOG(TR_VERBINFO, MSG_ENDING_TRANSACTION_UPDATE_FILE, rc);
    return rc != RC_OK ? rc : outcome;
}

// Refuses the null id before touching the buffer, so no transaction is opened for it. The verb has
// a fixed size and needs no room check.
int cuFSDel(Sess_o* s, uint32_t fsID, uint8_t kind)
{
    if (fsID == NULL_FSID) {
        TRLOG(TR_VERBINFO, "cuFSDel(): fsID != NULL_FSID does not hold.\n");
        return RC_INVALID_VERB;
    }
    uint8_t* buf = s->sessGetBufferP(s);
    // The buffer is not cleared first: the header takes bytes 0 to 3, the id 4 to 7 and kind byte
    // 8, which covers all 9 bytes.
    SetFour(buf + 4, fsID);
    buf[8] = kind;
    verbSetHeader(buf, VB_FSDel, FSDEL_LEN);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FSDEL_FILE_SPACE_KIND, int(fsID), int(kind));
    int outcome, step;
    int rc = changeInTxn(s, &outcome, &step);
    if (step == 1) TRNLSLOG(TR_VERBINFO, MSG_BEGINNING_TRANSACTION_DELETE_FILE, rc);
    else if (step == 2) TRNLSLOG(TR_VERBINFO, MSG_SENDING_DELETION_FILE_SPACE, rc);
    else if (step == 3) TRNLSLOG(TR_VERBINFO, MSG_ENDING_TRANSACTION_DELETE_FILE, rc);
    return rc != RC_OK ? rc : outcome;
}

// Opens the transaction and sends the query, but reads nothing. After 0 the caller fetches the
// answers with cuGetFSQryResp.
int cuFSQry(Sess_o* s, const char* node, const char* namePattern)
{
    // Cleared before anything can fail, so that a hit from an earlier query cannot turn "none
    // matched" into "no more data".
    gotOneGoodFSResp = false;
    int cp = codePage(s);
    std::string n(node ? node : "");
    for (char& c : n) c = char(toupper(static_cast<unsigned char>(c)));
    std::string pattern = serverPattern(namePattern, namePattern ? strlen(namePattern) : 0, cp, true, false);
    int rc = cuCheckRoom(s, uint32_t(FSQRY_LEN + n.size() + pattern.size()), "cuFSQry");
    if (rc != RC_OK) return rc;
    // The room check stands before this call, so a query that is too long leaves no transaction
    // open.
    rc = cuBeginTxn(s);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_BEGINNING_FILE_SPACE_QUERY, rc);
        return rc;
    }
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, FSQRY_LEN);
    uint16_t end = 0;
    cuPutText(buf, FSQRY_LEN, 4, &end, n.data(), n.size(), cp, false);
    // The pattern is already in the server's code page, so it goes in as plain bytes. The node
    // name above is not converted yet and is passed with cp.
    verbPutVchar(buf, FSQRY_LEN, 8, &end, pattern.data(), uint16_t(pattern.size()));
    verbSetHeader(buf, VB_FSQry, FSQRY_LEN + end);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FSQRY_NODE_PATTERN, n.c_str(), namePattern ? namePattern : "");
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_FILE_SPACE_QUERY, rc);
    return rc;
}

// Receives one verb into the session's buffer and takes it as a file space, the end of the query
// or a protocol error. The caller's outputs are written only once the whole verb has passed its
// checks.
int cuGetFSQryResp(Sess_o* s, char* name, uint32_t* fsID, char* typeName, uint8_t* info,
                   uint16_t* infoLength, char* delimiter, uint16_t* value, nfDate* startDate, nfDate* endDate)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) return rc;
    uint32_t code = verbGetCode(buf);
    if (code == VB_EndTxn && cuCheckFixed(buf, ENDTXN_LEN) == RC_OK) {
        // A commit ends the query normally, and the flag decides between 121 (something was
        // delivered) and 2 (nothing was).
        if (buf[4] == TXN_VOTE_COMMIT) return gotOneGoodFSResp ? RC_NO_MORE_DATA : RC_ABORT_NO_MATCH;
        int reason = buf[5];
        if (reason != RC_ABORT_NO_MATCH) TRNLSLOG(TR_VERBINFO, MSG_FILE_SPACE_QUERY_ENDED, reason);
        // An abort with reason 0 becomes RC_INVALID_VERB, since returning 0 would look like one
        // more file space.
        return reason ? reason : RC_INVALID_VERB;
    }
    const uint8_t* infoData;
    uint16_t infoLen;
    int cp = codePage(s);
    char nameBuf[CU_FS_NAME_LEN], typeBuf[CU_FS_TYPE_LEN];
    // The fixed part is checked before any field is read from it. A malformed EndTxn also lands
    // here, because its code is not VB_FSQryResp.
    if (code != VB_FSQryResp || cuCheckFixed(buf, FSQRYRESP_LEN) != RC_OK ||
        cuGetText(buf, FSQRYRESP_LEN, 4, cp, nameBuf, sizeof nameBuf, nullptr) != RC_OK ||
        cuGetText(buf, FSQRYRESP_LEN, 12, cp, typeBuf, sizeof typeBuf, nullptr) != RC_OK ||
        verbGetVchar(buf, verbGetLength(buf), FSQRYRESP_LEN, 16, &infoData, &infoLen) != RC_OK) {
        TRLOG(TR_VERBINFO, "cuGetFSQryResp: unexpected verb %u\n", code);
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    if (name) memcpy(name, nameBuf, strlen(nameBuf) + 1);
    if (typeName) memcpy(typeName, typeBuf, strlen(typeBuf) + 1);
    // Copies at most 8 bytes while *infoLength gets the full length: for 12 bytes sent, 8 are
    // copied and 12 is reported. Callers must limit their reading to CU_FS_INFO_LEN.
    if (info) memcpy(info, infoData, infoLen < CU_FS_INFO_LEN ? infoLen : CU_FS_INFO_LEN);
    if (infoLength) *infoLength = infoLen;
    if (fsID) *fsID = GetFour(buf + 8);
    if (delimiter) *delimiter = char(buf[20]);
    if (value) *value = GetTwo(buf + 21);
    if (startDate) memcpy(startDate->b, buf + 23, NFDATE_LEN);
    if (endDate) memcpy(endDate->b, buf + 30, NFDATE_LEN);
    gotOneGoodFSResp = true;
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_FSQRYRESP_FILE_SPACE_ID, nameBuf, int(GetFour(buf + 8)));
    return RC_OK;
}

// Turns the four texts into server patterns, moves the delimiter between path and file name, and
// sends the rule through changeInTxn. Node and owner are converted to the server's code page, node
// also upper-cased; path and file name only have their wildcards encoded.
int cuAuthDef(Sess_o* s, uint8_t type, const char* node, const char* owner, const fileSpec_t* spec)
{
    int cp = codePage(s);
    std::string n = serverPattern(node, node ? strlen(node) : 0, cp, true, true);
    std::string o = serverPattern(owner, owner ? strlen(owner) : 0, cp, true, false);
    const char* hl = spec && spec->hl ? spec->hl : "";
    const char* ll = spec && spec->ll ? spec->ll : "";
    std::string path = serverPattern(hl, strlen(hl), cp, false, false);
    std::string file = serverPattern(ll, strlen(ll), cp, false, false);
    // The delimiter that begins the file name travels as the last byte of the path.
    if (!file.empty() && spec && file[0] == spec->dirDelimiter) {
        // Path "/home/ann" with file "/notes" goes out as "/home/ann/" and "notes". The total
        // length does not change, and cuGetAuthQryResp undoes the move.
        path += file[0];
        file.erase(0, 1);
    }
    int rc = cuCheckRoom(s, uint32_t(AUTHDEF_LEN + n.size() + o.size() + path.size() + file.size()), "cuAuthDef");
    if (rc != RC_OK) return rc;
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, AUTHDEF_LEN);
    buf[4] = type;
    uint16_t end = 0;
    verbPutVchar(buf, AUTHDEF_LEN, 5, &end, n.data(), uint16_t(n.size()));
    verbPutVchar(buf, AUTHDEF_LEN, 9, &end, o.data(), uint16_t(o.size()));
    // A null spec sends file space id 0 with empty names; unlike cuFSDel, the null id is not
    // refused here.
    SetFour(buf + 13, spec ? spec->fsID : 0);
    verbPutVchar(buf, AUTHDEF_LEN, 17, &end, path.data(), uint16_t(path.size()));
    verbPutVchar(buf, AUTHDEF_LEN, 21, &end, file.data(), uint16_t(file.size()));
    verbSetHeader(buf, VB_AuthDef, AUTHDEF_LEN + end);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_RULE_TYPE_NODE_OWNER, int(type), node ? node : "", owner ? owner : "");
    int outcome, step;
    rc = changeInTxn(s, &outcome, &step);
    if (step == 1) TRNLSLOG(TR_VERBINFO, MSG_BEGINNING_TRANSACTION_NEW_ACCESS, rc);
    else if (step == 2) TRNLSLOG(TR_VERBINFO, MSG_SENDING_NEW_ACCESS_RULE, rc);
    else if (step == 3) TRNLSLOG(TR_VERBINFO, MSG_ENDING_TRANSACTION_NEW_ACCESS, rc);
    if (rc != RC_OK) return rc;
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_RESULT, outcome);
    return outcome;
}

// Header and rule id fill all 8 bytes, so neither clearing nor a room check is needed before
// changeInTxn sends the verb.
int cuAuthDel(Sess_o* s, uint32_t ruleId)
{
    uint8_t* buf = s->sessGetBufferP(s);
    SetFour(buf + 4, ruleId);
    verbSetHeader(buf, VB_AuthDel, AUTHDEL_LEN);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_RULE, int(ruleId));
    int outcome, step;
    int rc = changeInTxn(s, &outcome, &step);
    if (step == 1) TRNLSLOG(TR_VERBINFO, MSG_BEGINNING_TRANSACTION_DELETE_ACCESS, rc);
    else if (step == 2) TRNLSLOG(TR_VERBINFO, MSG_SENDING_DELETION_ACCESS_RULE, rc);
    else if (step == 3) TRNLSLOG(TR_VERBINFO, MSG_ENDING_TRANSACTION_DELETE_ACCESS, rc);
    return rc != RC_OK ? rc : outcome;
}

// The query carries no selection: its verb is the 4-byte header alone. After 0 the caller reads
// the rules with cuGetAuthQryResp.
int cuAuthQry(Sess_o* s)
{
    int rc = cuBeginTxn(s);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_BEGINNING_ACCESS_RULE_QUERY, rc);
        return rc;
    }
    uint8_t* buf = s->sessGetBufferP(s);
    verbSetHeader(buf, VB_AuthQry, AUTHQRY_LEN);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SENT_20074);
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_ACCESS_RULE_QUERY, rc);
    return rc;
}

// Takes one verb as a rule, the end of the query or a protocol error, as cuGetFSQryResp does. The
// end differs: no flag is kept, so a commit gives RC_NO_MORE_DATA even when no rule came before
// it.
int cuGetAuthQryResp(Sess_o* s, uint32_t* ruleId, uint8_t* type, char* node, char* owner, fileSpec_t* spec)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_READING_ACCESS_RULE_SERVER, rc);
        return rc;
    }
    uint32_t code = verbGetCode(buf);
    if (code == VB_EndTxn && cuCheckFixed(buf, ENDTXN_LEN) == RC_OK) {
        if (buf[4] == TXN_VOTE_COMMIT) return RC_NO_MORE_DATA;
        int reason = buf[5];
        // No match is an ordinary end of the query and is returned without a log entry, unlike the
        // other abort reasons.
        if (reason == RC_ABORT_NO_MATCH) return reason;
        TRNLSLOG(TR_VERBINFO, MSG_ACCESS_RULE_QUERY_ENDED, reason);
        return reason ? reason : RC_INVALID_VERB;
    }
    int cp = codePage(s);
    char nodeBuf[CU_AUTH_NAME_LEN], ownerBuf[CU_AUTH_NAME_LEN];
    const uint8_t *path, *file;
    uint16_t lp = 0, lf = 0;
    uint32_t length = verbGetLength(buf);
    // The order matters: code and fixed part are checked before the fields are read. path and file
    // are set only by the last two calls, so they must not be used unless ok is true.
    bool ok = code == VB_AuthQryResp && cuCheckFixed(buf, AUTHQRYRESP_LEN) == RC_OK &&
              cuGetText(buf, AUTHQRYRESP_LEN, 9, cp, nodeBuf, sizeof nodeBuf, nullptr) == RC_OK &&
              cuGetText(buf, AUTHQRYRESP_LEN, 13, cp, ownerBuf, sizeof ownerBuf, nullptr) == RC_OK &&
              verbGetVchar(buf, length, AUTHQRYRESP_LEN, 21, &path, &lp) == RC_OK &&
              verbGetVchar(buf, length, AUTHQRYRESP_LEN, 25, &file, &lf) == RC_OK;
    // The split can be undone only when the path holds the delimiter.
    if (ok && lp == 0 && lf != 0) ok = false;
    if (!ok) {
        TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_VERB_ANSWER_ACCESS, int(code));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    std::string hl, ll;
    // Both lengths 0 is a valid rule without names and leaves hl and ll empty.
    if (lp > 0) {
        // For path "/home/ann/" (10 bytes) and file "notes", hl takes the first 9 bytes and ll
        // becomes "/" plus "notes".
        hl.assign(reinterpret_cast<const char*>(path), size_t(lp) - 1);
        ll.assign(1, char(path[lp - 1]));
        ll.append(reinterpret_cast<const char*>(file), lf);
    }
    // Done after cuGetText has handled the code page, the reverse of the order in serverPattern.
    decodeWildcards(nodeBuf);
    decodeWildcards(ownerBuf);
    decodeWildcards(hl.data());
    decodeWildcards(ll.data());
    if (ruleId) *ruleId = GetFour(buf + 4);
    if (type) *type = buf[8];
    if (node) memcpy(node, nodeBuf, strlen(nodeBuf) + 1);
    if (owner) memcpy(owner, ownerBuf, strlen(ownerBuf) + 1);
    if (spec) {
        fmSetfsID(spec, GetFour(buf + 17));
        // By now the other outputs and the file space id are already written, so after
        // RC_NO_MEMORY the caller must not take the rule as complete.
        if (fmSetPathName(spec, hl.c_str()) != RC_OK || fmSetFileName(spec, ll.c_str()) != RC_OK) return RC_NO_MEMORY;
    }
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_RULE_NODE, int(GetFour(buf + 4)), nodeBuf);
    return RC_OK;
}
