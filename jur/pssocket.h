// The socket call table of the TCP/IP method: the system's socket functions
// and the wrappers that apply them to a communication object's socket,
// reloaded before every open and accept; plus the socket waits and modes.
#pragma once
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

struct CommObject;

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
    int     (*psTcpAccept)(CommObject*, sockaddr_in*);
    int     (*psTcpBind)(CommObject*, const sockaddr_in*);
    int     (*psTcpClosesocket)(CommObject*);
    int     (*psTcpConnect)(CommObject*, const sockaddr_in*);
    int     (*psTcpListen)(CommObject*, int backlog);
    int     (*psTcpGethostbyname)(CommObject*, const char* name, uint8_t addr[4], int* temporary);
    int     (*psTcpGetpeername)(CommObject*, sockaddr_in*);
    int     (*psTcpGetsockname)(CommObject*, sockaddr_in*);
    int     (*psTcpIoctl)(CommObject*, unsigned long request, int* arg);
    ssize_t (*psTcpRecv)(CommObject*, void* buf, size_t len);
    int     (*psTcpSelect)(CommObject*, short events, int milliseconds);
    ssize_t (*psTcpSend)(CommObject*, const void* buf, size_t len);
    int     (*psTcpSetsockopt)(CommObject*, int level, int name, const void* val, socklen_t len);
    int     (*psTcpGetsockopt)(CommObject*, int level, int name, void* val, socklen_t* len);
    int     (*psTcpSocket)(CommObject*);
};

// Fills the object's table (the secure-socket forms when it has one).
void psLoadSocketFunctions(CommObject* obj);

// Tests may look at or replace entries of every table after it is loaded.
void psSetSocketFuncsHook(void (*hook)(psSocketFuncs* table));

// 1 when force is set or the program type is one of the graphical ones.
int  psUseNonBlockingSockets(int force);
int  psTcpSetNonBlocking(CommObject* obj);           // 0, or the ioctl's -1
int  psTcpSetBlocking(CommObject* obj);
enum : int { PS_SOCK_WRITABLE = 1, PS_SOCK_READABLE = 2 };
// Waits on the one socket; restarts after interruptions; 1 when ready.
int  psIsSocketReady(CommObject* obj, int which, long seconds, long microseconds);
int  psGetTcpErrno(CommObject* obj);                  // saves and returns errno
void psTcpShutDown(CommObject* obj);                  // both directions; marks it shut down

// The socket layer's process-wide start and end: method 13 (secure
// sockets) needs the secure-socket global object, which cannot be made on
// this platform (-50).
int  psTcpInit(int method);
void psTcpEnd();
