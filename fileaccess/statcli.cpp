// The stat helper client: decides per call whether the helper serves it,
// starts the helper, hands requests over and gives up after NFSTIMEOUT.
// While both ends are awake a round trip is made in memory alone; an end
// sleeps under a time (the client's the time-out), so that no signal or
// timer of the program is borrowed.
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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

static_assert(ZQV_STAT_NAMES_MAX == SHB_BATCH_MAX, "a batch of names fits the block");

namespace {

constexpr const char* HELPER_NAME = "zqvstat";
constexpr int PATH_BUF = 1024;
constexpr int KILLED_MAX = 8;          // killed helpers not yet reaped
constexpr long LIVENESS_SLICE_MILLIS = 500;   // a sleeping client asks after this whether the helper runs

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

// A batch handed over and not collected yet.
struct Pending {
    bool           out = false;      // one is out with the helper
    uint32_t       n = 0;            // its request number
    int            count = 0;
    zqvStatResult* results = nullptr;
    int            copied = 0;       // results taken into results while the helper went on
    int            made = -1;        // collected for another call meanwhile: the results made
    const zqvStatResult* heldFor = nullptr;   // the caller's out of that batch
};
Pending pending;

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

// A helper spawned ahead of the first call that needs it, on startPath,
// not yet known to be ready; its spawn may still be under way.
bool startPending = false;
char startPath[PATH_BUF];
bool spawnOut = false;
psSpawnJob spawnJob;

// The early spawn over: false when it failed (there is no helper).
bool endSpawn()
{
    if (!spawnOut) return true;
    spawnOut = false;
    pid_t pid = psSpawnEnd(&spawnJob);
    if (pid < 0) {
        TRLOG(TR_FS, "Unable to create child process for zqvstat, errno = %d.\n", errno);
        return false;
    }
    helperPid = pid;
    return true;
}

// The first steps of a start: the helper's path into path, the block and
// the spawn (only begun when early). 0, or the message that says why it
// failed (nothing is left).
unsigned spawnHelper(char* path, bool early = false)
{
    zqvcleanUpShared();
    int found = GetProgramPath(path);
    if (found != 0) return found == STAT_HELPER_MISSING ? MSG_STAT_HELPER_NOT_FOUND : MSG_STAT_HELPER_NOT_USED;
    if (establishShrMem() != 0) return MSG_STAT_HELPER_COULD_NOT_STARTED;
    if (!exitHookSet) {
        exitHookSet = true;
        atexit(atExitCleanUp);   // the semaphore set outlives the process otherwise
    }
    return forkZqvstat(path, early) != 0 ? MSG_STAT_HELPER_COULD_NOT_STARTED : 0;
}

// The last step of a start: the spawned helper ready.
bool awaitReady(const char* path)
{
    startPending = false;
    // One that ended already (it may have been spawned early) is not waited for.
    noticeHelperEnd();
    if (helperPid == -1 || WaitForstatFS(block, nfsTimeout()) != 0) {
        // Not ready in time: like a call that timed out, the next call tries again.
        zqvcleanUpShared();
        errno = ESTALE;
        return false;
    }
    if (helperPid == -1) {
        zqvcleanUpShared();
        giveUp(MSG_STAT_HELPER_COULD_NOT_STARTED, path);
        return false;
    }
    memExchange = shbLoadSeq(block, SHB_MEM_EXCHANGE) == SHB_EXCHANGE_VERSION;
    // Both ends are attached: the segment now goes when the last one detaches.
    psShmRemove(shmId);
    shmMarked = true;
    if (traceFs()) trTracePoint(__FILE_NAME__, __LINE__, fsClass(), "zqvstat %s ready, pid %d.\n", path, int(helperPid));
    return true;
}

// Starts the helper: step by step as the call that needs it finds it missing.
bool startHelper()
{
    char path[PATH_BUF];
    if (unsigned failed = spawnHelper(path)) {
        giveUp(failed, path);
        return false;
    }
    return awaitReady(path);
}

// The answer to request n through the memory exchange: watched for a
// moment, then slept for under the time-out. 0, or -1 with errno (ETIMEDOUT
// on time-out); *ended when the helper was found ended. Whether the helper
// still runs is asked only when a slice of the sleep runs out: the child
// handler interrupts the sleep when the helper ends, and the slice covers a
// program that keeps SIGCHLD for itself. With need, a batch's first need
// results will do as well while it is watched; a sleep lasts until the
// answer (the helper wakes no one for a single result).
int awaitAnswer(uint32_t n, bool* ended, uint32_t need = 0)
{
    *ended = false;
    auto enough = [&] {
        return shbLoadSeq(block, SHB_ANS_SEQ) == n || (need && shbLoadSeq(block, SHB_BATCH_DONE) >= need);
    };
    if (shbWatchFor(enough, SHB_POLL_MICROS)) return 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(nfsTimeout());
    uint32_t progress = shbLoadSeq(block, SHB_BATCH_DONE);
    for (;;) {
        long left = long(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                             .count());
        if (left <= 0) { errno = ETIMEDOUT; return -1; }
        if (shbSleepFor(block, SHB_ANS_SEQ, SHB_CLIENT_SLEEPS, n, std::min(left, LIVENESS_SLICE_MILLIS)) || enough())
            return 0;
        if (errno == ETIMEDOUT) {
            noticeHelperEnd();
            // A batch whose names are still being answered is given the time-out anew.
            if (uint32_t now = shbLoadSeq(block, SHB_BATCH_DONE); now != progress) {
                progress = now;
                end = std::chrono::steady_clock::now() + std::chrono::seconds(nfsTimeout());
            }
        } else if (errno != EAGAIN && errno != EINTR) {
            return -1;
        }
        if (helperPid == -1) { *ended = true; return -1; }
    }
}

void settlePending();

// Hands the request in the block over through the memory exchange: its number.
uint32_t handOver()
{
    uint32_t n = requests = shbNextSeq(requests);
    shbHandOver(block, SHB_REQ_SEQ, SHB_HELPER_SLEEPS, n);
    return n;
}

// Hands the request in the block over and waits for the answer: 0, or -1
// when that failed or timed out; *ended when the helper was found ended.
// The caller has settled any batch that was out.
int exchange(bool* ended)
{
    *ended = false;
    if (memExchange) return awaitAnswer(handOver(), ended);
    const unsigned short handOver[2] = {1, 0};   // the client waits, the helper starts
    if (psSemSetAll(semId, handOver) != 0) return -1;
    if (WaitForstatFS(block, nfsTimeout()) == 0) return 0;
    *ended = helperPid == -1;
    return -1;
}

// The call given up: the helper goes, the next call starts another.
void timedOut()
{
    if (traceFs()) trTracePoint(__FILE_NAME__, __LINE__, fsClass(), "stat system call timed out.\n");
    zqvcleanUpShared();
    errno = ESTALE;
}

// Hands one call to the helper: 1 with the call's result in *rc; 0 when
// the helper had ended, so that the call must be made anew.
bool throughHelper(const char* path, int argument, void* result, int op, int* rc)
{
    settlePending();
    if (!block) return false;
    size_t len = strlen(path);
    if (len >= size_t(SHB_PATH_LEN)) { errno = ENAMETOOLONG; *rc = -1; return true; }
    memcpy(static_cast<char*>(block) + SHB_PATH, path, len + 1);
    shbPut(block, SHB_OP, op);
    shbPut(block, SHB_ARG, argument);
    bool ended;
    bool failed = exchange(&ended) != 0;
    if (ended) {
        zqvcleanUpShared();
        return false;
    }
    if (failed) {
        timedOut();
        *rc = -1;
        return true;
    }
    memcpy(result, static_cast<char*>(block) + SHB_AREA, shbResultLen(op));
    errno = shbGet(block, SHB_ERRNO);
    *rc = shbGet(block, SHB_RESULT);
    return true;
}

// What goes between a directory's path and a name in it.
const char* pathSeparator(const char* dir) { return *dir && dir[strlen(dir) - 1] == '/' ? "" : "/"; }

// Puts a batch into the block and hands it over: its request number.
uint32_t handBatch(const char* dir, uint64_t dev, uint64_t ino, const char* const* names, int count, int follow)
{
    if (traceFs())
        for (int i = 0; i < count; i++)
            trTracePoint(__FILE_NAME__, __LINE__, fsClass(), "zqvNFSsyscall %s for path %s%s%s\n",
                         follow ? "stat" : "lstat", dir, pathSeparator(dir), names[i]);
    char* b = static_cast<char*>(block);
    memcpy(b + SHB_PATH, dir, strlen(dir) + 1);
    for (int i = 0; i < count; i++) memcpy(b + SHB_BATCH_NAMES + i * SHB_NAME_SLOT, names[i], strlen(names[i]) + 1);
    shbPut(block, SHB_OP, follow ? SHB_OP_STAT_NAMES : SHB_OP_LSTAT_NAMES);
    shbPut(block, SHB_BATCH_COUNT, count);
    shbPut64(block, SHB_BATCH_DEV, dev);
    shbPut64(block, SHB_BATCH_INO, ino);
    shbStoreSeq(block, SHB_BATCH_DONE, 0);
    return handOver();
}

// Results [from, to) of the batch in the block into out.
void copyResults(zqvStatResult* out, int from, int to)
{
    const char* b = static_cast<const char*>(block);
    for (int i = from; i < to; i++) {
        const char* slot = b + SHB_BATCH_RESULTS + i * SHB_RESULT_SLOT;
        out[i].rc = shbGet(slot, SHB_RESULT_RC);
        out[i].err = shbGet(slot, SHB_RESULT_ERRNO);
        memcpy(&out[i].st, slot + SHB_RESULT_STAT, sizeof out[i].st);
    }
}

// The results of a batch of count names in the block so far.
int resultsIn(int count) { return std::min(count, int(shbLoadSeq(block, SHB_BATCH_DONE))); }

// The end of a batch of count names whose answer was waited for (failed
// when that timed out or the helper ended): its results into out, of which
// those before from are there already. As namesThroughHelper.
int finishBatch(int count, zqvStatResult* out, int from, bool failed, bool ended)
{
    if (!failed && shbGet(block, SHB_RESULT) != count) return -1;
    int done = failed ? std::max(from, resultsIn(count)) : count;
    copyResults(out, from, done);
    if (ended) {
        zqvcleanUpShared();
        return done;
    }
    if (failed) {
        timedOut();
        out[done].rc = -1;
        out[done].err = ESTALE;
        return done + 1;
    }
    return count;
}

// The answer to batch request n of count names into out, of which those
// before from are there already: as namesThroughHelper.
int collectBatch(uint32_t n, int count, zqvStatResult* out, int from = 0)
{
    bool ended;
    bool failed = awaitAnswer(n, &ended) != 0;
    return finishBatch(count, out, from, failed, ended);
}

// Hands a batch of names to the helper and waits for it: the number of
// results made; 0 when the helper had ended before the first, so that the
// call must be made anew; -1 when the helper refused the batch (the
// directory is not there as the caller has it open).
int namesThroughHelper(const char* dir, uint64_t dev, uint64_t ino, const char* const* names, int count, int follow,
                       zqvStatResult* out)
{
    settlePending();
    if (!block) return 0;
    return collectBatch(handBatch(dir, dev, ino, names, count, follow), count, out);
}

// The batch that is out is collected now, for a call that needs the
// helper otherwise; its caller finds the results made when it asks.
void settlePending()
{
    if (!pending.out) return;
    pending.out = false;
    int made = collectBatch(pending.n, pending.count, pending.results, pending.copied);
    pending.made = std::max(made, pending.copied);
}

bool needHelper() { return nfsTimeout() >= 1 && zqGetSystemInfo()->statHelperFlag == 0; }
bool wantHelper() { return !noMoreAttempts && needHelper(); }
bool failWithoutHelper() { return noMoreAttempts && helperRequired && needHelper(); }

// Starts the helper when one is wanted and none runs: true when that did
// not happen in time, so that the call gives ESTALE (the next one tries again).
bool startFailsCall()
{
    // A helper spawned early that is not wanted after all (NFSTIMEOUT changed)
    // goes; one whose spawn failed is as if never tried: started below.
    if (startPending && (!needHelper() || !endSpawn())) zqvcleanUpShared();
    if (startPending) return !awaitReady(startPath) && errno == ESTALE && !noMoreAttempts;
    return helperPid == -1 && wantHelper() && !startHelper() && errno == ESTALE && !noMoreAttempts;
}

// A helper runs and the calls go to it: not once NFSTIMEOUT is below a
// second (an option changed while it ran), which would give every call no
// time to be answered.
bool helperServes() { return helperPid != -1 && block && needHelper(); }

}  // namespace

void zqvStatStartEarly()
{
    if (startPending || helperPid != -1 || !wantHelper()) return;
    // A failure is met and said by the call that needs the helper.
    if (spawnHelper(startPath, true) == 0) startPending = true;
}

int zqvStatThroughHelper() { return helperServes() || wantHelper() || failWithoutHelper() ? 1 : 0; }

int zqvStatCallSeconds() { return zqvStatThroughHelper() ? nfsTimeout() : 0; }

int zqvNFSsyscalls(const char* path, int argument, void* result, int operation)
{
    if (traceFs())
        trTracePoint(__FILE_NAME__, __LINE__, fsClass(), "zqvNFSsyscall %s for path %s\n", opName(operation), path);
    if (operation < 0 || operation > 3 || !path || !result) { errno = EINVAL; return -1; }
    // Twice at most: a helper found ended during the call gives way to a new one.
    for (int attempt = 0; attempt < 2; attempt++) {
        if (startFailsCall()) return -1;
        if (!helperServes()) break;
        int rc;
        if (throughHelper(path, argument, result, operation, &rc)) return rc;
    }
    if (failWithoutHelper()) {
        errno = ESTALE;
        return -1;
    }
    return psStatDirect(operation, path, result);
}

int zqvStatNames(const char* dir, uint64_t dev, uint64_t ino, const char* const* names, int count, int follow,
                 zqvStatResult* out)
{
    if (count <= 0 || !dir || !names || !out) return 0;
    count = std::min(count, ZQV_STAT_NAMES_MAX);
    const char* sep = pathSeparator(dir);
    bool fits = strlen(dir) < size_t(SHB_PATH_LEN);
    for (int i = 0; fits && i < count; i++) fits = strlen(names[i]) < size_t(SHB_NAME_SLOT);
    for (int attempt = 0; fits && attempt < 2; attempt++) {
        if (startFailsCall()) {
            out[0].rc = -1;
            out[0].err = ESTALE;
            return 1;
        }
        if (!helperServes() || !memExchange) break;
        int made = namesThroughHelper(dir, dev, ino, names, count, follow, out);
        if (made < 0) break;
        if (made > 0) return made;
    }
    // One call each, as they would be made without batches.
    char path[SHB_PATH_LEN + SHB_NAME_SLOT + 1];
    for (int i = 0; i < count; i++) {
        if (snprintf(path, sizeof path, "%s%s%s", dir, sep, names[i]) >= int(sizeof path)) {
            out[i].rc = -1;
            out[i].err = ENAMETOOLONG;
            continue;
        }
        errno = 0;
        out[i].rc = zqvNFSsyscalls(path, 0, &out[i].st, follow ? 2 : 3);
        out[i].err = out[i].rc == 0 ? 0 : errno;
    }
    return count;
}

int zqvStatNamesHand(const char* dir, uint64_t dev, uint64_t ino, const char* const* names, int count, int follow,
                     zqvStatResult* out)
{
    if (count <= 0 || count > ZQV_STAT_NAMES_MAX || !dir || !names || !out) return 0;
    if (pending.out || pending.heldFor || !helperServes() || !memExchange) return 0;
    bool fits = strlen(dir) < size_t(SHB_PATH_LEN);
    for (int i = 0; fits && i < count; i++) fits = strlen(names[i]) < size_t(SHB_NAME_SLOT);
    if (!fits) return 0;
    pending.n = handBatch(dir, dev, ino, names, count, follow);
    pending.out = true;
    pending.count = count;
    pending.results = out;
    pending.copied = 0;
    pending.made = -1;
    pending.heldFor = out;
    return 1;
}

int zqvStatNamesUpTo(const zqvStatResult* out, int need)
{
    if (!out || pending.heldFor != out) return 0;
    if (pending.out) {
        const int count = pending.count;
        need = std::max(1, std::min(need, count));
        // The helper stores each name's result as it has it: those in are
        // taken while it goes on.
        bool ended;
        bool failed = awaitAnswer(pending.n, &ended, uint32_t(need)) != 0;
        const int done = resultsIn(count);
        if (!failed && shbLoadSeq(block, SHB_ANS_SEQ) != pending.n) {
            if (done < count) {
                copyResults(pending.results, pending.copied, done);
                pending.copied = done;
                return done;
            }
            // Every name is in; the answer itself follows.
            failed = awaitAnswer(pending.n, &ended) != 0;
        }
        // The batch is over: answered, refused, timed out or without its helper.
        pending.out = false;
        pending.made = std::max(pending.copied, finishBatch(count, pending.results, pending.copied, failed, ended));
    }
    return pending.made;
}

int zqvStatNamesCollect(const zqvStatResult* out)
{
    if (!out || pending.heldFor != out) return 0;
    settlePending();
    pending.heldFor = nullptr;
    return pending.made;
}

namespace {

int buildPath(char* buffer, const char* dir)
{
    int w = snprintf(buffer, PATH_BUF, "%s%s%s", dir, pathSeparator(dir), HELPER_NAME);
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

int forkZqvstat(const char* path, bool early)
{
    psInstallChildHandler(zqvDeadChild);
    char arg[24];
    snprintf(arg, sizeof arg, "%d", shmId);
    int err = 0;
    if (early) {
        // The caller goes on while the child executes the helper (endSpawn).
        err = psSpawnBegin(&spawnJob, path, arg);
        spawnOut = err == 0;
    } else if (pid_t pid = psSpawn(path, arg); pid >= 0) {
        helperPid = pid;
    } else {
        err = errno;
    }
    if (err) {
        TRLOG(TR_FS, "Unable to create child process for zqvstat, errno = %d.\n", err);
        zqvcleanUpShared();
        return -1;
    }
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
    startPending = false;
    endSpawn();
    // A batch still out gets no results from this helper.
    if (pending.out) {
        pending.out = false;
        pending.made = pending.copied;
    }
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

int zqvStatHelperPid()
{
    if (!endSpawn()) zqvcleanUpShared();
    return helperPid;
}
void zqvStatHelperIpc(int* shm, int* sem) { *shm = shmId; *sem = semId; }
void zqvStatResetAttempts()
{
    noMoreAttempts = false;
    helperRequired = false;
    unusableReported = false;
}
