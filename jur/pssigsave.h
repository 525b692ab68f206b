// Saving, unblocking and restoring the child-exit signal for a library that
// runs inside another program's process.
#pragma once
#include <csignal>

// Stores the current SIGCHLD action and signal mask, then unblocks SIGCHLD;
// 0, or -1 (nothing changed) when either call fails.
int psUnblockChildSignal(struct sigaction* savedAction, sigset_t* savedMask);
// Puts back what psUnblockChildSignal stored; 0, or -1.
int psRestoreChildSignal(const struct sigaction* savedAction, const sigset_t* savedMask);
