// The agent variant of the session: when the process may not read the
// stored password file, the session's operations are run by the set-user-id
// agent zqvtca on the process's behalf, through a control block in the
// shared session pool (session/agentblock.h) and a set of two semaphores.
#pragma once
#include "session/session.h"

#include <cstddef>

// Installs the agent's operations in the session's slots 0 to 6, 11, 12
// and 71 (the privilege layer's choice for a process that needs the agent).
void agentPtrsInit(Sess_o* sess);

// Slot 71: makes the control block in the shared pool and copies the
// texts the agent may need into it. 0, 102 without memory, 131 when the
// pool is not shared.
int NewTcaObj(Sess_o* sess);

// The slot operations.
int TcaSessInit(Sess_o* sess);
int TcaSessOpen(Sess_o* sess);
int TcaSessClose(Sess_o* sess);
int TcaSessTerminate(Sess_o* sess);
int TcaSessRecvVerb(Sess_o* sess, uint8_t* buffer);
int TcaSessSendVerb(Sess_o* sess, uint8_t* verb);
int TcaSessFlushVerb(Sess_o* sess);
int TcaSessNegotiate(Sess_o* sess);
int TcaPassExpGenerate(Sess_o* sess);

// Builds the agent program's path in path (size bytes) and checks the file:
// 0; 160 not found; 138 not owned by user 0 with the set-user-id bit (or
// stat failed otherwise); 161 the caller may not run it.
int GetProgramPath(Sess_o* sess, const char* program, char* path, size_t size);

// The control block of the session, or null.
void* tcaBlockOf(Sess_o* sess);
// Hands the stored request over and waits for the agent's answer: the
// agent's result, or 294 when it has ended.
int WakeUpTCAandWait(void* block);

// How long one wait on the agent lasts before the client looks whether it
// still lives (a signal may also end the wait early; the wait then goes on).
constexpr long TCA_WAIT_SLICE_MS = 250;
