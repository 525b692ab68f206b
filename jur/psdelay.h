// Platform waits: whole seconds, and short delays in microseconds.
#pragma once

// Sleeps the whole time even when signals arrive.
void psSuspendCPU(unsigned seconds);
// Waits that many microseconds (0 returns at once); 0, or -1 when the
// system refuses the wait. Uses no signal and no interval timer.
int  psDelay(long microseconds);
