// The spine of zqvc: start-up, the command loop in its one-shot, loop and
// macro modes, the dispatcher, the per-command reset and the two ways of
// ending (orderly, and after a signal).
#pragma once
#include "cli/zqvccb.h"

struct zqClientHooks;

// The program: start-up with the given hooks, then the command loop.
int  zqcmain(int argc, char** argv, const zqClientHooks* hooks);
// 0, or ends the program (start-up failures).
int  zqcInit(int argc, char** argv, const zqClientHooks* hooks);
// The return code of the last command.
int  zqcLoop(int argc, char** argv);
int  DoFunc(zqvcCB_t* cb);
int  schCallBack(const char* commandText);
void LoopCleanUp();
void ZqcNormalCleanUp(zqvcCB_t* cb);
int  ZqcMacro();
// The signal handler: records the signal (a second one ends the program at
// once, the terminal restored); the clean-up runs in clcSignalCleanUp.
void CleanUp(int sig);
// The clean-up after a signal, outside the handler; ends the program (255).
[[noreturn]] void clcSignalCleanUp();
// The exit status of a return code: its low 16 bits as a signed number,
// and never 0 in the low 8 bits for a non-zero code.
int  clcExitStatus(int rc);
// The console's sleep callback for the scheduler.
int  clcSleepCallbackFunc(int phase, zqTimer_t* timer, void* controlBlock);
