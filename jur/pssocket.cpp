// The socket call table, the waits on one socket and the socket modes of
// the TCP/IP method. Sends never raise SIGPIPE: a peer that went away is a
// failed send, not the end of the process. Sockets are closed on exec.
#include "jur/pssocket.h"
#include "jur/pssys.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/ioctl.h>

namespace {

// Gives each socket record a table of calls in two layers: the lower slots take a descriptor and
// mostly forward to the platform table, while the plain psTcp slots take the record and go through
// the lower slots of its own table, so replacing a lower slot changes the wrapper above it too. A
// record passes through psSocketInit and then psLoadSocketFunctions before waits or mode changes,
// which call through the table. Loading chooses the secure or plain receive, send and close, so
// the secure fields must be set first. The hook is shared by all records.
void (*socketHook)(psSocketFuncs*) = nullptr;

uint16_t sysHtons(uint16_t v) { return htons(v); }
in_addr_t sysInetAddr(const char* s) { return inet_addr(s); }
char* sysInetNtoa(in_addr a) { return inet_ntoa(a); }

// The system slots reach the platform table at each call, so that a slot a
// test replaces there applies to sockets already open.
int sysAccept(int fd, sockaddr* a, socklen_t* l) { return psSys.accept(fd, a, l); }
int sysBind(int fd, const sockaddr* a, socklen_t l) { return psSys.bind(fd, a, l); }
int sysClose(int fd) { return psSys.close(fd); }
int sysConnect(int fd, const sockaddr* a, socklen_t l) { return psSys.connect(fd, a, l); }
int sysListen(int fd, int backlog) { return psSys.listen(fd, backlog); }
ssize_t sysRecv(int fd, void* b, size_t n, int f) { return psSys.recv(fd, b, n, f); }
ssize_t sysRecvmsg(int fd, msghdr* m, int f) { return psSys.recvmsg(fd, m, f); }
// The flag is added in the lower slot, so a direct call of the table's send is covered as well as
// one through wSend.
ssize_t sysSend(int fd, const void* b, size_t n, int f) { return psSys.send(fd, b, n, f | MSG_NOSIGNAL); }
int sysSetopt(int fd, int lv, int nm, const void* v, socklen_t l) { return psSys.setsockopt(fd, lv, nm, v, l); }
int sysGetopt(int fd, int lv, int nm, void* v, socklen_t* l) { return psSys.getsockopt(fd, lv, nm, v, l); }
int sysSocket(int d, int t, int p) { return psSys.socket(d, t, p); }
int sysPeer(int fd, sockaddr* a, socklen_t* l) { return psSys.getpeername(fd, a, l); }
int sysName(int fd, sockaddr* a, socklen_t* l) { return psSys.getsockname(fd, a, l); }
int sysIoctl(int fd, unsigned long req, int* arg) { return psSys.ioctl(fd, req, arg); }
int sysPoll(pollfd* p, nfds_t n, int ms) { return psSys.poll(p, n, ms); }

int sysResolve(const char* name, uint8_t addr[4])
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(name, nullptr, &hints, &res);
    if (rc != 0) return rc;
    if (!res) return EAI_NONAME;
    // The AF_INET hint makes this cast valid. Only the first address found is used, and its four
    // bytes stay in network order.
    const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    memcpy(addr, &sin->sin_addr, 4);
    freeaddrinfo(res);
    return 0;
}

// Sockets are closed on exec, as every other descriptor of the library:
// a command the program starts must not hold the session's connection.
int wAccept(psSocket* o, sockaddr_in* peer)
{
    socklen_t len = sizeof *peer;
    int fd = o->funcs.accept(o->fd, reinterpret_cast<sockaddr*>(peer), &len);
    // On Linux an accepted descriptor does not inherit close-on-exec from the listening one, so it
    // is set here for each connection.
    if (fd >= 0) psSys.fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}
int wBind(psSocket* o, const sockaddr_in* a)
{
    return o->funcs.bind(o->fd, reinterpret_cast<const sockaddr*>(a), sizeof *a);
}
int wClose(psSocket* o)
{
    int rc = o->fd >= 0 ? o->funcs.close(o->fd) : 0;
    // The descriptor is forgotten even when close reports an error; a second call then returns 0
    // and cannot close an unrelated file that got the same number.
    o->fd = -1;
    return rc;
}
int wConnect(psSocket* o, const sockaddr_in* a)
{
    return o->funcs.connect(o->fd, reinterpret_cast<const sockaddr*>(a), sizeof *a);
}
int wListen(psSocket* o, int backlog) { return o->funcs.listen(o->fd, backlog); }
int wResolve(psSocket* o, const char* name, uint8_t addr[4], int* temporary)
{
    int rc = o->funcs.gethostbyname(name, addr);
    // Only EAI_AGAIN is worth a retry; the other resolver codes are reduced to -1 and the caller
    // cannot tell them apart.
    if (temporary) *temporary = rc == EAI_AGAIN;
    return rc == 0 ? 0 : -1;
}
int wPeer(psSocket* o, sockaddr_in* a)
{
    socklen_t len = sizeof *a;
    return o->funcs.getpeername(o->fd, reinterpret_cast<sockaddr*>(a), &len);
}
int wName(psSocket* o, sockaddr_in* a)
{
    socklen_t len = sizeof *a;
    return o->funcs.getsockname(o->fd, reinterpret_cast<sockaddr*>(a), &len);
}
int wIoctl(psSocket* o, unsigned long req, int* arg) { return o->funcs.ioctl(o->fd, req, arg); }
ssize_t wRecv(psSocket* o, void* b, size_t n, void* ahead, size_t aheadLen, int flags)
{
    if (!aheadLen) return o->funcs.recv(o->fd, b, n, flags);
    // The first buffer is filled before the second, and the result counts both. With n 4, aheadLen
    // 100 and 10 bytes waiting, 4 go to b, 6 to ahead, and 10 is returned, so a result above n
    // means that ahead holds data.
    iovec iov[2] = {{b, n}, {ahead, aheadLen}};
    msghdr m{};
    m.msg_iov = iov;
    m.msg_iovlen = 2;
    return o->funcs.recvmsg(o->fd, &m, flags);
}
int wSelect(psSocket* o, short events, int ms)
{
    pollfd p{o->fd, events, 0};
    // The returned events are dropped: an error or hang-up also makes poll count the socket, and
    // the next receive or send then reports it.
    return o->funcs.poll(&p, 1, ms);
}
ssize_t wSend(psSocket* o, const void* b, size_t n) { return o->funcs.send(o->fd, b, n, 0); }
int wSetopt(psSocket* o, int level, int name, const void* v, socklen_t len)
{
    return o->funcs.setsockopt(o->fd, level, name, v, len);
}
int wGetopt(psSocket* o, int level, int name, void* v, socklen_t* len)
{
    return o->funcs.getsockopt(o->fd, level, name, v, len);
}
int wSocket(psSocket* o)
{
    o->fd = o->funcs.socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return o->fd;
}

// The secure-socket forms of receive, send and close.
ssize_t sslRecv(psSocket* o, void* b, size_t n, void*, size_t, int) { return o->secureOps->recv(o->secure, b, n); }
ssize_t sslSend(psSocket* o, const void* b, size_t n) { return o->secureOps->send(o->secure, b, n); }
int sslClose(psSocket* o)
{
    // The secure connection is closed while its descriptor is still open; the descriptor follows
    // in wClose.
    o->secureOps->close(o->secure);
    o->secure = nullptr;
    return wClose(o);
}

} // namespace

void psSocketInit(psSocket* s)
{
    memset(s, 0, sizeof *s);
    // Zero is a valid descriptor, so clearing the record is not enough to mark it closed.
    s->fd = -1;
}

void psLoadSocketFunctions(psSocket* o)
{
    psSocketFuncs& t = o->funcs;
    t.accept = sysAccept;
    t.bind = sysBind;
    t.close = sysClose;
    t.connect = sysConnect;
    t.pshtons = sysHtons;
    t.inet_addr = sysInetAddr;
    t.inet_ntoa = sysInetNtoa;
    t.listen = sysListen;
    t.recv = sysRecv;
    t.recvmsg = sysRecvmsg;
    t.send = sysSend;
    t.setsockopt = sysSetopt;
    t.getsockopt = sysGetopt;
    t.socket = sysSocket;
    t.gethostbyname = sysResolve;
    t.getpeername = sysPeer;
    t.getsockname = sysName;
    t.ioctl = sysIoctl;
    t.poll = sysPoll;

    t.psTcpAccept = wAccept;
    t.psTcpBind = wBind;
    // Both the connection and its operations must be present; with either missing, the plain form
    // is taken. The same test decides receive and send below.
    t.psTcpClosesocket = o->secure && o->secureOps ? sslClose : wClose;
    t.psTcpConnect = wConnect;
    t.psTcpListen = wListen;
    t.psTcpGethostbyname = wResolve;
    t.psTcpGetpeername = wPeer;
    t.psTcpGetsockname = wName;
    t.psTcpIoctl = wIoctl;
    t.psTcpRecv = o->secure && o->secureOps ? sslRecv : wRecv;
    t.psTcpSelect = wSelect;
    t.psTcpSend = o->secure && o->secureOps ? sslSend : wSend;
    t.psTcpSetsockopt = wSetopt;
    t.psTcpGetsockopt = wGetopt;
    t.psTcpSocket = wSocket;
    t.loaded = 1;
    // The hook comes last so that its replacements are not overwritten; it runs again at every
    // load, because each load fills all slots anew.
    if (socketHook) socketHook(&t);
}

void psSetSocketFuncsHook(void (*hook)(psSocketFuncs*)) { socketHook = hook; }

int psUseNonBlockingSockets(int force, int graphical) { return force || graphical; }

// The pointer comparison also notices a wrapper that the hook replaced, in which case the caller
// must not bypass the table.
int psTcpSendIsPlain(const psSocket* o) { return !o->secure && o->funcs.psTcpSend == wSend; }
int psTcpRecvIsPlain(const psSocket* o) { return !o->secure && o->funcs.psTcpRecv == wRecv; }

int psTcpSetNonBlocking(psSocket* o)
{
    int on = 1;
    return o->funcs.psTcpIoctl(o, FIONBIO, &on);
}

int psTcpSetBlocking(psSocket* o)
{
    int off = 0;
    return o->funcs.psTcpIoctl(o, FIONBIO, &off);
}

int psIsSocketReady(psSocket* o, int which, long seconds, long microseconds)
{
    short events = which == PS_SOCK_WRITABLE ? POLLOUT : POLLIN;
    // Microseconds are rounded up so that a short wait does not become a poll that returns at
    // once: 0 s and 1 us give 1 ms, 2 s and 500 us give 2001 ms.
    long ms = seconds * 1000 + (microseconds + 999) / 1000;
    int rc;
    do {
        // Each restart waits the full time again, so signals can make the whole wait longer than
        // asked.
        rc = o->funcs.psTcpSelect(o, events, int(ms));
    } while (rc < 0 && errno == EINTR);
    // errno is kept at once, before another call can change it.
    psGetTcpErrno(o);
    return rc > 0;
}

int psGetTcpErrno(psSocket* o)
{
    o->lastErrno = errno;
    return o->lastErrno;
}

void psTcpShutDown(psSocket* o)
{
    // This ends the traffic but keeps the descriptor, which still has to be closed through
    // psTcpClosesocket.
    if (o->fd >= 0) psSys.shutdown(o->fd, SHUT_RDWR);
    o->shutDown = 1;
}

// With no socket record there is no table to consult, so the hook has no effect on these two.
ssize_t psSocketRecvFd(int fd, void* buf, size_t len) { return psSys.recv(fd, buf, len, 0); }
ssize_t psSocketSendFd(int fd, const void* buf, size_t len) { return psSys.send(fd, buf, len, MSG_NOSIGNAL); }
