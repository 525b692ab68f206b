// The layers above the runtime hand it their start-up and clean-up steps
// here, so that the runtime itself depends on neither; the program's hooks
// go to the layers that call them.
#include "engine/clientinit.h"
#include "fileaccess/fileprim.h"
#include "runtime/coreinit.h"
#include "runtime/errorlog.h"
#include "session/commfunc.h"

#include <cstdlib>

namespace {

void commInit()
{
    commInitGlobalFuncTable();
    commMutexInit();
}

} // namespace

void zqClientSetHooks(const zqClientHooks* hooks)
{
    zqSetYieldHook(hooks ? hooks->yield : nullptr);
    gsSetLoginHook(hooks ? hooks->login : nullptr);
}

int zqClientInit(const zqClientHooks* hooks)
{
    zqClientSetHooks(hooks);
    const zqCoreLayerSteps comm = {commInit, commGlobalTerminate, commMutexDestroy};
    const zqCoreLayerSteps files = {fioMutexInit, nullptr, fioMutexDestroy};
    zqCoreSetLayerSteps(ZQ_LAYER_COMM, &comm);
    zqCoreSetLayerSteps(ZQ_LAYER_FILES, &files);
    return zqCoreInit();
}

int zqClientCleanUp() { return zqCoreCleanUp(); }

int zqProgramInit(const zqClientHooks* hooks)
{
    logSetLinkExitHook([](int status) {
        zqClientCleanUp();
        exit(status);
    });
    return zqClientInit(hooks);
}
