// ApiSetUp and ApiCleanUp: the client library up for the interface with
// every message routed to the error log, and down again.
#include "api/apisetup.h"
#include "api/apianchor.h"
#include "api/apihooks.h"
#include "api/apioptions.h"
#include "filespace/corrstab.h"
#include "jur/psinit.h"
#include "jur/psprivilege.h"
#include "runtime/errorlog.h"
#include "runtime/filesubsys.h"
#include "runtime/instrument.h"
#include "runtime/msgrepo.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/sysinfo.h"
#include "runtime/trace.h"
#include "session/session.h"

#include <cstring>

// Brings the client library up in a fixed order and takes it down again. apiSetUpMessages does the
// part that messages need, and ApiSetUp adds the configuration and options on top. ApiCleanUp ends
// a handle's session and then runs finalCleanUp, unless this flag is 1, in which case the library
// stays up for later sessions. A failing set-up undoes what it began, so callers need no clean-up
// after an error.
int globalSetup = 0;

namespace {

bool coreUp = false;   // zqClientInit ran and its clean-up is due

// Copies a set-up field into an option field; false when it does not fit
// (or is not terminated within its own field).
bool copyField(char* to, size_t toSize, const char* from, size_t fromSize)
{
    size_t n = strnlen(from, fromSize);
    // Reaching fromSize means no terminator was found, and n equal to toSize would leave no room
    // for one. With toSize 8, seven characters fit and eight are refused.
    if (n == fromSize || n >= toSize) return false;
    std::memcpy(to, from, n + 1);
    return true;
}

// Also runs after a set-up that stopped half way, for example before psInitialization or nlinit,
// so a step added here must cope with a counterpart that never ran. The trace object goes late
// because the first steps still trace.
void finalCleanUp()
{
    TRACE(TR_API, "ApiCleanUp : Final exit \n");
    if (Trace[TR_INSTR_API]) trPrintInstrAPI(11);
    FileSubsystemTerm();
    psCleanUpatExit();
    psUnInitialization();
    trClose();
    nlterm();
    optDeleteProcessObject();
    delete_TraceObject();
    zqClientCleanUp();
    coreUp = false;
}

} // namespace

bool apiIsUp() { return optionObjectP != nullptr; }

int apiSetUpMessages(const ApiEnvSetUp* env)
{
    int rc = zqClientInit(&apiClientHooks);
    if (rc != RC_OK) {
        zqClientCleanUp();
        return rc;
    }
    coreUp = true;
    // Without a trace object finalCleanUp cannot be used, so only the client core is taken down
    // here.
    if (new_TraceObject() != RC_OK) {
        zqClientCleanUp();
        coreUp = false;
        return RC_NO_MEMORY;
    }
    trReset();
    trSetNoStdout();
    FileSubsystemInit();

    optionObject* obj = optNewProcessObject(ctCLAPI);
    if (!obj) {
        finalCleanUp();
        return RC_NO_MEMORY;
    }
    clientOptions* o = obj->optGetOptionP(obj);
    if (env) {
        // The caller's directories go in before the environment step below, which works on the
        // same option object. The error log name is read only from version 2 on; a version 1
        // record leaves that option alone.
        bool ok = copyField(o->zq_dir, sizeof o->zq_dir, env->installDir, sizeof env->installDir) &&
                  copyField(o->zq_config, sizeof o->zq_config, env->configFile, sizeof env->configFile) &&
                  copyField(o->zq_log, sizeof o->zq_log, env->errorLogDir, sizeof env->errorLogDir) &&
                  (env->version < 2 ||
                   copyField(o->error_log, sizeof o->error_log, env->errorLogName, sizeof env->errorLogName));
        if (!ok) {
            finalCleanUp();
            return RC_INVALID_OPTION;
        }
    }
    rc = obj->optEnvVarInit(obj);
    if (rc != RC_OK) {
        finalCleanUp();
        return rc;
    }
    zqGetSystemInfo();

    if (env && env->argv && env->argv[0]) {
        psInitialization(env->argv);
    } else {
        // The program's identity from the installation directory.
        static char dirArg[OPT_DIR_LEN + 1];
        // An installation directory of "/opt/x" is passed as "/opt/x/". The buffer is static, so
        // the string outlives this block.
        std::snprintf(dirArg, sizeof dirArg, "%s/", o->zq_dir);
        char* argv[] = {dirArg, nullptr};
        psInitialization(argv);
    }

    NlsGlobalObject* nls = getNlsGlobalObjectHandle();
    // The hooks are set before nlinit so that messages raised while the repository opens already
    // go to the log.
    for (int i = 0; i < NL_HOOK_COUNT; ++i) nls->hooks[i] = LogMsg;

    rc = nlinit(o->language, 10, o->error_log);
    if (rc != RC_OK) finalCleanUp();
    return rc;
}

int ApiSetUp(int mtFlag, const ApiEnvSetUp* env, const char* configFile, const char* options)
{
    // With the library already up, a call with mtFlag 1 succeeds at once and its env, configFile
    // and options are not looked at.
    if (mtFlag == 1 && apiIsUp()) return RC_OK;
    int rc = apiSetUpMessages(env);
    if (rc != RC_OK) return rc;
    optionObject* obj = optionObjectP;
    clientOptions* o = obj->optGetOptionP(obj);
    rc = SetAPIConfigOptions(obj, configFile, options);
    if (rc == RC_OK) {
        TRACE(TR_API, "ApiSetUp entered mtFlag is %d \n", mtFlag);
        TRACE(TR_API, "zqviDir is    >%s< \n", o->zq_dir);
        TRACE(TR_API, "zqviConfig is >%s< \n", o->zq_config);
        TRACE(TR_API, "zqviLog is    >%s< \n", o->zq_log);
        TRACE(TR_API, "logName is    >%s< \n", o->error_log);
        // The options may have chosen another language.
        rc = nlinit(o->language, 10, o->error_log);
    }
    if (rc != RC_OK) {
        ApiCleanUp(nullptr, rc);
        // ApiCleanUp leaves the library up while globalSetup is 1, so a failed set-up is taken
        // down here. Otherwise finalCleanUp has already run and cleared coreUp, which keeps it
        // from running twice.
        if (coreUp) finalCleanUp();
        return rc;
    }
    TRACE(TR_API, "ApiSetUp : completed successfully\n");
    return RC_OK;
}

int ApiCleanUp(zqvHandle* handle, int rc)
{
    if (!apiIsUp()) return RC_OK;
    if (rc != RC_OK && Trace[TR_API]) {
        TRACE(TR_API, "ApiCleanUp was called because of rc = %d \n", rc);
        switch (rc) {
        case RC_NO_MEMORY: TRACE(TR_API, "Not enough memory on system\n"); break;
        case RC_PASSWORD_EXPIRED: TRACE(TR_API, "Password expired: issue the change password call.\n"); break;
        case RC_AUTH_FAILURE:
            TRACE(TR_API, "Authentication failure - you have entered an incorrect password\n");
            break;
        case RC_OWNER_WITH_GENERATE:
        case RC_NODE_WITH_GENERATE:
            TRACE(TR_API, "User has Passwordaccess=generate, but appl supplied node or owner.\n");
            break;
        case RC_PASSWORD_TOO_LONG: TRACE(TR_API, "Password length is too long.\n"); break;
        default: break;
        }
    }
    if (handle && *handle != 0) {
        TRACE(TR_API, "ApiCleanUp : handle is = %d \n", (int)*handle);
        ApiAnchor* a = nullptr;
        int frc = anFindAnchor(*handle, &a);
        // Returning here, or after a failed delete below, leaves the library up and the handle
        // unchanged.
        if (frc != RC_OK) return frc;
        if (Sess_o* s = a->state->session) {
            // Only a signed-on session is closed, but it is terminated in either case. Both come
            // before the anchor is deleted, because the session is reached through it.
            if (s->sessIsSignedOn(s)) s->sessClose(s);
            s->sessTerminate(s);
        }
        QivResetSigs(a);   // only where the session unblocked SIGCHLD
        {
        }
        frc = anDeleteAnchor(*handle);
        if (frc != RC_OK) return frc;
        *handle = 0;
    }
    if (globalSetup == 1) return RC_OK;
    finalCleanUp();
    return RC_OK;
}
