// The restore verbs VB_RestoreQry with its answers, CancelRestore,
// NoQueryRestore and ObjRtrv, and the drains of a server's stream.
#include "session/curestverbs.h"
#include "messages/msgnames.h"
#include "session/cufsauth.h"
#include "session/cuobjname.h"
#include "session/cuqrytext.h"
#include "session/cutxn.h"
#include "session/cuverbtext.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/bigendian.h"
#include "runtime/codepage.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"

#include <cstring>
#include <string>

namespace {

int codePage(Sess_o* s) { return s->sessGetUint8(s, SI_SERVER_CODEPAGE); }

// The file specification of NoQueryRestore: a 16-bit length and the path
// pattern (with the delimiter behind it unless it ends in "*"; the
// delimiter alone for an empty path), a 16-bit length and the file-name
// pattern without its leading delimiter.
std::string nqrFileSpec(const fileSpec_t* spec)
{
    // Builds the block that cuNoQryRestore copies in unchanged. For path "/home" and name "/a.txt"
    // it holds 6, "/home/", 5, "a.txt": 2 + 6 + 2 + 5 = 15 bytes.
    const char* hl = cuSpecPath(spec);
    const char* ll = cuSpecName(spec);
    char delimiter = spec->dirDelimiter ? spec->dirDelimiter : '/';
    size_t lh = strlen(hl);
    std::string path = cuServerPattern(hl, lh, 0, true, false);
    // The test looks at the original text, since "*" in path has already become the server's
    // wildcard byte.
    if (lh == 0 || hl[lh - 1] != '*') path += delimiter;
    if (*ll == delimiter) ++ll;
    std::string name = cuServerPattern(ll, strlen(ll), 0, true, false);
    std::string out(2, '\0');
    // The cast may cut a very long text, but such a block is not sent: cuNoQryRestore adds up the
    // full sizes and refuses more than 0xFFFF.
    SetTwo(out.data(), uint16_t(path.size()));
    out += path;
    std::string len(2, '\0');
    SetTwo(len.data(), uint16_t(name.size()));
    return out + len + name;
}

} // namespace

// Answers 0 for every session; the argument is not looked at.
int cuNeedObjNameCharConvert(Sess_o*) { return 0; }

// Sends the query and returns. The answers are then read one by one with cuGetRestQryResp until it
// gives something other than 0.
int cuRestQry(Sess_o* s, const char* node, const char* owner)
{
    int cp = codePage(s);
    std::string n = cuNodeText(node, cp), o = cuOwnerPattern(owner, cp);
    // Room is tested before the buffer is touched, and any failure of the test is reported as a
    // name too long.
    if (cuCheckRoom(s, uint32_t(RESTOREQRY_LEN + n.size() + o.size()), "cuRestQry") != RC_OK) return RC_NAME_TOO_LONG;
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, RESTOREQRY_LEN);
    // end counts the variable bytes so far. Each verbPutVchar appends behind the earlier ones and
    // moves it on, so the header, which needs the total, is set last.
    uint16_t end = 0;
    verbPutVchar(buf, RESTOREQRY_LEN, 4, &end, n.data(), uint16_t(n.size()));
    verbPutVchar(buf, RESTOREQRY_LEN, 8, &end, o.data(), uint16_t(o.size()));
    verbSetHeader(buf, VB_RestoreQry, RESTOREQRY_LEN + end);
    TRACE(TR_VERBINFO, "cuRestQry: node: '%s', owner: '%s'\n", n.c_str(), owner ? owner : "");
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_QUERY_RESTARTABLE_RESTORES, rc);
    return rc;
}

int cuGetRestQryResp(Sess_o* s, char* node, char* owner, CuRestartInfo* entry, const uint8_t** spec,
                     uint16_t* specLength)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) return rc;
    uint32_t code = verbGetCode(buf);
    if (code == VB_EndTxn && cuCheckFixed(buf, ENDTXN_LEN) == RC_OK) {
        // The same reading of the vote as in the other queries: a commit ends the list, no match
        // is returned without a log entry, and an abort without a reason becomes an invalid verb.
        if (buf[4] == TXN_VOTE_COMMIT) return RC_NO_MORE_DATA;
        int reason = buf[5];
        if (reason == RC_ABORT_NO_MATCH) return reason;
        TRNLSLOG(TR_VERBINFO, MSG_SERVER_ENDED_QUERY_RESTARTABLE, reason);
        return reason ? reason : RC_INVALID_VERB;
    }
    int cp = codePage(s);
    char n[CU_RESTART_NAME_LEN], o[CU_RESTART_NAME_LEN];
    const uint8_t* data = nullptr;
    uint16_t len = 0;
    // Stays in force if the code, the fixed length or the data block is wrong, so one branch below
    // handles every failure.
    rc = RC_INVALID_VERB;
    if (code == VB_RestoreQryResp && cuCheckFixed(buf, RESTOREQRYRESP_LEN) == RC_OK &&
        verbGetVchar(buf, verbGetLength(buf), RESTOREQRYRESP_LEN, 49, &data, &len) == RC_OK) {
        rc = cuGetName(buf, RESTOREQRYRESP_LEN, 4, cp, n, sizeof n);
        if (rc == RC_OK) rc = cuGetName(buf, RESTOREQRYRESP_LEN, 13, cp, o, sizeof o);
    }
    // A name that does not fit is logged with the same message, but its own code is returned. No
    // output has been written yet.
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_MALFORMED_VERB_ANSWER_QUERY, int(code));
        cuLogVerb(s, buf);
        return rc;
    }
    // The server's match-anything mark stands for every owner.
    if (static_cast<unsigned char>(o[0]) == SRV_MATCH_ALL) strcpy(o, "*");
    // Copied without a length: node and owner must each have room for CU_RESTART_NAME_LEN bytes.
    if (node) strcpy(node, n);
    if (owner) strcpy(owner, o);
    if (entry) {
        *entry = CuRestartInfo{};
        // The verb's order differs from the record's: display takes bytes 39, 32, 31 and 33. Keep
        // the pairs together when changing either side.
        entry->objTypeFilter = buf[12];
        memcpy(entry->restoreDate.b, buf + 17, NFDATE_LEN);
        memcpy(entry->pitDate.b, buf + 24, NFDATE_LEN);
        entry->display[0] = buf[39];
        entry->display[1] = buf[32];
        entry->display[2] = buf[31];
        entry->display[3] = buf[33];
        entry->waitNotice = buf[34];
        entry->displayValue[0] = GetFour(buf + 41);
        entry->displayValue[1] = GetFour(buf + 45);
        // cuCancelRestore sends this key together with restoreDate to name the restore, so an
        // entry has to be kept whole.
        entry->restoreKey = GetFour(buf + 53);
    }
    // Points into the session's buffer; copy the specification before sending or receiving
    // anything else.
    if (spec) *spec = data;
    if (specLength) *specLength = len;
    TRACE(TR_VERBINFO, "cuGetRestQryResp: node: '%s', owner: '%s', key: %u\n", n, o, GetFour(buf + 53));
    return RC_OK;
}

int cuCancelRestore(Sess_o* s, const CuRestartInfo* entry)
{
    // The cancel runs in a transaction of its own: begin, send the verb, then read the server's
    // EndTxn. The list of restarts should have been read to its end before, since it arrives
    // through the same buffer.
    int rc = cuBeginTxn(s);
    if (rc != RC_OK) {
        TRLOG(TR_VERBINFO, "cuCancelRestore: Received rc: %d from cuBeginTxn\n", rc);
        return rc;
    }
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, CANCELRESTORE_LEN);
    // Key and date are the whole request; the other fields of the entry are not sent.
    SetFour(buf + 4, entry->restoreKey);
    memcpy(buf + 8, entry->restoreDate.b, NFDATE_LEN);
    verbSetHeader(buf, VB_CancelRestore, CANCELRESTORE_LEN);
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) {
        TRLOG(TR_VERBINFO, "cuCancelRestore: Received rc: %d trying to send CancelRestoreVerb\n", rc);
        return rc;
    }
    uint8_t vote = 0, reason = 0;
    rc = cuGetEndTxn(s, &vote, &reason);
    if (rc != RC_OK) {
        TRLOG(TR_VERBINFO, "cuCancelRestore: Received rc: %d trying to read a EndTxn verb\n", rc);
        return rc;
    }
    // A refusal must not look like success, so an abort with reason 0 becomes RC_INVALID_VERB.
    if (vote != TXN_VOTE_COMMIT) return reason ? int(reason) : RC_INVALID_VERB;
    return RC_OK;
}

// Sends the request only; the objects then come as a stream for the caller to read. Node, owner,
// file specification and data share the variable part in that order.
int cuNoQryRestore(Sess_o* s, const fileSpec_t* spec, const char* node, const char* owner,
                   const CuNqrOptions* options, int restart, const uint8_t* data, uint16_t dataLength,
                   const nfDate* date)
{
    // Also protects nqrFileSpec, which reads spec without testing it.
    if (!spec || spec->fsID == NULL_FSID) return cuMissingPart("cuNoQryRestore", "fileSpec->fsID != NULL_FSID");
    if (!options) return cuMissingPart("cuNoQryRestore", "options != NULL");
    int cp = codePage(s);
    std::string n = cuNodeText(node, cp), o = cuOwnerPattern(owner, cp), fileSpec = nqrFileSpec(spec);
    // Without data its length counts as 0, whatever dataLength says.
    uint16_t ld = data ? dataLength : 0;
    size_t total = NOQUERYRESTORE_LEN + n.size() + o.size() + fileSpec.size() + ld;
    // The sum is made in size_t and tested before it is narrowed, because the lengths and offsets
    // in the verb have 16 bits.
    if (total > 0xFFFF || cuCheckRoom(s, uint32_t(total), "cuNoQryRestore") != RC_OK) return RC_NAME_TOO_LONG;
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, NOQUERYRESTORE_LEN);
    uint16_t end = 0;
    verbPutVchar(buf, NOQUERYRESTORE_LEN, 4, &end, n.data(), uint16_t(n.size()));
    SetFour(buf + 8, spec->fsID);
    // The option bytes are not in wire order: byte[0] goes to 12, [4] to 24, [3] to 25, [5] to 26,
    // [1] to 27 and [2] to 32.
    buf[12] = options->byte[0];
    verbPutVchar(buf, NOQUERYRESTORE_LEN, 13, &end, o.data(), uint16_t(o.size()));
    // Without a date the seven bytes keep the zeros from the memset.
    if (date) memcpy(buf + 17, date->b, NFDATE_LEN);
    buf[24] = options->byte[4];
    buf[25] = options->byte[3];
    buf[26] = options->byte[5];
    buf[27] = options->byte[1];
    SetTwo(buf + 28, 1);
    // The block carries its own lengths, so only its offset is stored and end is moved by hand.
    // With a node of 4 bytes and an owner of 1 the offset is 5; a block of 15 bytes then brings
    // end to 20, where the data goes. Storing the offset after the copy would point behind the
    // block.
    SetTwo(buf + 30, end);
    memcpy(buf + NOQUERYRESTORE_LEN + end, fileSpec.data(), fileSpec.size());
    end = uint16_t(end + fileSpec.size());
    buf[32] = options->byte[2];
    // Any value other than 1 means no restart.
    buf[33] = restart == 1 ? 1 : 0;
    SetFour(buf + 34, options->value[0]);
    SetFour(buf + 38, options->value[1]);
    verbPutVchar(buf, NOQUERYRESTORE_LEN, 42, &end, data, ld);
    verbSetHeader(buf, VB_NoQueryRestore, NOQUERYRESTORE_LEN + end);
    TRACE(TR_VERBINFO, "cuNoQryRestore: fsID: %u, path: %s, name: %s, restart: %d\n", spec->fsID, cuSpecPath(spec),
          cuSpecName(spec), restart == 1 ? 1 : 0);
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_NO_QUERY_RESTORE_SERVER, rc);
    return rc;
}

int cuObjRtrv(Sess_o* s, const zqUint64_t* ids, uint16_t count, uint8_t kind, uint8_t flag)
{
    // Worked out in 32 bits, so a large count cannot wrap before it is compared with 0xFFFF.
    uint32_t total = OBJRTRV_LEN + uint32_t(count) * OBJRTRV_ID_LEN;
    if (!ids || count == 0) return cuMissingPart("cuObjRtrv", "count > 0");
    if (total > 0xFFFF || cuCheckRoom(s, total, "cuObjRtrv") != RC_OK) return cuMissingPart("cuObjRtrv", "the ids fit the verb");
    uint8_t* buf = s->sessGetBufferP(s);
    // The fixed part is not zeroed here, unlike in the other verbs: each field has to be set, or
    // bytes of the previous verb would be sent.
    buf[4] = kind;
    buf[5] = flag;
    SetTwo(buf + 6, 0);
    // The length of the list in bytes, not the number of ids. It fits 16 bits because total was
    // tested above.
    SetTwo(buf + 8, uint16_t(count * OBJRTRV_ID_LEN));
    for (uint16_t i = 0; i < count; ++i) {
        SetFour(buf + OBJRTRV_LEN + OBJRTRV_ID_LEN * i, ids[i].hi);
        SetFour(buf + OBJRTRV_LEN + OBJRTRV_ID_LEN * i + 4, ids[i].lo);
    }
    verbSetHeader(buf, VB_ObjRtrv, total);
    TRACE(TR_VERBINFO, "cuObjRtrv: %u objects, repository %d, flag %s\n", unsigned(count), int(kind),
          flag == 2 ? "true" : "false");
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_RETRIEVAL_OBJECTS_SERVER, rc);
    return rc;
}

int cuObjRtrvPartial(Sess_o* s, const CuObjPart* parts, uint16_t count, uint8_t kind, uint8_t flag)
{
    // Built like cuObjRtrv, but each entry also names a range of the object, so fewer of them fit
    // into one verb.
    uint32_t total = OBJRTRV_LEN + uint32_t(count) * OBJRTRV_PART_LEN;
    if (!parts || count == 0) return cuMissingPart("cuObjRtrvPartial", "count > 0");
    if (total > 0xFFFF || cuCheckRoom(s, total, "cuObjRtrvPartial") != RC_OK)
        return cuMissingPart("cuObjRtrvPartial", "the parts fit the verb");
    uint8_t* buf = s->sessGetBufferP(s);
    buf[4] = kind;
    buf[5] = flag;
    SetTwo(buf + 6, 0);
    SetTwo(buf + 8, uint16_t(count * OBJRTRV_PART_LEN));
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t* e = buf + OBJRTRV_LEN + OBJRTRV_PART_LEN * i;
        const CuObjPart& p = parts[i];
        SetFour(e, p.id.hi);
        SetFour(e + 4, p.id.lo);
        // Offset and length go as two words each, high word first: an offset of 0x100000010 is
        // sent as 1 and 0x10.
        SetFour(e + 8, uint32_t(p.offset >> 32));
        SetFour(e + 12, uint32_t(p.offset));
        SetFour(e + 16, uint32_t(p.length >> 32));
        SetFour(e + 20, uint32_t(p.length));
    }
    verbSetHeader(buf, VB_ObjRtrvPartial, total);
    TRACE(TR_VERBINFO, "cuObjRtrvPartial: %u objects, repository %d, flag %s\n", unsigned(count), int(kind),
          flag == 2 ? "true" : "false");
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_RETRIEVAL_OBJECTS_SERVER, rc);
    return rc;
}

// Drops everything up to the server's EndTxn, whose vote and reason are not looked at and which
// gets no answer. Use cuFlushServer for a stream that ends with EndNoQueryRestore.
int cuFlushServerStream(Sess_o* s)
{
    uint8_t* buf = s->sessGetBufferP(s);
    for (;;) {
        int rc = s->sessRecvVerb(s, buf);
        if (rc != RC_OK) return rc;
        // Taken out of the buffer now, since the answer to a Confirm may reuse it before the code
        // is tested again.
        uint32_t code = verbGetCode(buf);
        if (code == VB_Confirm) {
            // The question is answered with no, so that the drain does not ask for more data.
            rc = cuConfirmResp(s, CONFIRM_NO);
            if (rc != RC_OK) return rc;
        }
        zqYield(0);
        if (code == VB_EndTxn) return RC_OK;
    }
}

// Here an EndTxn is answered with an abort vote and reading goes on; only EndNoQueryRestore or an
// error ends the loop.
int cuFlushServer(Sess_o* s)
{
    uint8_t* buf = s->sessGetBufferP(s);
    for (;;) {
        int rc = s->sessRecvVerb(s, buf);
        if (rc != RC_OK) return rc;
        uint32_t code = verbGetCode(buf);
        // Verbs that expect an answer get a refusal, the rest are dropped. A mount request is
        // answered only if the session has SI_MEDIA_MOUNT set; otherwise it is passed over like
        // data.
        if (code == VB_Confirm) rc = cuConfirmRespNum(s, CONFIRM_NO, 0);
        else if (code == VB_MediaMount && s->sessGetBool(s, SI_MEDIA_MOUNT)) rc = cuMediaMountResp(s, CONFIRM_NO);
        else if (code == VB_EndTxn) rc = cuEndTxnResp(s, TXN_VOTE_ABORT, 0);
        // One test for all three answers; for a dropped verb rc is still the 0 of the receive.
        if (rc != RC_OK) return rc;
        zqYield(0);
        if (code == VB_EndNoQueryRestore) return RC_OK;
    }
}
