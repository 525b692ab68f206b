// Start-up and clean-up of the whole client library for a program or a
// shared library: registers the communication and file-access layers'
// steps with the runtime's start-up, then runs it.
#pragma once

// zqCoreInit with the communication table and the layers' mutex hooks;
// 0, or its error.
int zqClientInit();
// zqCoreCleanUp with the communication methods' end routines; 0.
int zqClientCleanUp();
// A program's start-up: zqClientInit, and a log name found to be a symbolic
// link ends the process (status 1, after zqClientCleanUp). The libraries
// call zqClientInit instead and get an error.
int zqProgramInit();
