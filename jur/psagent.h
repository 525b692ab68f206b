// System calls of the trusted agent channel that the stat helper's layer
// (jur/psstathlp.h) does not already offer: checks of a segment and of a
// semaphore set that an untrusted caller names, waits that end at a
// deadline, starting the agent with its arguments, and the agent's own
// start-up guards (descriptors, parent death, core dumps).
#pragma once
#include <cstddef>
#include <sys/types.h>

// The segment exists, its creator and owner are uid, its permission bits
// are exactly 0600 and its size lies in [minSize, maxSize]. 0 with *size
// set; -1 otherwise (errno EPERM for an owner, mode or size refused).
int psShmCheckOwned(int id, uid_t uid, size_t minSize, size_t maxSize, size_t* size);
// The semaphore set exists with nsems semaphores, creator and owner uid,
// permission bits 0600. 0, or -1 (errno EPERM for a refused set).
int psSemCheckOwned(int id, uid_t uid, int nsems);
// The value of semaphore num, or -1 with errno.
int psSemGetVal(int id, int num);

// Waits until semaphore num is 0 or millis ms have passed, whichever is
// first; a signal ends the wait early. 0 when it reached zero; -1 with
// errno EAGAIN (time-out), EINTR (signal) or the failure's errno.
int psSemWaitZeroFor(int id, int num, long millis);

// Forks and executes path with the argument vector argv (argv[0] the
// path), never searching PATH. In the child, before the exec, inChild(data)
// runs when given (async-signal-safe calls only); a failed exec ends the
// child with exitFor(errno). The child's pid, or -1 with errno.
pid_t psForkExecv(const char* path, char* const argv[], void (*inChild)(void*), void* data,
                  int (*exitFor)(int err));
// Collects pid if it has ended, never waiting: 1 with *status (wait
// status) when it was collected, 2 when it is no longer a child of ours
// (already collected elsewhere), 0 while it runs.
int psCollectChild(pid_t pid, int* status);
// Waits for pid to end, again after signals. 0, or -1 with errno.
int psWaitChild(pid_t pid, int* status);

// The file's owner, mode and whether the caller may execute it (real ids).
// 0; -1 with errno from stat.
int psExecFileInfo(const char* path, uid_t* owner, mode_t* mode, int* executable);
// The directory is a safe home for a privileged program's settings: it and
// every folder above it (on its real path) are owned by user 0 and
// writable by no one else, except folders with the sticky bit (such as
// /tmp), whose entries only their owners may move. 1 or 0.
int psDirRootOnly(const char* dir);
// The real path of path (links and "." and ".." resolved) into out (size
// bytes). 0, or -1 with errno.
int psRealPath(const char* path, char* out, size_t size);

// Closes every descriptor from lowFd up, except keep (-1: none).
void psCloseFrom(int lowFd, int keep);
// Asks for sig when the parent ends; 0 or -1.
int  psParentDeathSignal(int sig);
// No core dump and no tracing of this process by its unprivileged caller.
void psNotDumpable();
// The process environment is emptied.
void psClearEnvironment();
