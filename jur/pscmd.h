// Shell commands of the scheduler: a command runs as "/bin/sh" "-c" command
// in a child process that is either waited for or collected later by the
// SIGCHLD handler DeadSchedChild. The handler collects only the commands
// started without waiting, so children of other owners (the agent, the stat
// helper) are never taken from them.
#pragma once

// Exit status of a child whose shell could not be started; the wait status
// carries its low 8 bits (902 & 0xFF = 134).
constexpr int PS_CMD_EXEC_FAILED_EXIT = 902;
// Commands started without waiting that may be running at one time.
constexpr int PS_CMD_MAX_RUNNING = 128;

// With wait set: the child's wait status once it has ended (0 for exit
// status 0), or -1 when its status was taken by someone else. Without: 0 at
// once. RC_CMD_FORK_FAILED (901) when no child can be made (or too many run
// unwaited), with a line on standard error.
int psCmdExecute(const char* command, int wait);

// The SIGCHLD handler: collects every ended command started without waiting.
void DeadSchedChild(int sig);
