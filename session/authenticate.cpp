// The authentication step of a sign-on and the password proof: the
// password key PK encrypts two random keys K1 and K2; the server proves it
// knows PK by sending back K2 (R1) with a challenge R2 under K1, and the
// client answers E(R2). K1 becomes the session key. Nothing of the keys or
// the password reaches a trace or a log.
#include "session/sesscontrol.h"
#include "messages/msgnames.h"
#include "session/crypt.h"
#include "session/cusignon.h"
#include "session/cuverbtext.h"
#include "session/loginhook.h"
#include "session/pswdfile.h"
#include "session/verbframe.h"
#include "runtime/codepage.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>

namespace {

// Proves the password between client and server and settles whether the session holds a key.
// scAuthenticateTheSession picks the path from what the server asked for and, where a password is
// needed, runs Authenticate, which sends the encrypted keys, reads the server's answer and replies
// to it. The two share their state through the session: the session key, SI_KEY_ESTABLISHED, and
// SI_ERROR_FLAG, which marks a server proof that did not match. The server's verdict is read last,
// and a password waiting to be stored is handled only after it.
constexpr uint16_t kKeysLen = 2 * SESS_KEY_LEN;

// A password the server has not accepted is neither stored nor mailed.
void forgetUnproven(Sess_o* s)
{
    pswdFI* info = s->sessGetpswdFIp(s);
    if (!info) return;
    info->writePswd = 0;
    info->mailPswd = 0;
}

struct Secrets {
    char    pw[SESS_PASSWORD_LEN] = {};
    uint8_t pk[SESS_KEY_LEN] = {};
    uint8_t keys[kKeysLen] = {};    // K1, K2
    uint8_t sent[kKeysLen] = {};
    uint8_t answer[kKeysLen] = {};  // R1, R2
    // Wipes the buffers on every return from Authenticate once the object exists, so no exit needs
    // its own clean-up. A plain memset could be dropped by the compiler, because the memory is
    // about to die.
    ~Secrets()
    {
        explicit_bzero(pw, sizeof pw);
        explicit_bzero(pk, sizeof pk);
        explicit_bzero(keys, sizeof keys);
        explicit_bzero(sent, sizeof sent);
        explicit_bzero(answer, sizeof answer);
    }
};

} // namespace

int GetPassword(Sess_o* s)
{
    char* field = s->sessGetPasswordAddr(s);
    // A password already in the session field is kept, and the login hook is not asked.
    if (field[0]) return RC_OK;
    loginPassword r{};
    r.node = s->sessGetString(s, SI_NODE_NAME);
    r.password = field;
    r.size = LOGIN_PASSWORD_SIZE;
    r.user = s->sessGetClientUseP(s);
    int rc = gsLoginAsk(&r);
    // The hook was given the session field itself to fill, so the last byte is forced to zero
    // before StrUpper walks the text. Both steps run even when the hook failed, and its code is
    // returned unchanged.
    field[SESS_PASSWORD_LEN - 1] = '\0';
    nls.StrUpper(field);
    return rc;
}

int Authenticate(Sess_o* s)
{
    int rc = s->getPassword(s);
    if (rc != RC_OK) return rc;
    Secrets k;
    // Works on a copy, so the upper-casing and code page conversion below leave the session's
    // password as it was.
    snprintf(k.pw, sizeof k.pw, "%s", s->sessGetPasswordAddr(s));
    size_t n = strlen(k.pw);
    if (n == 0) return RC_AUTH_FAILURE;
    CryptObj* crypt = new_CryptObj();
    if (!crypt) return RC_NO_MEMORY;
    CuSecretData hidden(s);   // the exchange would let a trace reader try passwords

    StrUpper(k.pw);
    // The key is derived from the password's bytes, so these must be in the server's code page for
    // both sides to reach the same PK.
    Cvt2ServerCS(s->sessGetUint8(s, SI_SERVER_CODEPAGE), k.pw, n);
    rc = crypt->desUtEncKey(crypt, k.pw, uint32_t(n), k.pk);
    if (rc == RC_OK) rc = crypt->desUtRandKey(crypt, k.keys);
    if (rc == RC_OK) rc = crypt->desUtRandKey(crypt, k.keys + SESS_KEY_LEN);
    if (rc != RC_OK) {
        delete_CryptObj(crypt);
        return rc;
    }
    // K1 is set before the exchange, but SI_KEY_ESTABLISHED is raised only once the proof holds.
    s->sessSetSessKey(s, k.keys);
    // The cipher works in place, so it gets a copy: the clear K1 is still needed to decrypt the
    // answer and the clear K2 to check it.
    memcpy(k.sent, k.keys, kKeysLen);
    crypt->desCipherData(crypt, DES_ENCRYPT, k.pk, desVector(), k.sent, kKeysLen);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_AUTHENTICATION_KEYS_SENT_SERVER);
    rc = cuSignOnAuth(s, k.sent, kKeysLen);
    if (rc != RC_OK) {
        TRNLSLOG(TR_SESSION, MSG_SENDING_AUTHENTICATION_KEYS_SERVER, rc);
        TRNLSLOG(TR_SESSION, MSG_PASSWORD_COULD_NOT_AUTHENTICATED);
        delete_CryptObj(crypt);
        return rc;
    }
    uint16_t len = kKeysLen;
    rc = cuGetSignOnAuth(s, k.answer, &len);
    // R1 and R2 must both have arrived in full, since the code below reads the whole of k.answer.
    if (rc == RC_OK && len != kKeysLen) rc = RC_INVALID_VERB;
    if (rc != RC_OK) {
        if (rc == RC_INVALID_VERB) TRNLSLOG(TR_SESSION, MSG_SERVER_AUTHENTICATION_ANSWER_MALFORMED, int(verbGetLength(s->sessGetBufferP(s))));
        else TRNLSLOG(TR_SESSION, MSG_SERVER_AUTHENTICATION_ANSWER_COULD_NOT_READ, rc);
        delete_CryptObj(crypt);
        return rc;
    }
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_AUTHENTICATION_SERVER_ANSWER_RECEIVED);
    crypt->desCipherData(crypt, DES_DECRYPT, k.keys, desVector(), k.answer, kKeysLen);
    uint8_t* r2 = k.answer + SESS_KEY_LEN;
    // Turns R2 into E(R2) in place; R1, in the first half of k.answer, stays intact for the
    // comparison below.
    crypt->desCipherData(crypt, DES_ENCRYPT, k.keys, desVector(), r2, SESS_KEY_LEN);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_AUTHENTICATION_CLIENT_ANSWER_SENT);
    rc = cuSignOnAuth(s, r2, SESS_KEY_LEN);
    if (rc != RC_OK) {
        TRNLSLOG(TR_SESSION, MSG_SENDING_AUTHENTICATION_ANSWER_SERVER, rc);
        TRNLSLOG(TR_SESSION, MSG_SERVER_PROOF_COULD_NOT_ANSWERED);
        delete_CryptObj(crypt);
        return rc;
    }
    delete_CryptObj(crypt);
    // The server knew PK only if its R1 is our K2.
    volatile uint8_t diff = 0;
    // Gathers the differences of all bytes instead of stopping at the first, so the time taken
    // does not tell where they part. One byte 0x5A against 0x5B gives 0x01, and diff then stays
    // non-zero.
    for (int i = 0; i < SESS_KEY_LEN; ++i) diff = uint8_t(diff | (k.answer[i] ^ k.keys[SESS_KEY_LEN + i]));
    if (diff != 0) {
        if (Trace[TR_SESSION]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSION, MSG_SERVER_PROOF_NOT_MATCH);
        // Sets this failure apart from the empty password, which returns the same code before
        // anything was sent. The caller reads the server's result only when the flag is set.
        s->sessSetUint8(s, SI_ERROR_FLAG, 1);
        uint8_t zero[SESS_KEY_LEN] = {};
        s->sessSetSessKey(s, zero);
        s->sessSetUint8(s, SI_KEY_ESTABLISHED, 0);
        return RC_AUTH_FAILURE;
    }
    s->sessSetUint8(s, SI_KEY_ESTABLISHED, 1);
    return RC_OK;
}

int scAuthenticateTheSession(Sess_o* s)
{
    if (s->sessGetUint8(s, SI_SESSION_TYPE) == ST_OPEN_REGISTRATION) return RC_OK;
    uint8_t auth = s->sessGetUint8(s, SI_AUTH_REQUIRED);
    uint8_t zero[SESS_KEY_LEN] = {};
    if (auth == 0) {
        if (Trace[TR_SESSION]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSION, MSG_SERVER_ASKS_NO_PASSWORD);
        s->sessSetSessKey(s, zero);
        s->sessSetUint8(s, SI_KEY_ESTABLISHED, 0);
    } else if (auth == 1) {
        // Starts from no established key, so a failure early in Authenticate cannot leave an older
        // one in force.
        s->sessSetSessKey(s, zero);
        s->sessSetUint8(s, SI_KEY_ESTABLISHED, 0);
        if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_AUTHENTICATING_PASSWORD_SERVER);
        int rc = Authenticate(s);
        if (rc != RC_OK) {
            if (rc == RC_AUTH_FAILURE && s->sessGetUint8(s, SI_ERROR_FLAG)) cuGetAuthResult(s);
            forgetUnproven(s);
            TRNLSLOG(TR_SESSION, MSG_PASSWORD_AUTHENTICATION_SERVER_FAILED, rc);
            s->sessClose(s);
            return rc;
        }
    } else {
        TRNLSLOG(TR_SESSION, MSG_SERVER_ASKED_UNKNOWN_KIND, int(auth));
        s->sessClose(s);
        return RC_INVALID_VERB;
    }
    // Read for both kinds, password or none: even after a matching proof the server may still
    // refuse the sign-on.
    int rc = cuGetAuthResult(s);
    if (rc != RC_OK) {
        forgetUnproven(s);
        s->sessSetSessKey(s, zero);
        s->sessSetUint8(s, SI_KEY_ESTABLISHED, 0);
        TRNLSLOG(TR_SESSION, MSG_SERVER_AUTHENTICATION_RESULT_COULD_NOT_READ, rc);
        s->sessClose(s);
        return rc;
    }
    // Only now has the server accepted the password: it may be stored.
    if (s->sessGetpswdFIp(s)) {
        pswdFI* info = s->sessGetpswdFIp(s);
        // Noted before pswdFCleanUp runs, so the message depends on what was requested beforehand.
        // A file that could not be written is reported, but the sign-on still succeeds.
        bool writing = info->writePswd != 0;
        if (pswdFCleanUp(s) != RC_OK && writing) {
            char* path = nullptr;
            pswdFGetPswdFileName(s, &path);
            scLoginMessage(s, LMSG_FILE_NOT_WRITTEN, path);
        }
    }
    return RC_OK;
}
