// zqvadmc: start-up in its fixed order, then the command loop or the
// console and mount modes' response loop.
#include "admin/zqvadmc.h"
#include "jur/psprivilege.h"
#include "engine/clientinit.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/msgform.h"
#include "runtime/msgout.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"
#include "runtime/sysinfo.h"
#include "runtime/trace.h"

#include <cstring>

// Brings the client up step by step, runs one of two loops and exits with the highest return code.
// Environment and options fill the option record and admc; the session is built from that record,
// and the mode in admc picks the loop. Message texts must be loaded before options are processed,
// since option errors are reported through them. Early failures simply return, later ones leave
// through ExitClient() or, without the closing messages, ExitClient2().
int main(int argc, char** argv)
{
    zqvTuneSystemAllocator();
    const zqClientHooks hooks = {nullptr, admLoginHook};
    if (zqProgramInit(&hooks) == RC_NO_MEMORY) return -1;
    if (new_TraceObject() == RC_NO_MEMORY) return -1;
    if (int rc = InitializeEnvironment(); rc != 0) return rc;

    optionObject* obj = optNewProcessObject(ctCLAdmin);
    if (!obj) return -1;
    obj->optEnvVarInit(obj);
    trReset();
    clientOptions* o = obj->optGetOptionP(obj);

    if (int rc = nlinit(o->language, 10, o->error_log); rc != 0) ExitClient2(nullptr, rc);
    if (int rc = ProcessAllOptions(argc, argv); rc != 0) ExitClient(nullptr, rc);
    // Repeated because the options just processed may have changed the language or the error log.
    if (int rc = nlinit(o->language, 10, o->error_log); rc != 0) ExitClient2(nullptr, rc);

    Sess_o* session = new_SessionObject(o);
    if (!session) ExitClient2(nullptr, 11);
    if (admc.mode == ADMC_BATCH) session->sessSetBool(session, SI_NO_AUTH_RETRY, bTrue);
    admc.session = session;
    psSetpswdA();
    explicit_bzero(admc.password, sizeof admc.password);   // the option record holds it now

    OutMsg(MSG_ADMINISTRATIVE_COMMAND_LINE_CLIENT, false, 3, 1, 0, 8);
    // A batch run without its output file would lose its purpose, so it ends here; the other modes
    // carry on without the file.
    if (admc.fileopenrc != 0) {
        if (admc.mode == ADMC_BATCH) {
            OutMsg(MSG_PROGRAM_ENDS_OUTPUT_FILE, false);
            ExitClient(session, admc.fileopenrc);
        }
        admc.batchRedirectOutput = false;
        OutMsg(MSG_PROGRAM_GOES_WITHOUT_OUTPUT, false);
    }
    SetBreakHandler();
    if (admc.echoall) DisplayProcessingOptions();

    if (int rc = EstablishServerSession(session); rc != 0) {
        OutMsg(MSG_SESSION_SERVER_COULD_NOT_STARTED, false);
        ExitClient(session, rc);
    }
    // Starting from the open error lets an output file that failed to open show in the exit code
    // even if all commands succeed.
    admc.maxrc = admc.fileopenrc;
    char t[NL_MSGBUF_LEN];
    snprintf(admc.CommitCmd, sizeof admc.CommitCmd, "%s", MsgText(MSG_COMMIT_18001, t));
    snprintf(admc.RollbackCmd, sizeof admc.RollbackCmd, "%s", MsgText(MSG_ROLLBACK, t));

    if (admc.mode == ADMC_CONSOLE || admc.mode == ADMC_MOUNT) ProcessCommandResponse(session);
    else CommandModeProcessing(session);
    CheckInterrupt();
    ExitClient(session, admc.maxrc);
}
