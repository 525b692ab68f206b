// Code-set hooks: nothing to start, end or convert on this platform.
#include "jur/psnls.h"

int  psEnvInit(void) { return PS_ENV_SBCS; }
int  psNlsInit(void) { return 0; }
int  psNlsTerm(void) { return 0; }
void psOEMToAnsi(char*) {}
int  psLocalToUcs(const char*, uint16_t*, int) { return -1; }
int  psUcsToLocal(const uint16_t*, char*, int) { return -1; }
