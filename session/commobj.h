// The communication object: the generic operations (commFunc) that forward
// to the loaded method, the method's operations, the socket state of the
// TCP/IP method and the settings block. A session and a listener talk to
// the network only through one of these.
#pragma once
#include "jur/pssocket.h"
#include "jur/pssplice.h"
#include "session/comminfo.h"
#include "runtime/zqtypes.h"

#include <cstdint>

struct CommObject;
struct Sess_o;
struct SslSocketObj;

constexpr int COMM_VALUE_LEN = 65;   // texts of the get-value operation
enum : int { COMM_VALUE_CLIENT_ADDR = 1, COMM_VALUE_PORT = 2, COMM_VALUE_PEER_ADDR = 3 };

// The generic operations, in slot order. Without a loaded method the
// operations that move data or open connections give 156.
struct commFunc_t {
    int  (*commLoad)(CommObject*, int method);
    int  (*commInit)(int method);
    int  (*commOpen)(CommObject*);
    int  (*commRead)(CommObject*, void* buf, uint32_t len);
    int  (*commReadAvailable)(CommObject*, void* buf, uint32_t len, int* err);
    int  (*commWrite)(CommObject*, const void* buf, uint32_t len);
    int  (*commFlush)(CommObject*);
    int  (*commClose)(CommObject*);
    void (*commAbort)(CommObject*);
    int  (*commTerminate)(int method);
    int  (*commInitInbound)(CommObject*);
    int  (*commAcceptInbound)(CommObject*, CommObject* newObj, int nonBlocking);
    int  (*commTerminateInbound)(CommObject*);
    int  (*commGetValue)(CommObject*, int valueNum, char* text);
    void (*commLoadCommOptions)(CommObject*, const CommInfo* block);
    int  (*commSetCommOption)(CommObject*, int item, const void* value);
    int  (*commGetCommOption)(CommObject*, int item, void* value);
    int  (*commGetLastError)(CommObject*);
    int  (*commStageFile)(CommObject*, int fd, uint32_t len, uint32_t* staged);
    int  (*commWriteStaged)(CommObject*, const void* head, uint32_t headLen);
    int  (*commReadExact)(CommObject*, void* buf, uint32_t len);
    int  (*commReadToFile)(CommObject*, void* buf, uint32_t len, int fd, uint64_t offset, uint32_t fileLen,
                           uint32_t* written, int* fileErr);
    int  (*commReadHead)(CommObject*, void* buf, uint32_t len);
};

// The loaded method's operations, in slot order.
struct commMethodOps_t {
    int  (*init)(int method);
    int  (*open)(CommObject*);
    int  (*read)(CommObject*, void* buf, uint32_t len);
    int  (*readAvailable)(CommObject*, void* buf, uint32_t len, int* err);
    int  (*write)(CommObject*, const void* buf, uint32_t len);
    int  (*flush)(CommObject*);
    int  (*close)(CommObject*);
    void (*abort)(CommObject*);
    int  (*end)(int method);
    int  (*initInbound)(CommObject*);
    int  (*acceptInbound)(CommObject*, CommObject* newObj, int nonBlocking);
    int  (*terminateInbound)(CommObject*);
    int  (*getValue)(CommObject*, int valueNum, char* text);
    void (*loadObjOptions)(CommObject*, const CommInfo* block);
    int  (*setObjOption)(CommObject*, int item, const void* value);
    int  (*getObjOption)(CommObject*, int item, void* value);
    int  (*getLastError)(CommObject*);
    // Up to len bytes of fd staged for the next writeStaged (0 at the end
    // of the file); 156 where the method cannot, and the caller reads them.
    int  (*stageFile)(CommObject*, int fd, uint32_t len, uint32_t* staged);
    // head, then the staged bytes, in order with the writes.
    int  (*writeStaged)(CommObject*, const void* head, uint32_t headLen);
    // As read, with nothing read beyond len.
    int  (*readExact)(CommObject*, void* buf, uint32_t len);
    // As read of len bytes into buf, but the first fileLen of them go to
    // fd at offset where the method can move them there unseen: *written
    // of them did (a prefix), the rest are in buf at their places.
    // *fileErr is the errno of a write to fd that failed, -1 where fd takes
    // no moves, else 0. Where a method has neither, the generic
    // operations read.
    int  (*readToFile)(CommObject*, void* buf, uint32_t len, int fd, uint64_t offset, uint32_t fileLen,
                       uint32_t* written, int* fileErr);
    // As read, with at most a few bytes read beyond len: the next header
    // without the body that follows it.
    int  (*readHead)(CommObject*, void* buf, uint32_t len);
};

struct CommObject {
    // Socket state of the TCP/IP method.
    psSocket      sk;            // descriptor, call table, last errno; secure: an SslSocketObj
    uint8_t*      outBuf;        // output buffer (heap)
    uint8_t*      outEnd;        // end of the data in it
    uint32_t      outSize;       // its size
    uint8_t*      inBuf;         // read-ahead of received bytes (heap)
    uint32_t      inStart;       // first byte not yet handed out
    uint32_t      inEnd;         // end of the bytes in it
    uint32_t      inSize;        // its size
    int32_t       sockOpen;
    int32_t       aborting;
    int32_t       connected;
    int32_t       selSec;        // poll time-out of the waits
    int32_t       selUsec;
    uint32_t      maxRecv;       // largest single receive request
    uint16_t      port;          // listener's port, or the peer's of an accepted connection
    int32_t       noDump;        // data dumps show lengths only (clear secrets in flight)
    int32_t       recvBound;     // seconds a receive may see no byte; never unbounded
    int32_t       nonBlocking;   // the socket stays non-blocking: waits poll at the select pace
    psSplicePipes splice;        // file bytes on their way to the socket; open when splice.slots
    int32_t       noSplice;      // this connection moves file bytes through memory
    int32_t       noSpliceIn;    // and received bytes too

    Sess_o*         sess;        // owner; null for an object without a session
    commFunc_t      commFunc;
    commMethodOps_t methodOps;
    intptr_t        commInfo;    // pointer, or distance from the session pool base
    uint32_t        method;
    MemPool         pool;
};

CommObject* commNewCommMethod(MemPool pool, Sess_o* sess);
void        commNewCommLoad(CommObject* obj);
int         commDestroyCommMethod(CommObject* obj);   // 0; the pool owns the object
CommInfo*   commGetCommInfo(CommObject* obj);
void        commSetSessPtr(CommObject* obj, Sess_o* sess);

// How long a receive may wait for its next byte before the connection
// counts as lost: the server's communication time-out with a margin when it
// gave one, else a default. A wait the protocol makes on purpose (a media
// mount, a confirm) sets 0, no bound, for its length.
constexpr int32_t COMM_RECV_BOUND_DEFAULT = 600;   // seconds, without a server time-out
constexpr int32_t COMM_RECV_BOUND_MARGIN  = 60;    // seconds over the server's time-out
void        commSetRecvBound(CommObject* obj, int32_t seconds);
// The bound for the communication time-out a server reported (0: none).
int32_t     commRecvBoundFor(uint32_t serverTimeOut);
void        commCopyComm(const CommObject* source, CommObject* target);
int         setCommInfo(CommObject* obj, const clientOptions* opts, int method);

// The generic operations (also reached through commFunc).
int  commLoad(CommObject* obj, int method);
int  commInit(int method);
int  commOpen(CommObject* obj);
int  commRead(CommObject* obj, void* buf, uint32_t len);
int  commReadAvailable(CommObject* obj, void* buf, uint32_t len, int* err);
int  commWrite(CommObject* obj, const void* buf, uint32_t len);
int  commFlush(CommObject* obj);
int  commClose(CommObject* obj);
void commAbort(CommObject* obj);
int  commTerminate(int method);
int  commInitInbound(CommObject* obj);
int  commAcceptInbound(CommObject* obj, CommObject* newObj, int nonBlocking);
int  commTerminateInbound(CommObject* obj);
int  commGetValue(CommObject* obj, int valueNum, char* text);
void commLoadCommOptions(CommObject* obj, const CommInfo* block);
int  commSetCommOption(CommObject* obj, int item, const void* value);
int  commGetCommOption(CommObject* obj, int item, void* value);
int  commGetLastError(CommObject* obj);
int  commStageFile(CommObject* obj, int fd, uint32_t len, uint32_t* staged);
int  commWriteStaged(CommObject* obj, const void* head, uint32_t headLen);
int  commReadExact(CommObject* obj, void* buf, uint32_t len);
int  commReadToFile(CommObject* obj, void* buf, uint32_t len, int fd, uint64_t offset, uint32_t fileLen,
                    uint32_t* written, int* fileErr);
int  commReadHead(CommObject* obj, void* buf, uint32_t len);
