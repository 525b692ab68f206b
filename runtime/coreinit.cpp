// Start-up and clean-up of the client library, in the order the modules
// depend on each other: the heap first up and last down.
#include "runtime/coreinit.h"
#include "fileaccess/fileprim.h"
#include "jur/psplatform.h"
#include "runtime/dates.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/msgrepo.h"
#include "runtime/retcodes.h"
#include "runtime/sysinfo.h"
#include "session/commfunc.h"

int zqCoreInit()
{
    zqvInitMemStatics();
    mpPoolInit();
    commInitGlobalFuncTable();
    commMutexInit();
    fioMutexInit();
    psbmMutexInit();
    const nlOutputHook_t hooks[NL_HOOK_COUNT] = {};
    if (newNlsGlobalObject(hooks) != 0) return RC_NO_MEMORY;
    return 0;
}

int zqCoreCleanUp()
{
    commGlobalTerminate();
    destroyNlsGlobalObject();
    commMutexDestroy();
    fioMutexDestroy();
    psbmMutexDestroy();
    mpDestroyAll();
    zqSysInfoForgetHeapBlocks();
    dateFreeMonthList();
    zqvFreeMemoryList();
    return 0;
}
