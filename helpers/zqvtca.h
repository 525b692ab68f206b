// zqvtca, the trusted agent: the parts of the program that its files share.
// The agent runs set-user-id root for a caller it does not trust: it reads
// the caller's shared pool only through TcaPool, which checks every offset
// and length against the segment's size, and it runs the session in its
// own private memory, handing back plain results only.
#pragma once
#include "session/loginhook.h"

#include <cstddef>
#include <cstdint>

// Exit statuses of the agent.
enum : int {
    TCA_EXIT_DONE = 0, TCA_EXIT_PARENT_GONE = 1, TCA_EXIT_BAD_ID = 255,
};

// The caller's pool as the agent sees it.
struct TcaPool {
    uint8_t* base = nullptr;
    size_t   size = 0;
    size_t   privOff = 0;    // the session's private block
    size_t   blockOff = 0;   // the control block
};

// 1 when [off, off + len) lies inside the pool.
bool tcaInPool(const TcaPool& pool, uint64_t off, uint64_t len);
// Checks and attaches segment shmId (the caller's, mode 0600, of a session
// pool's size) and finds the private block at privOff and the control block
// it names. 0, or 200 with nothing attached.
int  tcaAttachPool(int shmId, uint64_t privOff, TcaPool* pool);
uint8_t* tcaBlock(const TcaPool& pool);
// The session's verb buffer in the pool, checked: 1 with its address and size.
bool tcaVerbBuffer(const TcaPool& pool, uint8_t** buffer, uint32_t* size);
// Copies len bytes of the session's private block at field offset off.
void tcaReadPriv(const TcaPool& pool, size_t off, void* out, size_t len);
void tcaWritePriv(const TcaPool& pool, size_t off, const void* in, size_t len);

// The private session: options from the agent's own trusted settings, the
// message repository, the session object. 0, or the code to report.
int  tcaSetUp(const TcaPool& pool);
// Runs one request; the result to store in the control block.
int  tcaServe(const TcaPool& pool, int32_t request);
// Frees the private session (its password is cleared with it).
void tcaEnd();
// The login hook: never called, since the agent never prompts (aborts).
int  tcaLoginHook(const loginRequest* request);
