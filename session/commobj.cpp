// The communication object: construction from a pool, the settings block,
// method loading and the generic operations that forward to the method.
#include "session/commobj.h"
#include "session/commfunc.h"
#include "session/sesspool.h"
#include "session/tcpip.h"
#include "session/sslsock.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

// The entries are matched to the fields of commMethodOps_t by position, so a new operation must go
// at the same place here as in the struct. Two neighbours with the same signature could be swapped
// without a compile error.
const commMethodOps_t kTcpOps = {
    TcpInit, TcpOpen, TcpRead, TcpReadAvailable, TcpWrite, TcpFlush, TcpClose, TcpAbort, TcpEnd,
    TcpInitInbound, TcpAcceptInbound, TcpTerminateInbound, TcpGetValue, TcpLoadCommObjOptions,
    TcpSetCommObjOption, TcpGetCommObjOption, TcpGetLastError, TcpStageFile, TcpWriteStaged,
    TcpReadExact, TcpReadToFile, TcpReadHead,
};

// One table serves every object: its entries look up methodOps at call time, so loading a method
// does not change it. It is matched by position too.
const commFunc_t kGeneric = {
    commLoad, commInit, commOpen, commRead, commReadAvailable, commWrite, commFlush, commClose,
    commAbort, commTerminate, commInitInbound, commAcceptInbound, commTerminateInbound,
    commGetValue, commLoadCommOptions, commSetCommOption, commGetCommOption, commGetLastError,
    commStageFile, commWriteStaged, commReadExact, commReadToFile, commReadHead,
};

} // namespace

// The new object has no method yet: until commLoad succeeds, commOpen, commRead and commWrite
// return RC_COMM_METHOD_UNSUPPORTED. Null means that one of the two allocations failed.
CommObject* commNewCommMethod(MemPool pool, Sess_o* sess)
{
    CommObject* obj = static_cast<CommObject*>(mpAlloc(pool, sizeof(CommObject)));
    if (!obj) return nullptr;
    CommInfo* info = static_cast<CommInfo*>(mpAlloc(pool, sizeof(CommInfo)));
    if (!info) return nullptr;   // the pool owns the pieces
    // Clearing comes first, since it would wipe what psSocketInit, psSpliceInit and the
    // assignments below set.
    memset(obj, 0, sizeof *obj);
    memset(info, 0, sizeof *info);
    psSocketInit(&obj->sk);
    psSpliceInit(&obj->splice);
    obj->sk.secureOps = &sslSocketOps;
    obj->pool = pool;
    obj->sess = sess;
    // With a session the block is kept as an offset from it, otherwise as a plain address.
    // commGetCommInfo makes the same choice by obj->sess to turn the value back into a pointer.
    obj->commInfo = sess ? sessToOffset(sess, info) : reinterpret_cast<intptr_t>(info);
    obj->recvBound = COMM_RECV_BOUND_DEFAULT;
    commNewCommLoad(obj);
    return obj;
}

void commSetRecvBound(CommObject* obj, int32_t seconds)
{
    // Every receive is bounded: no value lifts the bound.
    if (obj) obj->recvBound = seconds > 0 ? seconds : COMM_RECV_BOUND_DEFAULT;
}

// The bound exceeds the server's time-out by COMM_RECV_BOUND_MARGIN seconds; a time-out of 0 gives
// the default bound.
int32_t commRecvBoundFor(uint32_t serverTimeOut)
{
    // The limit is tested before the addition so that the sum cannot overflow: a time-out of
    // INT32_MAX - COMM_RECV_BOUND_MARGIN still gives exactly INT32_MAX, and one second more gives
    // the default.
    if (serverTimeOut == 0 || serverTimeOut > uint32_t(INT32_MAX - COMM_RECV_BOUND_MARGIN)) return COMM_RECV_BOUND_DEFAULT;
    return int32_t(serverTimeOut) + COMM_RECV_BOUND_MARGIN;
}

// Also drops a method that was loaded before; commLoad has to run again before the object can be
// opened.
void commNewCommLoad(CommObject* obj)
{
    memset(&obj->methodOps, 0, sizeof obj->methodOps);
    obj->commFunc = kGeneric;
}

// Frees nothing, because the object and its settings block belong to the pool, and does not close
// the connection.
int commDestroyCommMethod(CommObject*) { return RC_OK; }

CommInfo* commGetCommInfo(CommObject* obj)
{
    if (!obj || !obj->commInfo) return nullptr;
    if (obj->sess) return static_cast<CommInfo*>(sessFromOffset(obj->sess, obj->commInfo));
    return reinterpret_cast<CommInfo*>(obj->commInfo);
}

// commInfo stays as stored, while commGetCommInfo decides by sess whether it is an offset or an
// address, so the two must agree.
void commSetSessPtr(CommObject* obj, Sess_o* sess) { obj->sess = sess; }

// Hands over the connection state without allocating buffers. The target keeps its own pool,
// session, method and operation tables, so it needs a loaded method of its own. A new connection
// field must be added here by hand.
void commCopyComm(const CommObject* source, CommObject* target)
{
    target->sk = source->sk;
    target->outBuf = source->outBuf;
    target->outEnd = source->outEnd;
    target->outSize = source->outSize;
    target->inBuf = source->inBuf;
    target->inStart = source->inStart;
    target->inEnd = source->inEnd;
    target->inSize = source->inSize;
    target->sockOpen = source->sockOpen;
    target->aborting = source->aborting;
    target->connected = source->connected;
    target->selSec = source->selSec;
    target->selUsec = source->selUsec;
    target->maxRecv = source->maxRecv;
    target->port = source->port;
    target->noDump = source->noDump;
    target->recvBound = source->recvBound;
    target->nonBlocking = source->nonBlocking;
    target->splice = source->splice;
    target->noSplice = source->noSplice;
    // The contents are copied, not the commInfo value, which may be an offset that holds for the
    // source's session only.
    CommInfo* from = commGetCommInfo(const_cast<CommObject*>(source));
    CommInfo* to = commGetCommInfo(target);
    if (from && to) memcpy(to, from, sizeof(CommInfo));
}

int setCommInfo(CommObject* obj, const clientOptions* opts, int method)
{
    TRACE(TR_COMMDETAIL, "setCommInfo(): method %d\n", method);
    CommInfo* info = commGetCommInfo(obj);
    if (!info || !opts) return RC_COMM_METHOD_UNSUPPORTED;
    int rc;
    // The TCP/IP routines are called directly because the settings are filled before the method is
    // loaded, when commLoadCommOptions would do nothing.
    if (method == COMM_TCPIP) {
        CommInfo block;
        memset(&block, 0, sizeof block);
        TcpLoadOptions(&block, opts);
        TcpLoadCommObjOptions(obj, &block);
        rc = RC_OK;
    } else {
        rc = commInfoFill(info, opts, method);
    }
    TRACE(TR_COMMDETAIL, "setCommInfo(): done, rc = %d\n", rc);
    return rc;
}

int commLoad(CommObject* obj, int method)
{
    if (method != COMM_TCPIP) {
        memset(&obj->methodOps, 0, sizeof obj->methodOps);
        return RC_COMM_METHOD_UNSUPPORTED;
    }
    obj->methodOps = kTcpOps;
    obj->method = uint32_t(method);
    commInstallGlobalFunc(method, COMM_GLOBAL_END, obj->methodOps.end);
    // Only the first load in the process finds the start entry empty and runs the method's
    // start-up; later loads find it taken and return RC_OK.
    if (commInstallGlobalFunc(method, COMM_GLOBAL_START, obj->methodOps.init)) return commInit(method);
    return RC_OK;
}

// Both go through the process-wide table by method code, not through an object, so they affect the
// method for the whole process.
int commInit(int method) { return commCallGlobalFunc(method, COMM_GLOBAL_START); }
int commTerminate(int method) { return commCallGlobalFunc(method, COMM_GLOBAL_END); }

// Opening and moving data without a method is a failure, not a silent success.
int commOpen(CommObject* obj)
{
    return obj->methodOps.open ? obj->methodOps.open(obj) : RC_COMM_METHOD_UNSUPPORTED;
}

int commRead(CommObject* obj, void* buf, uint32_t len)
{
    return obj->methodOps.read ? obj->methodOps.read(obj, buf, len) : RC_COMM_METHOD_UNSUPPORTED;
}

int commReadAvailable(CommObject* obj, void* buf, uint32_t len, int* err)
{
    if (obj->methodOps.readAvailable) return obj->methodOps.readAvailable(obj, buf, len, err);
    // Failure is -1 here and the reason goes through err, which may be null on this path.
    if (err) *err = RC_COMM_METHOD_UNSUPPORTED;
    return -1;
}

int commWrite(CommObject* obj, const void* buf, uint32_t len)
{
    return obj->methodOps.write ? obj->methodOps.write(obj, buf, len) : RC_COMM_METHOD_UNSUPPORTED;
}

int commStageFile(CommObject* obj, int fd, uint32_t len, uint32_t* staged)
{
    *staged = 0;
    return obj->methodOps.stageFile ? obj->methodOps.stageFile(obj, fd, len, staged) : RC_COMM_METHOD_UNSUPPORTED;
}

int commWriteStaged(CommObject* obj, const void* head, uint32_t headLen)
{
    return obj->methodOps.writeStaged ? obj->methodOps.writeStaged(obj, head, headLen) : RC_COMM_METHOD_UNSUPPORTED;
}

int commReadExact(CommObject* obj, void* buf, uint32_t len)
{
    // A method without an exact read falls back to commRead, which also supplies the error when no
    // method is loaded.
    return obj->methodOps.readExact ? obj->methodOps.readExact(obj, buf, len) : commRead(obj, buf, len);
}

int commReadHead(CommObject* obj, void* buf, uint32_t len)
{
    return obj->methodOps.readHead ? obj->methodOps.readHead(obj, buf, len) : commRead(obj, buf, len);
}

int commReadToFile(CommObject* obj, void* buf, uint32_t len, int fd, uint64_t offset, uint32_t fileLen,
                   uint32_t* written, int* fileErr)
{
    *written = 0;
    *fileErr = 0;
    // In the fallback the data goes to buf only, and written stays 0 to tell the caller that
    // nothing reached the file.
    if (!obj->methodOps.readToFile) return commRead(obj, buf, len);
    return obj->methodOps.readToFile(obj, buf, len, fd, offset, fileLen, written, fileErr);
}

int commFlush(CommObject* obj)
{
    return obj->methodOps.flush ? obj->methodOps.flush(obj) : RC_COMM_METHOD_UNSUPPORTED;
}

int commClose(CommObject* obj)
{
    // Without a method nothing can have been opened, so closing succeeds and clean-up may run on
    // an object that never loaded one.
    return obj->methodOps.close ? obj->methodOps.close(obj) : RC_OK;
}

void commAbort(CommObject* obj)
{
    if (obj->methodOps.abort) obj->methodOps.abort(obj);
}

int commInitInbound(CommObject* obj)
{
    return obj->methodOps.initInbound ? obj->methodOps.initInbound(obj) : RC_COMM_METHOD_UNSUPPORTED;
}

int commAcceptInbound(CommObject* obj, CommObject* newObj, int nonBlocking)
{
    // The listening object's method does the accepting; newObj's own table is not consulted.
    return obj->methodOps.acceptInbound ? obj->methodOps.acceptInbound(obj, newObj, nonBlocking)
                                        : RC_COMM_METHOD_UNSUPPORTED;
}

int commTerminateInbound(CommObject* obj)
{
    return obj->methodOps.terminateInbound ? obj->methodOps.terminateInbound(obj) : RC_OK;
}

int commGetValue(CommObject* obj, int valueNum, char* text)
{
    if (obj->methodOps.getValue) return obj->methodOps.getValue(obj, valueNum, text);
    if (text) text[0] = '\0';
    return 0;
}

void commLoadCommOptions(CommObject* obj, const CommInfo* block)
{
    if (obj->methodOps.loadObjOptions) obj->methodOps.loadObjOptions(obj, block);
}

int commSetCommOption(CommObject* obj, int item, const void* value)
{
    // Without a method the result is a plain 1, not one of the RC_ codes; commGetCommOption does
    // the same and leaves value untouched.
    return obj->methodOps.setObjOption ? obj->methodOps.setObjOption(obj, item, value) : 1;
}

int commGetCommOption(CommObject* obj, int item, void* value)
{
    return obj->methodOps.getObjOption ? obj->methodOps.getObjOption(obj, item, value) : 1;
}

int commGetLastError(CommObject* obj)
{
    return obj->methodOps.getLastError ? obj->methodOps.getLastError(obj) : 0;
}
