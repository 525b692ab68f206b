// zqvtca: the trusted agent. Started set-user-id root by a client that may
// not read the stored password file; runs that client's session on request,
// one request at a time, through the control block in the client's shared
// pool and a pair of semaphores. Arguments: the pool's shared memory id,
// the interface identification, the distance of the session's private
// block, the caller's build date and build time. It ends after request 4,
// or when its parent is gone.
#include "helpers/zqvtca.h"
#include "session/agentblock.h"
#include "engine/clientinit.h"
#include "jur/psagent.h"
#include "jur/psinit.h"
#include "jur/pssignal.h"
#include "jur/psstathlp.h"
#include "runtime/memheap.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "buildstamp.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often a waiting agent looks whether its parent still lives; the
// parent-death signal usually wakes it sooner.
constexpr long kParentCheckMs = 1000;

pid_t parentPid = 0;
int semId = -1;
volatile sig_atomic_t woken = 0;

void onParentDeath(int) { woken = 1; }

// The parent is gone when our parent is no longer the process that started
// us: an orphan may be adopted by a subreaper rather than by process 1.
bool parentGone() { return getppid() != parentPid; }

[[noreturn]] void parentGoneExit()
{
    TRACE(TR_TRUSTED, "TCA: client terminated, cleaning up and exiting.\n");
    // The set outlives its processes; the pool goes with its last detach.
    psSemRemove(semId);
    _exit(TCA_EXIT_PARENT_GONE);
}

void printVersion()
{
    fprintf(stderr, "TCA: Version %d, Release %d, Level %d.%d %s\n", 3, 1, 0, 8, " ");
    fprintf(stderr, "     build date : %s %s \n", ZQ_BUILD_DATE, ZQ_BUILD_TIME);
    fprintf(stderr, "     This program is not for general use.  It is used only\n");
    fprintf(stderr, "     by the backup-archive client to reach its server.\n");
}

bool parseNumber(const char* text, long long max, long long* out)
{
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (errno || end == text || *end || v < 0 || v > max) return false;
    *out = v;
    return true;
}

void waitForClient()
{
    for (;;) {
        if (psSemWaitZeroFor(semId, TCA_SEM_AGENT, kParentCheckMs) == 0) return;
        if (errno != EAGAIN && errno != EINTR) parentGoneExit();   // the set is gone
        if (parentGone()) parentGoneExit();
    }
}

void wakeUpClient()
{
    TRACE(TR_TRUSTED, "TCA: Waking up client process.\n");
    while (psSemSetVal(semId, TCA_SEM_CLIENT, 0) != 0)
        if (errno != EINTR) parentGoneExit();
}

// The answer to a request: semaphore 1 back to 1 first, so that the next
// wait of this agent blocks.
void answer(uint8_t* block, int rc)
{
    tcbPut(block, TCB_RC, rc);
    while (psSemSetVal(semId, TCA_SEM_AGENT, 1) != 0)
        if (errno != EINTR) parentGoneExit();
    wakeUpClient();
}

// The caller's open trace file, when it is one: every other descriptor goes.
int usableTraceFd(const uint8_t* block)
{
    int fd = tcbGet(block, TCB_TRACE_FD);
    struct stat st;
    if (fd < 3 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return fd;
}

void takeTrace(const uint8_t* block, int fd)
{
    memcpy(Trace, block + TCB_TRACE_FLAGS, TCB_TRACE_FLAGS_LEN);
    for (unsigned char& b : Trace) b = b ? 1 : 0;
    FILE* stream = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (stream) trSet(stream);
    else memset(Trace, 0, sizeof Trace);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The leak checker stops the world through ptrace, which a process that is
// not dumpable refuses; the agent must stay not dumpable.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int main(int argc, char** argv)
{
    // Nothing of the caller's environment reaches this process's decisions.
    psClearEnvironment();
    psNotDumpable();
    zqvTuneSystemAllocator();
    if (argc < 3 || strcmp(argv[2], TCA_INTERFACE_ID) != 0) {
        printVersion();
        return TCA_EXIT_BAD_ID;
    }
    if (argc != 6) {
        fprintf(stderr, "Error : calling program and zqvtca are not compatible\n");
        fprintf(stderr, "TCA build date             : %s %s \n", ZQ_BUILD_DATE, ZQ_BUILD_TIME);
        return RC_TCA_NOT_TRUSTED;
    }
    if (geteuid() != 0) return RC_TCA_NOT_TRUSTED;
    bool noCheck = strcmp(argv[4], TCA_NOCHECK_DATE) == 0 && strcmp(argv[5], TCA_NOCHECK_TIME) == 0;
    if (!noCheck && (strcmp(argv[4], ZQ_BUILD_DATE) != 0 || strcmp(argv[5], ZQ_BUILD_TIME) != 0)) {
        fprintf(stderr, "Error : calling program and zqvtca are not compatible\n");
        fprintf(stderr, "calling program build date : %s %s \n", argv[4], argv[5]);
        fprintf(stderr, "TCA build date             : %s %s \n", ZQ_BUILD_DATE, ZQ_BUILD_TIME);
        return RC_TCA_NOT_TRUSTED;
    }
    memset(argv[2], 0, strlen(argv[2]));

    // The parent is the process that started us; a signal tells of its end.
    parentPid = getppid();
    pkInstallSignalHandler(SIGTERM, onParentDeath);
    psParentDeathSignal(SIGTERM);
    if (parentPid <= 1 || parentGone()) return TCA_EXIT_PARENT_GONE;

    long long shmId = 0, privOff = 0;
    if (!parseNumber(argv[1], INT_MAX, &shmId) || !parseNumber(argv[3], LLONG_MAX, &privOff))
        return RC_TCA_SHM_ATTACH_FAILED;
    const zqClientHooks hooks = {nullptr, tcaLoginHook};
    if (zqProgramInit(&hooks) != 0) return RC_NO_MEMORY;
    // From here on the effective id is the caller's, raised only around the
    // stored password file.
    if (psInitialization(argv) != 0) return RC_TCA_NOT_TRUSTED;

    TcaPool pool;
    if (tcaAttachPool(int(shmId), uint64_t(privOff), &pool) != RC_OK) return RC_TCA_SHM_ATTACH_FAILED;
    uint8_t* block = tcaBlock(pool);
    semId = tcbGet(block, TCB_SEMSET);
    if (psSemCheckOwned(semId, getuid(), TCA_SEM_COUNT) != 0) return RC_TCA_SHM_ATTACH_FAILED;

    if (tcbGet(block, TCB_DEBUG_PAUSE)) {
        fprintf(stderr, "+++ Debug Delay in PID %d +++\n", int(getpid()));
        pause();
        fprintf(stderr, "now continuing... \n");
    }
    int traceFd = usableTraceFd(block);
    psCloseFrom(3, traceFd);
    takeTrace(block, traceFd);

    trStopTracing();
    int rc = tcaSetUp(pool);
    trStartTracing();
    if (rc != RC_OK) {
        tcbPut(block, TCB_RC, rc);
        tcaEnd();
        return rc == RC_FILE_NOT_FOUND ? RC_FILE_NOT_FOUND : RC_TCA_NOT_TRUSTED;
    }
    if (noCheck) TRACE(TR_GENERAL, "TCA: BUILDDATE and BUILDTIME checking disabled\n");
    else {
        TRACE(TR_GENERAL, "TCA: BUILDDATE:%s\n", ZQ_BUILD_DATE);
        TRACE(TR_GENERAL, "TCA: BUILDTIME:%s\n", ZQ_BUILD_TIME);
    }
    if (psSemSetVal(semId, TCA_SEM_AGENT, 1) != 0) {
        TRACE(TR_TRUSTED, "TCA: Error setting semaphore, errno = %d.\n", errno);
        tcbPut(block, TCB_RC, RC_TCA_SEM_INIT_FAILED);
        tcaEnd();
        return RC_TCA_SEM_INIT_FAILED;
    }
    TRACE(TR_TRUSTED, "TCA: Version %d, Release %d, Level %d.%d %s\n", 3, 1, 0, 8, " ");
    tcbPut(block, TCB_RC, RC_OK);
    wakeUpClient();

    for (;;) {
        waitForClient();
        int32_t request = tcbGet(block, TCB_REQUEST);
        rc = tcaServe(pool, request);
        answer(block, rc);
        if (request == TCA_REQ_TERMINATE) break;
    }
    tcaEnd();
    nlsTerm();
    zqClientCleanUp();
    return TCA_EXIT_DONE;
}
