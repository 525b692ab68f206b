// Start-up and clean-up of the client library, in the order the modules
// depend on each other: the heap first up and last down. The layers above
// the runtime take part through the steps they register.
#include "runtime/coreinit.h"
#include "jur/psplatform.h"
#include "runtime/dates.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/msgrepo.h"
#include "runtime/retcodes.h"
#include "runtime/sysinfo.h"

namespace {

zqCoreLayerSteps layers[ZQ_LAYER_COUNT] = {};

void runSteps(void (*zqCoreLayerSteps::*step)())
{
    for (const zqCoreLayerSteps& l : layers)
        if (l.*step) (l.*step)();
}

} // namespace

void zqCoreSetLayerSteps(zqCoreLayer layer, const zqCoreLayerSteps* steps)
{
    if (layer < 0 || layer >= ZQ_LAYER_COUNT) return;
    layers[layer] = steps ? *steps : zqCoreLayerSteps{};
}

int zqCoreInit()
{
    zqvInitMemStatics();
    mpPoolInit();
    runSteps(&zqCoreLayerSteps::init);
    psbmMutexInit();
    const nlOutputHook_t hooks[NL_HOOK_COUNT] = {};
    if (newNlsGlobalObject(hooks) != 0) return RC_NO_MEMORY;
    return 0;
}

int zqCoreCleanUp()
{
    runSteps(&zqCoreLayerSteps::terminate);
    destroyNlsGlobalObject();
    runSteps(&zqCoreLayerSteps::destroy);
    psbmMutexDestroy();
    mpDestroyAll();
    zqSysInfoForgetHeapBlocks();
    dateFreeMonthList();
    zqvFreeMemoryList();
    return 0;
}
