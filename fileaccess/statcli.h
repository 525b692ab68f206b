// Status calls (statvfs, stat, lstat) that a hanging network file system
// cannot block for ever: with NFSTIMEOUT of a second or more they are
// handed to the child process zqvstat through a shared block and two
// semaphores, and a call not answered within NFSTIMEOUT seconds gives -1
// with errno ESTALE (the helper is killed and started afresh at the next
// call). Without the option the calls are made directly. When the helper
// cannot be found or started the calls are made directly too if NFSTIMEOUT
// only has its default (a helper that is there but refused is said once);
// if it was chosen, that is said once and every call that needs the helper
// gives -1 with errno ESTALE.
#pragma once
#include <cstdint>
#include <sys/stat.h>

// Operations: 0 statfs and 1 statvfs (result a struct statvfs), 2 stat and
// 3 lstat (a struct stat); 4 (full stat) and others give -1 with EINVAL.
int zqvNFSsyscalls(const char* path, int argument, void* result, int operation);
// The status of count names (at most ZQV_STAT_NAMES_MAX) of the directory
// dir, which the caller has open as the one of device dev and inode ino:
// stat when follow, else lstat, into out. Through the helper in one
// request when it runs (the time-out then counts from the last name
// answered), else one call each as zqvNFSsyscalls makes it. The number of
// results made: count, or fewer when a name timed out in the helper's
// request (its result is -1 with ESTALE; the names after it are for
// another call). One call each always makes count, a timed-out name's
// result -1 with ESTALE.
constexpr int ZQV_STAT_NAMES_MAX = 512;
struct zqvStatResult {
    int rc;             // 0, or -1 with err
    int err;
    struct stat st;
};
int zqvStatNames(const char* dir, uint64_t dev, uint64_t ino, const char* const* names, int count, int follow,
                 zqvStatResult* out);
// The same handed to the running helper without waiting, so that the
// caller works while the helper answers: 1 when handed over (the results
// go to out, which stays valid until zqvStatNamesCollect), 0 when not (no
// helper runs, a batch is out already, or a name does not fit: call
// zqvStatNames). Any other call of this layer collects the batch first.
int zqvStatNamesHand(const char* dir, uint64_t dev, uint64_t ino, const char* const* names, int count, int follow,
                     zqvStatResult* out);
// The results of the batch handed over with out, as far as they are in
// once the first need of them are (waited for as by zqvStatNamesCollect;
// the helper answers the rest meanwhile): the number in out, fewer than
// need only when the batch is over (zqvStatNamesCollect then gives what
// it made). 0 when out is not the batch handed over.
int zqvStatNamesUpTo(const zqvStatResult* out, int need);
// Waits for the batch handed over with out, under the time-out as
// zqvStatNames: the number of results made, as zqvStatNames gives it, or 0
// when none were (the helper ended or refused the directory: the caller
// asks zqvStatNames for them).
int zqvStatNamesCollect(const zqvStatResult* out);
// Spawns the helper ahead of the first call that needs it, when one is
// wanted and none runs, so that it gets ready while the caller does other
// work (signs on); that call waits for it to be ready. A failure is said by
// that call, as if nothing had been tried here.
void zqvStatStartEarly();
// 1 when a call now would go through this layer (the helper runs, would be
// started, or cannot be used with NFSTIMEOUT chosen), 0 when it would be
// made directly.
int zqvStatThroughHelper();
// The seconds a call through this layer is given (NFSTIMEOUT) when calls
// go through it now, 0 when they are made directly.
int zqvStatCallSeconds();

// The helper's path into buffer (at least 1024 bytes): "zqvstat" in ZQV_DIR
// when it is there (unless the program runs with more privilege than its
// caller), else beside the running program, where the installation puts
// it. 0 when it is a regular file owned by root or by the program's owner
// and writable by nobody else; STAT_HELPER_MISSING when there is none;
// STAT_HELPER_REFUSED when it may not be used.
constexpr int STAT_HELPER_MISSING = -1, STAT_HELPER_REFUSED = -2;
int GetProgramPath(char* buffer);

// Creates the block and the semaphores: 0, or -1 (logged, nothing left).
int  establishShrMem();
// Starts the helper on path: 0, or -1. Early, only begun: the caller
// goes on while the child executes it.
int  forkZqvstat(const char* path, bool early = false);
// Waits at most seconds for semaphore 0 to reach zero: 0, or -1 with errno.
int  WaitForstatFS(void* block, int seconds);
// SIGCHLD handler: reaps the helper (and killed ones) by their own pids.
void zqvDeadChild(int signal);
// Stops the helper and removes the IPC objects.
void zqvcleanUpShared();

// For tests: the running helper's pid (-1 when none), the IPC ids (-1 when
// none), and forgetting a failed start (and that it was said).
int  zqvStatHelperPid();
void zqvStatHelperIpc(int* shmId, int* semId);
void zqvStatResetAttempts();
