// The stat helper client: decides per call whether the helper serves it,
// starts the helper, hands requests over and gives up after NFSTIMEOUT.
// While both ends are awake a round trip is made in memory alone; an end
// sleeps on its semaphore under a time (the client's the time-out), so that
// no signal or timer of the program is borrowed.
#include "fileaccess/statcli.h"
#include "jur/psids.h"
#include "jur/psprivilege.h"
#include "jur/psstatblock.h"
#include "jur/psstathlp.h"
#include "messages/msgnames.h"
#include "runtime/options/optenv.h"
#include "runtime/options/optids.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/msgout.h"
#include "runtime/sysinfo.h"
#include "runtime/trace.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr const char* HELPER_NAME = "zqvstat";
constexpr int PATH_BUF = 1024;
constexpr int KILLED_MAX = 8;          // killed helpers not yet reaped

volatile pid_t helperPid = -1;
volatile pid_t killedPids[KILLED_MAX];
int   shmId = -1, semId = -1;
void* block = nullptr;
bool  noMoreAttempts = false;         // the helper cannot be used
bool  helperRequired = false;         // ... and NFSTIMEOUT was chosen: calls that need it fail
bool  unusableReported = false;
bool  shmMarked = false;             // removal asked for while both ends are attached
bool  exitHookSet = false;
uint32_t requests = 0;              // the number of the last request handed over
bool  memExchange = false;           // the helper speaks the memory exchange

bool traceFs() { return Trace[TR_GENERAL] || Trace[TR_FILEOPS] || Trace[TR_FS]; }
// The class a trace point of this layer goes out under: the first of the three that is on.
int fsClass() { return Trace[TR_GENERAL] ? TR_GENERAL : Trace[TR_FILEOPS] ? TR_FILEOPS : TR_FS; }

const char* opName(int op)
{
    static const char* names[] = {"statfs", "statvfs", "stat", "lstat", "fullstat"};
    return op >= 0 && op <= 4 ? names[op] : "unknown";
}

int nfsTimeout()
{
    clientOptions* rec = optGetThreadOptionP();
    return rec ? rec->NFStimeout : 0;
}

// Written in the child between fork and exec: async-signal-safe only.
void execFailed(int err)
{
    if (block) {
        shbPut(block, SHB_ERRNO, err);
        shbPut(block, SHB_RESULT, -1);
    }
    if (semId >= 0) psSemSetVal(semId, SHB_SEM_CLIENT, 0);
}

void rememberKilled(pid_t pid)
{
    for (int i = 0; i < KILLED_MAX; i++)
        if (killedPids[i] <= 0) { killedPids[i] = pid; return; }
    psReapNoWait(pid);   // no room: at least try now
}

void reapKilled()
{
    for (int i = 0; i < KILLED_MAX; i++)
        if (killedPids[i] > 0 && psReapNoWait(killedPids[i])) killedPids[i] = 0;
}

int helperGoneDuringWait() { return helperPid == -1; }

// The helper ended by itself since the last call.
void noticeHelperEnd()
{
    pid_t pid = helperPid;
    if (pid > 0 && psReapNoWait(pid)) helperPid = -1;
}

void atExitCleanUp() { zqvcleanUpShared(); }

// Whether NFSTIMEOUT was chosen (an options file, the command line, the
// server) rather than left at its default.
bool timeoutChosen()
{
    optionObject* o = optGetThreadOptionObjectP();
    uint8_t source = SRC_DEFAULT;
    return o && optGetSourceEntry(o, OPT_ID_NFSTIMEOUT, &source) && source != SRC_DEFAULT;
}

// The helper cannot be used for the rest of the process. When NFSTIMEOUT
// was chosen, that is said once and every call that needs the helper fails
// from now on (a direct call could hang, which is what the option is set
// to prevent); with only its default the calls are made directly, and a
// helper that is installed but refused is said once.
void giveUp(unsigned message, const char* path)
{
    noMoreAttempts = true;
    helperRequired = timeoutChosen();
    if (!helperRequired) {
        if (traceFs()) trTracePoint(__FILE_NAME__, __LINE__, fsClass(), "zqvstat %s is not used: direct calls.\n", path);
        // An installed helper that may not be used loses the hang protection: say so.
        if (message != MSG_STAT_HELPER_NOT_USED) return;
        message = MSG_STAT_HELPER_REFUSED_DIRECT;
    }
    if (unusableReported) return;
    unusableReported = true;
    nlprintf(message, path);
}

// Starts the helper: step by step as the call that needs it finds it missing.
bool startHelper()
{
    zqvcleanUpShared();
    char path[PATH_BUF];
    int found = GetProgramPath(path);
    if (found != 0) {
        giveUp(found == STAT_HELPER_MISSING ? MSG_STAT_HELPER_NOT_FOUND : MSG_STAT_HELPER_NOT_USED, path);
        return false;
    }
    if (establishShrMem() != 0) {
        giveUp(MSG_STAT_HELPER_COULD_NOT_STARTED, path);
        return false;
    }
    if (!exitHookSet) {
        exitHookSet = true;
        atexit(atExitCleanUp);   // the semaphore set outlives the process otherwise
    }
    if (forkZqvstat(path) != 0) {
        giveUp(MSG_STAT_HELPER_COULD_NOT_STARTED, path);
        return false;
    }
    if (WaitForstatFS(block, nfsTimeout()) != 0) {
        // Not ready in time: like a call that timed out, the next call tries again.
        zqvcleanUpShared();
        errno = ESTALE;
        return false;
    }
    if (helperPid == -1 || shbGet(block, SHB_RESULT) != 0) {
        if (shbGet(block, SHB_RESULT) != 0)
            TRLOG(TR_FS, "Unexpected error invoking zqvstat, errno = %d.\n", shbGet(block, SHB_ERRNO));
        zqvcleanUpShared();
        giveUp(MSG_STAT_HELPER_COULD_NOT_STARTED, path);
        return false;
    }
    memExchange = shbLoadSeq(block, SHB_MEM_EXCHANGE) == 1;
    // Both ends are attached: the segment now goes when the last one detaches.
    psShmRemove(shmId);
    shmMarked = true;
    if (traceFs()) trTracePoint(__FILE_NAME__, __LINE__, fsClass(), "zqvstat %s ready, pid %d.\n", path, int(helperPid));
    return true;
}

// The answer to request n through the memory exchange: watched for a
// moment, then slept for on semaphore 0 under the time-out. 0, or -1 with
// errno (EAGAIN on time-out); *ended when the helper was found ended.
int awaitAnswer(uint32_t n, bool* ended)
{
    *ended = false;
    if (shbWatchSeq(block, SHB_ANS_SEQ, n, SHB_POLL_MICROS)) return 0;
    // No quick answer: only now ask whether the helper still runs, so that
    // an ended one is replaced at once rather than after the time-out.
    if (helperPid != -1) noticeHelperEnd();
    if (helperPid == -1) { *ended = true; return -1; }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(nfsTimeout());
    for (;;) {
        if (psSemSetVal(semId, SHB_SEM_CLIENT, 1) != 0) return -1;
        shbStoreFenced(block, SHB_CLIENT_SLEEPS, 1);
        int rc = 0;
        if (shbLoadSeq(block, SHB_ANS_SEQ) != n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                            .count();
            rc = left > 0 ? psSemWaitZero(semId, SHB_SEM_CLIENT, long(left), helperGoneDuringWait) : (errno = EAGAIN, -1);
        }
        shbStoreSeq(block, SHB_CLIENT_SLEEPS, 0);
        // A release meant for an earlier answer only makes us look again.
        if (shbLoadSeq(block, SHB_ANS_SEQ) == n) return 0;
        if (rc != 0) {
            *ended = helperPid == -1;
            return -1;
        }
    }
}

// Hands one call to the helper: 1 with the call's result in *rc; 0 when
// the helper had ended, so that the call must be made anew.
bool throughHelper(const char* path, int argument, void* result, int op, int* rc)
{
    size_t len = strlen(path);
    if (len >= size_t(SHB_PATH_LEN)) { errno = ENAMETOOLONG; *rc = -1; return true; }
    memcpy(static_cast<char*>(block) + SHB_PATH, path, len + 1);
    shbPut(block, SHB_OP, op);
    shbPut(block, SHB_ARG, argument);
    bool failed, ended = false;
    if (memExchange) {
        uint32_t n = requests = shbNextSeq(requests);
        shbStoreFenced(block, SHB_REQ_SEQ, n);
        // A sleeping helper is released; an awake one sees the number.
        failed = shbLoadSeq(block, SHB_HELPER_SLEEPS) && psSemSetVal(semId, SHB_SEM_HELPER, 0) != 0;
        if (!failed) failed = awaitAnswer(n, &ended) != 0;
    } else {
        const unsigned short handOver[2] = {1, 0};   // the client waits, the helper starts
        failed = psSemSetAll(semId, handOver) != 0;
        if (!failed) {
            failed = WaitForstatFS(block, nfsTimeout()) != 0;
            ended = failed && helperPid == -1;
        }
    }
    if (ended) {
        zqvcleanUpShared();
        return false;
    }
    if (failed) {
        if (traceFs()) trTracePoint(__FILE_NAME__, __LINE__, fsClass(), "stat system call timed out.\n");
        zqvcleanUpShared();
        errno = ESTALE;
        *rc = -1;
        return true;
    }
    memcpy(result, static_cast<char*>(block) + SHB_AREA, shbResultLen(op));
    errno = shbGet(block, SHB_ERRNO);
    *rc = shbGet(block, SHB_RESULT);
    return true;
}

bool needHelper() { return nfsTimeout() >= 1 && zqGetSystemInfo()->statHelperFlag == 0; }
bool wantHelper() { return !noMoreAttempts && needHelper(); }
bool failWithoutHelper() { return noMoreAttempts && helperRequired && needHelper(); }

}  // namespace

int zqvStatThroughHelper() { return helperPid != -1 || wantHelper() || failWithoutHelper() ? 1 : 0; }

int zqvStatCallSeconds() { return zqvStatThroughHelper() ? nfsTimeout() : 0; }

int zqvNFSsyscalls(const char* path, int argument, void* result, int operation)
{
    if (traceFs())
        trTracePoint(__FILE_NAME__, __LINE__, fsClass(), "zqvNFSsyscall %s for path %s\n", opName(operation), path);
    if (operation < 0 || operation > 3 || !path || !result) { errno = EINVAL; return -1; }
    // Twice at most: a helper found ended during the call gives way to a new one.
    for (int attempt = 0; attempt < 2; attempt++) {
        if (helperPid == -1 && wantHelper()) {
            if (!startHelper() && errno == ESTALE && !noMoreAttempts) return -1;
        }
        if (helperPid == -1 || !block) break;
        int rc;
        if (throughHelper(path, argument, result, operation, &rc)) return rc;
    }
    if (failWithoutHelper()) {
        errno = ESTALE;
        return -1;
    }
    return psStatDirect(operation, path, result);
}

namespace {

int buildPath(char* buffer, const char* dir)
{
    size_t n = strlen(dir);
    int w = snprintf(buffer, PATH_BUF, "%s%s%s", dir, n && dir[n - 1] == '/' ? "" : "/", HELPER_NAME);
    if (w < 0 || w >= PATH_BUF) {
        buffer[0] = '\0';
        return -1;
    }
    if (traceFs()) trTracePoint(__FILE_NAME__, __LINE__, fsClass(), "search path for zqvstat is %s.\n", buffer);
    return 0;
}

}  // namespace

int GetProgramPath(char* buffer)
{
    // A program with more privilege than its caller starts only the helper
    // installed beside it; others look in ZQV_DIR first.
    bool trusted = psIsSetIdProcess() == 0 && psCallerEnvTrusted();
    const char* env = trusted ? getenv("ZQV_DIR") : nullptr;
    uid_t owner;
    mode_t mode;
    int regular;
    bool found = false;
    if (env && *env && buildPath(buffer, env) == 0) found = psPathOwnerMode(buffer, &owner, &mode, &regular) == 0;
    if (!found) {
        const char* own = psGetProgramDir();
        if (!*own || buildPath(buffer, own) != 0) return STAT_HELPER_MISSING;
        if (psPathOwnerMode(buffer, &owner, &mode, &regular) != 0) return STAT_HELPER_MISSING;
    }
    if (!regular || (mode & (S_IWGRP | S_IWOTH)) || (owner != 0 && owner != psProgramOwner())) {
        TRLOG(TR_FS, "The stat helper %s is not used: it must be a regular file owned by root or the "
              "program's owner and writable by nobody else.\n", buffer);
        return STAT_HELPER_REFUSED;
    }
    return 0;
}

int establishShrMem()
{
    shmId = psShmCreatePrivate(SHB_SEGMENT_SIZE);
    if (shmId < 0) {
        TRLOG(TR_FS, "Unable to allocate shared memory block, errno = %d.\n", errno);
        return -1;
    }
    block = psShmAttach(shmId);
    if (!block) {
        TRLOG(TR_FS, "Unable to attach shared memory block, errno = %d.\n", errno);
        psShmRemove(shmId);
        shmId = -1;
        return -1;
    }
    semId = psSemCreatePrivate(2);
    if (semId < 0) {
        TRLOG(TR_FS, "Unable to allocate semaphores, errno = %d.\n", errno);
        zqvcleanUpShared();
        return -1;
    }
    memset(block, 0, SHB_SEGMENT_SIZE);
    requests = 0;
    memExchange = false;
    shbPut(block, SHB_SEMSET, semId);
    shbPutSemOp(block, SHB_WAIT0, SHB_SEM_CLIENT, 0, 0);
    shbPutSemOp(block, SHB_WAIT1, SHB_SEM_HELPER, 0, 0);
    const unsigned short start[2] = {1, 0};
    if (psSemSetAll(semId, start) != 0) {
        TRLOG(TR_FS, "Unable to initialize semaphores, errno = %d.\n", errno);
        zqvcleanUpShared();
        return -1;
    }
    return 0;
}

int forkZqvstat(const char* path)
{
    psInstallChildHandler(zqvDeadChild);
    char arg[24];
    snprintf(arg, sizeof arg, "%d", shmId);
    pid_t pid = psForkExec(path, arg, execFailed);
    if (pid < 0) {
        TRLOG(TR_FS, "Unable to create child process for zqvstat, errno = %d.\n", errno);
        zqvcleanUpShared();
        return -1;
    }
    helperPid = pid;
    return 0;
}

int WaitForstatFS(void*, int seconds)
{
    return psSemWaitZero(semId, SHB_SEM_CLIENT, long(seconds) * 1000, helperGoneDuringWait);
}

void zqvDeadChild(int)
{
    int saved = errno;
    pid_t pid = helperPid;
    if (pid > 0 && psReapNoWait(pid)) helperPid = -1;
    reapKilled();
    errno = saved;
}

void zqvcleanUpShared()
{
    pid_t pid = helperPid;
    if (pid > 0) {
        helperPid = -1;
        // SIGKILL: a stopped or stuck helper must not linger, and it keeps no state.
        psKillProcess(pid, SIGKILL);
        if (!psReapNoWait(pid)) rememberKilled(pid);
    }
    reapKilled();
    if (semId >= 0) psSemRemove(semId);
    semId = -1;
    if (block) psShmDetach(block);
    block = nullptr;
    if (shmId >= 0 && !shmMarked) psShmRemove(shmId);
    shmId = -1;
    shmMarked = false;
}

int zqvStatHelperPid() { return helperPid; }
void zqvStatHelperIpc(int* shm, int* sem) { *shm = shmId; *sem = semId; }
void zqvStatResetAttempts()
{
    noMoreAttempts = false;
    helperRequired = false;
    unusableReported = false;
}
