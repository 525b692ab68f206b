// Status calls (statvfs, stat, lstat) that a hanging network file system
// cannot block for ever: with NFSTIMEOUT of a second or more they are
// handed to the child process zqvstat through a shared block and two
// semaphores, and a call not answered within NFSTIMEOUT seconds gives -1
// with errno ESTALE (the helper is killed and started afresh at the next
// call). Without the option, or when the helper cannot be started, the
// calls are made directly.
#pragma once

// Operations: 0 statfs and 1 statvfs (result a struct statvfs), 2 stat and
// 3 lstat (a struct stat); 4 (full stat) and others give -1 with EINVAL.
int zqvNFSsyscalls(const char* path, int argument, void* result, int operation);
// 1 when a call now would be handed to the helper (one runs, or one would
// be started), 0 when it would be made directly.
int zqvStatThroughHelper();

// The helper's path into buffer (at least 1024 bytes): ZQV_DIR, unless the
// program runs with more privilege than its caller, else the installation
// directory, then "zqvstat". The path's usability: 0 when it is a regular
// file owned by root or by the program's owner and writable by nobody
// else, -1 otherwise.
int GetProgramPath(char* buffer);

// Creates the block and the semaphores: 0, or -1 (logged, nothing left).
int  establishShrMem();
// Starts the helper on path: 0, or -1.
int  forkZqvstat(const char* path);
// Waits at most seconds for semaphore 0 to reach zero: 0, or -1 with errno.
int  WaitForstatFS(void* block, int seconds);
// SIGCHLD handler: reaps the helper (and killed ones) by their own pids.
void zqvDeadChild(int signal);
// Stops the helper and removes the IPC objects.
void zqvcleanUpShared();

// For tests: the running helper's pid (-1 when none), the IPC ids (-1 when
// none), and forgetting a failed start.
int  zqvStatHelperPid();
void zqvStatHelperIpc(int* shmId, int* semId);
void zqvStatResetAttempts();
