// Start-up and clean-up of the whole client library for a program or a
// shared library: registers the communication and file-access layers'
// steps with the runtime's start-up, then runs it.
#pragma once

// zqCoreInit with the communication table and the layers' mutex hooks;
// 0, or its error.
int zqClientInit();
// zqCoreCleanUp with the communication methods' end routines; 0.
int zqClientCleanUp();
