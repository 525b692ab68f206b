// The socket call table of the TCP/IP method: the system's socket functions
// and the wrappers that apply them to one socket record (descriptor, call
// table, last errno), which the communication object embeds; the table is
// reloaded before every open and accept. Plus the socket waits and modes.
#pragma once
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

struct psSocket;

// The secure-socket forms of receive, send and close, which the layer above
// provides for a socket that carries a secure connection (psSocket.secure).
struct psSecureSocketOps {
    ssize_t (*recv)(void* conn, void* buf, size_t len);
    ssize_t (*send)(void* conn, const void* buf, size_t len);
    void    (*close)(void* conn);
};

struct psSocketFuncs {
    int loaded;

    // System functions.
    int       (*accept)(int, sockaddr*, socklen_t*);
    int       (*bind)(int, const sockaddr*, socklen_t);
    int       (*close)(int);
    int       (*connect)(int, const sockaddr*, socklen_t);
    uint16_t  (*pshtons)(uint16_t);
    in_addr_t (*inet_addr)(const char*);
    char*     (*inet_ntoa)(in_addr);
    int       (*listen)(int, int);
    ssize_t   (*recv)(int, void*, size_t, int);
    ssize_t   (*recvmsg)(int, msghdr*, int);
    ssize_t   (*send)(int, const void*, size_t, int);
    int       (*setsockopt)(int, int, int, const void*, socklen_t);
    int       (*getsockopt)(int, int, int, void*, socklen_t*);
    int       (*socket)(int, int, int);
    // Name to IPv4 address: 0 and the address, else an EAI_ code.
    int       (*gethostbyname)(const char* name, uint8_t addr[4]);
    int       (*getpeername)(int, sockaddr*, socklen_t*);
    int       (*getsockname)(int, sockaddr*, socklen_t*);
    int       (*ioctl)(int, unsigned long, int*);
    int       (*poll)(pollfd*, nfds_t, int);   // stands for select: no descriptor limit

    // Wrappers on the object's socket.
    int     (*psTcpAccept)(psSocket*, sockaddr_in*);
    int     (*psTcpBind)(psSocket*, const sockaddr_in*);
    int     (*psTcpClosesocket)(psSocket*);
    int     (*psTcpConnect)(psSocket*, const sockaddr_in*);
    int     (*psTcpListen)(psSocket*, int backlog);
    int     (*psTcpGethostbyname)(psSocket*, const char* name, uint8_t addr[4], int* temporary);
    int     (*psTcpGetpeername)(psSocket*, sockaddr_in*);
    int     (*psTcpGetsockname)(psSocket*, sockaddr_in*);
    int     (*psTcpIoctl)(psSocket*, unsigned long request, int* arg);
    // One receive into buf, and what comes beyond len bytes into ahead
    // (none when aheadLen is 0; a secure socket fills buf only); flags as
    // recv's.
    ssize_t (*psTcpRecv)(psSocket*, void* buf, size_t len, void* ahead, size_t aheadLen, int flags);
    int     (*psTcpSelect)(psSocket*, short events, int milliseconds);
    ssize_t (*psTcpSend)(psSocket*, const void* buf, size_t len);
    int     (*psTcpSetsockopt)(psSocket*, int level, int name, const void* val, socklen_t len);
    int     (*psTcpGetsockopt)(psSocket*, int level, int name, void* val, socklen_t* len);
    int     (*psTcpSocket)(psSocket*);
};

struct psSocket {
    int           fd;            // -1 when closed
    int32_t       shutDown;
    int           lastErrno;
    void*         secure;        // secure connection, or null
    const psSecureSocketOps* secureOps;
    psSocketFuncs funcs;
};

// A closed socket record with an empty table.
void psSocketInit(psSocket* s);

// Fills the socket's table (the secure-socket forms when it has a secure
// connection and its operations).
void psLoadSocketFunctions(psSocket* s);

// Tests may look at or replace entries of every table after it is loaded.
void psSetSocketFuncsHook(void (*hook)(psSocketFuncs* table));

// 1 when force is set or the program is one of the graphical ones.
int  psUseNonBlockingSockets(int force, int graphical);
// 1 when the socket's sends are the system's own, on a plain connection.
int  psTcpSendIsPlain(const psSocket* s);
// 1 when its receives are the system's own, on a plain connection.
int  psTcpRecvIsPlain(const psSocket* s);
int  psTcpSetNonBlocking(psSocket* s);           // 0, or the ioctl's -1
int  psTcpSetBlocking(psSocket* s);
enum : int { PS_SOCK_WRITABLE = 1, PS_SOCK_READABLE = 2 };
// Waits on the one socket; restarts after interruptions; 1 when ready.
int  psIsSocketReady(psSocket* s, int which, long seconds, long microseconds);
int  psGetTcpErrno(psSocket* s);                  // saves and returns errno
void psTcpShutDown(psSocket* s);                  // both directions; marks it shut down

// Receive and send on a bare connected descriptor, as the secure layer's
// transport does; a send never raises SIGPIPE.
ssize_t psSocketRecvFd(int fd, void* buf, size_t len);
ssize_t psSocketSendFd(int fd, const void* buf, size_t len);
