// The error log and the schedule log: plain-text files opened for each
// entry and closed again, never through a symbolic link. The error log is
// pruned by age once per process, before its first entry.
#pragma once
#include <cstddef>
#include <cstdio>

constexpr int      LOG_NO_PRUNING    = 10000;          // retention days meaning "never prune"
constexpr char     LOG_SAVE_PRUNED   = 'S';            // retention disposition: save pruned lines
constexpr unsigned LOG_SCHED_TEXT_MAX = 1024;          // characters of one schedule log entry
constexpr unsigned LOG_PRUNE_PIECE   = 511;            // characters read at a time when pruning
constexpr int      LOG_SCHED_NO_COPY_MSG = 11025;      // never copied to the schedule log
extern const char  LOG_WORK_PREFIX[];                  // "zqvprune" (work file, made unique)
extern const char  LOG_SAVE_NAME[];                    // "zqverlog.pru"

// 0 when written, RC_LOG_OPEN_FAILED, RC_LOG_WRITE_FAILED, RC_LOG_NAME_NOT_SET;
// 0 without doing anything while there is no message object or option
// record, or while the logging mode is 0.
int LogMsg(const char* text);
// 0, or 1 when the schedule log cannot be opened.
int LogSchedMsg(const char* text);
// 0, or -1 when the log cannot be opened for pruning.
int ErrorLogPrune();
// 0 stops both logs, 1 restores them.
int SetMsgLoggingMode(int mode);

// Within the runtime.
// What a log name turns out to be a symbolic link is for; reports differ.
enum LogKind { LOG_KIND_ERROR, LOG_KIND_SCHEDULE, LOG_KIND_TRACE };
// When name is a symbolic link or cannot be examined: reports it through
// the message layer, removes the link (the error and schedule logs put a
// notice in their place) and runs the link exit hook, which a program sets
// to end the process (status 1, after the library clean-up). Returns 0
// when name is no link, else (no hook, as in the libraries, or a hook that
// returns) RC_LOG_OPEN_FAILED.
int  logGuardAgainstLink(const char* name, LogKind kind);
typedef void (*logLinkExitHook_t)(int status);
void logSetLinkExitHook(logLinkExitHook_t hook);   // null: return the error
// Opens name for appending, never through a link; only a regular file is
// accepted. *created tells whether this call made it. -1 with errno set.
int  logOpenAppend(const char* name, int mode, bool* created);
// The mode a log or its save file is created with: 0600 for root's, else
// shared with the group, never writable by all.
int  logCreateMode();
// The same, holding the log's lock (which pruning takes as well) on the file
// that is current at name; the lock goes with the descriptor.
int  logOpenLockedAppend(const char* name, int mode, bool* created);
// Copies a log line by line: a line, decided by keep at its start (a line
// longer than a piece once), goes to work when kept and to save, when given,
// when pruned; lines and pruned count them. False after a read or write error.
typedef bool (*logKeepLine_t)(void* rule, const char* line, size_t len);
bool logCopyKept(FILE* log, FILE* work, FILE* save, logKeepLine_t keep, void* rule,
                 unsigned long* lines, unsigned long* pruned);
// The part of name after its last "/".
const char* logBaseName(const char* name);
