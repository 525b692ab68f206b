// CheckSession and Logon, opening a session step by step (identify, sign
// on, authenticate), the connection test, closing and ending, the
// administrator sign-on and the connection details.
#include "session/sesscontrol.h"
#include "messages/msgnames.h"
#include "session/cusignon.h"
#include "session/cuverbtext.h"
#include "session/loginhook.h"
#include "session/optquery.h"
#include "session/policy.h"
#include "session/pswdfile.h"
#include "jur/psfile.h"
#include "jur/psprivilege.h"
#include "runtime/dates.h"
#include "runtime/msgform.h"
#include "runtime/msgout.h"
#include "runtime/options/optdisplay.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optserver.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Takes a session from no connection to signed on and back. CheckSession tests the connection with
// a ping and falls back to Logon, which asks the program's login hook, initialises the session if
// needed and repeats OpenSess while a refusal can still be answered. OpenSess opens the connection
// and runs the session's NegotiateSession slot, whose steps depend on each other's success. The
// identify and sign-on steps close the session themselves when they fail, and the code travels up
// unchanged. What one step leaves for the next is kept in the session's items.
constexpr uint8_t kSourcesFromServer = 0x06;   // server and server-forced values

bool agentOrApi(cliType_t t) { return t == ctCLAPI || t == ctDICAD || t == ctDIAGENT; }

// Keeps the code of the original failure; the result of sessClose is dropped.
int closeWith(Sess_o* s, int rc)
{
    s->sessClose(s);
    return rc;
}

void reportSuccess(Sess_o* s)
{
    loginSuccess r{};
    uint16_t v, rel, lev, sub;
    s->sessGetServerLevel(s, &v, &rel, &lev, &sub);
    nfDate serverDate = s->sessGetDate(s, SI_SERVER_DATE), authDate = s->sessGetDate(s, SI_AUTH_DATE);
    r.show = true;
    r.server = s->sessGetString(s, SI_SERVER_NAME);
    r.type = s->sessGetString(s, SI_SERVER_TYPE);
    r.version = v;
    r.release = rel;
    r.level = lev;
    r.sublevel = sub;
    r.compression = s->sessGetUint8(s, SI_COMPRESSION);
    // The request points at local dates, so they must outlive the gsLoginAsk call below.
    r.serverDate = &serverDate;
    r.authDate = &authDate;
    gsLoginAsk(&r);
}

// The 53 of an administrator session: the user may give another name.
bool askOtherName(Sess_o* s)
{
    // The hook edits a local copy of the name, stored only if its answer is not 0. The password
    // field points at the session's own buffer, so what the hook writes there needs no copying
    // back.
    char node[SESS_NAME_LEN];
    snprintf(node, sizeof node, "%s", s->sessGetString(s, SI_NODE_NAME));
    loginRegister r{};
    r.node = node;
    r.password = s->sessGetPasswordAddr(s);
    r.size = LOGIN_PASSWORD_SIZE;
    if (gsLoginAsk(&r) == 0) return false;
    s->sessSetString(s, SI_NODE_NAME, node);
    return true;
}

} // namespace

int scLoginMessage(Sess_o* s, int messageKind, const char* file)
{
    loginMessage r{};
    // A null session is allowed: the message then goes out without a node name.
    r.node = s ? s->sessGetString(s, SI_NODE_NAME) : nullptr;
    r.kind = LoginMessageKind(messageKind);
    r.file = file;
    return gsLoginAsk(&r);
}

int scSetAsidePswdFile(Sess_o* s)
{
    char* path = nullptr;
    pswdFGetPswdFileName(s, &path);
    if (!path || !*path) return -1;
    // An earlier copy set aside is kept: the first free name of
    // <file>.bad, <file>.bad.1, <file>.bad.2, ...
    std::string aside;
    // The raised privilege covers only the renames; both ways out of the loop pass psExtPDisable.
    psExtPEnable();
    int rc = -1, err = 0;
    for (int n = 0; n < PSWD_ASIDE_MAX && rc != 0; ++n) {
        aside = std::string(path) + PSWD_ASIDE_SUFFIX;
        if (n > 0) aside += "." + std::to_string(n);
        // The rename refuses to replace a file, so EEXIST just moves on to the next name: with
        // .bad and .bad.1 taken, n = 2 gives .bad.2. The last name tried is .bad.999; if that is
        // taken too, the file stays where it is and the result is -1.
        rc = psRenameNoReplace(path, aside.c_str());
        // Saved at once, because later calls may change errno before it is tested and traced.
        err = errno;
        if (rc != 0 && err != EEXIST) break;
    }
    psExtPDisable();
    if (rc != 0) {
        TRACE(TR_SESSION, "scSetAsidePswdFile(): rename of %s failed, errno = %d\n", path, err);
        return -1;
    }
    TRNLSLOG(TR_SESSION, MSG_SERVER_REFUSED_STORED_PASSWORD, path, aside.c_str());
    return 0;
}

bool IsConnected(Sess_o* s)
{
    if (!s->sessIsSignedOn(s)) return false;
    if (cuPing(s) == RC_OK) return true;
    // A Ping answered with another verb leaves the connection out of step
    // and signed on: closed here, the next Logon opens it afresh instead of
    // failing on the open's state check.
    if (s->sessIsSignedOn(s)) {
        s->sessSetUint8(s, SI_ERROR_FLAG, 1);
        s->sessClose(s);
    }
    return false;
}

int CheckSession(Sess_o* s, int refresh)
{
    if (!IsConnected(s)) {
        int rc = Logon(s);
        if (rc != RC_OK) return rc;
    }
    // Types up to 5 (ST_SCHEDULED) ask for the server's options; from 6 (ST_ADMIN_CONSOLE) on they
    // are skipped. A failed query is only traced, and the check goes on with the options at hand
    // as long as the session is still signed on.
    if (refresh == 1 && s->sessTestFuncMap(s, SERVER_FUNC_ENHANCED) && s->sessGetUint8(s, SI_SESSION_TYPE) < 6) {
        // The values an earlier answer set go only when a new answer commits.
        auto dropServerValues = [](void*) { optTypeFreeOptions(optGetThreadOptionObjectP(), kSourcesFromServer); };
        int rc = optSendQuery(s, dropServerValues, nullptr);
        if (rc == RC_ABORT_NO_MATCH) TRACE(TR_CONFIG, "checkSession(): optSendQuery(): RC_ABORT_NO_MATCH\n");
        else if (rc != RC_OK) TRLOG(TR_CONFIG, "checkSession(): optSendQuery(): reasoncode = %d \n", rc);
        // The query closed a session it could not keep in step.
        if (!s->sessIsSignedOn(s)) return rc;
    }
    // The dump shows only whether a PASSWORD is set, never its value.
    if (Trace[TR_CONFIG]) optDisplay(optGetThreadOptionObjectP());
    if (refresh == 1) {
        PolicyObject* policy = s->sessGetPolicy(s);
        // Unlike the option query, a policy failure is final: the session is closed and the code
        // returned. A missing policy object counts as RC_NO_MEMORY.
        int rc = policy ? policy->psqSendQuery(policy, s, s->sessGetString(s, SI_FROM_NODE)) : RC_NO_MEMORY;
        if (rc != RC_OK) return closeWith(s, rc);
    }
    return RC_OK;
}

int Logon(Sess_o* s)
{
    cliType_t prog = optProcessClientType();
    clientOptions* o = s->sessGetOptions(s);
    // The hook is asked for name and password only before the first sessInit. An initialised
    // session goes straight to OpenSess with the values it holds.
    if (s->sessIsUninit(s)) {
        char pw[SESS_PASSWORD_LEN] = "";
        if (!(s->sessGetUint8(s, SI_SESSION_TYPE) == ST_ADMIN && prog == ctGUIAdmin))
            snprintf(pw, sizeof pw, "%s", o->curVerifier);
        loginLogin r{};
        // The hook gets the option's own buffer, so a name it changes there is the one
        // sessFillSCBstartUp reads below.
        r.node = o->machineName;
        r.nodeSize = LOGIN_NODE_SIZE;
        r.password = pw;
        r.passwordSize = LOGIN_PASSWORD_SIZE;
        r.prompt = o->passwordAccess != 1;
        r.user = s->sessGetClientUseP(s);
        int rc = gsLoginAsk(&r);
        if (rc == RC_USER_ABORT) {
            // Both ways out of this block wipe the local password. explicit_bzero is used because
            // the compiler may drop a plain memset of a buffer that is not read again.
            explicit_bzero(pw, sizeof pw);
            return rc;
        }
        // The password enters the session only with passwordAccess 0 and when it is not empty;
        // otherwise the local copy is simply discarded.
        if (o->passwordAccess == 0 && pw[0]) s->sessSetPassword(s, pw);
        explicit_bzero(pw, sizeof pw);
        s->sessFillSCBstartUp(s, o->tcpServerAddr, uint32_t(o->tcpPortNum), o->machineName,
                              uint16_t(o->commMethod), o->useExtendedDataVerb ? bTrue : bFalse, o->language);
        rc = s->sessInit(s);
        if (rc != RC_OK) return rc;
    }
    scLoginMessage(s, LMSG_SIGNON_BEGINS, nullptr);
    // Privilege is raised by the password-file operations themselves, never
    // around the network exchange.
    int rc = OpenSess(s);
    // The counters are independent. tries and nameTries start at 1 for the open just made, so
    // SIGNON_TRIES = 3 allows two more opens each; expired starts at 0 and allows three calls of
    // PasswordExpired.
    int tries = 1, nameTries = 1, expired = 0;
    bool registered = false, retriedAfterFile = false;
    for (;;) {
        if (rc == RC_PASSWORD_EXPIRED) {
            if (++expired > SIGNON_TRIES) break;
            // Only another RC_PASSWORD_EXPIRED comes round again. Other results end the loop
            // directly, so a refusal from here does not reach the branches below.
            rc = PasswordExpired(s);
            if (rc == RC_PASSWORD_EXPIRED) continue;
            break;
        }
        if (rc == RC_NODE_UNKNOWN) {
            uint8_t type = s->sessGetUint8(s, SI_SESSION_TYPE);
            // Types below ST_ADMIN_CONSOLE may register the node, and the result of that is final.
            // The types from there up ask for another name and open again.
            if (type < ST_ADMIN_CONSOLE) {
                if (s->sessGetUint8(s, SI_REGISTRATION) == 1 && !agentOrApi(prog) && !registered) {
                    registered = true;
                    rc = OpenRegistration(s);
                }
                break;
            }
            if (nameTries < SIGNON_TRIES && askOtherName(s)) {
                ++nameTries;
                rc = OpenSess(s);
                continue;
            }
            break;
        }
        if (rc == RC_AUTH_FAILURE) {
            // Dropped before a retry, so that the next open cannot present the refused password
            // again.
            s->sessClearPassword(s);
            if (!s->sessGetpswdFIp(s)) {
                scLoginMessage(s, LMSG_REJECTED, nullptr);
                if (tries < SIGNON_TRIES && !s->sessGetBool(s, SI_NO_AUTH_RETRY)) {
                    ++tries;
                    rc = OpenSess(s);
                    continue;
                }
                break;
            }
            // Moved away before the retry, so that the refused file is not found under its name
            // again. The result is not checked: a failed rename still leaves the one retry that
            // retriedAfterFile allows.
            scSetAsidePswdFile(s);
            if (psGetpswdA() && !retriedAfterFile) {
                retriedAfterFile = true;
                rc = OpenSess(s);
                continue;
            }
            scLoginMessage(s, LMSG_REJECTED, nullptr);
            break;
        }
        break;
    }
    TRACE(TR_TRUSTED, "Eff uid after disable = %d, rc=%d. \n", int(geteuid()), rc);
    if (rc != RC_OK) return closeWith(s, rc);
    reportSuccess(s);
    return RC_OK;
}

int OpenSess(Sess_o* s)
{
    int rc = s->sessOpen(s);
    if (rc != RC_OK) return rc;
    rc = s->NegotiateSession(s);
    // An empty from-owner defaults to the session's owner, but only after a successful
    // negotiation; one already set is kept.
    if (rc == RC_OK && !s->sessGetString(s, SI_FROM_OWNER)[0])
        s->sessSetString(s, SI_FROM_OWNER, s->sessGetString(s, SI_OWNER));
    return rc;
}

int NegotiateSession(Sess_o* s)
{
    int rc = scIdentifyTheSession(s);
    if (rc == RC_OK) rc = scSignOnTheSession(s);
    if (rc == RC_OK) rc = scAuthenticateTheSession(s);
    return rc;
}

int scIdentifyTheSession(Sess_o* s)
{
    int rc = cuIdentify(s);
    if (rc != RC_OK) {
        TRNLSLOG(TR_SESSION, MSG_SENDING_IDENTIFICATION_REQUEST_SERVER, rc);
        return closeWith(s, rc);
    }
    rc = cuIdentifyResp(s);
    if (rc != RC_OK) {
        TRNLSLOG(TR_SESSION, MSG_SERVER_IDENTIFICATION_COULD_NOT_READ, rc);
        return closeWith(s, rc);
    }
    return RC_OK;
}

int scSignOnTheSession(Sess_o* s)
{
    // The setting is lowered before cuSignOn, so the sign-on and what follows see the size the
    // server can handle.
    if (!s->sessTestFuncMap(s, SERVER_FUNC_LARGE_BUFFERS) && s->sessGetBool(s, SI_LARGE_BUFFERS)) {
        if (Trace[TR_SESSION]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSION, MSG_SERVER_NOT_SUPPORT_LARGE);
        s->sessSetBool(s, SI_LARGE_BUFFERS, bFalse);
    }
    pswdFAddserverName(s);
    int rc = cuSignOn(s);
    if (rc != RC_OK) {
        TRNLSLOG(TR_SESSION, MSG_SENDING_SIGN_SERVER_FAILED, rc);
        return closeWith(s, rc);
    }
    // The enhanced exchange sits between sending the sign-on and reading its response.
    // cuSignOnResp must therefore come after it, or the verbs would be read out of order.
    if (s->sessGetUint8(s, SI_SIGNON_KIND) == SIGNON_KIND_NODE && s->sessTestFuncMap(s, SERVER_FUNC_ENHANCED)) {
        rc = cuSignOnEnhanced(s);
        if (rc != RC_OK) {
            TRNLSLOG(TR_SESSION, MSG_SENDING_SIGN_SERVER_FAILED, rc);
            return closeWith(s, rc);
        }
        rc = cuSignOnEResp(s);
        if (rc != RC_OK) {
            TRNLSLOG(TR_SESSION, MSG_SERVER_NOT_ACCEPT_SIGN, rc);
            s->sessSetUint8(s, SI_ERROR_FLAG, 1);
            return closeWith(s, rc);
        }
    }
    rc = cuSignOnResp(s);
    // Result 19 counts as success here so that authentication still follows; ReopenSess tests the
    // SI_RESULT_19 item afterwards.
    if (rc == RC_SIGNON_RESULT_19) rc = RC_OK;
    if (rc != RC_OK) {
        TRNLSLOG(TR_SESSION, MSG_SERVER_NOT_ACCEPT_SIGN, rc);
        // A refused response sets the error flag before the close; a failed send closes without
        // setting it here.
        s->sessSetUint8(s, SI_ERROR_FLAG, 1);
        return closeWith(s, rc);
    }
    return RC_OK;
}

int Logoff(Sess_o* s) { return s->sessClose(s); }

int Disconnect(Sess_o* s)
{
    // Closes only a session that is opened or signed on, while sessTerminate runs in either case.
    if (s->sessIsOpened(s) || s->sessIsSignedOn(s)) s->sessClose(s);
    return s->sessTerminate(s);
}

int scInitializeTheSession(Sess_o* s)
{
    const clientOptions* o = s->sessGetOptions(s);
    s->sessFillSCBstartUp(s, o->tcpServerAddr, uint32_t(o->tcpPortNum), o->machineName, uint16_t(o->commMethod),
                          o->useExtendedDataVerb ? bTrue : bFalse, o->language);
    if (s->sessIsUninit(s)) {
        int rc = s->sessInit(s);
        if (rc != RC_OK) return rc;
    }
    // Stops at the open connection: identifying, signing on and authenticating are left to the
    // caller.
    return s->sessOpen(s);
}

int scSignOnAsAdmin(Sess_o* s, const char* admin, const char* password, uint16_t passwordLength)
{
    // Lives until the function returns, so it spans both the verb that carries the password and
    // its response. It needs a name, since an unnamed temporary would be gone at the end of the
    // statement.
    CuSecretData hidden(s);
    int rc = cuSignOnAsAdmin(s, admin, password, passwordLength);
    if (rc != RC_OK) {
        TRLOG(TR_SESSION, "scSignOnAsAdmin: Error %d sending SignOnAsAdmin verb to server\n", rc);
        // The session is left open on failure, unlike in the ordinary sign-on steps; the caller
        // decides what becomes of it.
        return rc;
    }
    rc = cuSignOnAsAdminResp(s);
    if (rc != RC_OK) TRLOG(TR_SESSION, "scSignOnAsAdmin: Error %d receiving SignOnAsAdminResp verb from server\n", rc);
    return rc;
}

int ConnectionInfo(Sess_o* s)
{
    // Static, so the texts remain after the return; the next call for a signed-on session
    // overwrites them.
    static char level[NL_MSGBUF_LEN], date[NL_MSGBUF_LEN], yes[NL_MSGBUF_LEN], no[NL_MSGBUF_LEN];
    loginConnInfo r{};
    if (s->sessIsSignedOn(s)) {
        uint16_t v, rel, lev, sub;
        s->sessGetServerLevel(s, &v, &rel, &lev, &sub);
        nlMessage(MSG_VERSION_RELEASE_LEVEL, level, int(v), int(rel), int(lev), int(sub));
        nfDate auth = s->sessGetDate(s, SI_AUTH_DATE);
        char dateText[64] = "", timeText[64] = "";
        dateFmt(&auth, dateText, timeText);
        nlMessage(MSG_11372, date, dateText, timeText);
        nlMessage(MSG_CONN_YES, yes);
        nlMessage(MSG_CONN_NO, no);
        r.server = s->sessGetString(s, SI_SERVER_NAME);
        r.type = s->sessGetString(s, SI_SERVER_TYPE);
        r.level = level;
        r.authDate = date;
        // Only 1 means granted; 2 and other values show as no.
        r.backupDelete = s->sessGetUint8(s, SI_BACKUP_DELETE) == 1 ? yes : no;
        r.archiveDelete = s->sessGetUint8(s, SI_ARCHIVE_DELETE) == 1 ? yes : no;
    } else {
        r.server = "NOT CONNECTED";
        // Empty texts stand in for the server's details; node and owner names are filled in below
        // in both cases.
        r.type = r.level = r.authDate = r.backupDelete = r.archiveDelete = "";
    }
    r.node = s->sessGetString(s, SI_NODE_NAME);
    r.owner = s->sessGetString(s, SI_OWNER);
    r.fromNode = s->sessGetString(s, SI_FROM_NODE);
    r.fromOwner = s->sessGetString(s, SI_FROM_OWNER);
    return gsLoginAsk(&r);
}
