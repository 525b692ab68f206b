// The two pipes of a move of file data to a socket.
#include "jur/pssplice.h"
#include "jur/pssys.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Moves file data to a socket, and socket data to a file, through non-blocking pipes, with
// counters that mirror what each pipe holds. To send, psSpliceOpen makes two pipes, psSpliceStage
// loads a piece, psSpliceFits tells whether it can join the rest, psSpliceGather appends it behind
// its header, and psSpliceSend is repeated until held is 0. To receive, psSpliceOpenIn is followed
// by psSpliceRecv and then psSpliceToFile or psSpliceTakeBack. psSpliceInit has to come first,
// since closing reads the counters to learn which pipes exist.
constexpr int kStageBytes = 256 << 10;   // a verb's data at any offset, in pieces of any size
constexpr int kOutBytes = 1 << 20;       // many verbs per move to the socket
constexpr uint32_t kPage = 4096;

// Pipe buffers n bytes from an arbitrary offset may take.
uint32_t slotsFor(uint32_t n) { return n / kPage + 2; }

void closePair(int fds[2])
{
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) psSys.close(fds[i]);
        fds[i] = -1;
    }
}

// A pipe of about size bytes (less where the system allows less): its size, or -1.
int makePipe(int fds[2], int size)
{
    if (psSys.pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds[0] = fds[1] = -1;
        return -1;
    }
    psSys.fcntl(fds[1], F_SETPIPE_SZ, uintptr_t(size));
    // The size request may be refused or rounded, so the real size is read back and the slot
    // counts rest on that.
    int got = psSys.fcntl(fds[1], F_GETPIPE_SZ, 0);
    if (got <= 0) {
        int e = errno;
        closePair(fds);
        errno = e;
        return -1;
    }
    return got;
}

void clearSend(psSplicePipes* p)
{
    p->stage[0] = p->stage[1] = p->out[0] = p->out[1] = -1;
    p->staged = p->held = p->slotsHeld = p->slots = p->stageSlots = 0;
}

}   // namespace

void psSpliceInit(psSplicePipes* p)
{
    clearSend(p);
    p->in[0] = p->in[1] = -1;
    p->inHeld = p->inRoom = 0;
}

int psSpliceUsable()
{
    struct sigaction now {};
    // splice has no counterpart to MSG_NOSIGNAL, so the signal must be ignored for the whole
    // process; an installed handler does not count.
    return sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

int psSpliceOpen(psSplicePipes* p)
{
    clearSend(p);
    int out = makePipe(p->out, kOutBytes);
    if (out < 0) return -1;
    int stage = makePipe(p->stage, kStageBytes);
    if (stage < 0) {
        int e = errno;
        closePair(p->out);
        errno = e;
        return -1;
    }
    p->slots = uint32_t(out) / kPage;
    p->stageSlots = uint32_t(stage) / kPage;
    return 0;
}

void psSpliceClose(psSplicePipes* p)
{
    // A nonzero slot count marks the sending pipes as open; a failed psSpliceOpen leaves it at 0.
    if (p->slots) {
        closePair(p->stage);
        closePair(p->out);
    }
    if (p->inRoom) closePair(p->in);
    psSpliceInit(p);
}

ssize_t psSpliceStage(psSplicePipes* p, int fd, uint32_t n)
{
    // Bytes staged for a verb that was never sent are dropped.
    char scrap[4096];
    while (p->staged > 0) {
        ssize_t r = psSys.read(p->stage[0], scrap, p->staged < sizeof scrap ? p->staged : sizeof scrap);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return -1;
        p->staged -= uint32_t(r);
    }
    uint32_t got = 0;
    while (got < n) {
        ssize_t r = psSys.splice(fd, nullptr, p->stage[1], nullptr, n - got, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return got ? ssize_t(got) : -1;   // the failure shows on the next call
        if (r == 0) break;
        got += uint32_t(r);
        p->staged += uint32_t(r);
    }
    return got;
}

int psSpliceTakes(const psSplicePipes* p, uint32_t headLen, uint32_t n)
{
    // Two spare slots per piece allow for partly filled pages at both ends. A header of 100 bytes
    // counts 2 and 65536 bytes count 18, so the stage pipe needs 18 slots and the out pipe 20.
    return slotsFor(n) <= p->stageSlots && slotsFor(headLen) + slotsFor(n) <= p->slots;
}

int psSpliceFits(const psSplicePipes* p, uint32_t headLen)
{
    return p->slotsHeld + slotsFor(headLen) + slotsFor(p->staged) <= p->slots;
}

int psSpliceGather(psSplicePipes* p, const void* head, uint32_t headLen)
{
    const char* h = static_cast<const char*>(head);
    uint32_t done = 0;
    while (done < headLen) {
        ssize_t w = psSys.write(p->out[1], h + done, headLen - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return -1;
        done += uint32_t(w);
    }
    p->held += headLen;
    p->slotsHeld += slotsFor(headLen);
    // This must precede the loop, which brings staged down to 0.
    p->slotsHeld += slotsFor(p->staged);
    while (p->staged > 0) {
        ssize_t r = psSys.splice(p->stage[0], nullptr, p->out[1], nullptr, p->staged, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return -1;
        p->staged -= uint32_t(r);
        p->held += uint32_t(r);
    }
    return 0;
}

ssize_t psSpliceSend(psSplicePipes* p, int sockFd)
{
    ssize_t r;
    do {
        r = psSys.splice(p->out[0], nullptr, sockFd, nullptr, p->held, SPLICE_F_MOVE);
    } while (r < 0 && errno == EINTR);
    if (r > 0) {
        p->held -= uint32_t(r);
        // A partial send does not show how many buffers became free, so the full count stands
        // until the pipe is empty.
        if (p->held == 0) p->slotsHeld = 0;
    }
    return r;
}

int psSpliceOpenIn(psSplicePipes* p)
{
    if (p->inRoom) return 0;
    int room = makePipe(p->in, kOutBytes);
    if (room < 0) return -1;
    p->inRoom = uint32_t(room);
    p->inHeld = 0;
    return 0;
}

ssize_t psSpliceRecv(psSplicePipes* p, int sockFd, uint32_t n)
{
    // The caller must empty a full pipe first: with no room n becomes 0, and a move of 0 bytes
    // returns 0, just as at the peer's end.
    uint32_t room = p->inRoom - p->inHeld;
    if (n > room) n = room;
    ssize_t r;
    do {
        r = psSys.splice(sockFd, nullptr, p->in[1], nullptr, n, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    } while (r < 0 && errno == EINTR);
    if (r > 0) p->inHeld += uint32_t(r);
    return r;
}

int psSpliceToFile(psSplicePipes* p, int fd, uint64_t offset, uint32_t* moved)
{
    *moved = 0;
    while (p->inHeld > 0) {
        // An explicit offset leaves the descriptor's own position alone. With offset 1000 and 4096
        // bytes moved, the next pass writes at 5096.
        loff_t at = loff_t(offset + *moved);
        ssize_t r = psSys.splice(p->in[0], nullptr, fd, &at, p->inHeld, SPLICE_F_MOVE);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) errno = ENOSPC;
        if (r <= 0) return -1;
        p->inHeld -= uint32_t(r);
        *moved += uint32_t(r);
    }
    return 0;
}

int psSpliceTakeBack(psSplicePipes* p, void* buf)
{
    char* to = static_cast<char*>(buf);
    // After a partial psSpliceToFile only the remainder is still here, so buf receives the bytes
    // from offset plus *moved onward.
    while (p->inHeld > 0) {
        ssize_t r = psSys.read(p->in[0], to, p->inHeld);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return -1;
        to += r;
        p->inHeld -= uint32_t(r);
    }
    return 0;
}
