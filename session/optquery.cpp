// The server option query and the INCLEXCL conversion.
#include "session/optquery.h"
#include "messages/msgnames.h"
#include "runtime/options/optids.h"
#include "session/cutxn.h"
#include "session/cuverbtext.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/bigendian.h"
#include "runtime/codepage.h"
#include "runtime/memheap.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optserver.h"
#include "runtime/options/optvalidate.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

// INCLEXCL keywords may name only these options.
constexpr int kInclExclIds[] = {OPT_ID_EXCLUDE, OPT_ID_EXCLUDE_BACKUP, OPT_ID_EXCLUDE_DIR, OPT_ID_EXCLUDE_FILE, OPT_ID_EXCLUDE_FILE_BACKUP, OPT_ID_EXCLUDE_FILE_SPACEMGMT, OPT_ID_EXCLUDE_FS, OPT_ID_EXCLUDE_SPACEMGMT, OPT_ID_INCLUDE, OPT_ID_INCLUDE_FILE};

// BOOKS and the four schedule commands: their values are run by the client.
constexpr int kCommandIds[] = {OPT_ID_BOOKS, OPT_ID_POSTNSCHEDULECMD, OPT_ID_POSTSCHEDULECMD, OPT_ID_PRENSCHEDULECMD, OPT_ID_PRESCHEDULECMD};

// After a malformed OptQryResp the rest of the answer is read and dropped,
// so that the session stays in step with the server.
int drain(Sess_o* s)
{
    for (;;) {
        const uint8_t* data;
        uint16_t len;
        int rc = cuGetOptQryResp(s, &data, &len);
        if (rc != RC_CONTINUE) return rc;
    }
}

// The values pass through one work buffer, wiped when a verb's items are done.
char value[OPT_VALUE_MAX + 1];
struct WipeValue {
    ~WipeValue() { memset(value, 0, sizeof value); }
};

// The exchange cannot be brought back in step (another verb came, or the
// connection failed): the session is closed, without SignOff.
int outOfStep(Sess_o* s, int rc)
{
    if (s->sessIsSignedOn(s) || s->sessIsOpened(s)) {
        s->sessSetUint8(s, SI_ERROR_FLAG, 1);
        s->sessClose(s);
    }
    return rc;
}

// A run of items is well formed: every item within what is left.
bool wellFormed(const uint8_t* at, uint32_t left)
{
    while (left > 0) {
        uint32_t len = left >= OPT_ITEM_HDR ? GetTwo(at) : 0;
        if (left < OPT_ITEM_HDR || len < OPT_ITEM_HDR || len > left) {
            TRLOG(TR_CONFIG, "Server options: an item of length %u where %u bytes are left.\n", len, left);
            return false;
        }
        at += len;
        left -= len;
    }
    return true;
}

// Applies the items collected from the answer's verbs (well formed).
void applyItems(Sess_o* s, const uint8_t* at, uint32_t left, int codePage)
{
    WipeValue wipeAtEnd;
    bool proven = s->sessGetUint8(s, SI_KEY_ESTABLISHED) == 1;
    while (left >= OPT_ITEM_HDR) {
        uint32_t len = GetTwo(at);
        int id = GetTwo(at + 2);
        int force = at[4];
        uint32_t n = len - OPT_ITEM_HDR;
        if (n > OPT_VALUE_MAX) n = OPT_VALUE_MAX;
        memcpy(value, at + OPT_ITEM_HDR, n);
        value[n] = '\0';
        Cvt2ClientCS(codePage, value, n);
        at += len;
        left -= len;

        id = ConvertInclExcl(id, value);
        if (id == 0) continue;
        const char* shown = optIsSecretOption(id) ? "****" : value;
        if (optNamesCommand(id) && !proven) {
            TRNLSLOG(TR_CONFIG, MSG_SERVER_OPTION_NAMES_COMMAND, id);
            continue;
        }
        TRACE(TR_CONFIG, "calling optApplyServerOption(): item(%d) string(%s) force(%d)\n", id, shown, force);
        int rc = optApplyServerOption(optGetThreadOptionObjectP(), id, value, force);
        TRACE(TR_CONFIG, "apply server option: rc(%d) item(%d) string(%s) force(%d)\n", rc, id, shown, force);
    }
}

// The items of all OptQryResp verbs of one answer, kept until its EndTxn
// commits; wiped when freed (values may be secrets).
struct Collected {
    uint8_t* bytes = nullptr;
    uint32_t size = 0, cap = 0;
    ~Collected()
    {
        if (bytes) {
            explicit_bzero(bytes, cap);
            ZQ_FREE(bytes);
        }
    }
    bool append(const uint8_t* data, uint32_t n)
    {
        if (size + n > cap) {
            uint32_t want = cap ? cap : 4096;
            while (want < size + n) want *= 2;
            uint8_t* grown = static_cast<uint8_t*>(ZQ_MALLOC(want));
            if (!grown) return false;
            if (bytes) {
                memcpy(grown, bytes, size);
                explicit_bzero(bytes, cap);
                ZQ_FREE(bytes);
            }
            bytes = grown;
            cap = want;
        }
        memcpy(bytes + size, data, n);
        size += n;
        return true;
    }
};

} // namespace

bool optNamesCommand(int id)
{
    for (int c : kCommandIds)
        if (c == id) return true;
    return false;
}

int ConvertInclExcl(int id, char* text)
{
    if (id != OPT_ID_INCLEXCL) return id;
    char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    char* word = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    size_t n = size_t(p - word);
    char keyword[32];
    int newId = 0;
    if (n > 0 && n < sizeof keyword) {
        memcpy(keyword, word, n);
        keyword[n] = '\0';
        StrUpper(keyword);
        int found = optGetOptionId(keyword);
        for (int k : kInclExclIds)
            if (k == found) newId = found;
    }
    if (newId == 0) {
        TRACE(TR_CONFIG, "Illegal syntax found in INCLEXCL option: %s\n", text);
        return 0;
    }
    while (*p == ' ' || *p == '\t') ++p;
    memmove(text, p, strlen(p) + 1);
    return newId;
}

int cuOptQry(Sess_o* s)
{
    int rc = cuBeginTxn(s);
    if (rc != RC_OK) {
        TRNLSLOG(TR_CONFIG, MSG_BEGINNING_QUERY_TRANSACTION_FAILED, rc);
        return rc;
    }
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, OPTQRY_LEN);
    verbSetHeader(buf, VB_OptQry, OPTQRY_LEN);
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_CONFIG, MSG_SENDING_QUERY_SERVER_FAILED, rc);
    return rc;
}

int cuGetOptQryResp(Sess_o* s, const uint8_t** data, uint16_t* length)
{
    *data = nullptr;
    *length = 0;
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) {
        TRACE(TR_CONFIG, "cuGetOptQryResp: Received rc: %d from sessRecvVerb\n", rc);
        return rc;
    }
    uint32_t code = verbGetCode(buf);
    if (code == VB_OptQryResp && cuCheckFixed(buf, OPTQRYRESP_LEN) == RC_OK &&
        verbGetVchar(buf, verbGetLength(buf), OPTQRYRESP_LEN, 4, data, length) == RC_OK)
        return RC_CONTINUE;
    if (code == VB_EndTxn && cuCheckFixed(buf, ENDTXN_LEN) == RC_OK) {
        if (buf[4] == TXN_VOTE_COMMIT) return RC_OK;
        int reason = buf[5];
        if (reason != RC_ABORT_NO_MATCH)
            TRACE(TR_CONFIG, "cuGetOptQryResp(): received reason code %d from server.\n", reason);
        return reason ? reason : RC_INVALID_VERB;
    }
    TRLOG(TR_CONFIG, "cuGetOptQryResp: Out of sequence verb received; EndTxn wanted\n");
    cuLogVerb(s, buf);
    return RC_INVALID_VERB;
}

int optSendQuery(Sess_o* s, void (*beforeApply)(void*), void* data)
{
    int rc = cuOptQry(s);
    if (rc != RC_OK) return rc;
    int codePage = s->sessGetUint8(s, SI_SERVER_CODEPAGE);
    const uint8_t* items;
    uint16_t len;
    Collected all;
    while ((rc = cuGetOptQryResp(s, &items, &len)) == RC_CONTINUE) {
        bool ok = wellFormed(items, len);
        if (ok && all.append(items, len)) continue;
        // A broken verb or no memory: read on to the answer's end, so that
        // the session stays in step with the server.
        int drained = drain(s);
        if (drained < 0 || drained == RC_INVALID_VERB) return outOfStep(s, drained);
        return ok ? RC_NO_MEMORY : RC_INVALID_VERB;
    }
    if (rc < 0 || rc == RC_INVALID_VERB) return outOfStep(s, rc);
    // Nothing of an aborted or broken answer is applied.
    if (rc == RC_OK) {
        if (beforeApply) beforeApply(data);
        applyItems(s, all.bytes, all.size, codePage);
    }
    return rc;
}

int optSendQuery(Sess_o* s) { return optSendQuery(s, nullptr, nullptr); }
