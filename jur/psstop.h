// The program's request to stop: a flag its signal handler sets, which
// waits on the terminal and on the server's connection look at.
#pragma once
#include <csignal>

void psSetStopFlag(volatile sig_atomic_t* flag);
// Whether the flag is set; false before a flag is given.
bool psStopRequested();
