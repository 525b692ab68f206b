// The file-space query: the query verb, the reply parser and the reply
// records of both versions, with every server length checked before use.
#include "api/apianchor.h"
#include "api/apidate.h"
#include "api/apiquery.h"
#include "runtime/bigendian.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cufsauth.h"
#include "session/cutxn.h"
#include "session/cuverbtext.h"
#include "session/session.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr size_t API_HEADER_LEN = 12;     // 0x33 x 7, 0, 3, 12, 0xFF, 2
constexpr size_t PLAIN_HEADER_LEN = 8;    // zero x 7 and one byte
constexpr size_t API_PREFIX_LEN = 4;      // "API:"
// Room for the longest information behind the longer of the two headers. Bytes of a reply beyond
// it are not copied, but still count in fullLen.
constexpr size_t BLOCK_ROOM = API_HEADER_LEN + ZQV_FS_INFO_MAX_UPD;

// One FSQryResp as the parser hands it on.
struct FsReplyParts {
    char      name[ZQV_FS_NAME_LEN];
    char      type[CU_FS_TYPE_LEN];
    uint8_t   block[BLOCK_ROOM];
    size_t    blockLen;         // bytes in block
    // Kept beside blockLen so that unpackBlock can tell a block that was cut from one that fits.
    size_t    fullLen;          // the block's length in the verb
    zqvUint64 occupancy, capacity;
    nfDate    start, complete;
};

// Reads one reply: 0, 121 at the end, 2 when nothing matched, an abort
// reason, 136 for a verb out of sequence or whose fields lie outside it.
int apicuGetFSQryResp(Sess_o* s, FsReplyParts* out)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) {
        TRACE(TR_API, "apicuGetFSQryResp: sessP->sessRecvVerb rc = %d\n", rc);
        return rc;
    }
    uint32_t code = verbGetCode(buf);
    // The list ends with an EndTxn. Without an abort vote that is 121; with one it is the server's
    // reason, and 2 for no match is not traced as an abort. A reason of 0 would look like a reply
    // that was read, so it becomes 136.
    if (code == VB_EndTxn && cuCheckFixed(buf, ENDTXN_LEN) == RC_OK) {
        if (buf[4] != TXN_VOTE_ABORT) return RC_NO_MORE_DATA;
        if (buf[5] != RC_ABORT_NO_MATCH) TRACE(TR_API, "cuGetFSQryResp: Server aborted txn, reason = %u\n", buf[5]);
        return buf[5] ? int(buf[5]) : int(RC_INVALID_VERB);
    }
    int cp = s->sessGetUint8(s, SI_SERVER_CODEPAGE);
    const uint8_t* info = nullptr;
    uint16_t infoLen = 0;
    // The length of the fixed part is tested first, because the later tests and the reads further
    // down use offsets inside it. The chain stops at the first failure, so info and infoLen are
    // used only when the last test has filled them.
    if (code != VB_FSQryResp || cuCheckFixed(buf, FSQRYRESP_LEN) != RC_OK ||
        cuGetText(buf, FSQRYRESP_LEN, 4, cp, out->name, sizeof out->name, nullptr) != RC_OK ||
        cuGetText(buf, FSQRYRESP_LEN, 12, cp, out->type, sizeof out->type, nullptr) != RC_OK ||
        verbGetVchar(buf, verbGetLength(buf), FSQRYRESP_LEN, 16, &info, &infoLen) != RC_OK) {
        TRACE(TR_API, "apicuGetFSQryResp: Out of sequence or malformed verb %u\n", unsigned(code));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    out->fullLen = infoLen;
    out->blockLen = infoLen < BLOCK_ROOM ? infoLen : BLOCK_ROOM;
    if (out->blockLen) std::memcpy(out->block, info, out->blockLen);
    // The dates lie 7 bytes apart, at 23 and 30, and the counters follow from 37 as two 4-byte
    // words each.
    std::memcpy(out->start.b, buf + 23, NFDATE_LEN);
    std::memcpy(out->complete.b, buf + 30, NFDATE_LEN);
    out->occupancy = {GetFour(buf + 37), GetFour(buf + 41)};
    out->capacity = {GetFour(buf + 45), GetFour(buf + 49)};
    return RC_OK;
}

bool allBytes(const uint8_t* p, size_t n, uint8_t value)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != value) return false;
    return true;
}

// Cuts src to room - 1 characters and terminates it. The room has to be at least 1, or the
// subtraction wraps around.
void copyText(char* dst, size_t room, const char* src)
{
    size_t n = strnlen(src, room - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// The information behind the block's header, and for version 1 the type
// the application gave; 136 for a block too short for the header it shows.
int unpackBlock(const FsReplyParts& parts, uint16_t version, ApiFSReply* rec)
{
    const uint8_t* b = parts.block;
    size_t header = 0;
    const char* type = nullptr;
    // The length is tested before the bytes, because the caller cleared parts to zero: a block of
    // three zero bytes would otherwise be taken for the plain header.
    if (parts.fullLen >= 7 && allBytes(b, 7, 0x33)) {
        header = API_HEADER_LEN;
        type = std::strncmp(parts.type, "API:", API_PREFIX_LEN) == 0 ? parts.type + API_PREFIX_LEN : parts.type;
    } else if (parts.fullLen >= 7 && allBytes(b, 7, 0)) {
        header = PLAIN_HEADER_LEN;
        type = parts.type;
    }
    // Seven bytes of 0x33 show a header of 12, so a block of just those seven gives 136. Going on
    // would make the subtractions below wrap around.
    if (parts.fullLen < header) {
        TRACE(TR_API, "getNextFS: information block of %u bytes shorter than its header\n", unsigned(parts.fullLen));
        return RC_INVALID_VERB;
    }
    // Cannot wrap: the full length covers the header here, and BLOCK_ROOM is at least as long as
    // the longer header.
    size_t length = parts.blockLen - header;
    // Behind a plain header of 8, or none, the copied block can hold 4 or 12 bytes more than the
    // record takes, so the length is cut here too.
    if (parts.fullLen - header > ZQV_FS_INFO_MAX_UPD) {
        TRACE(TR_API, "getNextFS: information of %u bytes cut to %u\n", unsigned(parts.fullLen - header),
              unsigned(ZQV_FS_INFO_MAX_UPD));
        length = ZQV_FS_INFO_MAX_UPD;
    }
    if (length) std::memcpy(rec->fsInfo, b + header, length);
    rec->fsInfoLength = uint16_t(length);
    // A block with neither header leaves the version 1 type empty. A version 2 record already has
    // the server's whole type string.
    if (version == 1 && type) copyText(rec->fsType, sizeof rec->fsType, type);
    return RC_OK;
}

} // namespace

// True for 121 and for 1 to 99, where the server's abort reasons are expected. It is false for 0
// and for codes such as 136.
bool fsReplyEnded(int rc) { return rc == RC_NO_MORE_DATA || (rc > 0 && rc < 100); }

int beginQueryFS(ApiAnchor* anchor, const ApiFSQueryDesc* desc)
{
    Sess_o* s = anchor->state->session;
    clientOptions* o = s->sessGetOptions(s);
    const char* node = s->sessGetString(s, SI_NODE_NAME);
    // A node named in the options replaces the session's own node in the query, and is also stored
    // in the session.
    if (o->fromNode[0]) {
        s->sessSetString(s, SI_FROM_NODE, o->fromNode);
        node = o->fromNode;
    }
    int rc = cuFSQry(s, node, desc->fsName);
    if (rc != RC_OK) TRACE(TR_API, "beginQueryFS: cuFSQry rc = %d\n", rc);
    return rc;
}

// The caller writes the version it wants into the first two bytes of its buffer. The buffer is
// checked in full before a verb is received, so a refused buffer costs no reply and the call can
// be repeated with a better one.
int getNextFS(ApiAnchor* anchor, DataBlk* data, uint32_t* size)
{
    if (!data || !data->bufferPtr) return RC_API_NULL_DATABLK;
    uint16_t version = 0;
    if (data->bufferLen < sizeof version) return RC_BUFFER_TOO_SMALL;
    // Copied bytewise because the caller's buffer need not be aligned.
    std::memcpy(&version, data->bufferPtr, sizeof version);
    if (version != 1 && version != 2) return RC_BAD_RECORD_VERSION;
    size_t recordSize = version == 1 ? ZQV_FSREPLY_V1_SIZE : sizeof(ApiFSReply);
    if (data->bufferLen < recordSize) return RC_BUFFER_TOO_SMALL;

    FsReplyParts parts;
    std::memset(&parts, 0, sizeof parts);
    int rc = apicuGetFSQryResp(anchor->state->session, &parts);
    if (rc != RC_OK) {
        TRACE(TR_API, "getNextFS: apicuGetFSQryResp rc = %d\n", rc);
        return rc;
    }
    ApiFSReply rec;
    std::memset(&rec, 0, sizeof rec);
    rec.version = version;
    copyText(rec.fsName, sizeof rec.fsName, parts.name);
    if (version == 2) {
        copyText(rec.fsType, sizeof rec.fsType, parts.type);
        Date2ZqvDate(&rec.backStartDate, &parts.start);
        Date2ZqvDate(&rec.backCompleteDate, &parts.complete);
    }
    rec.occupancy = parts.occupancy;
    rec.capacity = parts.capacity;
    TRACE(TR_API, "getNextFS: fsName = %s\n", rec.fsName);
    rc = unpackBlock(parts, version, &rec);
    if (rc != RC_OK) return rc;
    // A version 1 record is the front part of ApiFSReply, so fields that only version 2 has must
    // lie behind ZQV_FSREPLY_V1_SIZE. The copy comes last, so a failed reply leaves the caller's
    // buffer as it was.
    std::memcpy(data->bufferPtr, &rec, recordSize);
    *size = uint32_t(recordSize);
    return RC_OK;
}
