// System calls of the stat helper channel: private System V shared memory
// and semaphores, waiting under a time-out, starting and reaping the helper,
// and the status calls themselves. The block layout both ends share is in
// jur/psstatblock.h.
#pragma once
#include <cstddef>
#include <sys/types.h>

// A private segment (exclusive, mode 0600): its id, or -1 with errno.
int   psShmCreatePrivate(size_t size);
void* psShmAttach(int id);             // the address, or null with errno
int   psShmDetach(const void* addr);
int   psShmRemove(int id);             // marks it for removal; gone at the last detach
// 1 when the segment still exists.
int   psShmExists(int id);

// A private set of n semaphores (exclusive, mode 0600): its id, or -1.
int   psSemCreatePrivate(int n);
int   psSemRemove(int id);
int   psSemSetVal(int id, int num, int value);
int   psSemSetAll(int id, const unsigned short* values);
int   psSemExists(int id);
// Waits until semaphore num is 0, at most millis ms (restarted after
// signals for the rest of the time). 0; -1 with errno EAGAIN on time-out,
// or the failure's errno. interrupted, when given, is asked after each
// signal and ends the wait with EINTR when it answers 1.
int   psSemWaitZero(int id, int num, long millis, int (*interrupted)());

// Starts path with argv {path, arg}: the child's pid, or -1 with errno
// (also when the program could not be executed).
pid_t psSpawn(const char* path, const char* arg);
// A start whose caller goes on while the child executes the program, which
// a spawn waits for (under load, milliseconds): the child is forked, with
// the caller's signal mask and none of its handlers, and says through a
// pipe whether the program could not be executed.
struct psSpawnJob {
    pid_t pid;
    int   failed;   // the pipe's end that reads the exec's errno
};
// Begins psSpawn(path, arg) in job: 0, or the errno (nothing begun).
int   psSpawnBegin(psSpawnJob* job, const char* path, const char* arg);
// The end of the start begun in job, once the program runs or could not
// be executed: as psSpawn (a child that could not is reaped).
pid_t psSpawnEnd(psSpawnJob* job);
// Reaps pid if it has ended, never waiting: 1 reaped (or no longer our
// child), 0 still running.
int   psReapNoWait(pid_t pid);
int   psKillProcess(pid_t pid, int sig);
// Installs handler for SIGCHLD (restartable calls, no stop notices) when
// SIGCHLD has no handler of its own; 1 when installed.
int   psInstallChildHandler(void (*handler)(int));

// The path's owner and mode as lstat sees them (no links followed):
// 0, or -1 with errno.
int   psPathOwnerMode(const char* path, uid_t* owner, mode_t* mode, int* regular);
// The owner of the running program's file, or (uid_t)-1.
uid_t psProgramOwner();

// Status calls made directly: 0 and 1 statvfs, 2 stat, 3 lstat into result
// (a struct statvfs or struct stat). The call's result, errno set.
int   psStatDirect(int op, const char* path, void* result);
