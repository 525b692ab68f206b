// The TCP/IP communication method: connect with retries and a time limit,
// buffered writes, exact reads with recovery, and a listener for
// connections that the server opens to a waiting scheduler.
#pragma once
#include "session/commobj.h"
#include "runtime/options/optdefaults.h"

// Constants of the method.
constexpr int      TCP_CONNECT_ATTEMPTS  = 5;
constexpr int      TCP_CONNECT_SECONDS   = 30;      // connect and host look-up limit
constexpr int      TCP_DEFAULT_WINDOW    = OPT_DEFAULT_TCP_WINDOW;   // fallback socket buffer size
constexpr uint32_t TCP_MAX_RECV          = 1049600; // largest single receive request
constexpr uint32_t TCP_READ_AHEAD        = 262144;  // received bytes kept for the next reads
constexpr uint32_t TCP_DIRECT_READ       = 16384;   // reads this large go straight to the caller
constexpr uint32_t TCP_SMALL_AHEAD       = 4096;    // read ahead beside such a read
constexpr uint32_t TCP_HEAD_AHEAD        = 16;      // read ahead of a read whose body goes elsewhere
constexpr int      TCP_ZERO_READ_SECONDS = 10;      // wait to recover from a zero-byte read
constexpr int      TCP_LISTEN_QUEUE      = 16;
constexpr int      TCP_DEFAULT_CLIENT_PORT = OPT_DEFAULT_TCP_CLIENT_PORT;
constexpr uint32_t TCP_DEFAULT_BUFFSIZE  = OPT_DEFAULT_TCP_BUFFSIZE;   // when the settings name no buffer size
constexpr int      TCP_ACCEPT_FAILURES   = 5;       // consecutive accept errors before giving up
constexpr int      TCP_MIN_SEGMENT       = 1024;    // segment bound kept to buffers of at least 4 KB
constexpr int      TCP_MAX_SEGMENT       = 65535;   // windows whose quarter is beyond any segment need no bound

int  TcpInit(int method);
int  TcpEnd(int method);
int  TcpOpen(CommObject* obj);
int  TcpRead(CommObject* obj, void* buf, uint32_t len);
int  TcpReadAvailable(CommObject* obj, void* buf, uint32_t len, int* err);
int  TcpWrite(CommObject* obj, const void* buf, uint32_t len);
int  TcpFlush(CommObject* obj);
int  TcpClose(CommObject* obj);
void TcpAbort(CommObject* obj);
int  TcpInitInbound(CommObject* obj);
int  TcpAcceptInbound(CommObject* listener, CommObject* newObj, int nonBlocking);
int  TcpTerminateInbound(CommObject* obj);
int  TcpGetValue(CommObject* obj, int valueNum, char* text);
void TcpLoadCommObjOptions(CommObject* obj, const CommInfo* block);
int  TcpSetCommObjOption(CommObject* obj, int item, const void* value);
int  TcpGetCommObjOption(CommObject* obj, int item, void* value);
int  TcpGetLastError(CommObject* obj);
// A file's bytes to the socket through pipes, never through memory (a
// failed read of the file gives its code, as a read would): on a
// plain socket with the system's own send, no dump of data traced, and a
// program that ignores SIGPIPE.
int  TcpStageFile(CommObject* obj, int fd, uint32_t len, uint32_t* staged);
int  TcpWriteStaged(CommObject* obj, const void* head, uint32_t headLen);
// Received bytes into a file through a pipe, never through memory, on a
// plain socket with the system's own receive and no dump of data traced;
// bytes already read ahead are written from memory.
int  TcpReadExact(CommObject* obj, void* buf, uint32_t len);
int  TcpReadHead(CommObject* obj, void* buf, uint32_t len);
int  TcpReadToFile(CommObject* obj, void* buf, uint32_t len, int fd, uint64_t offset, uint32_t fileLen,
                   uint32_t* written, int* fileErr);

// Fills a TCP/IP settings block from the option record.
void TcpLoadOptions(CommInfo* block, const clientOptions* opts);

// For tests: the seconds a zero-byte read waits for data (default 10).
void TcpSetZeroReadWait(int seconds);
