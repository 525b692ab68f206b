// The process-wide table of communication method start and end routines,
// so that a method's global start-up runs once per process and its end
// routine at client library clean-up.
#pragma once

constexpr int COMM_GLOBAL_METHODS = 14;   // method codes 0 to 13
enum : int { COMM_GLOBAL_START = 0, COMM_GLOBAL_END = 1 };

typedef int (*commGlobalFunc_t)(int method);

void commInitGlobalFuncTable();           // empties methods 1 to 13
// Installs the routine when that entry is empty; 1 when it did.
int  commInstallGlobalFunc(int method, int which, commGlobalFunc_t routine);
// Calls the entry's routine with the method code; 0 when none is installed.
int  commCallGlobalFunc(int method, int which);
void commGlobalTerminate();               // end routines of methods 1 to 13
void commMutexInit();                     // single-threaded: nothing to do
void commMutexDestroy();
