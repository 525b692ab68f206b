// Moves of a file's bytes to a socket without a copy through memory: the
// bytes are staged in one pipe, then put behind a header in a second pipe,
// which gathers many such pieces and goes to the socket in large moves.
// Received bytes go the other way, from the socket through a third pipe
// into a file at an offset.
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
    int      in[2];       // socket to file; -1 when not made
    uint32_t inHeld;      // bytes in it
    uint32_t inRoom;      // its size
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

// Makes the in pipe when it is not made; 0, or -1 with errno.
int psSpliceOpenIn(psSplicePipes* p);
// One move of up to n bytes the socket holds into the in pipe, without a
// wait: the bytes moved, 0 at the peer's end, -1 with errno (EAGAIN when
// the socket holds none).
ssize_t psSpliceRecv(psSplicePipes* p, int sockFd, uint32_t n);
// What the in pipe holds into fd at offset, whole: 0, or -1 with errno and
// *moved the bytes that went (the rest stays in the pipe); no progress at
// all counts as a full device.
int psSpliceToFile(psSplicePipes* p, int fd, uint64_t offset, uint32_t* moved);
// What the in pipe holds into buf (of room for it): 0, or -1 with errno.
int psSpliceTakeBack(psSplicePipes* p, void* buf);
