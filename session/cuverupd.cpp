// The password update verb VerUpd: old and new password in a transaction of
// their own, each enciphered under the session key when there is one.
#include "session/cusignon.h"
#include "messages/msgnames.h"
#include "session/crypt.h"
#include "session/cutxn.h"
#include "session/cuverbtext.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/codepage.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

// SESS_PASSWORD_LEN counts the terminating zero, so a password of this length still fits the local
// copies with its zero.
constexpr size_t kMaxPassword = SESS_PASSWORD_LEN - 1;

// BeginTxn, the verb already built in the session buffer, EndTxn commit.
int sendInTxn(Sess_o* s, uint32_t verbLength, uint32_t dataLength)
{
    // Its destructor puts back the connection's earlier dump setting on each return path, so an
    // early return needs no extra step.
    CuSecretData hidden(s);   // until the transaction is over and the verb sent
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = cuBeginTxn(s);
    if (rc != RC_OK) {
        // The password fields already lie behind the fixed part, so they are wiped even though the
        // verb never went out. explicit_bzero is used because a plain memset before a return may
        // be optimised away.
        explicit_bzero(buf + VERUPD_LEN, dataLength);
        return rc;
    }
    // Both builders leave the header bytes zero and fill the descriptors at 4 and 8; the header is
    // written here, once the transaction is open.
    verbSetHeader(buf, VB_VerUpd, verbLength);
    rc = s->sessSendVerb(s, buf);
    // Wiped before the result is looked at, so a failed send leaves no passwords in the session
    // buffer either.
    explicit_bzero(buf + VERUPD_LEN, dataLength);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_SENDING_PASSWORD_UPDATE_SERVER, rc);
        return rc;
    }
    int outcome = RC_OK;
    rc = cuCommitTxn(s, &outcome);
    // A failed exchange takes precedence; otherwise the server's abort reason is the result, so 0
    // means that the server committed the change.
    return rc != RC_OK ? rc : outcome;
}

} // namespace

// The gate for both senders: a session key lets the change through, and without one the
// clearPswdChange option must be set. Otherwise a message is logged and the change refused before
// any password reaches the session buffer.
int cuPasswordChangeAllowed(Sess_o* s)
{
    if (s->sessGetUint8(s, SI_KEY_ESTABLISHED) == 1) return RC_OK;
    const clientOptions* o = s->sessGetOptions(s);
    if (o && o->clearPswdChange) return RC_OK;
    TRNLSLOG(TR_SESSION, MSG_PASSWORD_NOT_CHANGED_WITHOUT_SESSION);
    return RC_AUTH_FAILURE;
}

// Sends the session's current password and the new one as VerUpd. Both are upper-cased in local
// copies, so neither the session's field nor the caller's string is altered.
int cuUpdVerifier(Sess_o* s, const char* newPassword)
{
    char oldPw[SESS_PASSWORD_LEN], newPw[SESS_PASSWORD_LEN];
    const char* current = s->sessGetPasswordAddr(s);
    size_t lo = strlen(current), ln = newPassword ? strlen(newPassword) : 0;
    // A null newPassword counts as length 0 and is refused like an empty one. The upper limit is
    // what makes the two memcpy calls below fit their arrays.
    if (lo < 1 || lo > kMaxPassword || ln < 1 || ln > kMaxPassword) return RC_REQUEST_REFUSED;
    int rc = cuPasswordChangeAllowed(s);
    if (rc != RC_OK) return rc;
    memcpy(oldPw, current, lo + 1);
    memcpy(newPw, newPassword, ln + 1);
    StrUpper(oldPw);
    StrUpper(newPw);

    // Obtained before the buffer is filled, so a failure here has only the two local copies to
    // wipe.
    CryptObj* crypt = new_CryptObj();
    if (!crypt) {
        explicit_bzero(oldPw, sizeof oldPw);
        explicit_bzero(newPw, sizeof newPw);
        return RC_NO_MEMORY;
    }
    int cp = s->sessGetUint8(s, SI_SERVER_CODEPAGE);
    bool keyed = s->sessGetUint8(s, SI_KEY_ESTABLISHED) == 1;
    uint8_t key[SESS_KEY_LEN];
    s->sessGetSessKey(s, key);
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, VERUPD_LEN);
    uint16_t end = 0;
    // Each field is its own chain from the vector.
    uint8_t* at = buf + VERUPD_LEN + end;
    cuPutText(buf, VERUPD_LEN, 4, &end, oldPw, lo, cp, false);
    // Enciphers in place after cuPutText has converted the text, so what is enciphered is the text
    // in the server's code page. The field keeps its length.
    if (keyed) crypt->desCipherData(crypt, DES_ENCRYPT, key, desVector(), at, uint32_t(lo));
    // The start must be taken anew, as end has moved: with passwords of 6 and 8 characters the old
    // one lies at data offset 0, the new one at 6, and end finishes at 14.
    at = buf + VERUPD_LEN + end;
    cuPutText(buf, VERUPD_LEN, 8, &end, newPw, ln, cp, false);
    if (keyed) crypt->desCipherData(crypt, DES_ENCRYPT, key, desVector(), at, uint32_t(ln));
    explicit_bzero(key, sizeof key);
    explicit_bzero(oldPw, sizeof oldPw);
    explicit_bzero(newPw, sizeof newPw);
    delete_CryptObj(crypt);
    return sendInTxn(s, VERUPD_LEN + end, end);
}

// Takes both values as counted bytes and appends them unchanged: no upper-casing, conversion or
// enciphering happens here. The length limits and the cuPasswordChangeAllowed gate are the same as
// in cuUpdVerifier.
int cuSendVerUpdVerb(Sess_o* s, const uint8_t* oldBytes, uint16_t oldLength, const uint8_t* newBytes,
                     uint16_t newLength)
{
    if (oldLength < 1 || oldLength > kMaxPassword || newLength < 1 || newLength > kMaxPassword) return RC_REQUEST_REFUSED;
    int rc = cuPasswordChangeAllowed(s);
    if (rc != RC_OK) return rc;
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, VERUPD_LEN);
    uint16_t end = 0;
    verbPutVchar(buf, VERUPD_LEN, 4, &end, oldBytes, oldLength);
    verbPutVchar(buf, VERUPD_LEN, 8, &end, newBytes, newLength);
    return sendInTxn(s, VERUPD_LEN + end, end);
}
