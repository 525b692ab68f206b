// The listener of a scheduler that waits for the server to call: it owns
// the listening communication object and accepts one connection at a time
// into a session's communication object. The listening and accepting are
// the communication method's inbound operations; the listener drives them.
#pragma once
#include "runtime/mempool.h"
#include "runtime/options/optrecord.h"
#include "session/commobj.h"

#include <cstdint>

// A caller's session starter for the server loop (acceptor): its first
// slot gets (starter, first user value, hand-over block, 0, name).
struct AcceptStarter {
    int (*start)(AcceptStarter* self, void* firstUser, void* handover, int flags, const char* name);
};

// What the server loop hands to a started session.
struct AcceptHandover {
    CommObject* comm;
    MemPool     pool;
    void*       secondUser;
};

struct AcceptorPriv;

struct AcceptorObj {
    int (*acceptorInit)(AcceptorObj* obj, const CommInfo* settings);
    int (*acceptOne)(AcceptorObj* obj, CommObject* conn);
    int (*acceptor)(AcceptorObj* obj, AcceptStarter* starter, const CommInfo* settings);
    int (*acceptorTerm)(AcceptorObj* obj);
    int (*acceptorGetValue)(AcceptorObj* obj, int which, char* buffer);
    AcceptorPriv* priv;
};

enum : int { ACCEPT_VALUE_ADDRESS = 1, ACCEPT_VALUE_PORT = 2 };

// Null when the pool or the communication object cannot be made (a line
// in the error log).
AcceptorObj* new_AcceptorObj(void* firstUser, void* secondUser, uint16_t method, int nonBlocking,
                             clientOptions* opts);
// Frees the object and its pool; the listening must have been ended first.
void delete_AcceptorObj(AcceptorObj* obj);
