// The client side of the agent channel: the control block, finding and
// starting the agent, handing a request over and waiting for its answer,
// and noticing the agent's end (see session/agentclient.h).
#include "session/agentclient.h"
#include "session/agentblock.h"
#include "session/sessprivate.h"
#include "jur/psagent.h"
#include "jur/psprivilege.h"
#include "jur/psstathlp.h"
#include "runtime/mempool.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"
#include "buildstamp.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The sessions that have an agent, so that the child-end handler finds
// their blocks. Written only with SIGCHLD blocked.
constexpr int kMaxAgents = 2;
struct Registered {
    void* volatile block;
    volatile pid_t pid;
};
Registered registered[kMaxAgents];
struct sigaction previousChildAction;
bool handlerInstalled = false;

// Stores how the agent ended from a wait status (the handler and the
// waiting client both may see it first).
void noteEnd(void* block, int status)
{
    if (tcbGet(block, TCB_DEAD)) return;
    if (WIFEXITED(status)) {
        if (tcbGet(block, TCB_RC) == TCB_RC_NONE) tcbPut(block, TCB_RC, WEXITSTATUS(status));
        tcbPut(block, TCB_EXITED, 1);
    } else if (WIFSIGNALED(status)) {
        if (tcbGet(block, TCB_RC) == TCB_RC_NONE) tcbPut(block, TCB_RC, WTERMSIG(status));
        tcbPut(block, TCB_SIGNALLED, 1);
    }
    tcbPut(block, TCB_DEAD, 1);
}

// Only this process's agents are collected: other children belong to the
// program (or to the stat helper) and are left to their own handlers.
void DeadChild(int sig)
{
    int saved = errno;
    for (Registered& r : registered) {
        if (!r.block || r.pid <= 0) continue;
        int status = 0;
        int got = psCollectChild(r.pid, &status);
        if (got == 0) continue;
        if (got == 1) noteEnd(r.block, status);
        else tcbPut(r.block, TCB_DEAD, 1);
        r.block = nullptr;
        r.pid = 0;
    }
    if (previousChildAction.sa_flags & SA_SIGINFO) {
        // A handler that wants the details gets none from here; it checks its own children.
        if (previousChildAction.sa_sigaction) previousChildAction.sa_sigaction(sig, nullptr, nullptr);
    } else if (previousChildAction.sa_handler != SIG_DFL && previousChildAction.sa_handler != SIG_IGN) {
        previousChildAction.sa_handler(sig);
    }
    errno = saved;
}

class ChildSignalBlocked {
public:
    ChildSignalBlocked()
    {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGCHLD);
        sigprocmask(SIG_BLOCK, &s, &old_);
    }
    ~ChildSignalBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

void registerAgent(void* block, pid_t pid)
{
    ChildSignalBlocked guard;
    for (Registered& r : registered)
        if (!r.block) {
            r.block = block;
            r.pid = pid;
            return;
        }
}

void unregisterAgent(void* block)
{
    ChildSignalBlocked guard;
    for (Registered& r : registered)
        if (r.block == block) {
            r.block = nullptr;
            r.pid = 0;
        }
}

void installDeadChild()
{
    if (handlerInstalled) return;
    struct sigaction sa = {};
    sa.sa_handler = DeadChild;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_NOCLDSTOP | SA_RESTART;
    if (sigaction(SIGCHLD, &sa, &previousChildAction) == 0) handlerInstalled = true;
}

const char* howEnded(const void* block)
{
    if (tcbGet(block, TCB_EXITED)) return "exited";
    if (tcbGet(block, TCB_SIGNALLED)) return "signalled";
    return "died";
}

// The agent's end seen by the waiting client itself: a child-end signal
// may have been merged with another one or be blocked by the program.
bool agentDead(void* block)
{
    if (tcbGet(block, TCB_DEAD)) return true;
    pid_t pid = tcbGet(block, TCB_AGENT_PID);
    if (pid <= 0) return false;
    int status = 0;
    int got;
    {
        ChildSignalBlocked guard;
        if (tcbGet(block, TCB_DEAD)) return true;
        got = psCollectChild(pid, &status);
        if (got == 1) noteEnd(block, status);
        else if (got == 2) tcbPut(block, TCB_DEAD, 1);
    }
    if (got != 0) unregisterAgent(block);
    return got != 0;
}

// Waits until semaphore 0 is zero or the agent has ended. A signal other
// than the agent's end does not end the wait: the agent may still be
// working on the shared session.
void WaitForTCA(void* block)
{
    int semId = tcbGet(block, TCB_SEMSET);
    for (;;) {
        if (agentDead(block)) return;
        if (psSemWaitZeroFor(semId, TCA_SEM_CLIENT, TCA_WAIT_SLICE_MS) == 0) return;
        if (errno == EAGAIN || errno == EINTR) continue;
        // The set is gone: nobody can answer any more.
        TRLOG(TR_TRUSTED, "Waiting for the trusted agent failed, errno = %d.\n", errno);
        tcbPut(block, TCB_DEAD, 1);
        return;
    }
}

int execFailureStatus(int err)
{
    if (err == ENOENT || err == ENOTDIR) return RC_TCA_NOT_FOUND;
    if (err == EACCES || err == EPERM) return RC_TCA_NO_ACCESS;
    return RC_TCA_EXEC_OR_NOT_PENDING;
}

struct ChildStart {
    void* block;
};

void inAgentChild(void* data)
{
    void* block = static_cast<ChildStart*>(data)->block;
    tcbPut(block, TCB_AGENT_PID, int32_t(getpid()));
    // The program's own handlers and blocked signals are not the agent's.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

int makeSemaphores(void* block)
{
    if (tcbGet(block, TCB_SEMSET) >= 0) return RC_OK;
    int semId = psSemCreatePrivate(TCA_SEM_COUNT);
    if (semId < 0) {
        TRLOG(TR_TRUSTED, "Unable to allocate semaphores, errno = %d.\n", errno);
        return RC_TCA_SEM_ALLOC_FAILED;
    }
    unsigned short values[TCA_SEM_COUNT] = {1, 0};
    if (psSemSetAll(semId, values) != 0) {
        TRLOG(TR_TRUSTED, "Unable to initialize semaphores, errno = %d.\n", errno);
        psSemRemove(semId);
        return RC_TCA_SEM_INIT_FAILED;
    }
    tcbPut(block, TCB_SEMSET, semId);
    tcbPutSemOp(block, TCB_SEMOP0, TCA_SEM_CLIENT, 0, 0);
    tcbPutSemOp(block, TCB_SEMOP1, TCA_SEM_AGENT, 0, 0);
    tcbPut(block, TCB_DEBUG_PAUSE, trTestVec[TF_ZQTASTOP].set ? 1 : 0);
    memcpy(static_cast<char*>(block) + TCB_TRACE_FLAGS, Trace, TCB_TRACE_FLAGS_LEN);
    FILE* tr = trGet();
    int fd = tr && tr != stdout && tr != stderr ? fileno(tr) : -1;
    tcbPut(block, TCB_TRACE_FD, fd);
    installDeadChild();
    return RC_OK;
}

void removeSemaphores(void* block)
{
    int semId = tcbGet(block, TCB_SEMSET);
    if (semId >= 0) psSemRemove(semId);
    tcbPut(block, TCB_SEMSET, -1);
}

} // namespace

void* tcaBlockOf(Sess_o* s) { return s && s->priv ? sessFromOffset(s, s->priv->tcaBlock) : nullptr; }

int NewTcaObj(Sess_o* s)
{
    sessPrivate* p = s->priv;
    if (p->shmId < 0) {
        TRLOG(TR_TRUSTED, "The trusted agent needs a shared session pool.\n");
        return RC_SYSTEM_ERROR;
    }
    void* block = mpAlloc(p->pool, TCB_SIZE);
    if (!block) return RC_NO_MEMORY;
    memset(block, 0, TCB_SIZE);
    p->tcaBlock = sessToOffset(s, block);
    tcbPut(block, TCB_CLIENT_PID, int32_t(getpid()));
    tcbPut(block, TCB_SEMSET, -1);
    tcbPut(block, TCB_AGENT_PID, 0);
    tcbPut(block, TCB_TRACE_FD, -1);
    const clientOptions* o = s->sessGetOptions(s);
    if (o) {
        tcbPutText(block, TCB_SERVER, TCB_SERVER_LEN, o->serverName);
        tcbPutText(block, TCB_LANGUAGE, TCB_LANGUAGE_LEN, o->language);
        tcbPutText(block, TCB_ERRORLOG, TCB_ERRORLOG_LEN, o->error_log);
        tcbPutText(block, TCB_APIDIR, TCB_APIDIR_LEN, o->zq_dir);
    }
    return RC_OK;
}

int GetProgramPath(Sess_o* s, const char* program, char* path, size_t size)
{
    void* block = tcaBlockOf(s);
    char dir[TCB_APIDIR_LEN];
    if (optProcessClientType() == ctCLAPI && block) tcbGetText(block, TCB_APIDIR, TCB_APIDIR_LEN, dir);
    else snprintf(dir, sizeof dir, "%s", psGetProgramDir());
    size_t n = strlen(dir);
    int w = snprintf(path, size, "%s%s%s", dir, n && dir[n - 1] == '/' ? "" : "/", program);
    int rc = RC_OK;
    uid_t owner;
    mode_t mode;
    int executable = 0;
    if (w < 0 || size_t(w) >= size) {
        rc = RC_TCA_NOT_TRUSTED;
    } else if (psExecFileInfo(path, &owner, &mode, &executable) != 0) {
        rc = errno == ENOENT || errno == ENOTDIR ? RC_TCA_NOT_FOUND : errno == EACCES ? RC_TCA_NO_ACCESS : RC_TCA_NOT_TRUSTED;
    } else if (owner != 0 || !(mode & S_ISUID)) {
        rc = RC_TCA_NOT_TRUSTED;
    } else if (!executable) {
        rc = RC_TCA_NO_ACCESS;
    }
    if (rc != RC_OK) {
        TRLOG(TR_TRUSTED, "Unable to locate valid trusted communication agent.\n");
        TRLOG(TR_TRUSTED, "tcaPath is >%s<.\n", path);
    }
    return rc;
}

int WakeUpTCAandWait(void* block)
{
    if (!block || tcbGet(block, TCB_SEMSET) < 0 || agentDead(block)) return RC_TCA_DIED;
    int semId = tcbGet(block, TCB_SEMSET);
    tcbPut(block, TCB_RC, TCB_RC_NONE);
    while (psSemSetVal(semId, TCA_SEM_CLIENT, 1) != 0)
        if (errno != EINTR) return RC_TCA_DIED;
    TRACE(TR_TRUSTED, "TCAsess: Waking up TCA process.\n");
    while (psSemSetVal(semId, TCA_SEM_AGENT, 0) != 0)
        if (errno != EINTR) return RC_TCA_DIED;
    WaitForTCA(block);
    if (!tcbGet(block, TCB_DEAD)) return tcbGet(block, TCB_RC);
    TRLOG(TR_TRUSTED, "TCA %s, return = %d.\n", howEnded(block), int(tcbGet(block, TCB_RC)));
    return RC_TCA_DIED;
}

int TcaSessInit(Sess_o* s)
{
    if (!s->sessIsUninit(s) && !s->sessIsInit(s)) return RC_INVALID_VERB;
    void* block = tcaBlockOf(s);
    if (!block) return RC_SYSTEM_ERROR;
    if (tcbGet(block, TCB_AGENT_PID) > 0 && !agentDead(block)) {
        tcbPut(block, TCB_REQUEST, TCA_REQ_INIT);
        return WakeUpTCAandWait(block);
    }
    char path[TCB_APIDIR_LEN + 16];
    int rc = GetProgramPath(s, TCA_PROGRAM_NAME, path, sizeof path);
    if (rc != RC_OK) return rc;
    rc = makeSemaphores(block);
    if (rc != RC_OK) return rc;
    // A new agent: the marks of an earlier one go.
    unsigned short values[TCA_SEM_COUNT] = {1, 0};
    psSemSetAll(tcbGet(block, TCB_SEMSET), values);
    for (int off : {TCB_DEAD, TCB_EXITED, TCB_SIGNALLED, TCB_AGENT_PID}) tcbPut(block, off, 0);
    tcbPut(block, TCB_RC, TCB_RC_NONE);

    char shmText[16], privText[24];
    snprintf(shmText, sizeof shmText, "%d", s->priv->shmId);
    snprintf(privText, sizeof privText, "%ld", long(sessToOffset(s, s->priv)));
    char ident[sizeof TCA_INTERFACE_ID], date[] = ZQ_BUILD_DATE, time[] = ZQ_BUILD_TIME;
    memcpy(ident, TCA_INTERFACE_ID, sizeof ident);
    char* argv[] = {path, shmText, ident, privText, date, time, nullptr};
    ChildStart start = {block};
    pid_t pid;
    {
        ChildSignalBlocked guard;   // the handler must find the agent registered
        pid = psForkExecv(path, argv, inAgentChild, &start, execFailureStatus);
        if (pid > 0) {
            tcbPut(block, TCB_AGENT_PID, int32_t(pid));
            registerAgent(block, pid);
        }
    }
    if (pid < 0) {
        TRLOG(TR_TRUSTED, "Unable to create child process for TCA, errno = %d.\n", errno);
        removeSemaphores(block);
        return RC_OPTFILE_OR_TCA_FORK;
    }
    WaitForTCA(block);
    if (tcbGet(block, TCB_DEAD)) {
        TRLOG(TR_TRUSTED, "TCA %s during initialization, return = %d.\n", howEnded(block),
              int(tcbGet(block, TCB_RC)));
        TRLOG(TR_TRUSTED, "Calling program build date %s %s - check the zqvtca date.\n", ZQ_BUILD_DATE,
              ZQ_BUILD_TIME);
        return RC_TCA_DIED;
    }
    // The agent has attached the pool: it goes with the last detach, even
    // when this process is killed.
    psShmRemove(s->priv->shmId);
    tcbPut(block, TCB_REQUEST, TCA_REQ_INIT);
    return WakeUpTCAandWait(block);
}

int TcaSessTerminate(Sess_o* s)
{
    TRACE(TR_SESSION, "TcaSessTerminate: state %s\n", sessStateName(s->priv->state));
    void* block = tcaBlockOf(s);
    if (!block || tcbGet(block, TCB_SEMSET) < 0) return RC_OK;
    pid_t pid = tcbGet(block, TCB_AGENT_PID);
    if (pid > 0 && !agentDead(block)) {
        tcbPut(block, TCB_REQUEST, TCA_REQ_TERMINATE);
        WakeUpTCAandWait(block);
        unregisterAgent(block);
        int status = 0;
        if (!tcbGet(block, TCB_DEAD) && psWaitChild(pid, &status) == 0) noteEnd(block, status);
    }
    unregisterAgent(block);
    tcbPut(block, TCB_DEAD, 1);
    // Unlike the pool, a semaphore set outlives its processes: it goes here.
    removeSemaphores(block);
    s->priv->state = sUninit;
    return RC_OK;
}
