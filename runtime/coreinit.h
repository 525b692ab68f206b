// Start-up and clean-up of the client library: the first and the last
// thing every program and shared library runs.
#pragma once

// Heap statics, pool table, communication table, mutex hooks and the
// message object (messages to standard output until a program installs
// hooks); 0, or RC_NO_MEMORY when the message object cannot be made.
// Called before any allocation.
int zqCoreInit();
// The reverse: afterwards every block of the library's heap is gone; 0.
int zqCoreCleanUp();
