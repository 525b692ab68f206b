/*
 * Carries an administrative command to the server and its answer back, both through the session's
 * verb buffer. cuAdmCmd traces a masked copy, has admBuildAdmCmd lay out the verb and sends it;
 * cuGetAdmCmdResp then receives one response verb per call, and admSessNextVerb offers that in the
 * form AdmStream expects. Received data points into the buffer, so it holds only until the buffer
 * is used again.
 */
#include "admin/admverb.h"
#include "messages/msgnames.h"
#include "runtime/bigendian.h"
#include "runtime/codepage.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/crypt.h"
#include "session/verbframe.h"

#include <cctype>
#include <cstring>
#include <strings.h>

uint32_t admBuildAdmCmd(uint8_t* buf, uint32_t capacity, const char* text, uint8_t commit, uint8_t confirm,
                        int serverCS, const uint8_t* key, CryptObj* crypt)
{
    size_t n = strlen(text);
    // Keeps the total at 65535 or below: at most 65525 characters plus the 10 fixed bytes. The
    // two-byte cast of n then loses nothing.
    if (n > 0xFFFF - ADMCMD_FIXED || ADMCMD_FIXED + n > capacity) return 0;
    uint32_t total = (uint32_t)(ADMCMD_FIXED + n);
    memset(buf, 0, ADMCMD_FIXED);
    SetTwo(buf + 4, 0);
    SetTwo(buf + 6, (uint16_t)n);
    buf[8] = commit;
    buf[9] = confirm;
    memcpy(buf + ADMCMD_FIXED, text, n);
    // Conversion has to come before enciphering; the other way round it would alter the cipher
    // bytes and spoil the text.
    Cvt2ServerCS(serverCS, reinterpret_cast<char*>(buf + ADMCMD_FIXED), n);
    if (key && crypt) crypt->desCipherData(crypt, DES_ENCRYPT, key, desVector(), buf + ADMCMD_FIXED, (uint32_t)n);
    verbSetHeader(buf, VB_ADMCMD, total);
    return total;
}

// Goes word by word and takes abbreviations in either case, from 3 letters for the commands and 4
// for PASSWORD: "reg node joe abc" becomes "reg node joe ***", and "pass=abc" becomes "pass=***".
// One star stands for each character, so the output is as long as the text unless size cuts it.
void admMaskSecrets(const char* text, char* out, size_t size)
{
    if (size == 0) return;
    size_t o = 0;
    int word = 0;
    bool maskFourth = false;
    const char* p = text;
    while (*p && o + 1 < size) {
        if (*p == ' ') {
            out[o++] = *p++;
            continue;
        }
        const char* start = p;
        while (*p && *p != ' ') ++p;
        size_t len = (size_t)(p - start);
        ++word;
        if (word == 1) maskFourth = (len >= 3 && strncasecmp(start, "REGISTER", len < 8 ? len : 8) == 0) ||
                                    (len >= 3 && strncasecmp(start, "UPDATE", len < 6 ? len : 6) == 0);
        const char* eq = static_cast<const char*>(memchr(start, '=', len));
        bool keyword = eq && (size_t)(eq - start) >= 4 && strncasecmp(start, "PASSWORD", (size_t)(eq - start)) == 0;
        size_t keep = len;
        if (keyword) keep = (size_t)(eq - start) + 1;
        else if (maskFourth && word == 4 && !eq) keep = 0;
        for (size_t i = 0; i < len && o + 1 < size; ++i) out[o++] = i < keep ? start[i] : '*';
    }
    out[o] = '\0';
}

static void admTraceCommand(const char* text, uint8_t commit, uint8_t confirm)
{
    if (!Trace[TR_ADMIN]) return;
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_ADMIN, MSG_COMMIT_FLAG, (int)commit);
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_ADMIN, MSG_CONFIRMATION_FLAG, (int)confirm);
    size_t n = strlen(text);
    char* masked = static_cast<char*>(ZQ_MALLOC(n + 1));
    // Without memory for the masked copy the text is left out of the trace.
    if (!masked) return;
    admMaskSecrets(text, masked, n + 1);
    for (size_t at = 0; at < n || at == 0; at += 80) {
        TRACE(TR_ADMIN, at == 0 ? "cuAdmCmd:  %.80s\n" : "        +  %.80s\n", masked + at);
        if (n == 0) break;
    }
    ZQ_FREE(masked);
}

int cuAdmCmd(Sess_o* s, const char* text, uint8_t commit, uint8_t confirm)
{
    CryptObj* crypt = new_CryptObj();
    if (!crypt) return RC_NO_MEMORY;
    uint8_t key[SESS_KEY_LEN] = {};
    bool encipher = s->sessGetUint8(s, SI_KEY_ESTABLISHED) == 1;
    if (encipher) s->sessGetSessKey(s, key);
    admTraceCommand(text, commit, confirm);
    uint8_t* buf = s->sessGetBufferP(s);
    uint32_t total = admBuildAdmCmd(buf, sessGetBufferSize(s), text, commit, confirm,
                                    s->sessGetUint8(s, SI_SERVER_CODEPAGE), encipher ? key : nullptr, crypt);
    // The local key copy is wiped as soon as the verb is built, ahead of the returns below.
    explicit_bzero(key, sizeof key);
    delete_CryptObj(crypt);
    if (total == 0) return RC_INVALID_VERB;
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_ADMIN, MSG_SENDING_ADMINISTRATIVE_COMMAND_FAILED, rc);
    return rc;
}

int cuGetAdmCmdResp(Sess_o* s, const uint8_t** data, uint32_t* length)
{
    *data = nullptr;
    *length = 0;
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) {
        TRNLSLOG(TR_ADMIN, MSG_RECEIVING_ANSWER_ADMINISTRATIVE_COMMAND, rc);
        return rc;
    }
    uint32_t code = verbGetCode(buf);
    if (code != VB_ADMCMD_RESP) {
        TRNLSLOG(TR_ADMIN, MSG_SERVER_ANSWERED_ADMINISTRATIVE_COMMAND, (unsigned)code);
        trLogVerb(buf);
        return RC_INVALID_VERB;
    }
    uint32_t hdr = verbHeaderLength(buf), total = verbGetLength(buf);
    // The lengths are unsigned: with total 3 and hdr 4 the subtraction below would wrap to
    // 4294967295.
    if (total < hdr) return RC_INVALID_VERB;
    *data = buf + hdr;
    *length = total - hdr;
    return RC_OK;
}

int admSessNextVerb(void* ctx, const uint8_t** data, uint32_t* length)
{
    return cuGetAdmCmdResp(static_cast<Sess_o*>(ctx), data, length);
}
