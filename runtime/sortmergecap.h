// For the tests of the list sort only: how many passes may run side by
// side (2 to 64, the default) before the sort goes on one whole pass at a
// time, so that both ways can be checked on small chains.
#pragma once

void sortSetPassCap(int passes);
