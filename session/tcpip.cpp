// The TCP/IP method. Every socket call goes through the object's call
// table. Connects are always made non-blocking so that the 30-second limit
// holds in every program; console programs then switch the socket back to
// blocking, the graphical ones keep it non-blocking and yield while they
// wait.
#include "session/tcpip.h"
#include "messages/msgnames.h"
#include "session/sslsock.h"
#include "runtime/options/optobject.h"
#include "runtime/memheap.h"
#include "runtime/bigendian.h"
#include "runtime/errnotrans.h"
#include "runtime/mempool.h"
#include "runtime/testflags.h"
#include "runtime/timers.h"
#include "jur/psdelay.h"
#include "jur/psfio.h"
#include "jur/pskeyhit.h"
#include "jur/psstop.h"
#include "runtime/msgout.h"
#include "runtime/msgrepo.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>

namespace {

SslGlobalObj* sslGlobal = nullptr;

// The graphical programs use non-blocking sockets.
int graphicalClient()
{
    cliType_t type = ctCLBackup;
    if (optGetClientType(optGetThreadOptionObjectP(), &type) != 0) return 0;
    return type == ctGUIBackup || type == ctGUIAdmin || type == ctGUISched;
}

bool tcpStarted = false;       // the method's global start-up has run
int  zeroReadWait = TCP_ZERO_READ_SECONDS;

TcpCommInfo* tcpInfo(CommObject* obj)
{
    CommInfo* info = commGetCommInfo(obj);
    return info ? &info->tcp : nullptr;
}

bool testFlag(int code, uint32_t* value = nullptr)
{
    if (!trTestVec[code].set) return false;
    if (value) *value = trTestVec[code].value;
    return true;
}

void setWaitTimes(CommObject* obj)
{
    obj->selSec = 0;
    obj->selUsec = 500;
    uint32_t v;
    if (testFlag(TF_POLLDELAYTIME, &v)) {
        if (v >= 1000) {
            obj->selSec = int32_t(v / 1000);
            obj->selUsec = int32_t(v % 1000);
        } else {
            obj->selUsec = int32_t(v);
        }
    }
    obj->maxRecv = TCP_MAX_RECV;
    if (testFlag(TF_MAXTCPRECVSIZE, &v) && v > 0) obj->maxRecv = v;
}

void resetFlags(CommObject* obj)
{
    obj->connected = 0;
    obj->sockOpen = 0;
    obj->sk.shutDown = 0;
    obj->aborting = 0;
    obj->nonBlocking = 0;
    obj->noSplice = 0;
    obj->noSpliceIn = 0;
}

bool wouldBlock(int err) { return err == EWOULDBLOCK || err == EAGAIN || err == EINPROGRESS; }

// Hex dump of data under COMMDETAIL or COMMFULL: everything with COMMFULL or
// up to 192 bytes, else the first and the last 96 bytes.
void dump(const CommObject* obj, const char* what, const uint8_t* data, size_t len)
{
    if (!Trace[TR_COMMDETAIL] && !Trace[TR_COMMFULL]) return;
    if (obj->noDump) {
        trTracePoint(__FILE_NAME__, __LINE__, TR_COMMDETAIL, "%s %zu bytes (not shown)\n", what, len);
        return;
    }
    auto lines = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; i += 16) {
            char hex[16 * 3 + 1];
            size_t n = to - i < 16 ? to - i : 16;
            for (size_t k = 0; k < n; ++k) snprintf(hex + 3 * k, 4, "%02x ", data[i + k]);
            hex[3 * n] = '\0';
            trTracePoint(__FILE_NAME__, __LINE__, TR_COMMDETAIL, "%s %06zx: %s\n", what, i, hex);
        }
    };
    if (Trace[TR_COMMFULL] || len <= 192) {
        lines(0, len);
    } else {
        lines(0, 96);
        lines(len - 96, len);
    }
}

void freeBuffer(CommObject* obj)
{
    if (obj->outBuf) {
        explicit_bzero(obj->outBuf, obj->outSize);   // sent verbs may have held passwords
        ZQ_FREE(obj->outBuf);
    }
    obj->outBuf = obj->outEnd = nullptr;
    obj->outSize = 0;
    if (obj->inBuf) {
        explicit_bzero(obj->inBuf, obj->inSize);    // so may received ones
        ZQ_FREE(obj->inBuf);
    }
    obj->inBuf = nullptr;
    obj->inStart = obj->inEnd = obj->inSize = 0;
}

int allocBuffer(CommObject* obj, uint32_t size)
{
    if (size == 0) size = TCP_DEFAULT_BUFFSIZE;
    obj->outBuf = static_cast<uint8_t*>(ZQ_MALLOC(size));
    if (!obj->outBuf) {
        TRNLSLOG(TR_COMM, MSG_TCP_IP_NO_MEMORY, int(size));
        return RC_NO_MEMORY;
    }
    obj->outEnd = obj->outBuf;
    obj->outSize = size;
    // Small verbs are read from one receive of all the socket holds, not
    // one receive (and wait) for each header and body.
    obj->inBuf = static_cast<uint8_t*>(ZQ_MALLOC(TCP_READ_AHEAD));
    if (!obj->inBuf) {
        TRNLSLOG(TR_COMM, MSG_TCP_IP_NO_MEMORY, int(TCP_READ_AHEAD));
        freeBuffer(obj);
        return RC_NO_MEMORY;
    }
    obj->inStart = obj->inEnd = 0;
    obj->inSize = TCP_READ_AHEAD;
    return RC_OK;
}

// A receive buffer this small gets no window scaling, and the kernel then
// offers a window of whole segments of the peer. Where segments may be as
// large as half the window (loopback) that cuts the window down to half
// the buffer's room and doubles the window updates, each of which also
// makes the receiver push the peer's waiting data. Segments of at most a
// quarter of the buffer keep the cut small; links whose segments are
// already that small see no change. The buffer is the one the kernel
// keeps, which may be larger than the one asked for (Linux doubles it):
// each segment costs the receiver the peer's send path as well, so the
// segments are not made smaller than the buffer needs.
void boundSegment(CommObject* obj, int window)
{
    int room = 0;
    socklen_t len = sizeof room;
    if (obj->sk.funcs.psTcpGetsockopt(&obj->sk, SOL_SOCKET, SO_RCVBUF, &room, &len) != 0 || room < window)
        room = window;
    int segment = room / 4;
    if (segment < TCP_MIN_SEGMENT || segment >= TCP_MAX_SEGMENT) return;
    if (obj->sk.funcs.psTcpSetsockopt(&obj->sk, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment) != 0)
        TRACE(TR_COMM, "TcpOpen(): setsockopt(TCP_MAXSEG): errno = %d\n", psGetTcpErrno(&obj->sk));
}

void setWindow(CommObject* obj, TcpCommInfo* info)
{
    int window = info->windowSize;
    if (window <= 0) return;
    bool failed = false;
    failed |= obj->sk.funcs.psTcpSetsockopt(&obj->sk, SOL_SOCKET, SO_SNDBUF, &window, sizeof window) != 0;
    failed |= obj->sk.funcs.psTcpSetsockopt(&obj->sk, SOL_SOCKET, SO_RCVBUF, &window, sizeof window) != 0;
    int snd = 0, rcv = 0;
    socklen_t len = sizeof snd;
    obj->sk.funcs.psTcpGetsockopt(&obj->sk, SOL_SOCKET, SO_SNDBUF, &snd, &len);
    len = sizeof rcv;
    obj->sk.funcs.psTcpGetsockopt(&obj->sk, SOL_SOCKET, SO_RCVBUF, &rcv, &len);
    if (snd < window || rcv < window) {
        info->windowSize = TCP_DEFAULT_WINDOW;
        window = TCP_DEFAULT_WINDOW;
        obj->sk.funcs.psTcpSetsockopt(&obj->sk, SOL_SOCKET, SO_SNDBUF, &window, sizeof window);
        obj->sk.funcs.psTcpSetsockopt(&obj->sk, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        TRLOG(TR_COMM,
              "TcpOpen(): Warning. The TCP window size defined to Oryx is not supported by your system.\n"
              " It will be to set default size - %d \n", TCP_DEFAULT_WINDOW);
    }
    if (failed) TRLOG(TR_COMM, "TcpOpen(): setsockopt failed on one or more options\n");
    boundSegment(obj, window);
}

// Output is already gathered into the buffer and sent only when it is full
// or a reply is awaited, so the kernel's small-segment delay adds nothing
// but a stall: the tail of a transaction waited for the server's delayed
// acknowledgement (about 40 ms) before the server could see its end.
void setNoDelay(CommObject* obj)
{
    int on = 1;
    if (obj->sk.funcs.psTcpSetsockopt(&obj->sk, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        TRACE(TR_COMM, "TcpOpen(): setsockopt(TCP_NODELAY): errno = %d\n", psGetTcpErrno(&obj->sk));
}

// The server address: a dotted number as it stands, else looked up by
// name, retried every second for 30 seconds while the look-up reports a
// temporary failure. 0 or -1.
int serverAddress(CommObject* obj, const char* name, in_addr* out)
{
    if (inet_pton(AF_INET, name, out) == 1) return 0;
    zqTimer_t* timer = zqCreateTimer();
    if (timer) zqStartTimer(timer, TCP_CONNECT_SECONDS);
    int rc = -1;
    for (;;) {
        uint8_t addr[4];
        int temporary = 0;
        if (obj->sk.funcs.psTcpGethostbyname(&obj->sk, name, addr, &temporary) == 0) {
            memcpy(out, addr, 4);
            rc = 0;
            break;
        }
        if (!temporary || !timer || zqHasTimerPopped(timer)) break;
        zqYield(0);
        psDelay(999999);
    }
    zqDestroyTimer(timer);
    return rc;
}

// One connect under the 30-second timer; 0, -1 with errno set, or
// RC_NO_MEMORY when there is no memory for the timer.
int connectOnce(CommObject* obj, const sockaddr_in* addr, bool nonBlocking)
{
    zqTimer_t* timer = zqCreateTimer();
    if (!timer) return RC_NO_MEMORY;
    zqStartTimer(timer, TCP_CONNECT_SECONDS);
    int rc = obj->sk.funcs.psTcpConnect(&obj->sk, addr);
    int err = rc == 0 ? 0 : errno;
    while (rc != 0) {
        zqYield(0);
        if (err == EINTR || err == ETIMEDOUT) {
            if (!timer || zqHasTimerPopped(timer) || psStopRequested()) break;
            rc = obj->sk.funcs.psTcpConnect(&obj->sk, addr);
            err = rc == 0 ? 0 : errno;
            continue;
        }
        if (!wouldBlock(err) && err != EALREADY) break;
        bool ready = false;
        while (!ready) {
            double left = timer ? zqTimeRemaining(timer) : 0;
            if (left <= 0) break;
            long wait = nonBlocking ? obj->selSec * 1000000L + obj->selUsec
                                    : long(left < 1 ? left * 1e6 : 1e6);
            ready = psIsSocketReady(&obj->sk, PS_SOCK_WRITABLE, wait / 1000000, wait % 1000000);
            if (!ready) zqYield(0);
        }
        if (!ready) {
            err = ETIMEDOUT;
            break;
        }
        int soErr = 0;
        socklen_t len = sizeof soErr;
        obj->sk.funcs.psTcpGetsockopt(&obj->sk, SOL_SOCKET, SO_ERROR, &soErr, &len);
        if (soErr == 0) {
            rc = 0;
            err = 0;
        } else {
            err = soErr;
            break;
        }
    }
    zqDestroyTimer(timer);
    errno = err;
    return rc;
}

} // namespace

void TcpSetZeroReadWait(int seconds) { zeroReadWait = seconds; }

// Method 13 (secure sockets) needs the secure-socket global object, which
// cannot be made on this platform (-50).
int TcpInit(int method)
{
    if (tcpStarted && method == COMM_TCPIP) return RC_OK;
    tcpStarted = true;
    if (method != COMM_SECURE_TCPIP) return RC_OK;
    if (!sslGlobal) sslGlobal = new_SslGlobalObj();
    return sslGlobal ? RC_OK : RC_TCPIP_FAILURE;
}

int TcpEnd(int)
{
    if (sslGlobal) {
        delete_SslGlobalObj(sslGlobal);
        sslGlobal = nullptr;
    }
    tcpStarted = false;
    return RC_OK;
}

void TcpLoadOptions(CommInfo* block, const clientOptions* opts) { commInfoFill(block, opts, COMM_TCPIP); }

void TcpLoadCommObjOptions(CommObject* obj, const CommInfo* block)
{
    TcpCommInfo* info = tcpInfo(obj);
    if (info) *info = block->tcp;
}

int TcpSetCommObjOption(CommObject* obj, int item, const void* value)
{
    CommInfo* info = commGetCommInfo(obj);
    return info ? commInfoSetItem(info, COMM_TCPIP, item, value) : 0;
}

int TcpGetCommObjOption(CommObject* obj, int item, void* value)
{
    CommInfo* info = commGetCommInfo(obj);
    return info ? commInfoGetItem(info, COMM_TCPIP, item, value) : 0;
}

int TcpGetLastError(CommObject* obj) { return obj->sk.lastErrno; }

int TcpOpen(CommObject* obj)
{
    TcpCommInfo* info = tcpInfo(obj);
    if (!info) return RC_TCPIP_FAILURE;
    if (obj->sockOpen || obj->outBuf) TcpAbort(obj);   // nothing of an earlier connection stays

    for (int attempt = 1;; ++attempt) {
        resetFlags(obj);
        setWaitTimes(obj);
        psLoadSocketFunctions(&obj->sk);
        int rc = allocBuffer(obj, info->buffSize);
        if (rc != RC_OK) return rc;

        if (obj->sk.funcs.psTcpSocket(&obj->sk) < 0) {
            int err = psGetTcpErrno(&obj->sk);
            TRLOG(TR_COMM, "TcpOpen(): socket(): errno = %d\n", err);
            TRNLSLOG(TR_COMM, MSG_TCP_IP_SOCKET_COULD_NOT_MADE, err);
            freeBuffer(obj);
            return RC_TCPIP_FAILURE;
        }
        obj->sockOpen = 1;

        if (info->debug) {
            int on = 1;
            if (obj->sk.funcs.psTcpSetsockopt(&obj->sk, SOL_SOCKET, SO_DEBUG, &on, sizeof on) != 0) {
                TRLOG(TR_COMM, "TcpOpen(): setsockopt(SO_DEBUG): errno = %d \n", psGetTcpErrno(&obj->sk));
                TRLOG(TR_COMM, "TcpOpen(): setsockopt failed on one or more options\n");
            }
        }
        setWindow(obj, info);
        setNoDelay(obj);

        sockaddr_in addr{};
        if (serverAddress(obj, info->serverAddr, &addr.sin_addr) != 0) {
            int err = psGetTcpErrno(&obj->sk);
            TRLOG(TR_COMM, "GetHostnameOrNumber(): gethostbyname(): errno = %d.\n", err);
            TRNLSLOG(TR_COMM, MSG_TCP_IP_SERVER_ADDRESS, info->serverAddr);
            TcpAbort(obj);
            return RC_TCPIP_HOST_UNKNOWN;
        }
        addr.sin_family = AF_INET;
        addr.sin_port = obj->sk.funcs.pshtons(uint16_t(info->serverPort));

        bool nonBlocking = psUseNonBlockingSockets(0, graphicalClient()) && !testFlag(TF_DISABLENONBLOCKING);
        if (psTcpSetNonBlocking(&obj->sk) != 0) {
            long err = psGetTcpErrno(&obj->sk);
            TRLOG(TR_COMM, "Error setting socket to be nonblocking: rc %ld\n", err);
            TcpAbort(obj);
            return RC_TCPIP_FAILURE;
        }

        int connected = connectOnce(obj, &addr, nonBlocking);
        if (connected == RC_NO_MEMORY) {
            TcpAbort(obj);
            return RC_NO_MEMORY;
        }
        if (connected == 0) {
            if (!nonBlocking && psTcpSetBlocking(&obj->sk) != 0) {
                TRLOG(TR_COMM, "TcpOpen(): unable to make the socket blocking, errno = %d\n", psGetTcpErrno(&obj->sk));
                TcpAbort(obj);
                return RC_TCPIP_FAILURE;
            }
            obj->connected = 1;
            obj->nonBlocking = nonBlocking ? 1 : 0;
            TRACE(TR_COMM, "TcpOpen(): connected to %s port %d\n", info->serverAddr, info->serverPort);
            return RC_OK;
        }

        int err = psGetTcpErrno(&obj->sk);
        if (err == ECONNREFUSED && attempt < TCP_CONNECT_ATTEMPTS) {
            TcpAbort(obj);
            if (Trace[TR_COMM])
                TRLOG(TR_COMM, "TcpOpen(): connect(): errno = ECONNREFUSED. Re-trying connect %d\n", attempt);
            continue;
        }
        if (err == ECONNREFUSED)
            TRACE(TR_COMM, "TcpOpen(): connect(): errno = ECONNREFUSED after %d attempts\n", attempt);
        TRNLSLOG(TR_COMM, MSG_TCP_IP_CONNECTION_SERVER, err);
        TcpAbort(obj);
        return RC_TCPIP_FAILURE;
    }
}

// Waits until the socket takes more; RC_OK, or the shutdown's code.
static int awaitWritable(CommObject* obj)
{
    while (!psIsSocketReady(&obj->sk, PS_SOCK_WRITABLE, obj->selSec, obj->selUsec)) {
        if (obj->sk.shutDown) return RC_TCPIP_SHUTDOWN;
        zqYield(0);
    }
    return RC_OK;
}

// After a send that moved nothing: waits when the socket was full (RC_OK,
// or the shutdown's code), else the send failed with err.
static int waitOrFail(CommObject* obj, bool full, int err)
{
    if (full) return awaitWritable(obj);
    TRNLSLOG(TR_COMM, MSG_TCP_IP_SENDING_SERVER, err);
    return RC_TCPIP_FAILURE;
}

// Sends n bytes whole, waiting while the socket is full.
static int sendAll(CommObject* obj, const uint8_t* p, size_t n)
{
    size_t done = 0;
    while (done < n) {
        if (obj->sk.shutDown) return RC_TCPIP_SHUTDOWN;
        ssize_t sent = obj->sk.funcs.psTcpSend(&obj->sk, p + done, n - done);
        if (sent >= 1) {
            done += size_t(sent);
            continue;
        }
        int err = psGetTcpErrno(&obj->sk);
        if (sent < 0 && err == EINTR) continue;
        int rc = waitOrFail(obj, sent < 0 && wouldBlock(err), err);
        if (rc != RC_OK) return rc;
    }
    return RC_OK;
}

// What the out pipe holds goes to the socket, before anything written later.
static int drainPipe(CommObject* obj)
{
    while (obj->splice.held > 0) {
        if (obj->sk.shutDown) return RC_TCPIP_SHUTDOWN;
        if (psSpliceSend(&obj->splice, obj->sk.fd) >= 0) continue;
        int err = psGetTcpErrno(&obj->sk);
        int rc = waitOrFail(obj, wouldBlock(err), err);
        if (rc != RC_OK) return rc;
    }
    return RC_OK;
}

// Room for what is written ahead of staged bytes (a header and a byte).
constexpr uint32_t kStagedHeadRoom = 16;

int TcpStageFile(CommObject* obj, int fd, uint32_t len, uint32_t* staged)
{
    *staged = 0;
    if (!obj->connected || !obj->outBuf || obj->sk.shutDown) return RC_COMM_METHOD_UNSUPPORTED;   // the write says why
    if (!obj->splice.slots) {
        // Whatever would have to see the bytes reads them.
        if (obj->noSplice || Trace[TR_COMMDETAIL] || Trace[TR_COMMFULL] || !psTcpSendIsPlain(&obj->sk) ||
            !psSpliceUsable() || psSpliceOpen(&obj->splice) != 0) {
            obj->noSplice = 1;
            return RC_COMM_METHOD_UNSUPPORTED;
        }
    }
    // Verbs beyond the pipes' room, and files the system cannot move so,
    // are read.
    if (!psSpliceTakes(&obj->splice, kStagedHeadRoom, len)) return RC_COMM_METHOD_UNSUPPORTED;
    ssize_t n = psSpliceStage(&obj->splice, fd, len);
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) return RC_COMM_METHOD_UNSUPPORTED;
    if (n < 0) {
        int rc = TransErrno(errno, "read");
        return rc == RC_IO_ERROR ? RC_READ_ERROR : rc;
    }
    *staged = uint32_t(n);
    return RC_OK;
}

int TcpWriteStaged(CommObject* obj, const void* head, uint32_t headLen)
{
    if (obj->sk.shutDown) return RC_TCPIP_SHUTDOWN;
    if (!obj->connected || !obj->outBuf || !obj->splice.slots) return RC_TCPIP_FAILURE;
    int rc = RC_OK;
    if (obj->outEnd != obj->outBuf) {
        rc = sendAll(obj, obj->outBuf, size_t(obj->outEnd - obj->outBuf));
        obj->outEnd = obj->outBuf;
    }
    if (rc == RC_OK && !psSpliceFits(&obj->splice, headLen)) rc = drainPipe(obj);
    if (rc != RC_OK) return rc == RC_TCPIP_SHUTDOWN ? rc : RC_TCPIP_FAILURE;
    if (psSpliceGather(&obj->splice, head, headLen) != 0) {
        TRNLSLOG(TR_COMM, MSG_TCP_IP_SENDING_SERVER, psGetTcpErrno(&obj->sk));
        return RC_TCPIP_FAILURE;
    }
    TRACE(TR_COMM, "TcpWriteStaged: %u bytes gathered, %u held.\n", headLen, obj->splice.held);
    return RC_OK;
}

int TcpWrite(CommObject* obj, const void* buf, uint32_t len)
{
    if (obj->sk.shutDown) return RC_TCPIP_SHUTDOWN;
    if (!obj->connected || !obj->outBuf) return RC_TCPIP_FAILURE;
    if (obj->splice.held) {
        int rc = drainPipe(obj);
        if (rc != RC_OK) return rc == RC_TCPIP_SHUTDOWN ? rc : RC_TCPIP_FAILURE;
    }
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    // A write as large as the buffer that does not fit what is left of it
    // goes out from the caller's memory, after what was gathered before it.
    if (len >= obj->outSize && len > obj->outSize - uint32_t(obj->outEnd - obj->outBuf)) {
        if (TcpFlush(obj) != RC_OK) return RC_TCPIP_FAILURE;
        dump(obj, "write", p, len);
        int rc = sendAll(obj, p, len);
        if (rc == RC_TCPIP_SHUTDOWN) return rc;
        if (rc != RC_OK) return RC_TCPIP_FAILURE;
        dump(obj, "sent", p, len);
        return RC_OK;
    }
    while (len > 0) {
        if (uint32_t(obj->outEnd - obj->outBuf) >= obj->outSize && TcpFlush(obj) != RC_OK)
            return RC_TCPIP_FAILURE;
        uint32_t room = obj->outSize - uint32_t(obj->outEnd - obj->outBuf);
        uint32_t n = len < room ? len : room;
        memcpy(obj->outEnd, p, n);
        TRACE(TR_COMM, "TcpWrite: %u bytes buffered.\n", n);
        dump(obj, "write", p, n);
        obj->outEnd += n;
        p += n;
        len -= n;
    }
    return RC_OK;
}

int TcpFlush(CommObject* obj)
{
    if (obj->sk.shutDown) return RC_TCPIP_SHUTDOWN;
    if (!obj->outBuf) return obj->connected ? RC_OK : RC_TCPIP_FAILURE;
    int drained = drainPipe(obj);
    if (drained != RC_OK) return drained;
    size_t total = size_t(obj->outEnd - obj->outBuf);
    int rc = sendAll(obj, obj->outBuf, total);
    if (rc != RC_OK) return rc;
    dump(obj, "sent", obj->outBuf, total);
    obj->outEnd = obj->outBuf;
    return RC_OK;
}

// Waits until the socket has a byte (or its end) to read, at most the
// object's receive bound, yielding each second: a server that keeps the
// connection but stops sending is a lost connection, not a hang.
static int32_t recvBoundOf(const CommObject* obj)
{
    return obj->recvBound > 0 ? obj->recvBound : COMM_RECV_BOUND_DEFAULT;
}

static bool readableInTime(CommObject* obj)
{
    zqTimer_t* timer = zqCreateTimer();
    if (!timer) return true;
    zqStartTimer(timer, uint32_t(recvBoundOf(obj)));
    bool ready = false;
    while (!ready && !obj->sk.shutDown && !psStopRequested()) {
        double left = zqTimeRemaining(timer);
        if (left <= 0 || zqHasTimerPopped(timer)) break;
        // A non-blocking program yields at its select pace, the others each second.
        long pace = obj->nonBlocking ? obj->selSec * 1000000L + obj->selUsec : 1000000L;
        if (pace <= 0) pace = 1000;
        long us = left * 1e6 < pace ? long(left * 1e6) + 1 : pace;
        ready = psIsSocketReady(&obj->sk, PS_SOCK_READABLE, us / 1000000, us % 1000000);
        if (!ready) zqYield(0);
    }
    zqDestroyTimer(timer);
    if (!ready && !obj->sk.shutDown && !psStopRequested())
        TRLOG(TR_COMM, "TcpRead: no data from the server for %d seconds; the connection is taken as lost.\n",
              int(recvBoundOf(obj)));
    return ready || obj->sk.shutDown;
}

// Hands out bytes already read ahead; 0 when there are none.
static uint32_t takeReadAhead(CommObject* obj, uint8_t* to, uint32_t len)
{
    uint32_t n = obj->inEnd - obj->inStart;
    if (n > len) n = len;
    if (n) {
        memcpy(to, obj->inBuf + obj->inStart, n);
        obj->inStart += n;
        if (obj->inStart == obj->inEnd) obj->inStart = obj->inEnd = 0;
    }
    return n;
}

// A receive that does not wait, on a plain socket whose receives are
// bounded in time; -2 when it would have to wait (or may not be tried).
static ssize_t takeWaiting(CommObject* obj, void* buf, uint32_t len, void* ahead, uint32_t aheadLen)
{
    if (obj->sk.secure || !obj->sk.funcs.recv) return -2;
    ssize_t n = obj->sk.funcs.psTcpRecv(&obj->sk, buf, len, ahead, aheadLen, MSG_DONTWAIT);
    return n < 0 && wouldBlock(errno) ? -2 : n;
}

// One receive of at most len bytes from the socket (and, beyond them, of at
// most aheadLen bytes into ahead: the result may exceed len), with the waits
// and the recovery from a zero-byte read.
static int recvSome(CommObject* obj, void* buf, uint32_t len, int* err, void* ahead = nullptr,
                    uint32_t aheadLen = 0)
{
    if (err) *err = 0;
    if ((obj->outBuf && obj->outEnd != obj->outBuf) || obj->splice.held) {
        int rc = TcpFlush(obj);
        if (rc != RC_OK) {
            if (err) *err = rc;
            return -1;
        }
    }
    // Once the program is asked to stop, nothing more is read: no answer is
    // awaited and no stream is read to its end.
    if (psStopRequested()) {
        if (err) *err = RC_USER_ABORT;
        return -1;
    }
    // What the socket already holds is taken without a wait: the wait
    // (which bounds a silent server) is only for a socket found empty.
    ssize_t n = takeWaiting(obj, buf, len, ahead, aheadLen);
    if (n == -2) {
        if (!readableInTime(obj)) {
            if (err) *err = psStopRequested() ? RC_USER_ABORT : RC_TCPIP_FAILURE;
            return -1;
        }
        n = obj->sk.funcs.psTcpRecv(&obj->sk, buf, len, ahead, aheadLen, 0);
    }
    if (n == 0) {
        TRACE(TR_COMM, "Attempting to recover from 0 byte read...\n");
        zqTimer_t* timer = zqCreateTimer();
        if (timer) zqStartTimer(timer, uint32_t(zeroReadWait));
        int waited = 0;
        while (n == 0 && timer && !zqHasTimerPopped(timer) && !psStopRequested()) {
            double left = zqTimeRemaining(timer);
            if (left <= 0) break;
            long us = left < 1 ? long(left * 1e6) : 1000000L;
            zqTimer_t* second = zqCreateTimer();
            if (second) zqStartTimer(second, 1);
            bool ready = psIsSocketReady(&obj->sk, PS_SOCK_READABLE, us / 1000000, us % 1000000);
            if (ready) n = obj->sk.funcs.psTcpRecv(&obj->sk, buf, len, ahead, aheadLen, 0);
            // A closed peer stays readable: keep the one-second pace.
            if (n == 0 && second) {
                double rest = zqTimeRemaining(second);
                if (rest > 0) psDelay(long(rest * 1e6) >= 1000000 ? 999999 : long(rest * 1e6));
            }
            zqDestroyTimer(second);
            zqYield(0);
            ++waited;
        }
        zqDestroyTimer(timer);
        if (n != 0) {
            TRACE(TR_COMM, "Successfully recovered from 0 byte read; Waited %d seconds for data.\n", waited);
        } else {
            TRACE(TR_COMM, "Unable to recover from 0 byte read; Waited %d seconds for data.\n", waited);
            TRNLSLOG(TR_COMM, MSG_TCP_IP_SERVER_SENT, waited);
        }
    }
    while (n < 0 && wouldBlock(errno)) {
        psIsSocketReady(&obj->sk, PS_SOCK_READABLE, obj->selSec, obj->selUsec);
        n = obj->sk.funcs.psTcpRecv(&obj->sk, buf, len, ahead, aheadLen, 0);
        if (n < 0 && !wouldBlock(errno)) break;
        zqYield(0);
    }
    if (n < 0) {
        int e = psGetTcpErrno(&obj->sk);
        if (e != EINTR) TRNLSLOG(TR_COMM, MSG_TCP_IP_RECEIVING_SERVER, e);
        errno = e;
    } else if (n > 0) {
        TRACE(TR_COMM, "TcpRead: %ld bytes read.\n", long(n));
    }
    return int(n);
}

int TcpReadAvailable(CommObject* obj, void* buf, uint32_t len, int* err)
{
    if (err) *err = 0;
    uint32_t n = takeReadAhead(obj, static_cast<uint8_t*>(buf), len);
    if (n || len == 0) return int(n);
    return recvSome(obj, buf, len, err);
}

namespace {

// Reads len bytes into buf. A small read also takes up to aheadMost bytes
// of what lies beyond it, kept for the next reads; with 0 nothing past len
// is read.
int readWhole(CommObject* obj, void* buf, uint32_t len, uint32_t aheadMost)
{
    if (obj->sk.shutDown) return RC_TCPIP_SHUTDOWN;
    if (!obj->connected) return RC_TCPIP_FAILURE;
    uint8_t* p = static_cast<uint8_t*>(buf);
    uint32_t got = takeReadAhead(obj, p, len);
    while (got < len) {
        // A large read goes straight to the caller, with a little read
        // ahead beside it (the next header and a small verb); a small one
        // is read with what lies beyond it.
        uint32_t want = len - got;
        bool ahead = obj->inBuf && want < TCP_DIRECT_READ && want < aheadMost;
        uint8_t* into = ahead ? obj->inBuf : p + got;
        uint32_t room = ahead ? std::min(obj->inSize, aheadMost) : want;
        if (room > obj->maxRecv) room = obj->maxRecv;
        uint32_t beside = !ahead && obj->inBuf && room == want ? std::min(TCP_SMALL_AHEAD, aheadMost) : 0;
        int err = 0;
        int n = recvSome(obj, into, room, &err, obj->inBuf, beside);
        if (err) return err;
        if (obj->sk.shutDown) return RC_TCPIP_SHUTDOWN;
        if (n == 0) return psStopRequested() ? RC_USER_ABORT : RC_TCPIP_FAILURE;
        if (n < 0) {
            if (errno == EINTR && psStopRequested()) return RC_USER_ABORT;
            if (errno == EINTR) continue;
            return RC_TCPIP_FAILURE;
        }
        if (ahead) {
            obj->inStart = 0;
            obj->inEnd = uint32_t(n);
            got += takeReadAhead(obj, p + got, want);
        } else if (uint32_t(n) > room) {
            got += room;
            obj->inStart = 0;
            obj->inEnd = uint32_t(n) - room;
        } else {
            got += uint32_t(n);
        }
    }
    dump(obj, "read", p, len);
    return RC_OK;
}

}   // namespace

int TcpRead(CommObject* obj, void* buf, uint32_t len) { return readWhole(obj, buf, len, TCP_READ_AHEAD); }

int TcpReadExact(CommObject* obj, void* buf, uint32_t len) { return readWhole(obj, buf, len, 0); }

int TcpReadHead(CommObject* obj, void* buf, uint32_t len) { return readWhole(obj, buf, len, TCP_HEAD_AHEAD); }

namespace {

// Whether received bytes may go from the socket to a file unseen.
bool movesIn(CommObject* obj)
{
    if (obj->noSpliceIn || Trace[TR_COMMDETAIL] || Trace[TR_COMMFULL] || !obj->inBuf ||
        !psTcpRecvIsPlain(&obj->sk))
        return false;
    if (psSpliceOpenIn(&obj->splice) != 0) {
        obj->noSpliceIn = 1;
        return false;
    }
    return true;
}

// Whether errno says the descriptor takes no moves at all.
bool cannotMove(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF; }

}   // namespace

int TcpReadToFile(CommObject* obj, void* buf, uint32_t len, int fd, uint64_t offset, uint32_t fileLen,
                  uint32_t* written, int* fileErr)
{
    *written = 0;
    *fileErr = 0;
    if (obj->sk.shutDown) return RC_TCPIP_SHUTDOWN;
    if (!obj->connected) return RC_TCPIP_FAILURE;
    uint8_t* p = static_cast<uint8_t*>(buf);
    if (fileLen > len) fileLen = len;
    uint32_t done = 0;   // bytes of buf dealt with: in the file, or in buf
    if (fileLen && movesIn(obj)) {
        // Bytes read ahead already are written from memory.
        uint32_t ahead = obj->inEnd - obj->inStart;
        if (ahead > fileLen) ahead = fileLen;
        if (ahead && psFioWriteAll(fd, obj->inBuf + obj->inStart, ahead, int64_t(offset)) < 0) {
            *fileErr = errno;
        } else {
            obj->inStart += ahead;
            if (obj->inStart == obj->inEnd) obj->inStart = obj->inEnd = 0;
            done = *written = ahead;
        }
        while (!*fileErr && done < fileLen) {
            if (obj->outEnd != obj->outBuf || obj->splice.held) {
                int rc = TcpFlush(obj);
                if (rc != RC_OK) return rc;
            }
            if (psStopRequested()) return RC_USER_ABORT;
            ssize_t n = psSpliceRecv(&obj->splice, obj->sk.fd, fileLen - done);
            if (n < 0 && wouldBlock(errno)) {
                if (!readableInTime(obj)) return psStopRequested() ? RC_USER_ABORT : RC_TCPIP_FAILURE;
                continue;
            }
            if (n < 0 && cannotMove(errno)) obj->noSpliceIn = 1;
            // The end of the peer, and receive errors, are met again by the read below.
            if (n <= 0) break;
            uint32_t moved = 0;
            int r = psSpliceToFile(&obj->splice, fd, offset + done, &moved);
            done += moved;
            *written = done;
            if (r != 0) {
                *fileErr = cannotMove(errno) ? -1 : errno;
                if (psSpliceTakeBack(&obj->splice, p + done) != 0) {
                    TRNLSLOG(TR_COMM, MSG_TCP_IP_RECEIVING_SERVER, errno);
                    return RC_TCPIP_FAILURE;
                }
                done += uint32_t(n) - moved;
            }
        }
        TRACE(TR_COMM, "TcpReadToFile: %u bytes moved to the file.\n", *written);
    }
    return done < len ? TcpRead(obj, p + done, len - done) : RC_OK;
}

int TcpClose(CommObject* obj)
{
    if (!obj->sk.shutDown && obj->connected) TcpFlush(obj);
    if (obj->sockOpen || obj->sk.fd >= 0) {
        if (obj->sk.funcs.psTcpClosesocket) obj->sk.funcs.psTcpClosesocket(&obj->sk);
        obj->sk.fd = -1;
    }
    obj->sockOpen = 0;
    obj->connected = 0;
    psSpliceClose(&obj->splice);
    freeBuffer(obj);
    return RC_OK;
}

void TcpAbort(CommObject* obj)
{
    obj->sk.shutDown = 1;
    obj->aborting = 1;
    TcpClose(obj);
}

int TcpInitInbound(CommObject* obj)
{
    TcpCommInfo* info = tcpInfo(obj);
    if (!info) return RC_TCPIP_FAILURE;
    resetFlags(obj);
    setWaitTimes(obj);
    psLoadSocketFunctions(&obj->sk);
    if (obj->sk.funcs.psTcpSocket(&obj->sk) < 0) {
        TRLOG(TR_COMM, "Error creating TCP/IP acceptor socket, errno = %d\n", psGetTcpErrno(&obj->sk));
        nlReportInternal("Error creating TCP/IP acceptor socket\n");
        return RC_TCPIP_FAILURE;
    }
    obj->sockOpen = 1;

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = obj->sk.funcs.pshtons(uint16_t(info->clientPort));
    if (obj->sk.funcs.psTcpBind(&obj->sk, &addr) != 0) {
        int err = psGetTcpErrno(&obj->sk);
        if (info->clientPort == TCP_DEFAULT_CLIENT_PORT || err == EADDRINUSE) {
            TRLOG(TR_COMM, "Re-trying bind with any port after finding default port number in-use.\n");
            addr.sin_port = 0;
            if (obj->sk.funcs.psTcpBind(&obj->sk, &addr) != 0) {
                nlReportInternal("TCP/IP Acceptor was unable to obtain a port \n");
                TRLOG(TR_COMM, "TcpInitInbound(): bind(): errno = %d\n", psGetTcpErrno(&obj->sk));
                TcpClose(obj);
                return RC_TCPIP_FAILURE;
            }
            TRLOG(TR_COMM, "Obtained new port number on which to listen.\n");
        } else {
            nlReportInternal("TCP/IP Acceptor was unable to bind port %hu to the master socket.\n",
                             (unsigned short)info->clientPort);
            TRLOG(TR_COMM, "TcpInitInbound(): bind(): errno = %d\n", err);
            TcpClose(obj);
            return RC_TCPIP_FAILURE;
        }
    }
    if (obj->sk.funcs.psTcpListen(&obj->sk, TCP_LISTEN_QUEUE) != 0) {
        nlReportInternal("Error establishing queue length for TCP/IP acceptor socket.\n");
        TRLOG(TR_COMM, "TcpInitInbound(): listen(): errno = %d\n", psGetTcpErrno(&obj->sk));
        TcpClose(obj);
        return RC_TCPIP_FAILURE;
    }
    sockaddr_in bound{};
    if (obj->sk.funcs.psTcpGetsockname(&obj->sk, &bound) != 0) {
        TRLOG(TR_COMM, "TcpInitInbound(): getsockname(): errno=%d", psGetTcpErrno(&obj->sk));
    } else {
        obj->port = ntohs(bound.sin_port);
    }
    TRACE(TR_COMM, "TCP Driver Ready for connections on Port %hu \n", (unsigned short)obj->port);
    return RC_OK;
}

int TcpAcceptInbound(CommObject* listener, CommObject* newObj, int nonBlocking)
{
    resetFlags(newObj);
    setWaitTimes(newObj);
    psLoadSocketFunctions(&newObj->sk);

    if (nonBlocking && !testFlag(TF_DISABLENONBLOCKING) && psTcpSetNonBlocking(&listener->sk) != 0) {
        long err = psGetTcpErrno(&listener->sk);
        TRLOG(TR_COMM, "Error setting socket to be nonblocking: rc %ld\n", err);
        return RC_TCPIP_FAILURE;
    }

    bool askedToQuit = false;
    int failures = 0;
    sockaddr_in peer{};
    int fd;
    for (;;) {
        fd = listener->sk.funcs.psTcpAccept(&listener->sk, &peer);
        if (fd >= 0) break;
        int err = psGetTcpErrno(&listener->sk);
        if (psStopRequested()) {   // the program is asked to end: no call is awaited
            TcpClose(newObj);
            return RC_USER_ABORT;
        }
        if (wouldBlock(err)) {
            psIsSocketReady(&listener->sk, PS_SOCK_READABLE, 1, 0);
            zqYield(0);
            char key = 0;
            if (psKeyhit(&key)) {
                if (toupper(static_cast<unsigned char>(key)) == 'Q') {
                    if (askedToQuit) {
                        TcpClose(newObj);
                        return RC_USER_ABORT;
                    }
                    askedToQuit = true;
                    nlprintf(MSG_PRESS_Q_ONCE_MORE_STOP);
                } else {
                    askedToQuit = false;
                    nlprintf(MSG_STILL_WAITING_SERVER_CONNECT);
                }
            }
            continue;
        }
        if (err == 0 || err == EINTR) continue;
        TRLOG(TR_COMM, "TCP/IP received rc %d trying to accept connection from server.\n", err);
        // A persistent failure (no descriptors, no memory) must not spin for ever.
        if (++failures >= TCP_ACCEPT_FAILURES) return RC_TCPIP_FAILURE;
        psDelay(999999);
    }

    newObj->sk.fd = fd;
    setNoDelay(newObj);
    newObj->sockOpen = 1;
    newObj->connected = 1;
    TcpCommInfo* info = tcpInfo(newObj);
    TcpCommInfo* linfo = tcpInfo(listener);
    uint32_t size = info && info->buffSize ? info->buffSize : linfo ? linfo->buffSize : 0;
    if (allocBuffer(newObj, size) != RC_OK) {
        TcpClose(newObj);
        return RC_NO_MEMORY;
    }
    newObj->port = ntohs(peer.sin_port);
    return RC_OK;
}

int TcpTerminateInbound(CommObject* obj)
{
    TcpClose(obj);
    return RC_OK;
}

int TcpGetValue(CommObject* obj, int valueNum, char* text)
{
    text[0] = '\0';
    TcpCommInfo* info = tcpInfo(obj);
    switch (valueNum) {
    case COMM_VALUE_CLIENT_ADDR: {
        if (!info) return 1;
        in_addr a;
        if (!info->clientAddr[0] || inet_pton(AF_INET, info->clientAddr, &a) == 1) {
            snprintf(text, COMM_VALUE_LEN, "%s", info->clientAddr);
            return 1;
        }
        if (!obj->sk.funcs.loaded) psLoadSocketFunctions(&obj->sk);
        uint8_t addr[4];
        int temporary = 0;
        if (obj->sk.funcs.psTcpGethostbyname(&obj->sk, info->clientAddr, addr, &temporary) != 0) {
            TRLOG(TR_COMM, "TcpCSPmtGetClientAddress: Unable to resolve client address.\n");
            return 1;
        }
        inet_ntop(AF_INET, addr, text, COMM_VALUE_LEN);
        return 1;
    }
    case COMM_VALUE_PORT:
        snprintf(text, COMM_VALUE_LEN, "%u", unsigned(obj->port));
        return 1;
    case COMM_VALUE_PEER_ADDR: {
        sockaddr_in peer{};
        if (obj->sk.fd >= 0 && obj->sk.funcs.psTcpGetpeername && obj->sk.funcs.psTcpGetpeername(&obj->sk, &peer) == 0)
            inet_ntop(AF_INET, &peer.sin_addr, text, COMM_VALUE_LEN);
        return 1;
    }
    default:
        return 0;
    }
}
