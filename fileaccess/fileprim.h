// File primitives (least version until the file layer lands): the mutex
// hooks of start-up and clean-up and the directory builder.
#pragma once

void fioMutexInit();      // single-threaded: nothing to do
void fioMutexDestroy();

// Makes a directory and, when that fails, first its parent; 0 or -1 (also
// for an empty path or one without "/").
int fioBuildPath(const char* path);
