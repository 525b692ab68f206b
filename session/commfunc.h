// The communication layer's process-wide function table and its mutex
// hooks, as the client library's start-up and clean-up call them.
#pragma once

void commInitGlobalFuncTable();   // empties the start and end routines of every method
void commGlobalTerminate();       // runs the end routine of every method
void commMutexInit();             // single-threaded: nothing to do
void commMutexDestroy();
