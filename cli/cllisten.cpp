// The listener of server-prompted scheduling.
#include "cli/cllisten.h"
#include "session/tcpip.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

// Accepts connections that a server opens to this scheduler. new_AcceptorObj builds the record
// with its function slots; acceptorInit must then make listenComm listen before acceptOne or
// acceptor takes a connection, and acceptorTerm ends the listening before delete_AcceptorObj frees
// the rest. acceptor loops, giving each connection a communication object in a memory pool of its
// own and handing both to the session starter, while acceptOne fills an object the caller brings.
struct AcceptorPriv {
    CommObject*    listenComm;
    void*          firstUser;
    void*          secondUser;
    MemPool        pool;
    uint16_t       method;
    int            nonBlocking;
    // Borrowed: deletion leaves it alone, and it is read only when no settings block is given.
    clientOptions* opts;
};

namespace {

constexpr int kHandoverBytes = 12;   // the size the error text names

int poolKb() { return int((sizeof(CommInfo) + 2227) / 1024); }

bool tcpMethod(int method) { return method == COMM_TCPIP || method == 12 || method == COMM_SECURE_TCPIP; }

// The settings of a new communication object: the given block, or the
// option record's.
int loadSettings(AcceptorPriv* p, CommObject* comm, const CommInfo* settings)
{
    // A given block takes precedence over the option record and is limited to the TCP methods,
    // because the TCP loader copes with no others here.
    if (settings) {
        if (!tcpMethod(p->method)) return RC_COMM_METHOD_UNSUPPORTED;
        TcpLoadCommObjOptions(comm, settings);
        return RC_OK;
    }
    if (!p->opts) {
        TRLOG(TR_COMM, "assertion failed: privDataP->optP != NULL\n");
        return RC_COMM_METHOD_UNSUPPORTED;
    }
    return setCommInfo(comm, p->opts, p->method);
}

// The order is fixed: the object is loaded for its method, then gets its settings, and only then
// can listening start with them. A failure undoes nothing here; listenComm stays until the
// acceptor is deleted.
int acceptorInit(AcceptorObj* obj, const CommInfo* settings)
{
    AcceptorPriv* p = obj->priv;
    CommObject* c = p->listenComm;
    int rc = c->commFunc.commLoad(c, p->method);
    if (rc != RC_OK) {
        TRLOG(TR_COMM, "acceptorInit: Error %d loading comm object.\n", rc);
        return rc;
    }
    rc = loadSettings(p, c, settings);
    if (rc != RC_OK) return rc;
    rc = c->commFunc.commInitInbound(c);
    if (rc != RC_OK) TRLOG(TR_COMM, "acceptorInit: Error %d initializing comm object.\n", rc);
    return rc;
}

// conn belongs to the caller, and on an error it is neither closed nor freed here.
int acceptOne(AcceptorObj* obj, CommObject* conn)
{
    AcceptorPriv* p = obj->priv;
    int rc = p->listenComm->commFunc.commAcceptInbound(p->listenComm, conn, p->nonBlocking);
    if (rc != RC_OK) TRLOG(TR_COMM, "acceptOne: Error %d accepting inbound connection\n", rc);
    return rc;
}

// out and outPool are set only on success; the caller then owns the pool, and destroying it also
// releases the object made in it.
int createInboundCommObject(AcceptorPriv* p, CommObject** out, MemPool* outPool, const CommInfo* settings)
{
    MemPool pool = mpCreate(poolKb());
    if (pool == MEMPOOL_INVALID) {
        TRLOG(TR_COMM, "createInboundCommObject: Error allocating memory pool\n");
        return RC_NO_MEMORY;
    }
    CommObject* c = commNewCommMethod(pool, nullptr);
    if (!c) {
        TRLOG(TR_COMM, "createInboundCommObject: Error: Insufficient memory to allocate comm object.\n");
        mpDestroy(pool);
        return RC_NO_MEMORY;
    }
    int rc = c->commFunc.commLoad(c, p->method);
    if (rc == RC_OK) rc = loadSettings(p, c, settings);
    else TRLOG(TR_COMM, "createInboundCommObject: Error %d loading comm object.\n", rc);
    if (rc != RC_OK) {
        mpDestroy(pool);
        return rc;
    }
    *out = c;
    *outPool = pool;
    return RC_OK;
}

// Runs until a new communication object cannot be made, and returns that error. A failed accept,
// allocation or session start costs only that one connection, and the loop goes on.
int acceptor(AcceptorObj* obj, AcceptStarter* starter, const CommInfo* settings)
{
    AcceptorPriv* p = obj->priv;
    for (;;) {
        CommObject* c = nullptr;
        MemPool pool = MEMPOOL_INVALID;
        int rc = createInboundCommObject(p, &c, &pool, settings);
        if (rc != RC_OK) return rc;
        rc = p->listenComm->commFunc.commAcceptInbound(p->listenComm, c, p->nonBlocking);
        if (rc != RC_OK) {
            TRLOG(TR_COMM, "Error %d accepting inbound connection\n", rc);
            mpDestroy(pool);
            continue;
        }
        TRACE(TR_COMM, "Incoming connection accepted\n");
        auto* h = static_cast<AcceptHandover*>(ZQ_MALLOC(sizeof(AcceptHandover)));
        if (!h) {
            TRLOG(TR_COMM, "Error allocating %d bytes of memory.\n", kHandoverBytes);
            // Close before destroying the pool, because the communication object lives in the
            // pool.
            c->commFunc.commClose(c);
            mpDestroy(pool);
            continue;
        }
        *h = AcceptHandover{c, pool, p->secondUser};
        // After a successful start the session owns object, pool and hand-over block, and the loop
        // no longer touches them. After an error all three are released here, so a starter must
        // not have kept or freed them.
        rc = starter->start(starter, p->firstUser, h, 0, "Session Function");
        if (rc != RC_OK) {
            c->commFunc.commClose(c);
            mpDestroy(pool);
            ZQ_FREE(h);
            TRLOG(TR_THREAD, "Error %d starting session thread.\n", rc);
        }
    }
}

int acceptorTerm(AcceptorObj* obj)
{
    CommObject* c = obj->priv->listenComm;
    int rc = c->commFunc.commTerminateInbound(c);
    if (rc != RC_OK) TRLOG(TR_COMM, "acceptorTerm: Error %d terminating connection\n", rc);
    return rc;
}

int acceptorGetValue(AcceptorObj* obj, int which, char* buffer)
{
    // An unknown selector returns 0 and leaves the buffer as it was.
    if (which != ACCEPT_VALUE_ADDRESS && which != ACCEPT_VALUE_PORT) return 0;
    CommObject* c = obj->priv->listenComm;
    return c->commFunc.commGetValue(c, which == ACCEPT_VALUE_ADDRESS ? COMM_VALUE_CLIENT_ADDR : COMM_VALUE_PORT, buffer);
}

} // namespace

AcceptorObj* new_AcceptorObj(void* firstUser, void* secondUser, uint16_t method, int nonBlocking,
                             clientOptions* opts)
{
    MemPool pool = mpCreate(poolKb());
    if (pool == MEMPOOL_INVALID) {
        TRLOG(TR_COMM, "new_AcceptorObj: Error allocating memory pool\n");
        return nullptr;
    }
    // The private data lies directly behind the record.
    auto* obj = static_cast<AcceptorObj*>(ZQ_CALLOC(1, sizeof(AcceptorObj) + sizeof(AcceptorPriv)));
    if (!obj) {
        mpDestroy(pool);
        return nullptr;
    }
    obj->acceptorInit = acceptorInit;
    obj->acceptOne = acceptOne;
    obj->acceptor = acceptor;
    obj->acceptorTerm = acceptorTerm;
    obj->acceptorGetValue = acceptorGetValue;
    obj->priv = reinterpret_cast<AcceptorPriv*>(obj + 1);
    AcceptorPriv* p = obj->priv;
    p->firstUser = firstUser;
    p->secondUser = secondUser;
    p->pool = pool;
    p->method = method;
    p->nonBlocking = nonBlocking;
    p->opts = opts;
    p->listenComm = commNewCommMethod(pool, nullptr);
    if (!p->listenComm) {
        TRLOG(TR_COMM, "new_AcceptorObj: Error: Insufficient memory to allocate comm object.\n");
        mpDestroy(pool);
        ZQ_FREE(obj);
        return nullptr;
    }
    return obj;
}

void delete_AcceptorObj(AcceptorObj* obj)
{
    if (!obj) return;
    // The pool handle is read before the free, as priv lies in the same block as the record;
    // listenComm goes with the pool.
    mpDestroy(obj->priv->pool);
    ZQ_FREE(obj);
}
