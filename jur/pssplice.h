// Moves of a file's bytes to a socket without a copy through memory: the
// bytes are staged in one pipe, then put behind a header in a second pipe,
// which gathers many such pieces and goes to the socket in large moves.
#pragma once
#include <cstdint>
#include <sys/types.h>

struct psSplicePipes {
    int      stage[2];    // read and write end; -1 when not made
    int      out[2];
    uint32_t staged;      // bytes in the stage pipe
    uint32_t held;        // bytes in the out pipe
    uint32_t slotsHeld;   // at most the out pipe's buffers they take
    uint32_t slots;       // the out pipe's buffers
    uint32_t stageSlots;  // the stage pipe's
};

// Closed pipes.
void psSpliceInit(psSplicePipes* p);
// 1 when moves to a socket may be made: a peer that went away must not
// end the program (SIGPIPE is ignored).
int psSpliceUsable();
// Makes both pipes; 0, or -1 with errno (nothing stays open).
int psSpliceOpen(psSplicePipes* p);
void psSpliceClose(psSplicePipes* p);
// Stages up to n bytes from fd's position (which moves on), in place of
// any staged before and not gathered: the bytes staged, fewer only at the
// end of the file; -1 with errno.
ssize_t psSpliceStage(psSplicePipes* p, int fd, uint32_t n);
// 1 when the pipes take a header of headLen bytes and n bytes behind it.
int psSpliceTakes(const psSplicePipes* p, uint32_t headLen, uint32_t n);
// 1 when a header of headLen bytes and the staged bytes fit beside what
// the out pipe holds.
int psSpliceFits(const psSplicePipes* p, uint32_t headLen);
// The header, then the staged bytes, into the out pipe; 0, or -1 with errno.
int psSpliceGather(psSplicePipes* p, const void* head, uint32_t headLen);
// One move of what the out pipe holds to the socket: the bytes moved, or
// -1 with errno (EAGAIN from a non-blocking socket that is full).
ssize_t psSpliceSend(psSplicePipes* p, int sockFd);
