// The socket call table, the waits on one socket and the socket modes of
// the TCP/IP method. Sends never raise SIGPIPE: a peer that went away is a
// failed send, not the end of the process. Sockets are closed on exec.
#include "jur/pssocket.h"
#include "session/commobj.h"
#include "session/comminfo.h"
#include "session/sslsock.h"
#include "runtime/options/optrecord.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The option object's client-type slot (the option module's own name).
int optGetClientType(optionObject* obj, cliType_t* out);

namespace {

void (*socketHook)(psSocketFuncs*) = nullptr;
SslGlobalObj* sslGlobal = nullptr;

uint16_t sysHtons(uint16_t v) { return htons(v); }
in_addr_t sysInetAddr(const char* s) { return inet_addr(s); }
char* sysInetNtoa(in_addr a) { return inet_ntoa(a); }
ssize_t sysRecv(int fd, void* b, size_t n, int f) { return recv(fd, b, n, f); }
ssize_t sysSend(int fd, const void* b, size_t n, int f) { return send(fd, b, n, f | MSG_NOSIGNAL); }
int sysIoctl(int fd, unsigned long req, int* arg) { return ioctl(fd, req, arg); }

int sysResolve(const char* name, uint8_t addr[4])
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(name, nullptr, &hints, &res);
    if (rc != 0) return rc;
    if (!res) return EAI_NONAME;
    const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    memcpy(addr, &sin->sin_addr, 4);
    freeaddrinfo(res);
    return 0;
}

// Sockets are closed on exec, as every other descriptor of the library:
// a command the program starts must not hold the session's connection.
int wAccept(CommObject* o, sockaddr_in* peer)
{
    socklen_t len = sizeof *peer;
    int fd = o->sockFuncs.accept(o->sock, reinterpret_cast<sockaddr*>(peer), &len);
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}
int wBind(CommObject* o, const sockaddr_in* a)
{
    return o->sockFuncs.bind(o->sock, reinterpret_cast<const sockaddr*>(a), sizeof *a);
}
int wClose(CommObject* o)
{
    int rc = o->sock >= 0 ? o->sockFuncs.close(o->sock) : 0;
    o->sock = -1;
    return rc;
}
int wConnect(CommObject* o, const sockaddr_in* a)
{
    return o->sockFuncs.connect(o->sock, reinterpret_cast<const sockaddr*>(a), sizeof *a);
}
int wListen(CommObject* o, int backlog) { return o->sockFuncs.listen(o->sock, backlog); }
int wResolve(CommObject* o, const char* name, uint8_t addr[4], int* temporary)
{
    int rc = o->sockFuncs.gethostbyname(name, addr);
    if (temporary) *temporary = rc == EAI_AGAIN;
    return rc == 0 ? 0 : -1;
}
int wPeer(CommObject* o, sockaddr_in* a)
{
    socklen_t len = sizeof *a;
    return o->sockFuncs.getpeername(o->sock, reinterpret_cast<sockaddr*>(a), &len);
}
int wName(CommObject* o, sockaddr_in* a)
{
    socklen_t len = sizeof *a;
    return o->sockFuncs.getsockname(o->sock, reinterpret_cast<sockaddr*>(a), &len);
}
int wIoctl(CommObject* o, unsigned long req, int* arg) { return o->sockFuncs.ioctl(o->sock, req, arg); }
ssize_t wRecv(CommObject* o, void* b, size_t n) { return o->sockFuncs.recv(o->sock, b, n, 0); }
int wSelect(CommObject* o, short events, int ms)
{
    pollfd p{o->sock, events, 0};
    return o->sockFuncs.poll(&p, 1, ms);
}
ssize_t wSend(CommObject* o, const void* b, size_t n) { return o->sockFuncs.send(o->sock, b, n, 0); }
int wSetopt(CommObject* o, int level, int name, const void* v, socklen_t len)
{
    return o->sockFuncs.setsockopt(o->sock, level, name, v, len);
}
int wGetopt(CommObject* o, int level, int name, void* v, socklen_t* len)
{
    return o->sockFuncs.getsockopt(o->sock, level, name, v, len);
}
int wSocket(CommObject* o)
{
    o->sock = o->sockFuncs.socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return o->sock;
}

// The secure-socket forms of receive, send and close.
ssize_t sslRecv(CommObject* o, void* b, size_t n) { return sslSocketRecv(o->ssl, b, n); }
ssize_t sslSend(CommObject* o, const void* b, size_t n) { return sslSocketSend(o->ssl, b, n); }
int sslClose(CommObject* o)
{
    delete_SslSocketObj(o->ssl);
    o->ssl = nullptr;
    return wClose(o);
}

} // namespace

void psLoadSocketFunctions(CommObject* obj)
{
    psSocketFuncs& t = obj->sockFuncs;
    t.accept = ::accept;
    t.bind = ::bind;
    t.close = ::close;
    t.connect = ::connect;
    t.pshtons = sysHtons;
    t.inet_addr = sysInetAddr;
    t.inet_ntoa = sysInetNtoa;
    t.listen = ::listen;
    t.recv = sysRecv;
    t.send = sysSend;
    t.setsockopt = ::setsockopt;
    t.getsockopt = ::getsockopt;
    t.socket = ::socket;
    t.gethostbyname = sysResolve;
    t.getpeername = ::getpeername;
    t.getsockname = ::getsockname;
    t.ioctl = sysIoctl;
    t.poll = ::poll;

    t.psTcpAccept = wAccept;
    t.psTcpBind = wBind;
    t.psTcpClosesocket = obj->ssl ? sslClose : wClose;
    t.psTcpConnect = wConnect;
    t.psTcpListen = wListen;
    t.psTcpGethostbyname = wResolve;
    t.psTcpGetpeername = wPeer;
    t.psTcpGetsockname = wName;
    t.psTcpIoctl = wIoctl;
    t.psTcpRecv = obj->ssl ? sslRecv : wRecv;
    t.psTcpSelect = wSelect;
    t.psTcpSend = obj->ssl ? sslSend : wSend;
    t.psTcpSetsockopt = wSetopt;
    t.psTcpGetsockopt = wGetopt;
    t.psTcpSocket = wSocket;
    t.loaded = 1;
    if (socketHook) socketHook(&t);
}

void psSetSocketFuncsHook(void (*hook)(psSocketFuncs*)) { socketHook = hook; }

int psUseNonBlockingSockets(int force)
{
    if (force) return 1;
    cliType_t type = ctCLBackup;
    if (optGetClientType(optGetThreadOptionObjectP(), &type) != 0) return 0;
    return type == ctGUIBackup || type == ctGUIAdmin || type == ctGUISched;
}

int psTcpSetNonBlocking(CommObject* obj)
{
    int on = 1;
    return obj->sockFuncs.psTcpIoctl(obj, FIONBIO, &on);
}

int psTcpSetBlocking(CommObject* obj)
{
    int off = 0;
    return obj->sockFuncs.psTcpIoctl(obj, FIONBIO, &off);
}

int psIsSocketReady(CommObject* obj, int which, long seconds, long microseconds)
{
    short events = which == PS_SOCK_WRITABLE ? POLLOUT : POLLIN;
    long ms = seconds * 1000 + (microseconds + 999) / 1000;
    int rc;
    do {
        rc = obj->sockFuncs.psTcpSelect(obj, events, int(ms));
    } while (rc < 0 && errno == EINTR);
    psGetTcpErrno(obj);
    return rc > 0;
}

int psGetTcpErrno(CommObject* obj)
{
    obj->lastErrno = errno;
    return obj->lastErrno;
}

void psTcpShutDown(CommObject* obj)
{
    if (obj->sock >= 0) shutdown(obj->sock, SHUT_RDWR);
    obj->shutDown = 1;
}

int psTcpInit(int method)
{
    if (method != COMM_SECURE_TCPIP) return RC_OK;
    if (!sslGlobal) sslGlobal = new_SslGlobalObj();
    return sslGlobal ? RC_OK : RC_TCPIP_FAILURE;
}

void psTcpEnd()
{
    if (sslGlobal) {
        delete_SslGlobalObj(sslGlobal);
        sslGlobal = nullptr;
    }
}
