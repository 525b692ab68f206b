// Passwords that change: an expired password replaced by one the user
// types or by a generated one, a change the user asks for, and the
// registration of an unknown node with the server.
#include "session/sesscontrol.h"
#include "messages/msgnames.h"
#include "session/cusignon.h"
#include "session/cuverbtext.h"
#include "session/loginhook.h"
#include "session/pswdfile.h"
#include "jur/psprivilege.h"
#include "runtime/msgform.h"
#include "runtime/msgout.h"
#include "runtime/options/optobject.h"
#include "session/cuopenreg.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>

namespace {

bool adminSession(Sess_o* s) { return s->sessGetUint8(s, SI_SIGNON_KIND) == SIGNON_KIND_ADMIN; }
uint8_t updateType(Sess_o* s) { return adminSession(s) ? ST_ADMIN_UPDATE : ST_NODE_UPDATE; }

// Writes the session's password to the stored file now; a failure is told
// to the user (request 6 kind 14). 0 or -1.
int storeNow(Sess_o* s)
{
    pswdFI* info = s->sessGetpswdFIp(s);
    if (!info) return 0;
    // pswdFCleanUp writes the file only when this flag is set, so it has to come first. The same
    // call also clears the session's password when SI_PASSWORD_KNOWN is set.
    pswdFIsetWritePswd(info);
    int rc = pswdFCleanUp(s);
    if (rc != RC_OK) {
        char* path = nullptr;
        pswdFGetPswdFileName(s, &path);
        scLoginMessage(s, LMSG_FILE_NOT_WRITTEN, path);
    }
    return rc;
}

} // namespace

int PasswordExpired(Sess_o* s)
{
    // A session with a password file record gets a generated password; one without asks the user.
    // Both helpers put the session type back before they return.
    int rc = s->sessGetpswdFIp(s) ? s->PasswordExpiredGenerate(s) : PasswordExpiredPrompt(s);
    if (rc != RC_OK) {
        scLoginMessage(s, LMSG_CHANGE_FAILED, nullptr);
        return rc;
    }
    scLoginMessage(s, LMSG_CHANGED, nullptr);
    // The session was opened with an update type for the change. Closing and reopening it gives
    // one of the former type, signed on with the new password.
    s->sessClose(s);
    return OpenSess(s);
}

int PasswordExpiredPrompt(Sess_o* s)
{
    cliType_t prog = optProcessClientType();
    if (prog != ctCLAPI && !psGetpswdA()) {
        nlfprintf(stderr, MSG_USER_NOT_CHANGE_EXPIRED);
        return RC_AUTH_FAILURE;
    }
    char newPw[SESS_PASSWORD_LEN] = "";
    loginNewPassword r{};
    if (prog != ctCLAPI) {
        r.node = s->sessGetString(s, SI_NODE_NAME);
        r.current = s->sessGetPasswordAddr(s);
        r.fresh = newPw;
        r.size = LOGIN_PASSWORD_SIZE;
    }
    int rc = gsLoginAsk(LoginKind::Expired, &r);
    newPw[SESS_PASSWORD_LEN - 1] = '\0';
    if (rc == RC_OK) {
        uint8_t oldType = s->sessGetUint8(s, SI_SESSION_TYPE);
        // The type must be set before OpenSess and is put back below on success and failure alike.
        s->sessSetUint8(s, SI_SESSION_TYPE, updateType(s));
        rc = OpenSess(s);
        if (rc == RC_OK) rc = cuUpdVerifier(s, newPw);
        // Taken over only after the change was accepted; until then the session keeps the old
        // password.
        if (rc == RC_OK) s->sessSetPassword(s, newPw);
        s->sessSetUint8(s, SI_SESSION_TYPE, oldType);
    }
    explicit_bzero(newPw, sizeof newPw);
    return rc;
}

int PasswordExpiredGenerate(Sess_o* s)
{
    uint8_t oldType = s->sessGetUint8(s, SI_SESSION_TYPE);
    s->sessSetUint8(s, SI_SESSION_TYPE, ST_NODE_UPDATE);
    char newPw[SESS_PASSWORD_LEN] = "";
    int rc = OpenSess(s);
    if (rc == RC_OK) {
        rc = pswdFGeneratePswd(newPw);
        // The current password: still in the session when it was typed for
        // this sign-on, else in the stored file.
        if (rc == RC_OK && !s->sessGetPasswordAddr(s)[0]) rc = psReadPswdFile(s);
        if (rc == RC_OK) rc = cuUpdVerifier(s, newPw);
        if (rc == RC_OK) {
            // The server holds the new password: it is stored (and mailed
            // when MAILPROG asks) at once.
            s->sessSetPassword(s, newPw);
            // Must precede storeNow: pswdFCleanUp looks at the mail flag after the write and then
            // resets it.
            pswdFIsetMailPswd(s->sessGetpswdFIp(s));
            // The result is not passed on, since the server already has the new password; storeNow
            // itself tells the user of a failed write.
            storeNow(s);
        }
    } else {
        s->sessClearPassword(s);
        // Only a refusal sets the stored password aside; a lost connection
        // leaves it where it is.
        if (rc == RC_AUTH_FAILURE) scSetAsidePswdFile(s);
    }
    s->sessSetUint8(s, SI_SESSION_TYPE, oldType);
    explicit_bzero(newPw, sizeof newPw);
    return rc;
}

int NewPassword(Sess_o* s, const char* oldPassword, const char* newPassword)
{
    cliType_t prog = optProcessClientType();
    const clientOptions* o = s->sessGetOptions(s);
    // Refused only when all three hold: a password file record exists, psGetpswdA() says no, and
    // the options do not mark a virtual machine.
    if (s->sessGetpswdFIp(s) && !psGetpswdA() && !(o && o->virtualMachine)) {
        scLoginMessage(s, LMSG_CHANGE_REFUSED, nullptr);
        return RC_AUTH_FAILURE;
    }
    // The old password passed in replaces the session's; null or empty clears it. The login hook
    // then sees the result through r.current.
    if (oldPassword && *oldPassword) s->sessSetPassword(s, oldPassword);
    else s->sessClearPassword(s);
    char newPw[SESS_PASSWORD_LEN] = "";
    if (newPassword) snprintf(newPw, sizeof newPw, "%s", newPassword);
    loginNewPassword r{};
    r.node = s->sessGetString(s, SI_NODE_NAME);
    r.current = s->sessGetPasswordAddr(s);
    r.fresh = newPw;
    r.size = LOGIN_PASSWORD_SIZE;
    int rc = gsLoginAsk(LoginKind::NewPassword, &r);
    newPw[SESS_PASSWORD_LEN - 1] = '\0';
    if (rc != RC_OK) {
        explicit_bzero(newPw, sizeof newPw);
        return rc;
    }
    // Closed only after the new password has been obtained, so a cancelled question leaves an open
    // session open.
    s->sessClose(s);
    uint8_t oldType = s->sessGetUint8(s, SI_SESSION_TYPE);
    s->sessSetUint8(s, SI_SESSION_TYPE, updateType(s));
    // Remembered before sessInit runs; the flag decides at the end whether the session is
    // terminated again or logged on.
    bool wasUninit = s->sessIsUninit(s);
    if (wasUninit) {
        s->getPassword = GetPassword;
        s->sessFillSCBstartUp(s, o->tcpServerAddr, uint32_t(o->tcpPortNum), o->machineName,
                              uint16_t(o->commMethod), o->useExtendedDataVerb ? bTrue : bFalse, o->language);
        rc = s->sessInit(s);
    }
    if (rc == RC_OK) rc = OpenSess(s);
    if (rc == RC_OK) rc = cuUpdVerifier(s, newPw);
    if (rc == RC_OK) {
        s->sessSetPassword(s, newPw);
        storeNow(s);
        scLoginMessage(s, LMSG_CHANGED, nullptr);
        if (s->sessGetUint8(s, SI_AUTH_REQUIRED) == 0) scLoginMessage(s, LMSG_CHANGED_NO_AUTH, nullptr);
    } else {
        s->sessClearPassword(s);
        scLoginMessage(s, LMSG_CHANGE_FAILED, nullptr);
        // These three client types get one code for whatever went wrong; the others get the
        // original one.
        if (prog == ctCLAPI || prog == ctDICAD || prog == ctDIAGENT) rc = RC_AUTH_FAILURE;
    }
    explicit_bzero(newPw, sizeof newPw);
    s->sessClose(s);
    if (wasUninit) {
        s->sessSetUint8(s, SI_SESSION_TYPE, oldType);
        s->sessTerminate(s);
        return rc;
    }
    s->sessSetUint8(s, SI_SESSION_TYPE, oldType);
    // A session that was initialized before is logged on again even after a failed change, but the
    // error of the change takes precedence over the result of the logon.
    int again = Logon(s);
    return rc != RC_OK ? rc : again;
}

int OpenRegistration(Sess_o* s)
{
    if (!psGetpswdA()) {
        scLoginMessage(s, LMSG_REG_NOT_ALLOWED, nullptr);
        return RC_NODE_UNKNOWN;
    }
    char node[SESS_NAME_LEN], contact[LOGIN_CONTACT_SIZE + 1] = "";
    // A local copy that the login hook may edit; an emptied name is ignored below and the session
    // keeps its former one.
    snprintf(node, sizeof node, "%s", s->sessGetString(s, SI_NODE_NAME));
    loginRegister r{};
    r.node = node;
    r.password = s->sessGetPasswordAddr(s);
    r.size = LOGIN_PASSWORD_SIZE;
    r.contact = contact;
    r.contactSize = LOGIN_CONTACT_SIZE;
    int rc = gsLoginAsk(&r);
    node[SESS_NAME_LEN - 1] = '\0';
    contact[LOGIN_CONTACT_SIZE] = '\0';
    if (rc == RC_USER_ABORT) {
        s->sessClose(s);
        s->sessTerminate(s);
        return rc;
    }
    if (node[0]) s->sessSetString(s, SI_NODE_NAME, node);
    char pw[SESS_PASSWORD_LEN];
    // The hook was given the session's own password buffer, so the text is copied out first and
    // sessSetPassword is not handed that same buffer as its source.
    snprintf(pw, sizeof pw, "%s", s->sessGetPasswordAddr(s));
    s->sessSetPassword(s, pw);
    explicit_bzero(pw, sizeof pw);

    uint8_t oldType = s->sessGetUint8(s, SI_SESSION_TYPE);
    s->sessSetUint8(s, SI_SESSION_TYPE, ST_OPEN_REGISTRATION);
    rc = OpenSess(s);
    if (rc == RC_OK) {
        // Lives until the end of this block, so it covers cuOpenReg and nothing after it.
        CuSecretData hidden(s);   // a registration carries its password as it is
        rc = cuOpenReg(s, s->sessGetPasswordAddr(s), contact);
    }
    s->sessSetUint8(s, SI_SESSION_TYPE, oldType);
    s->sessClose(s);
    if (rc != RC_OK) {
        scLoginMessage(s, LMSG_REG_FAILED, nullptr);
        return rc;
    }
    // The registered password is stored before the session is opened again, now with its former
    // type. A failed write is told to the user but does not stop the sign-on.
    storeNow(s);
    return OpenSess(s);
}
