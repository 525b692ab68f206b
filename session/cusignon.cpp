// Builders and parsers of the sign-on verbs: Ping, Identify and its
// response, SignOn, SignOnEnhanced and the two sign-on responses,
// SignOnAuth, AuthResult and the administrator sign-on.
#include "session/cusignon.h"
#include "messages/msgnames.h"
#include "session/crypt.h"
#include "session/cuverbtext.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "jur/psidentity.h"
#include "jur/psprivilege.h"
#include "runtime/bigendian.h"
#include "runtime/codepage.h"
#include "runtime/dates.h"
#include "runtime/memheap.h"
#include "runtime/options/optobject.h"
#include "runtime/testflags.h"
#include "runtime/retcodes.h"
#include "runtime/sysinfo.h"
#include "runtime/textutil_case.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>

namespace {

// cuIdentifyResp stores this value, so the sign-on builders that convert text depend on the
// Identify exchange having come first.
int codePage(Sess_o* s) { return s->sessGetUint8(s, SI_SERVER_CODEPAGE); }

// The server's texts are ASCII (21) or EBCDIC (22); nothing else can be read.
bool knownCodePage(int cp) { return cp == 21 || cp == 22; }

// A received verb of the expected code with its whole fixed part, else 136
// after the caller's message (logged with the received code) and the dump.
bool expected(const uint8_t* buf, uint32_t code, uint32_t fixed)
{
    // The code is compared first, so a verb of another kind is refused without being measured
    // against this verb's fixed part.
    return verbGetCode(buf) == code && cuCheckFixed(buf, fixed) == RC_OK;
}

// Bytes 0 and 1 hold the year, high byte first, then come month, day, hour, minute and second, one
// byte each: 07 E8 03 05 0E 1E 00 gives "2024-03-05 14:30:00".
void dateText(const nfDate& d, char* out, size_t size)
{
    snprintf(out, size, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(GetTwo(d.b)), d.b[2], d.b[3], d.b[4],
             d.b[5], d.b[6]);
}

// out must hold 2 * n + 1 characters: the bytes 0A FF give "0aff" and a zero, five in all.
void hexText(const uint8_t* bytes, size_t n, char* out)
{
    // The size 3 covers two digits and a zero; the next round overwrites that zero.
    for (size_t i = 0; i < n; ++i) snprintf(out + 2 * i, 3, "%02x", bytes[i]);
    // Needed for n = 0, where the loop writes nothing.
    out[2 * n] = '\0';
}

const char* yesNo(uint8_t v) { return v == 1 ? "Yes" : "No"; }
// Three-valued settings: 1 is yes, 2 is no, and any other value, 0 included, shows as "CD".
const char* yesNoCd(uint8_t v) { return v == 1 ? "Yes" : v == 2 ? "No" : "CD"; }

// The owner sent with a sign-on: see cuSignOn.
void chooseOwner(Sess_o* s, char* owner)
{
    const clientOptions* o = s->sessGetOptions(s);
    // The backup client is the default, should the option object leave type unset.
    cliType_t type = ctCLBackup;
    optGetClientType(optGetThreadOptionObjectP(), &type);
    const char* kept = s->sessGetString(s, SI_OWNER);
    // Cleared first, so that an empty owner goes out when neither case below applies.
    owner[0] = '\0';
    // An API client with passwordAccess 0 keeps the owner already set in the session. Otherwise
    // the name from psGetOwner is used, unless psGetpswdA() holds or the virtualMachine option is
    // set.
    if (o && o->passwordAccess == 0 && type == ctCLAPI && kept[0]) {
        snprintf(owner, SESS_NAME_LEN, "%s", kept);
    } else if (!psGetpswdA() && !(o && o->virtualMachine)) {
        char name[PS_ID_NAME_LEN] = "";
        psGetOwner(name);
        snprintf(owner, SESS_NAME_LEN, "%s", name);
    }
    // The choice replaces the session's owner even when it is empty, so a later call finds here
    // what this one sent, not the earlier value.
    s->sessSetString(s, SI_OWNER, owner);
}

} // namespace

int cuPing(Sess_o* s)
{
    // A failed send is returned at once; waiting for an answer to a Ping that never went out would
    // be pointless.
    int rc = cuPingSend(s);
    return rc == RC_OK ? cuPingRecv(s) : rc;
}

int cuPingSend(Sess_o* s)
{
    uint8_t* buf = s->sessGetBufferP(s);
    verbSetHeader(buf, VB_Ping, PING_LEN);
    return s->sessSendVerb(s, buf);
}

int cuPingRecv(Sess_o* s)
{
    // The answer is received into the same session buffer the request was built in, so nothing of
    // the request can be read after this call.
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) return rc;
    // The answer bears the request's own code. No field of it is read, so the code alone is
    // compared.
    if (verbGetCode(buf) != VB_Ping) {
        TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_VERB_ANSWER_PING, int(verbGetCode(buf)));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    return RC_OK;
}

int cuIdentify(Sess_o* s)
{
    uint8_t* buf = s->sessGetBufferP(s);
    verbSetHeader(buf, VB_Identify, IDENTIFY_LEN);
    return s->sessSendVerb(s, buf);
}

int cuIdentifyResp(Sess_o* s)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_RECEIVING_IDENTIFICATION_RESPONSE_FAILED, rc);
        return rc;
    }
    // This must pass before the bytes at fixed offsets below are read, since a short verb would
    // leave old buffer contents there.
    if (!expected(buf, VB_IdentifyResp, IDENTIFYRESP_LEN)) {
        TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_MALFORMED_VERB_SERVER, int(verbGetCode(buf)));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    // Both texts are checked before anything is kept.
    const uint8_t* data;
    uint16_t len;
    uint32_t length = verbGetLength(buf);
    // data and len are scratch: the second call overwrites the first's results, and the texts are
    // fetched again below. The code page byte is tested here too, because the conversions below
    // and the later sign-on verbs rely on it.
    if (verbGetVchar(buf, length, IDENTIFYRESP_LEN, 13, &data, &len) != RC_OK ||
        verbGetVchar(buf, length, IDENTIFYRESP_LEN, 17, &data, &len) != RC_OK || !knownCodePage(buf[5])) {
        TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_MALFORMED_VERB_SERVER, int(verbGetCode(buf)));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    // The session is first changed here, so a verb refused above leaves it as it was.
    s->sessSetUint8(s, SI_IDENTIFY_BYTE, buf[4]);
    s->sessSetUint8(s, SI_SERVER_CODEPAGE, buf[5]);
    int cp = buf[5];
    nfDate date;
    memcpy(date.b, buf + 6, NFDATE_LEN);
    // A test setting moves the server's date by the given number of days. This happens before the
    // date is stored, so the session and the trace both show the moved date.
    if (trTestVec[TF_BUMPDAYS].set) {
        nfDate bumped;
        dateIncr(&date, trTestVec[TF_BUMPDAYS].value, &bumped);
        date = bumped;
    }
    s->sessSetDate(s, SI_SERVER_DATE, &date);

    char* name = nullptr;
    // The descriptor at 13 was checked above, so lack of memory is the failure looked for. On that
    // return the identify byte, code page and date are already stored: the session is then partly
    // filled.
    rc = cuGetTextBlock(buf, IDENTIFYRESP_LEN, 13, cp, &name);
    if (rc == RC_NO_MEMORY) {
        TRNLSLOG(TR_VERBINFO, MSG_NOT_ENOUGH_MEMORY_SERVER_NAME);
        return RC_NO_MEMORY;
    }
    s->sessSetString(s, SI_SERVER_NAME, name);
    // The text block belongs to this function and is released once the session has been given the
    // name.
    ZQ_FREE(name);
    char* type = nullptr;
    rc = cuGetTextBlock(buf, IDENTIFYRESP_LEN, 17, cp, &type);
    if (rc == RC_NO_MEMORY) {
        TRNLSLOG(TR_VERBINFO, MSG_NOT_ENOUGH_MEMORY_SERVER_TYPE);
        return RC_NO_MEMORY;
    }
    s->sessSetString(s, SI_SERVER_TYPE, type);
    ZQ_FREE(type);
    // Four two-byte numbers at 21, 23, 25 and 27 make up the server's level; the function map
    // follows directly at 29.
    s->sessSetServerLevel(s, GetTwo(buf + 21), GetTwo(buf + 23), GetTwo(buf + 25), GetTwo(buf + 27));
    s->sessCopyFuncMap(s, buf + 29);

    if (Trace[TR_VERBINFO]) {
        char when[32], map[2 * SESS_FUNC_MAP_LEN + 1];
        dateText(date, when, sizeof when);
        hexText(buf + 29, SESS_FUNC_MAP_LEN, map);
        const char* cpName = cp == CS_SERVER_ASCII ? "ASCII" : cp == CS_SERVER_EBCDIC ? "EBCDIC" : "????";
        // The name and type come from the session, as the local blocks have been freed by now.
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SERVER_DATE_20418, s->sessGetString(s, SI_SERVER_NAME), when);
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SERVER_BYTE_SERVER_TYPE, int(buf[4]), s->sessGetString(s, SI_SERVER_TYPE));
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SERVER_LEVEL_20420, int(GetTwo(buf + 21)), int(GetTwo(buf + 23)),
                        int(GetTwo(buf + 25)), int(GetTwo(buf + 27)));
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SERVER_CODE_PAGE_FUNCTION, cpName, map);
    }
    return RC_OK;
}

int cuSignOn(Sess_o* s)
{
    char owner[SESS_NAME_LEN];
    // The owner has to be settled before the lengths are taken, because it counts towards the room
    // check.
    chooseOwner(s, owner);
    int cp = codePage(s);
    uint8_t kind = s->sessGetUint8(s, SI_SIGNON_KIND);
    const char* platform = s->sessGetString(s, SI_PLATFORM);
    const char* node = s->sessGetString(s, SI_NODE_NAME);
    const char* language = s->sessGetString(s, SI_LANGUAGE);
    size_t lp = strlen(platform), ln = strlen(node), lo = strlen(owner), ll = strlen(language);
    // Checked before the buffer is touched. With texts of 5, 6, 4 and 5 bytes the verb needs
    // SIGNON_LEN + 20.
    int rc = cuCheckRoom(s, uint32_t(SIGNON_LEN + lp + ln + lo + ll), "cuSignOn");
    if (rc != RC_OK) return rc;

    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, SIGNON_LEN);
    buf[4] = kind == SIGNON_KIND_ADMIN ? SIGNON_MARK_ADMIN : SIGNON_MARK_NODE;
    // end is the running length of the data area; the cuPutText calls advance it in turn. After a
    // platform of 5 bytes and a node of 6 it is 11, which is where the owner begins.
    uint16_t end = 0;
    cuPutText(buf, SIGNON_LEN, 5, &end, platform, lp, cp, false);
    buf[9] = s->sessGetUint8(s, SI_SESSION_TYPE);
    buf[10] = kind;
    // The last argument upper-cases the node name in the verb; the session's own text, which the
    // trace below prints, is not changed by it.
    cuPutText(buf, SIGNON_LEN, 11, &end, node, ln, cp, true);
    cuPutText(buf, SIGNON_LEN, 15, &end, owner, lo, cp, false);
    buf[19] = s->sessGetUint8(s, SI_ADMIN_BYTE);
    cuPutText(buf, SIGNON_LEN, 20, &end, language, ll, cp, false);
    // A local copy, so that the conversion for an administrator sign-on does not alter the
    // session's wildcard characters.
    char wild[2] = {s->sessGetChar(s, SI_MATCH_ALL), s->sessGetChar(s, SI_MATCH_ONE)};
    if (kind == SIGNON_KIND_ADMIN) Cvt2ServerCS(cp, wild, 2);
    buf[24] = uint8_t(wild[0]);
    buf[25] = uint8_t(wild[1]);
    memcpy(buf + 26, s->sessGetVoid(s, SI_CLIENT_FUNC_MAP), SESS_FUNC_MAP_LEN);
    // Functions are numbered from the high bit of the map's first byte: number 10 would be byte 1,
    // mask 0x20. The bit is cleared in the verb's copy, after the memcpy, so the session's map
    // still has it.
    if (!s->sessGetBool(s, SI_LARGE_BUFFERS))
        buf[26 + CLIENT_FUNC_LARGE_BUFFERS / 8] &= uint8_t(~(0x80 >> (CLIENT_FUNC_LARGE_BUFFERS % 8)));
    verbSetHeader(buf, VB_SignOn, SIGNON_LEN + end);

    if (Trace[TR_VERBINFO]) {
        char map[2 * SESS_FUNC_MAP_LEN + 1];
        hexText(buf + 26, SESS_FUNC_MAP_LEN, map);
        trTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, "SignOn: session type %s, node %s, sign-on kind %s\n",
                     sessTypeName(buf[9]), node, kind == SIGNON_KIND_ADMIN ? "Admin" : "Node");
        if (kind == SIGNON_KIND_ADMIN)
            trTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, "SignOn: wildcards %s\n",
                         wild[0] || wild[1] ? "???" : "Default");
        trTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, "SignOn: client function map %s\n", map);
    }
    rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_SIGN_VERB_FAILED, rc);
    return rc;
}

int cuSignOnEnhanced(Sess_o* s)
{
    const char* platform = zqGetSystemInfo()->platform;
    // Bounded, so the platform field may fill its whole length without a terminating zero.
    size_t lp = strnlen(platform, SYSINFO_PLATFORM_LEN);
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, SIGNONE_LEN);
    SetTwo(buf + 4, CLIENT_VERSION);
    SetTwo(buf + 6, CLIENT_RELEASE);
    SetTwo(buf + 8, CLIENT_LEVEL);
    SetTwo(buf + 10, CLIENT_SUBLEVEL);
    uint16_t end = 0;
    cuPutText(buf, SIGNONE_LEN, 12, &end, platform, lp, codePage(s), false);
    buf[16] = CLIENT_KIND;
    verbSetHeader(buf, VB_SignOnEnhanced, SIGNONE_LEN + end);
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_SIGN_VERB_FAILED, rc);
    return rc;
}

int cuSignOnEResp(Sess_o* s)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_SIGN_RESPONSE_COULD_NOT_READ, rc);
        return rc;
    }
    const uint8_t* vector;
    uint16_t len;
    // The order matters: the descriptor at 5 is followed only once the fixed part is known to be
    // there. vector then points into the verb buffer.
    if (!expected(buf, VB_SignOnEResp, SIGNONERESP_LEN) ||
        verbGetVchar(buf, verbGetLength(buf), SIGNONERESP_LEN, 5, &vector, &len) != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_MALFORMED_VERB_SIGN, int(verbGetCode(buf)));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    // A refusal is returned as the base plus the server's byte, so 3 gives SIGNON_RESULT_BASE + 3,
    // and nothing of the response is stored.
    if (buf[4] != 0) {
        int r = SIGNON_RESULT_BASE + buf[4];
        TRNLSLOG(TR_VERBINFO, MSG_SERVER_REFUSED_SIGN_RETURN, r);
        return r;
    }
    // An empty vector still asks for one byte, because an allocation of zero bytes may return null
    // and would look like a lack of memory.
    uint8_t* copy = static_cast<uint8_t*>(ZQ_MALLOC(len ? len : 1));
    if (!copy) {
        TRNLSLOG(TR_VERBINFO, MSG_NOT_ENOUGH_MEMORY_SIGN);
        return RC_NO_MEMORY;
    }
    memcpy(copy, vector, len);
    s->sessSetEventVector(s, copy, len);
    ZQ_FREE(copy);
    s->sessFillSCBsignonE(s, GetFour(buf + 9));
    return RC_OK;
}

int cuSignOnResp(Sess_o* s)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_SIGN_RESPONSE_COULD_NOT_READ, rc);
        return rc;
    }
    char* name = nullptr;
    // A wrong verb and a bad name field both end up in the malformed-verb branch below; lack of
    // memory is kept apart, as the verb itself is then not at fault.
    rc = expected(buf, VB_SignOnResp, SIGNONRESP_LEN) ? cuGetTextBlock(buf, SIGNONRESP_LEN, 4, codePage(s), &name)
                                                         : RC_INVALID_VERB;
    if (rc == RC_NO_MEMORY) {
        TRNLSLOG(TR_VERBINFO, MSG_NOT_ENOUGH_MEMORY_SIGN);
        return rc;
    }
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_MALFORMED_VERB_SIGN, int(verbGetCode(buf)));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    s->sessSetString(s, SI_SIGNON_NAME, name);
    ZQ_FREE(name);
    // The settings are stored before the result byte is judged, so they are in the session even
    // when the sign-on is refused.
    s->sessFillSCBsignon(s, buf[9], buf[10], buf[11], buf[12], buf[13], buf[14], buf[15], GetTwo(buf + 16));
    s->sessFillSCBlastCall(s, 0, 0, 0);
    uint8_t result = buf[8];
    if (Trace[TR_VERBINFO]) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_AUTHENTICATION_REGISTRATION_COMPRESSION, buf[15] == 1 ? "On" : "Off",
                        buf[9] == 1 ? "Open" : "Closed", yesNoCd(buf[10]));
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SETTINGS_13_14_15, yesNo(buf[12]), yesNo(buf[13]), yesNo(buf[14]));
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SETTING_11_MOST_OBJECTS, yesNoCd(buf[11]), int(GetTwo(buf + 16)));
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SIGN_NAME_RESULT, s->sessGetString(s, SI_SIGNON_NAME), int(result));
    }
    if (result == 0) return RC_OK;
    // Result 19 counts as success, but is recorded in the session so that callers can tell it from
    // a plain 0.
    if (result == 19) {
        s->sessSetBool(s, SI_RESULT_19, bTrue);
        return RC_OK;
    }
    int r = SIGNON_RESULT_BASE + result;
    TRNLSLOG(TR_VERBINFO, MSG_SERVER_REFUSED_SIGN_RETURN, r);
    return r;
}

int cuSignOnAuth(Sess_o* s, const uint8_t* bytes, uint16_t length)
{
    int rc = cuCheckRoom(s, SIGNONAUTH_LEN + length, "cuSignOnAuth");
    if (rc != RC_OK) return rc;
    uint8_t* buf = s->sessGetBufferP(s);
    uint16_t end = 0;
    verbPutVchar(buf, SIGNONAUTH_LEN, 4, &end, bytes, length);
    verbSetHeader(buf, VB_SignOnAuth, SIGNONAUTH_LEN + end);
    rc = s->sessSendVerb(s, buf);
    // No return here on failure: the clearing below must also happen when the send failed.
    if (rc != RC_OK) TRNLSLOG(TR_VERBINFO, MSG_SENDING_AUTHENTICATION_DATA_FAILED, rc);
    // The keys leave the buffer once they are on their way.
    memset(buf + SIGNONAUTH_LEN, 0, length);
    return rc;
}

int cuGetSignOnAuth(Sess_o* s, uint8_t* buffer, uint16_t* length)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) {
        TRLOG(TR_VERBINFO, "cuGetSignOnAuth: Error %d reading SignOnAuth verb from server.\n", rc);
        return rc;
    }
    const uint8_t* data;
    uint16_t len;
    // On entry *length is the room in buffer. Longer data is refused, not cut: 40 bytes for a room
    // of 32 give RC_INVALID_VERB, with buffer and *length unchanged.
    if (!expected(buf, VB_SignOnAuth, SIGNONAUTH_LEN) ||
        verbGetVchar(buf, verbGetLength(buf), SIGNONAUTH_LEN, 4, &data, &len) != RC_OK || len > *length) {
        TRLOG(TR_VERBINFO, "cuGetSignOnAuth: Out of sequence verb received. Verb # %hd: \n", short(verbGetCode(buf)));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    memcpy(buffer, data, len);
    // data points into the session's own writable buffer, so the cast is valid. The bytes are
    // cleared after the copy and do not linger until the next verb.
    memset(const_cast<uint8_t*>(data), 0, len);
    *length = len;
    return RC_OK;
}

int cuGetAuthResult(Sess_o* s)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_AUTHENTICATION_RESULT_COULD_NOT_READ, rc);
        return rc;
    }
    if (!expected(buf, VB_AuthResult, AUTHRESULT_LEN)) {
        TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_VERB_AUTHENTICATION_RESULT, int(verbGetCode(buf)));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    // Acceptance is the value 1 alone; 0 is a refusal like any other value. The date at 4 is
    // stored only after this test.
    if (buf[11] != 1) {
        TRNLSLOG(TR_VERBINFO, MSG_SERVER_REFUSED_AUTHENTICATION_RESULT, int(buf[11]));
        return RC_AUTH_FAILURE;
    }
    nfDate d;
    memcpy(d.b, buf + 4, NFDATE_LEN);
    s->sessSetDate(s, SI_AUTH_DATE, &d);
    return RC_OK;
}

int cuSignOnAsAdmin(Sess_o* s, const char* admin, const char* password, uint16_t passwordLength)
{
    size_t ln = strlen(admin);
    int rc = cuCheckRoom(s, uint32_t(SIGNONADMIN_LEN + ln + passwordLength), "cuSignOnAsAdmin");
    if (rc != RC_OK) return rc;
    // Obtained before anything is written to the buffer, so this failure leaves no password behind
    // to clear.
    CryptObj* crypt = new_CryptObj();
    if (!crypt) return RC_NO_MEMORY;
    int cp = codePage(s);
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, SIGNONADMIN_LEN);
    uint16_t end = 0;
    cuPutText(buf, SIGNONADMIN_LEN, 4, &end, admin, ln, cp, true);
    // Taken before the password is appended, while end still marks its start: after a name of 5
    // bytes, pw is 5 bytes into the data area. One line later end would already be past the
    // password.
    uint8_t* pw = buf + SIGNONADMIN_LEN + end;
    cuPutText(buf, SIGNONADMIN_LEN, 8, &end, password, passwordLength, cp, false);
    if (passwordLength) {
        uint8_t key[SESS_KEY_LEN];
        s->sessGetSessKey(s, key);
        // Encrypted in place after the conversion to the server's code page, so the server
        // decrypts text it can read. The same passwordLength goes into the descriptor and the
        // cipher; the two must stay equal.
        crypt->desCipherData(crypt, DES_ENCRYPT, key, desVector(), pw, passwordLength);
        // The session key's copy on the stack is cleared as soon as the cipher is done with it.
        memset(key, 0, sizeof key);
    }
    delete_CryptObj(crypt);
    verbSetHeader(buf, VB_SignOnAsAdmin, SIGNONADMIN_LEN + end);
    rc = s->sessSendVerb(s, buf);
    // Runs whether or not the send worked, before rc is looked at.
    memset(pw, 0, passwordLength);
    if (rc != RC_OK) TRLOG(TR_VERBINFO, "cuSignOnAsAdmin: Error %d sending SignOnAsAdmin verb to server.\n", rc);
    return rc;
}

int cuSignOnAsAdminResp(Sess_o* s)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) {
        TRLOG(TR_VERBINFO, "cuSignOnAsAdminResp: Error %d reading SignOnAsAdmin response from server.\n", rc);
        return rc;
    }
    if (!expected(buf, VB_SignOnAsAdminResp, SIGNONADMINR_LEN)) {
        TRLOG(TR_VERBINFO, "cuSignOnAsAdminResp: Out of sequence verb received. Verb # %hd: \n", short(verbGetCode(buf)));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    // Both values are stored even when the result byte at 7 reports a refusal.
    s->sessSetUint16(s, SI_ADMIN_VALUE, GetTwo(buf + 4));
    s->sessSetUint8(s, SI_AUTH_REQUIRED, buf[6]);
    // Zero is success and anything else is added to the base, so 2 gives SIGNON_RESULT_BASE + 2.
    // Unlike cuSignOnResp, no result is singled out here.
    return buf[7] ? SIGNON_RESULT_BASE + buf[7] : RC_OK;
}
