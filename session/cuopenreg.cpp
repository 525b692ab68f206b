// The open-registration verb, sent in a transaction of its own.
#include "session/cuopenreg.h"
#include "messages/msgnames.h"
#include "session/cutxn.h"
#include "session/cuverbtext.h"
#include "session/session.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr uint32_t OPENREG_LEN     = 12;
constexpr size_t   PASSWORD_MAX    = 64;
constexpr size_t   CONTACT_MAX     = 255;
} // namespace

int cuOpenReg(Sess_o* s, const char* password, const char* contact)
{
    size_t lp = password ? strlen(password) : 0, lc = contact ? strlen(contact) : 0;
    if (lp < 1 || lp > PASSWORD_MAX || lc > CONTACT_MAX) return RC_REQUEST_REFUSED;
    int cp = s->sessGetUint8(s, SI_SERVER_CODEPAGE);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_PASSWORD_20130, "****");
    int rc = cuBeginTxn(s);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_BEGINNING_REGISTRATION_TRANSACTION_FAILED, rc);
        return rc;
    }
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, OPENREG_LEN);
    uint16_t end = 0;
    // The password is upper-cased in the verb itself, so no copy of it is
    // left anywhere, and it stays out of the data dumps while it travels.
    cuPutText(buf, OPENREG_LEN, 4, &end, password, lp, cp, true);
    cuPutText(buf, OPENREG_LEN, 8, &end, contact ? contact : "", lc, cp, false);
    verbSetHeader(buf, VB_OpenReg, OPENREG_LEN + end);
    {
        CuSecretData secret(s);
        rc = s->sessSendVerb(s, buf);
    }
    explicit_bzero(buf + OPENREG_LEN, end);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_SENDING_REGISTRATION_SERVER_FAILED, rc);
        return rc;
    }
    int outcome = RC_OK;
    rc = cuCommitTxn(s, &outcome);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_ENDING_REGISTRATION_TRANSACTION_FAILED, rc);
        return rc;
    }
    return outcome;
}
