// Reading the answers of backup, archive and description queries.
#include "session/cuqryresp.h"
#include "messages/msgnames.h"
#include "session/cuattrnet.h"
#include "session/cuobjname.h"
#include "session/cutxn.h"
#include "session/cuverbtext.h"
#include "session/policy.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/bigendian.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"

#include <cstring>

namespace {

// Kept outside the session, so it outlives one call: the no may be given in one call of
// cuGetArchDescQryResp and the end of the query be read in a later one. Every session in the
// process shares it, and cuArchDescQryBegun alone clears it.
bool declinedConfirm = false;

// Goes into the low three bits of attr->flags, which readObject clears first.
constexpr uint8_t kBoundByServer = 3;

// Where the fields of one response form lie (0: the form lacks it).
struct Form {
    // code and fixed are the verb code and the length of the fixed part, and orderWords is a
    // count. The rest are byte offsets from the start of the verb. For path, name, owner, desc and
    // attr the offset is that of the descriptor in the fixed part; the data itself lies behind
    // that part.
    uint32_t code, fixed;
    uint32_t fsID, type, path, name, cg, mc, id, order, orderWords, media, state, insDate, second, desc, flag, attr,
        owner;
};
// The rows are positional, so their order must follow the members of Form. In the first row the
// restore order starts at 37 and has 2 words, so it ends at 45, where the media byte lies; with 5
// words in the second row it ends at 57, and the fields behind it move by 12.
constexpr Form kForms[] = {
    {VB_BackQryResp, BACKQRYRESP_LEN, 4, 8, 9, 13, 17, 21, 29, 37, 2, 45, 46, 47, 54, 0, 61, 62, 25},
    {VB_BackQryRespEnhanced2, BACKQRYRESPE2_LEN, 4, 8, 9, 13, 17, 21, 29, 37, 5, 57, 58, 59, 66, 0, 73, 74, 25},
    {VB_BackActiveQryResp, BACKACTIVEQRYRESP_LEN, 0, 0, 4, 8, 12, 16, 0, 0, 0, 0, 0, 24, 0, 0, 31, 32, 20},
    {VB_ArchQryResp, ARCHQRYRESP_LEN, 4, 8, 9, 13, 17, 21, 29, 37, 2, 45, 0, 46, 53, 60, 64, 65, 25},
    {VB_ArchQryRespEnhanced2, ARCHQRYRESPE2_LEN, 4, 8, 9, 13, 17, 21, 29, 37, 5, 57, 0, 58, 65, 72, 76, 77, 25},
};

const Form* formOf(uint32_t code)
{
    // A code without a row gives null, which getObject turns into RC_INVALID_VERB.
    for (const Form& f : kForms)
        if (f.code == code) return &f;
    return nullptr;
}

const char* mediaClass(uint8_t m)
{
    // Only the high four bits choose the class: 0x23 and 0x20 both give "library". The text is
    // used for the trace alone.
    switch (m & 0xF0) {
    case 0x10: return "fixed";
    case 0x20: return "library";
    case 0x30: return "network";
    case 0x40: return "shelf";
    case 0x50: return "offsite";
    case 0xF0: return "unavailable";
    default:   return "UNKNOWN";
    }
}

enum Kind { kBackup, kArchive };

// One verb of an object: the fields of its form, checked before anything
// is handed out. 0, 136, 119, or 122 for an attribute block to pass over.
int readObject(Sess_o* s, const uint8_t* v, const Form& f, uint32_t* fsID, char* path, char* name, Attrib* attr,
               ServerAttrib* sattr, char* description, CuAttrBlock* block, CuQryExtra* extra)
{
    // wire will point into the verb buffer, so the attribute bytes have to be used or copied
    // before the next receive.
    const uint8_t* wire;
    uint16_t wireLen;
    // The fixed length comes first, because every offset of the form is read without a further
    // check once it holds.
    if (cuCheckFixed(v, f.fixed) != RC_OK ||
        verbGetVchar(v, verbGetLength(v), f.fixed, f.attr, &wire, &wireLen) != RC_OK)
        return RC_INVALID_VERB;
    // Description and owner are read into local buffers, so a bad text or a name that does not fit
    // leaves the caller's description and extra as they were.
    char descBuf[CU_DESC_LEN];
    if (f.desc && cuGetText(v, f.fixed, f.desc, s->sessGetUint8(s, SI_SERVER_CODEPAGE), descBuf, sizeof descBuf,
                            nullptr) != RC_OK)
        return RC_INVALID_VERB;
    char ownerBuf[CU_QRY_OWNER_LEN];
    if (extra && cuGetText(v, f.fixed, f.owner, s->sessGetUint8(s, SI_SERVER_CODEPAGE), ownerBuf, sizeof ownerBuf,
                           nullptr) != RC_OK)
        return RC_INVALID_VERB;
    // Names go straight to the caller. A name that does not fit returns here, before any number is
    // read, so *fsID and *sattr still hold what getObject put there.
    int rc = cuGetObjName(v, f.fixed, f.path, f.name, path, CU_PATH_LEN, name, CU_NAME_LEN);
    if (rc != RC_OK) return rc;
    // The extra record is filled for all forms, the active one included, which is why it has an
    // insertion date of its own beside the one in sattr.
    if (extra) {
        memcpy(extra->owner, ownerBuf, strlen(ownerBuf) + 1);
        extra->mcNum = GetFour(v + f.mc);
        extra->cgNum = GetFour(v + f.cg);
        extra->media = f.media ? v[f.media] : 0;
        memcpy(extra->insDate.b, v + f.insDate, NFDATE_LEN);
    }

    // Offset 0 means the active form: *fsID then keeps the value the caller passed in.
    if (f.fsID) *fsID = GetFour(v + f.fsID);
    // The object id stands for the whole server record: a form without it lacks type, order and
    // second date too, and reading those at offset 0 would pick up the verb header. With two order
    // words, offsets 37 and 41 go to restoreOrder[3] and [4], and words 0 to 2 stay zero.
    if (f.id) {
        sattr->objId.hi = GetFour(v + f.id);
        sattr->objId.lo = GetFour(v + f.id + 4);
        sattr->objType = v[f.type];
        if (f.state) sattr->state = v[f.state];
        memcpy(sattr->insDate.b, v + f.insDate, NFDATE_LEN);
        memcpy(sattr->secondDate.b, v + f.second, NFDATE_LEN);
        // The short forms carry the two low words of the key.
        for (uint32_t i = 0; i < f.orderWords; ++i)
            sattr->restoreOrder[RESTORE_ORDER_WORDS - f.orderWords + i] = GetFour(v + f.order + 4 * i);
    }
    if (description && f.desc) memcpy(description, descBuf, strlen(descBuf) + 1);
    if (block) {
        // The length is a 16-bit number from the wire and may exceed the 1024 bytes of the block.
        // Such an object counts as one with unknown attributes, not as a malformed verb.
        if (wireLen > CU_ATTR_BLOCK_LEN) return RC_BAD_ATTRIB;
        block->length = wireLen;
        if (wireLen) memcpy(block->bytes, wire, wireLen);
    }
    if (attr) {
        uint32_t mc = GetFour(v + f.mc);
        attr->mcNum = mc;
        attr->cgNum = GetFour(v + f.cg);
        PolicyObject* policy = s->sessGetPolicy(s);
        // Without a policy the management class number is still set, but mcP is null, so users of
        // attr must test it.
        attr->mcP = policy ? policy->psqGetMC_N(policy, mc, 1) : nullptr;
        memcpy(attr->insDate.b, v + f.insDate, NFDATE_LEN);
        // Clears the old binding and the old mark, then stores the new binding. getObject hands in
        // a zeroed record, so the result here is 3.
        attr->flags = uint8_t((attr->flags & ~0x07 & ~ATTR_FLAG_OLD) | kBoundByServer);
        // Any failure becomes RC_BAD_ATTRIB, the one code that makes getObject pass over the
        // object instead of ending the call.
        rc = NetToAttrib(attr, wire, wireLen);
        if (rc != RC_OK) return RC_BAD_ATTRIB;
    } else if (!extra) {
        // The block is decoded even when nobody wants the attributes, so the same objects are
        // passed over whether or not attr is given. With extra this is left out, since that caller
        // decodes the block itself.
        Attrib scratch{};
        if (NetToAttrib(&scratch, wire, wireLen) != RC_OK) return RC_BAD_ATTRIB;
    }
    if (Trace[TR_VERBINFO]) {
        if (f.id)
            trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_QUERY_ANSWER_FILE_SPACE, int(*fsID), path ? path : "", name ? name : "",
                            sattr->objId.hi, sattr->objId.lo, int(sattr->state),
                            f.media ? mediaClass(v[f.media]) : "-", v[f.flag] == 2 ? "true" : "false");
        else
            trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_PATH_NAME_FLAG, path ? path : "", name ? name : "",
                            v[f.flag] == 2 ? "true" : "false");
    }
    return RC_OK;
}

// The server's EndTxn closing a query: 121, 2, or its reason.
int endOfQuery(const uint8_t* v, bool* logReason)
{
    *logReason = false;
    // Byte 4 is the vote and byte 5 the reason. A commit is the normal end, and the reason is then
    // not looked at.
    if (v[4] == TXN_VOTE_COMMIT) return RC_NO_MORE_DATA;
    int reason = v[5];
    // Nothing matching is an ordinary result, so it is returned without asking for a log entry.
    if (reason == RC_ABORT_NO_MATCH) return reason;
    *logReason = true;
    // An abort with reason 0 must not come back as 0, which the caller would take for one more
    // object.
    return reason ? reason : RC_INVALID_VERB;
}

// Common loop of the four object queries. It receives verbs until one object can be handed out,
// the query ends or something fails; objects with unknown attributes are the only ones that send
// it round again. kind decides which forms are accepted and which messages are logged.
int getObject(Sess_o* s, Kind kind, uint32_t* fsID, char* path, char* name, Attrib* attr, ServerAttrib* sattr,
              char* description, CuAttrBlock* block, CuQryExtra* extra = nullptr)
{
    uint8_t* buf = s->sessGetBufferP(s);
    // A passed-over object may already have written its file space id. If the caller gave 7 and
    // the skipped verb set 3, the next round starts from 7 again, which matters for the active
    // form.
    uint32_t keptFsID = *fsID;
    for (;;) {
        // Both records are zeroed each round, so nothing of a skipped object shows up in the next
        // one.
        ServerAttrib sa{};
        Attrib a{};
        if (attr) *attr = a;
        *sattr = sa;
        *fsID = keptFsID;
        int rc = s->sessRecvVerb(s, buf);
        if (rc != RC_OK) return rc;
        uint32_t code = verbGetCode(buf);
        // An EndTxn too short for its fixed part does not end the query here; it has no form
        // either and is reported as an invalid verb below.
        if (code == VB_EndTxn && cuCheckFixed(buf, ENDTXN_LEN) == RC_OK) {
            // Server reasons and local errors come back through the same int; this flag lets the
            // caller tell them apart.
            if (extra) extra->ended = true;
            bool log;
            rc = endOfQuery(buf, &log);
            if (log && kind == kBackup) TRNLSLOG(TR_VERBINFO, MSG_SERVER_ENDED_BACKUP_QUERY, rc);
            if (log && kind == kArchive) TRNLSLOG(TR_VERBINFO, MSG_SERVER_ENDED_ARCHIVE_QUERY, rc);
            return rc;
        }
        const Form* f = formOf(code);
        // An archive answer to a backup query, or the reverse, is refused although its form is
        // known.
        bool archiveForm = code == VB_ArchQryResp || code == VB_ArchQryRespEnhanced2;
        if (f && archiveForm == (kind == kArchive))
            rc = readObject(s, buf, *f, fsID, path, name, attr, sattr, description, block, extra);
        else
            rc = RC_INVALID_VERB;
        if (rc == RC_BAD_ATTRIB) {
            const char* p = path ? path : "";
            const char* n = name ? name : "";
            if (code == VB_BackActiveQryResp) TRNLSLOG(TR_VERBINFO, MSG_ATTRIBUTES_ACTIVE_VERSION_UNKNOWN, p, n);
            else if (archiveForm) TRNLSLOG(TR_VERBINFO, MSG_ATTRIBUTES_ARCHIVE_COPY_UNKNOWN, int(*fsID), p, n);
            else TRNLSLOG(TR_VERBINFO, MSG_ATTRIBUTES_BACKUP_VERSION_UNKNOWN, int(*fsID), p, n);
            if (extra) return rc;   // its caller reports it
            // A long run of skipped objects keeps control in this loop, so the yield hook gets its
            // turn after each one.
            zqYield(0);
            continue;
        }
        if (rc == RC_NAME_TOO_LONG) TRNLSLOG(TR_VERBINFO, MSG_OBJECT_NAME_ANSWER_VERB, int(code));
        if (rc == RC_INVALID_VERB) {
            if (kind == kBackup) TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_MALFORMED_VERB_ANSWER_QUERY, int(code));
            else TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_MALFORMED_VERB_ANSWER_ARCHIVE, int(code));
            // The buffer still holds the offending verb; it has to be logged before the next
            // receive overwrites it.
            cuLogVerb(s, buf);
        }
        return rc;
    }
}

} // namespace

int cuGetBackQryResp(Sess_o* s, uint32_t* fsID, char* path, char* name, Attrib* attrib, ServerAttrib* sattr,
                     CuAttrBlock* block)
{
    // getObject writes through both pointers without testing them. The names, attrib and block may
    // be null.
    if (!fsID || !sattr) {
        TRLOG(TR_VERBINFO, "cuGetBackQryResp(): fsIDP != NULL && sAttrP != NULL does not hold.\n");
        return RC_INVALID_KEYWORD;
    }
    return getObject(s, kBackup, fsID, path, name, attrib, sattr, nullptr, block);
}

int cuGetArchQryResp(Sess_o* s, uint32_t* fsID, char* path, char* name, Attrib* attrib, ServerAttrib* sattr,
                     char* description, CuAttrBlock* block)
{
    if (!fsID || !sattr) {
        TRLOG(TR_VERBINFO, "cuGetArchQryResp(): fsIDP != NULL && sAttrP != NULL does not hold.\n");
        return RC_INVALID_KEYWORD;
    }
    return getObject(s, kArchive, fsID, path, name, attrib, sattr, description, block);
}

int cuGetBackQryRespEx(Sess_o* s, uint32_t* fsID, char* path, char* name, ServerAttrib* sattr, CuAttrBlock* block,
                       CuQryExtra* extra)
{
    // Here block is required as well: no Attrib is passed on, so the raw bytes are the only way
    // the attributes reach the caller.
    if (!fsID || !sattr || !block || !extra) return RC_INVALID_KEYWORD;
    *extra = CuQryExtra{};
    return getObject(s, kBackup, fsID, path, name, nullptr, sattr, nullptr, block, extra);
}

int cuGetArchQryRespEx(Sess_o* s, uint32_t* fsID, char* path, char* name, ServerAttrib* sattr, char* description,
                       CuAttrBlock* block, CuQryExtra* extra)
{
    // The same requirements as for the backup form; only description and the names may be null.
    if (!fsID || !sattr || !block || !extra) return RC_INVALID_KEYWORD;
    *extra = CuQryExtra{};
    return getObject(s, kArchive, fsID, path, name, nullptr, sattr, description, block, extra);
}

// Call once before each new description query, not before each answer. Otherwise an earlier no
// would turn the normal end of the new query into RC_ROOT_DECLINED_OR_WAIT.
void cuArchDescQryBegun() { declinedConfirm = false; }

int cuGetArchDescQryResp(Sess_o* s, char* first, char* second, uint32_t* value, char* description, nfDate* date,
                         uint8_t* byte, int goOn)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int cp = s->sessGetUint8(s, SI_SERVER_CODEPAGE);
    for (;;) {
        int rc = s->sessRecvVerb(s, buf);
        if (rc != RC_OK) return rc;
        uint32_t code = verbGetCode(buf);
        // A Confirm is answered inside the loop and is not seen by the caller, who gets the verb
        // that follows it.
        if (code == VB_Confirm) {
            if (goOn != 1) declinedConfirm = true;
            rc = cuConfirmResp(s, goOn == 1 ? CONFIRM_YES : CONFIRM_NO);
            if (rc != RC_OK) return rc;
            continue;
        }
        if (code == VB_EndTxn && cuCheckFixed(buf, ENDTXN_LEN) == RC_OK) {
            bool log;
            rc = endOfQuery(buf, &log);
            // Only a normal end is replaced. An abort keeps the server's own reason, even after a
            // no.
            if (rc == RC_NO_MORE_DATA && declinedConfirm) rc = RC_ROOT_DECLINED_OR_WAIT;
            if (log) TRNLSLOG(TR_VERBINFO, MSG_SERVER_ENDED_DESCRIPTION_QUERY, rc);
            return rc;
        }
        // All three texts are read before any output is written, so a malformed answer leaves the
        // caller's buffers unchanged.
        char t1[CU_DESC_LEN], t2[CU_DESC_LEN], t3[CU_DESC_LEN];
        // The first text is copied as it is, the others converted.
        if (code != VB_ArchDescQryResp || cuCheckFixed(buf, ARCHDESCQRYRESP_LEN) != RC_OK ||
            cuGetText(buf, ARCHDESCQRYRESP_LEN, 4, 21, t1, sizeof t1, nullptr) != RC_OK ||
            cuGetText(buf, ARCHDESCQRYRESP_LEN, 8, cp, t2, sizeof t2, nullptr) != RC_OK ||
            cuGetText(buf, ARCHDESCQRYRESP_LEN, 16, cp, t3, sizeof t3, nullptr) != RC_OK) {
            TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_MALFORMED_VERB_ANSWER_DESCRIPTION, int(code));
            cuLogVerb(s, buf);
            return RC_INVALID_VERB;
        }
        if (first) memcpy(first, t1, strlen(t1) + 1);
        if (second) memcpy(second, t2, strlen(t2) + 1);
        if (description) memcpy(description, t3, strlen(t3) + 1);
        if (value) *value = GetFour(buf + 12);
        // The date takes bytes 20 to 26, and the single byte follows it at 27.
        if (date) memcpy(date->b, buf + 20, NFDATE_LEN);
        if (byte) *byte = buf[27];
        if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_DESCRIPTION_20468, t3);
        return RC_OK;
    }
}
