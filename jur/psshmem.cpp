// System V shared memory segments of the shared memory pools (the
// platform layer: the pool code above only asks for and releases them).
#include "jur/psshmem.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstdint>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

// The segment belongs to the real user even in a privileged process.
static bool setRealOwner(int shmId)
{
    struct shmid_ds ds;
    if (shmctl(shmId, IPC_STAT, &ds) == -1) return false;
    ds.shm_perm.uid = getuid();
    return shmctl(shmId, IPC_SET, &ds) == 0;
}

void* pkShmMalloc(size_t size, int* id)
{
    int shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | IPC_EXCL | 0600);
    if (shmId == -1) return nullptr;

    void* addr = (void*)-1;
    if (setRealOwner(shmId)) {
        addr = shmat(shmId, nullptr, 0);
        if (Trace[TR_TRUSTED] || Trace[TR_GENERAL])
            trPrintf(__FILE_NAME__, __LINE__, "Value of shrMemP (sys-client): %lx\n",
                     (unsigned long)(uintptr_t)addr);
    }
    if (addr == (void*)-1) {
        int err = errno;
        TRLOG(TR_TRUSTED, "Unable to attach shared memory block, errno = %d.", err);
        shmctl(shmId, IPC_RMID, nullptr);
        errno = err;
        return nullptr;
    }
    *id = shmId;
    return addr;
}

int pkReleaseShrMem(int id, void* addr)
{
    if (id == -1) return RC_OK;
    int rc = RC_OK;
    if (addr && shmdt(addr) == -1) rc = RC_SYSTEM_ERROR;
    if (shmctl(id, IPC_RMID, nullptr) == -1) rc = RC_SYSTEM_ERROR;
    return rc;
}
