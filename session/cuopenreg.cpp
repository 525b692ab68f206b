// The open-registration verb, sent in a transaction of its own.
#include "session/cuopenreg.h"
#include "runtime/bigendian.h"
#include "runtime/codepage.h"
#include "runtime/retcodes.h"
#include "runtime/textutil.h"
#include "runtime/trace.h"
#include "session/session.h"

#include <cstdint>
#include <cstring>

namespace {
void putHeader(uint8_t* v, uint8_t code, uint16_t length)
{
    SetTwo(v, length);
    v[2] = code;
    v[3] = 0xA5;
}
void putField(uint8_t* v, uint32_t fixed, uint32_t desc, uint16_t* end, const char* text, size_t n, int cp)
{
    SetTwo(v + desc, *end);
    SetTwo(v + desc + 2, uint16_t(n));
    memcpy(v + fixed + *end, text, n);
    Cvt2ServerCS(cp, reinterpret_cast<char*>(v + fixed + *end), n);
    *end = uint16_t(*end + n);
}
} // namespace

int cuOpenReg(Sess_o* s, const char* password, const char* contact)
{
    constexpr uint8_t kBeginTxn = 18, kEndTxn = 19, kOpenReg = 221;
    constexpr uint32_t kFixed = 12;
    size_t lp = password ? strlen(password) : 0, lc = contact ? strlen(contact) : 0;
    if (lp < 1 || lp > 64 || lc > 255) return RC_PASSWORD_LENGTH;
    char pw[65];
    memcpy(pw, password, lp + 1);
    StrUpper(pw);
    int cp = s->sessGetUint8(s, 10);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, 20130, "****");
    uint8_t begin[4];
    putHeader(begin, kBeginTxn, 4);
    int rc = s->sessSendVerb(s, begin);
    if (rc != 0) {
        explicit_bzero(pw, sizeof pw);
        TRNLSLOG(TR_VERBINFO, 20131, rc);
        return rc;
    }
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, kFixed);
    uint16_t end = 0;
    putField(buf, kFixed, 4, &end, pw, lp, cp);
    putField(buf, kFixed, 8, &end, contact ? contact : "", lc, cp);
    explicit_bzero(pw, sizeof pw);
    putHeader(buf, kOpenReg, uint16_t(kFixed + end));
    rc = s->sessSendVerb(s, buf);
    explicit_bzero(buf + kFixed, end);   // the verb held the password
    if (rc != 0) {
        TRNLSLOG(TR_VERBINFO, 20133, rc);
        return rc;
    }
    putHeader(buf, kEndTxn, 6);
    buf[4] = 1;
    buf[5] = 0;
    rc = s->sessSendVerb(s, buf);
    if (rc == 0) rc = s->sessRecvVerb(s, buf);
    if (rc != 0) {
        TRNLSLOG(TR_VERBINFO, 20134, rc);
        return rc;
    }
    if (buf[2] != kEndTxn || GetTwo(buf) < 6) return RC_INVALID_VERB;
    if (buf[4] != 1) return buf[5] ? int(buf[5]) : int(RC_INVALID_VERB);
    return 0;
}
