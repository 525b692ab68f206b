// The layers above the runtime hand it their start-up and clean-up steps
// here, so that the runtime itself depends on neither.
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

int zqClientInit()
{
    const zqCoreLayerSteps comm = {commInit, commGlobalTerminate, commMutexDestroy};
    const zqCoreLayerSteps files = {fioMutexInit, nullptr, fioMutexDestroy};
    zqCoreSetLayerSteps(ZQ_LAYER_COMM, &comm);
    zqCoreSetLayerSteps(ZQ_LAYER_FILES, &files);
    return zqCoreInit();
}

int zqClientCleanUp() { return zqCoreCleanUp(); }

int zqProgramInit()
{
    logSetLinkExitHook([](int status) {
        zqClientCleanUp();
        exit(status);
    });
    return zqClientInit();
}
