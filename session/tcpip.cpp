// The TCP/IP method. Every socket call goes through the object's call
// table. Connects are always made non-blocking so that the 30-second limit
// holds in every program; console programs then switch the socket back to
// blocking, the graphical ones keep it non-blocking and yield while they
// wait.
#include "session/tcpip.h"
#include "runtime/memheap.h"
#include "runtime/bigendian.h"
#include "runtime/mempool.h"
#include "runtime/testflags.h"
#include "runtime/timers.h"
#include "jur/psdelay.h"
#include "jur/pskeyhit.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "runtime/switchproc.h"
#include "runtime/trace.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/ioctl.h>

namespace {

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
    obj->shutDown = 0;
    obj->aborting = 0;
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
}

int allocBuffer(CommObject* obj, uint32_t size)
{
    if (size == 0) size = TCP_DEFAULT_BUFFSIZE;
    obj->outBuf = static_cast<uint8_t*>(ZQ_MALLOC(size));
    if (!obj->outBuf) {
        TRNLSLOG(TR_COMM, 20583, int(size));
        return RC_NO_MEMORY;
    }
    obj->outEnd = obj->outBuf;
    obj->outSize = size;
    return RC_OK;
}

void setWindow(CommObject* obj, TcpCommInfo* info)
{
    int window = info->windowSize;
    if (window <= 0) return;
    bool failed = false;
    failed |= obj->sockFuncs.psTcpSetsockopt(obj, SOL_SOCKET, SO_SNDBUF, &window, sizeof window) != 0;
    failed |= obj->sockFuncs.psTcpSetsockopt(obj, SOL_SOCKET, SO_RCVBUF, &window, sizeof window) != 0;
    int snd = 0, rcv = 0;
    socklen_t len = sizeof snd;
    obj->sockFuncs.psTcpGetsockopt(obj, SOL_SOCKET, SO_SNDBUF, &snd, &len);
    len = sizeof rcv;
    obj->sockFuncs.psTcpGetsockopt(obj, SOL_SOCKET, SO_RCVBUF, &rcv, &len);
    if (snd < window || rcv < window) {
        info->windowSize = TCP_DEFAULT_WINDOW;
        window = TCP_DEFAULT_WINDOW;
        obj->sockFuncs.psTcpSetsockopt(obj, SOL_SOCKET, SO_SNDBUF, &window, sizeof window);
        obj->sockFuncs.psTcpSetsockopt(obj, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        TRLOG(TR_COMM,
              "TcpOpen(): Warning. The TCP window size defined to Oryx is not supported by your system.\n"
              " It will be to set default size - %d \n", TCP_DEFAULT_WINDOW);
    }
    if (failed) TRLOG(TR_COMM, "TcpOpen(): setsockopt failed on one or more options\n");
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
        if (obj->sockFuncs.psTcpGethostbyname(obj, name, addr, &temporary) == 0) {
            memcpy(out, addr, 4);
            rc = 0;
            break;
        }
        if (!temporary || !timer || zqHasTimerPopped(timer)) break;
        SwitchProcess(0);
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
    int rc = obj->sockFuncs.psTcpConnect(obj, addr);
    int err = rc == 0 ? 0 : errno;
    while (rc != 0) {
        SwitchProcess(0);
        if (err == EINTR || err == ETIMEDOUT) {
            if (!timer || zqHasTimerPopped(timer)) break;
            rc = obj->sockFuncs.psTcpConnect(obj, addr);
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
            ready = psIsSocketReady(obj, PS_SOCK_WRITABLE, wait / 1000000, wait % 1000000);
            if (!ready) SwitchProcess(0);
        }
        if (!ready) {
            err = ETIMEDOUT;
            break;
        }
        int soErr = 0;
        socklen_t len = sizeof soErr;
        obj->sockFuncs.psTcpGetsockopt(obj, SOL_SOCKET, SO_ERROR, &soErr, &len);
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

int TcpInit(int method)
{
    if (tcpStarted && method == COMM_TCPIP) return RC_OK;
    tcpStarted = true;
    return psTcpInit(method);
}

int TcpEnd(int)
{
    psTcpEnd();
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

int TcpGetLastError(CommObject* obj) { return obj->lastErrno; }

int TcpOpen(CommObject* obj)
{
    TcpCommInfo* info = tcpInfo(obj);
    if (!info) return RC_TCPIP_FAILURE;
    if (obj->sockOpen || obj->outBuf) TcpAbort(obj);   // nothing of an earlier connection stays

    for (int attempt = 1;; ++attempt) {
        resetFlags(obj);
        setWaitTimes(obj);
        psLoadSocketFunctions(obj);
        int rc = allocBuffer(obj, info->buffSize);
        if (rc != RC_OK) return rc;

        if (obj->sockFuncs.psTcpSocket(obj) < 0) {
            int err = psGetTcpErrno(obj);
            TRLOG(TR_COMM, "TcpOpen(): socket(): errno = %d\n", err);
            TRNLSLOG(TR_COMM, 20584, err);
            freeBuffer(obj);
            return RC_TCPIP_FAILURE;
        }
        obj->sockOpen = 1;

        if (info->debug) {
            int on = 1;
            if (obj->sockFuncs.psTcpSetsockopt(obj, SOL_SOCKET, SO_DEBUG, &on, sizeof on) != 0) {
                TRLOG(TR_COMM, "TcpOpen(): setsockopt(SO_DEBUG): errno = %d \n", psGetTcpErrno(obj));
                TRLOG(TR_COMM, "TcpOpen(): setsockopt failed on one or more options\n");
            }
        }
        setWindow(obj, info);

        sockaddr_in addr{};
        if (serverAddress(obj, info->serverAddr, &addr.sin_addr) != 0) {
            int err = psGetTcpErrno(obj);
            TRLOG(TR_COMM, "GetHostnameOrNumber(): gethostbyname(): errno = %d.\n", err);
            TRNLSLOG(TR_COMM, 20587, info->serverAddr);
            TcpAbort(obj);
            return RC_TCPIP_HOST_UNKNOWN;
        }
        addr.sin_family = AF_INET;
        addr.sin_port = obj->sockFuncs.pshtons(uint16_t(info->serverPort));

        bool nonBlocking = psUseNonBlockingSockets(0) && !testFlag(TF_DISABLENONBLOCKING);
        if (psTcpSetNonBlocking(obj) != 0) {
            long err = psGetTcpErrno(obj);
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
            if (!nonBlocking && psTcpSetBlocking(obj) != 0) {
                TRLOG(TR_COMM, "TcpOpen(): unable to make the socket blocking, errno = %d\n", psGetTcpErrno(obj));
                TcpAbort(obj);
                return RC_TCPIP_FAILURE;
            }
            obj->connected = 1;
            TRACE(TR_COMM, "TcpOpen(): connected to %s port %d\n", info->serverAddr, info->serverPort);
            return RC_OK;
        }

        int err = psGetTcpErrno(obj);
        if (err == ECONNREFUSED && attempt < TCP_CONNECT_ATTEMPTS) {
            TcpAbort(obj);
            if (Trace[TR_COMM])
                TRLOG(TR_COMM, "TcpOpen(): connect(): errno = ECONNREFUSED. Re-trying connect %d\n", attempt);
            continue;
        }
        if (err == ECONNREFUSED)
            TRACE(TR_COMM, "TcpOpen(): connect(): errno = ECONNREFUSED after %d attempts\n", attempt);
        TRNLSLOG(TR_COMM, 20591, err);
        TcpAbort(obj);
        return RC_TCPIP_FAILURE;
    }
}

int TcpWrite(CommObject* obj, const void* buf, uint32_t len)
{
    if (obj->shutDown) return RC_TCPIP_SHUTDOWN;
    if (!obj->connected || !obj->outBuf) return RC_TCPIP_FAILURE;
    const uint8_t* p = static_cast<const uint8_t*>(buf);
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
    if (obj->shutDown) return RC_TCPIP_SHUTDOWN;
    if (!obj->outBuf) return obj->connected ? RC_OK : RC_TCPIP_FAILURE;
    size_t total = size_t(obj->outEnd - obj->outBuf);
    size_t done = 0;
    while (done < total) {
        if (obj->shutDown) return RC_TCPIP_SHUTDOWN;
        ssize_t n = obj->sockFuncs.psTcpSend(obj, obj->outBuf + done, total - done);
        if (n >= 1) {
            done += size_t(n);
            continue;
        }
        int err = psGetTcpErrno(obj);
        if (n < 0 && err == EINTR) continue;
        if (n < 0 && wouldBlock(err)) {
            while (!psIsSocketReady(obj, PS_SOCK_WRITABLE, obj->selSec, obj->selUsec)) {
                if (obj->shutDown) return RC_TCPIP_SHUTDOWN;
                SwitchProcess(0);
            }
            continue;
        }
        TRNLSLOG(TR_COMM, 20601, err);
        return RC_TCPIP_FAILURE;
    }
    dump(obj, "sent", obj->outBuf, total);
    obj->outEnd = obj->outBuf;
    return RC_OK;
}

int TcpReadAvailable(CommObject* obj, void* buf, uint32_t len, int* err)
{
    if (err) *err = 0;
    if (obj->outBuf && obj->outEnd != obj->outBuf) {
        int rc = TcpFlush(obj);
        if (rc != RC_OK) {
            if (err) *err = rc;
            return -1;
        }
    }
    ssize_t n = obj->sockFuncs.psTcpRecv(obj, buf, len);
    if (n == 0) {
        TRACE(TR_COMM, "Attempting to recover from 0 byte read...\n");
        zqTimer_t* timer = zqCreateTimer();
        if (timer) zqStartTimer(timer, uint32_t(zeroReadWait));
        int waited = 0;
        while (n == 0 && timer && !zqHasTimerPopped(timer)) {
            double left = zqTimeRemaining(timer);
            if (left <= 0) break;
            long us = left < 1 ? long(left * 1e6) : 1000000L;
            zqTimer_t* second = zqCreateTimer();
            if (second) zqStartTimer(second, 1);
            bool ready = psIsSocketReady(obj, PS_SOCK_READABLE, us / 1000000, us % 1000000);
            if (ready) n = obj->sockFuncs.psTcpRecv(obj, buf, len);
            // A closed peer stays readable: keep the one-second pace.
            if (n == 0 && second) {
                double rest = zqTimeRemaining(second);
                if (rest > 0) psDelay(long(rest * 1e6) >= 1000000 ? 999999 : long(rest * 1e6));
            }
            zqDestroyTimer(second);
            SwitchProcess(0);
            ++waited;
        }
        zqDestroyTimer(timer);
        if (n != 0) {
            TRACE(TR_COMM, "Successfully recovered from 0 byte read; Waited %d seconds for data.\n", waited);
        } else {
            TRACE(TR_COMM, "Unable to recover from 0 byte read; Waited %d seconds for data.\n", waited);
            TRNLSLOG(TR_COMM, 20596, waited);
        }
    }
    while (n < 0 && wouldBlock(errno)) {
        psIsSocketReady(obj, PS_SOCK_READABLE, obj->selSec, obj->selUsec);
        n = obj->sockFuncs.psTcpRecv(obj, buf, len);
        if (n < 0 && !wouldBlock(errno)) break;
        SwitchProcess(0);
    }
    if (n < 0) {
        int e = psGetTcpErrno(obj);
        if (e != EINTR) TRNLSLOG(TR_COMM, 22001, e);
        errno = e;
    } else if (n > 0) {
        TRACE(TR_COMM, "TcpRead: %ld bytes read.\n", long(n));
    }
    return int(n);
}

int TcpRead(CommObject* obj, void* buf, uint32_t len)
{
    if (obj->shutDown) return RC_TCPIP_SHUTDOWN;
    if (!obj->connected) return RC_TCPIP_FAILURE;
    uint8_t* p = static_cast<uint8_t*>(buf);
    uint32_t got = 0;
    while (got < len) {
        uint32_t want = len - got;
        if (want > obj->maxRecv) want = obj->maxRecv;
        int err = 0;
        int n = TcpReadAvailable(obj, p + got, want, &err);
        if (err) return err;
        if (obj->shutDown) return RC_TCPIP_SHUTDOWN;
        if (n == 0) return RC_TCPIP_FAILURE;
        if (n < 0) {
            if (errno == EINTR) continue;
            return RC_TCPIP_FAILURE;
        }
        got += uint32_t(n);
    }
    dump(obj, "read", p, len);
    return RC_OK;
}

int TcpClose(CommObject* obj)
{
    if (!obj->shutDown && obj->connected) TcpFlush(obj);
    if (obj->sockOpen || obj->sock >= 0) {
        if (obj->sockFuncs.psTcpClosesocket) obj->sockFuncs.psTcpClosesocket(obj);
        obj->sock = -1;
    }
    obj->sockOpen = 0;
    obj->connected = 0;
    freeBuffer(obj);
    return RC_OK;
}

void TcpAbort(CommObject* obj)
{
    obj->shutDown = 1;
    obj->aborting = 1;
    TcpClose(obj);
}

int TcpInitInbound(CommObject* obj)
{
    TcpCommInfo* info = tcpInfo(obj);
    if (!info) return RC_TCPIP_FAILURE;
    resetFlags(obj);
    setWaitTimes(obj);
    psLoadSocketFunctions(obj);
    if (obj->sockFuncs.psTcpSocket(obj) < 0) {
        TRLOG(TR_COMM, "Error creating TCP/IP acceptor socket, errno = %d\n", psGetTcpErrno(obj));
        printf("Error creating TCP/IP acceptor socket\n");
        return RC_TCPIP_FAILURE;
    }
    obj->sockOpen = 1;

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = obj->sockFuncs.pshtons(uint16_t(info->clientPort));
    if (obj->sockFuncs.psTcpBind(obj, &addr) != 0) {
        int err = psGetTcpErrno(obj);
        if (info->clientPort == TCP_DEFAULT_CLIENT_PORT || err == EADDRINUSE) {
            TRLOG(TR_COMM, "Re-trying bind with any port after finding default port number in-use.\n");
            addr.sin_port = 0;
            if (obj->sockFuncs.psTcpBind(obj, &addr) != 0) {
                fprintf(stderr, "TCP/IP Acceptor was unable to obtain a port \n");
                TRLOG(TR_COMM, "TcpInitInbound(): bind(): errno = %d\n", psGetTcpErrno(obj));
                TcpClose(obj);
                return RC_TCPIP_FAILURE;
            }
            TRLOG(TR_COMM, "Obtained new port number on which to listen.\n");
        } else {
            fprintf(stderr, "TCP/IP Acceptor was unable to bind port %hu ", (unsigned short)info->clientPort);
            fprintf(stderr, "to the master socket.\n");
            TRLOG(TR_COMM, "TcpInitInbound(): bind(): errno = %d\n", err);
            TcpClose(obj);
            return RC_TCPIP_FAILURE;
        }
    }
    if (obj->sockFuncs.psTcpListen(obj, TCP_LISTEN_QUEUE) != 0) {
        printf("Error establishing queue length for TCP/IP acceptor socket.\n");
        TRLOG(TR_COMM, "TcpInitInbound(): listen(): errno = %d\n", psGetTcpErrno(obj));
        TcpClose(obj);
        return RC_TCPIP_FAILURE;
    }
    sockaddr_in bound{};
    if (obj->sockFuncs.psTcpGetsockname(obj, &bound) != 0) {
        TRLOG(TR_COMM, "TcpInitInbound(): getsockname(): errno=%d", psGetTcpErrno(obj));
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
    psLoadSocketFunctions(newObj);

    if (nonBlocking && !testFlag(TF_DISABLENONBLOCKING) && psTcpSetNonBlocking(listener) != 0) {
        long err = psGetTcpErrno(listener);
        TRLOG(TR_COMM, "Error setting socket to be nonblocking: rc %ld\n", err);
        return RC_TCPIP_FAILURE;
    }

    bool askedToQuit = false;
    int failures = 0;
    sockaddr_in peer{};
    int fd;
    for (;;) {
        fd = listener->sockFuncs.psTcpAccept(listener, &peer);
        if (fd >= 0) break;
        int err = psGetTcpErrno(listener);
        if (wouldBlock(err)) {
            psIsSocketReady(listener, PS_SOCK_READABLE, 1, 0);
            SwitchProcess(0);
            char key = 0;
            if (psKeyhit(&key)) {
                if (toupper(static_cast<unsigned char>(key)) == 'Q') {
                    if (askedToQuit) {
                        TcpClose(newObj);
                        return RC_USER_ABORT;
                    }
                    askedToQuit = true;
                    nlprintf(11350);
                } else {
                    askedToQuit = false;
                    nlprintf(11338);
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

    newObj->sock = fd;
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
        if (!obj->sockFuncs.loaded) psLoadSocketFunctions(obj);
        uint8_t addr[4];
        int temporary = 0;
        if (obj->sockFuncs.psTcpGethostbyname(obj, info->clientAddr, addr, &temporary) != 0) {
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
        if (obj->sock >= 0 && obj->sockFuncs.psTcpGetpeername && obj->sockFuncs.psTcpGetpeername(obj, &peer) == 0)
            inet_ntop(AF_INET, &peer.sin_addr, text, COMM_VALUE_LEN);
        return 1;
    }
    default:
        return 0;
    }
}
