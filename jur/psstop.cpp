// The stop request of the program's signal handler.
#include "jur/psstop.h"

namespace {
volatile sig_atomic_t* stopFlag = nullptr;
}

void psSetStopFlag(volatile sig_atomic_t* flag) { stopFlag = flag; }
bool psStopRequested() { return stopFlag && *stopFlag; }
