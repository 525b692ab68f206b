// File primitives: the mutex hooks that the client library's start-up and
// clean-up call.
#pragma once

void fioMutexInit();      // single-threaded: nothing to do
void fioMutexDestroy();
