// Code-set hooks of the platform layer. This platform is a single-byte
// environment with no code-set state and no conversions of its own (the
// code-page tables of the runtime serve instead).
#pragma once
#include <cstdint>

constexpr int PS_ENV_SBCS = 1;   // single-byte environment

int  psEnvInit(void);
int  psNlsInit(void);
int  psNlsTerm(void);
void psOEMToAnsi(char* text);
// -1: no conversion on this platform.
int  psLocalToUcs(const char* local, uint16_t* ucs, int size);
int  psUcsToLocal(const uint16_t* ucs, char* local, int size);
