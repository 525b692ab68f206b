// The yield hook of the console programs and the two libraries: nothing to
// keep alive, so it returns at once.
#include "runtime/switchproc.h"

void SwitchProcess(int) {}
