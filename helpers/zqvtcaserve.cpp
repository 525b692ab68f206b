// The agent's private session and the requests it runs on it. The session
// (and with it the password read from the stored password file) lives in
// the agent's own memory; the caller's pool gets verbs and plain results
// only, never the password or the password-file key.
#include "helpers/zqvtca.h"
#include "session/agentblock.h"
#include "session/sesscontrol.h"
#include "session/sessprivate.h"
#include "session/pswdfile.h"
#include "session/verbframe.h"
#include "jur/psagent.h"
#include "jur/psidentity.h"
#include "jur/psprivilege.h"
#include "runtime/msgrepo.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optenv.h"
#include "runtime/options/opttypes.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kMessageCache = 5;

Sess_o* session = nullptr;

// The agent never prompts: without a stored password there is none to use.
int noPrompt(Sess_o*) { return RC_PSWD_FILE_NOT_FOUND; }

// The session items the caller's session shows after a request: plain
// values only (the password stays here, only its "known" flag goes).
struct Field {
    size_t off, len;
};
#define TCA_FIELD(f) Field{offsetof(sessPrivate, f), sizeof(sessPrivate::f)}
const Field kResults[] = {
    TCA_FIELD(serverName), TCA_FIELD(serverType), TCA_FIELD(signonName), TCA_FIELD(owner),
    TCA_FIELD(passwordKnown), TCA_FIELD(identifyByte), TCA_FIELD(serverCodePage), TCA_FIELD(serverDate),
    TCA_FIELD(serverLevel), TCA_FIELD(serverFuncMap), TCA_FIELD(registration), TCA_FIELD(compression),
    TCA_FIELD(server11), TCA_FIELD(archiveDelete), TCA_FIELD(backupDelete), TCA_FIELD(server15),
    TCA_FIELD(authRequired), TCA_FIELD(maxTxnObjects), TCA_FIELD(adminValue), TCA_FIELD(eventVector),
    TCA_FIELD(signonEValue), TCA_FIELD(authDate), TCA_FIELD(largeBuffers), TCA_FIELD(keyEstablished),
    TCA_FIELD(sessKey), TCA_FIELD(state), TCA_FIELD(errorFlag), TCA_FIELD(result19), TCA_FIELD(reconnects),
    TCA_FIELD(lastCall),
};
#undef TCA_FIELD

void publish(const TcaPool& pool)
{
    const uint8_t* mine = reinterpret_cast<const uint8_t*>(session->priv);
    for (const Field& f : kResults) tcaWritePriv(pool, f.off, mine + f.off, f.len);
}

// The installation directory of a privileged program: the one the
// installation puts beside its own folder (ZQ_AGENT_DATADIR, relative to the
// program's folder or absolute) when only user 0 can change it, else the
// fixed default. Never a caller's choice: the program's own path comes from
// the system, not from the caller.
std::string trustedDir()
{
    std::string dir = ZQ_AGENT_DATADIR;
    if (dir.empty() || dir[0] != '/') dir = psGetProgramDir() + std::string("/") + dir;
    char real[OPT_LONGPATH_LEN];
    if (psRealPath(dir.c_str(), real, sizeof real) == 0 && psDirRootOnly(real)) return real;
    if (psRealPath(dir.c_str(), real, sizeof real) == 0)
        fprintf(stderr, "zqvtca: %s is not used: users other than root may change it; %s is used.\n", real,
                OPT_DEFAULT_DIR);
    else
        fprintf(stderr, "zqvtca: the installation directory %s is missing; %s is used.\n", dir.c_str(),
                OPT_DEFAULT_DIR);
    return OPT_DEFAULT_DIR;
}

bool setText(char* field, size_t size, const std::string& text)
{
    if (text.size() >= size) return false;
    memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

int receive(const TcaPool& pool, bool small)
{
    uint8_t* mine = sessGetBufferP(session);
    int rc = session->sessRecvVerb(session, mine);
    if (rc != RC_OK) return rc;
    uint32_t length = verbGetLength(mine);
    if (small) {
        // The verb was received here: a long one never reaches the small buffer.
        if (length > TCB_SMALL_VERB_MAX) {
            TRACE(TR_TRUSTED, "TCA: Verb of %u bytes too large for the small buffer.\n", length);
            return RC_SYSTEM_ERROR;
        }
        memcpy(tcaBlock(pool) + TCB_SMALLBUF, mine, length);
        return RC_OK;
    }
    uint8_t* theirs;
    uint32_t capacity;
    if (!tcaVerbBuffer(pool, &theirs, &capacity) || length > capacity) return RC_INVALID_VERB;
    memcpy(theirs, mine, length);
    return RC_OK;
}

int send(const TcaPool& pool, bool small)
{
    uint8_t* theirs;
    uint32_t capacity;
    if (small) {
        theirs = tcaBlock(pool) + TCB_SMALLBUF;
        capacity = TCB_SMALL_VERB_MAX;
    } else if (!tcaVerbBuffer(pool, &theirs, &capacity)) {
        return RC_INVALID_VERB;
    }
    uint8_t* mine = sessGetBufferP(session);
    uint32_t room = sessGetBufferSize(session);
    if (capacity > room) capacity = room;
    // The header first, then the body it announces, both copied once: the
    // caller may change its pool meanwhile, but only this copy is sent.
    if (capacity < VERB_EXT_HDR_LEN) return RC_INVALID_VERB;
    memcpy(mine, theirs, VERB_EXT_HDR_LEN);
    uint32_t length = verbGetLength(mine);
    if (length < verbHeaderLength(mine) || length > capacity) return RC_INVALID_VERB;
    memcpy(mine, theirs, length);
    if (verbGetLength(mine) != length) return RC_INVALID_VERB;
    return session->sessSendVerb(session, mine);
}

} // namespace

int tcaSetUp(const TcaPool& pool)
{
    const uint8_t* block = tcaBlock(pool);
    optionObject* obj = optNewProcessObject(ctCLBackup);
    if (!obj || obj->optEnvVarInit(obj) != RC_OK) return RC_NO_MEMORY;
    clientOptions* o = obj->optGetOptionP(obj);

    // Repository and settings from the agent's own folder; the error log is
    // the caller's, written with the caller's rights (privilege is raised
    // only around the password file).
    std::string dir = trustedDir();
    char name[TCB_ERRORLOG_LEN];
    tcbGetText(block, TCB_ERRORLOG, TCB_ERRORLOG_LEN, name);
    if (!setText(o->zq_dir, sizeof o->zq_dir, dir) || !setText(o->language, sizeof o->language, dir + "/zqcameng.txt") ||
        !setText(o->error_log, sizeof o->error_log, name))
        return RC_INVALID_OPTION;
    if (nlinit(o->language, kMessageCache, o->error_log) != 0) {
        TRACE(TR_TRUSTED, "TCA: NLS initialization failed, terminating.\n");
        fprintf(stderr, "zqvtca: the message repository %s cannot be opened.\n", o->language);
        return RC_FILE_NOT_FOUND;
    }

    // The caller chooses the server stanza by name; what it holds comes
    // from the system options file alone.
    char server[TCB_SERVER_LEN];
    tcbGetText(block, TCB_SERVER, TCB_SERVER_LEN, server);
    if (server[0] && !pswdServerNameUsable(server)) {
        TRLOG(TR_TRUSTED, "TCA: the server name '%s' is refused.\n", server);
        return RC_INVALID_OPTION;
    }
    snprintf(o->serverName, sizeof o->serverName, "%s", server);
    char sysFile[OPT_LONGPATH_LEN];
    if (!setText(sysFile, sizeof sysFile, dir + "/zqv.sys")) return RC_INVALID_OPTION;
    optError err;
    optErrorReset(&err);
    int rc = obj->optProcessOptions(obj, OPT_FILE_SYSTEM, sysFile, SRC_FILE, &err);
    if (rc != RC_OK) {
        TRLOG(TR_TRUSTED, "TCA: system options file %s refused at line %u, rc = %d.\n", sysFile,
              unsigned(err.lineNumber), rc);
        if (rc == RC_OPT_FILE_NOT_FOUND) fprintf(stderr, "zqvtca: the system options file %s cannot be read.\n", sysFile);
        else fprintf(stderr, "zqvtca: the system options file %s is refused at line %u.\n", sysFile, unsigned(err.lineNumber));
        return rc;
    }
    o->passwordAccess = 1;
    uint8_t* buffer;
    uint32_t size;
    if (!tcaVerbBuffer(pool, &buffer, &size)) return RC_TCA_SHM_ATTACH_FAILED;
    o->useExtendedDataVerb = size == VERB_BUF_LEN_LARGE;

    // The session, with the password it reads, lives in the agent's own
    // memory: a session of a process that may not use the password file
    // would be made in a segment its caller owns and could attach (and that
    // would outlive a killed agent). Only the making of the pool counts the
    // agent as allowed; it signs on and runs as its caller otherwise.
    ExtP* privilege = psGetExtP();
    uint32_t authorized = privilege ? privilege->authorized : 0;
    if (privilege) privilege->authorized = 1;
    session = new_SessionObject(o);
    if (privilege) privilege->authorized = authorized;
    if (!session) return RC_NO_MEMORY;
    session->getPasswordPrompt = noPrompt;
    pswdFISetGetVer(session->sessGetpswdFIp(session), noPrompt);
    char owner[PS_ID_NAME_LEN] = "";
    psGetOwner(owner);
    session->sessSetString(session, SI_OWNER, strcmp(owner, "root") == 0 ? "" : owner);
    uint8_t type = 0;
    tcaReadPriv(pool, offsetof(sessPrivate, sessionType), &type, sizeof type);
    if (type == ST_SCHEDULED) session->sessSetUint8(session, SI_SESSION_TYPE, type);
    publish(pool);
    return RC_OK;
}

int tcaServe(const TcaPool& pool, int32_t request)
{
    const clientOptions* o = session->sessGetOptions(session);
    bool small = tcbGet(tcaBlock(pool), TCB_SMALL_FLAG) != 0;
    int rc;
    switch (request) {
    case TCA_REQ_INIT:
        session->sessFillSCBstartUp(session, o->tcpServerAddr, uint32_t(o->tcpPortNum), o->machineName,
                                    uint16_t(o->commMethod), o->useExtendedDataVerb ? bTrue : bFalse, o->language);
        rc = session->sessInit(session);
        break;
    case TCA_REQ_OPEN:         rc = session->sessOpen(session); break;
    case TCA_REQ_CLOSE:        rc = session->sessClose(session); break;
    case TCA_REQ_TERMINATE:    rc = session->sessTerminate(session); break;
    case TCA_REQ_RECV:         rc = receive(pool, small); break;
    case TCA_REQ_SEND:         rc = send(pool, small); break;
    case TCA_REQ_FLUSH:        rc = session->sessFlushVerb(session); break;
    case TCA_REQ_NEGOTIATE:    rc = session->NegotiateSession(session); break;
    case TCA_REQ_PASSWORD_GEN: rc = session->PasswordExpiredGenerate(session); break;
    default:
        if (Trace[TR_TRUSTED] || Trace[TR_GENERAL])
            trPrintf(__FILE_NAME__, __LINE__, "TCA: Received invalid request id %d.\n", int(request));
        return RC_TCA_INVALID_REQUEST;
    }
    publish(pool);
    return rc;
}

void tcaEnd()
{
    delete_SessionObject(session);
    session = nullptr;
    optDeleteProcessObject();
}
